// Events from the backend to the page ("update-progress"): name and JSON payload text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace brivane {

using EventSink = std::function<void(const std::string& event, const std::string& payload_json)>;

// The page's live state moved: its status, output and tube colour versions now.
using LiveSink = std::function<void(std::uint64_t status, std::uint64_t output, std::uint64_t tubes)>;

}  // namespace brivane
