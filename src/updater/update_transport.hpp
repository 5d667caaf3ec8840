// HTTPS downloads of the updater (libcurl): certificates and host names
// always checked, HTTPS only, redirects included, bounded in time and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "context/updater_settings.hpp"

namespace brivane {

struct HttpsLimits {
  std::size_t max_bytes = 0;
  long total_timeout_seconds = 0;
};

// Called for every chunk received: its length and the announced total (the
// content length), or nothing when the server announces none.
using ChunkFn = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

// True when `url` starts with "https://" (in any letter case).
bool is_https_url(std::string_view url);

// GETs `url` into `body`. Nothing on success (a 2xx answer), else the French
// reason, `what` naming the thing fetched ("la description de la mise à jour").
std::optional<std::string> https_get(const std::string& url, const UpdaterSettings& settings,
                                     const HttpsLimits& limits, std::string_view what,
                                     std::string& body, const ChunkFn& on_chunk = {});

}  // namespace brivane
