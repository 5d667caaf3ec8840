// Events from the backend to the page ("update-progress"): name and JSON payload text.
#pragma once

#include <functional>
#include <string>

namespace brivane {

using EventSink = std::function<void(const std::string& event, const std::string& payload_json)>;

}  // namespace brivane
