/*
 * Fills the updater's settings from values fixed at build time, then lets one environment variable
 * name an extra certificate file.
 */
#include "context/updater_settings.hpp"

#include <cstdlib>

#ifndef BRIVANE_UPDATE_ENDPOINT
#error "BRIVANE_UPDATE_ENDPOINT comes from cmake/Dependencies.cmake"
#endif
#ifndef BRIVANE_UPDATE_PUBKEY
#error "BRIVANE_UPDATE_PUBKEY comes from cmake/Dependencies.cmake"
#endif

namespace brivane {

UpdaterSettings updater_settings() {
  UpdaterSettings s;
  s.endpoint = BRIVANE_UPDATE_ENDPOINT;
  s.pubkey = BRIVANE_UPDATE_PUBKEY;
  s.current_version = BRIVANE_VERSION;
  // Unset or empty, the variable leaves the path empty.
  if (const char* ca = std::getenv("BRIVANE_UPDATE_CA_FILE"); ca && *ca) s.extra_ca_file = ca;
  return s;
}

}  // namespace brivane
