// What the self-updater knows of this program: where the newest release is
// described, the key that signs every release, and the limits of its
// transfers. The address and the key are values of the build
// (BRIVANE_UPDATE_ENDPOINT, BRIVANE_UPDATE_PUBKEY in cmake/Dependencies.cmake).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace brivane {

struct UpdaterSettings {
  // The one address of the release description: HTTPS, path "/latest.json",
  // fetched exactly as written.
  std::string endpoint;
  // A minisign public-key file (comment line and key line) in base64: 152 characters.
  std::string pubkey;
  // The running version; only a newer release counts as an update.
  std::string current_version;

  // One more certificate authority (PEM file) trusted besides the system's,
  // for test servers only; verification of certificates and host names is
  // never relaxed. Taken from the environment variable BRIVANE_UPDATE_CA_FILE.
  std::filesystem::path extra_ca_file;
  // The program file that an install replaces; empty: the running program.
  std::filesystem::path program;

  std::size_t max_description_bytes = std::size_t{1} << 20;  // 1 MiB
  std::size_t max_package_bytes = std::size_t{256} << 20;    // 256 MiB
  long connect_timeout_seconds = 20;
  long description_timeout_seconds = 60;
  long package_timeout_seconds = 3600;
  // A transfer slower than one byte per second for this long is given up.
  long stall_timeout_seconds = 60;
};

// The compiled-in settings (and BRIVANE_UPDATE_CA_FILE when it is set).
UpdaterSettings updater_settings();

}  // namespace brivane
