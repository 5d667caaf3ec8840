// The page-side host script: defines the page's internals object (invoke,
// callbacks, event listening) before the page's own script runs.
#pragma once

#include <string>
#include <string_view>

#ifndef BRIVANE_INTERNALS_NAME
#error "BRIVANE_INTERNALS_NAME comes from src/context/internals_name.txt"
#endif

namespace brivane::host {

// The global the page looks for; shared with the interface through src/context/internals_name.txt.
inline constexpr std::string_view kInternalsName = BRIVANE_INTERNALS_NAME;

// For the loopback HTTP host: carries no key; trades the address's token for it.
std::string host_script_http();
// For the desktop window: carries the key, injected as a user script (never served).
std::string host_script_webkit(std::string_view key);

// The page with the script placed before its first script element (else
// before </head>, else first).
std::string inject_host_script(std::string_view html, std::string_view script);

}  // namespace brivane::host
