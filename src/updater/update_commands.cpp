/*
 * Checks for a release and installs it, each command running start to finish in one call. Both
 * first obtain a usable address and key, then fetch and read the release description; the check
 * stops there and replies. The install goes on to download the package into memory, verify its
 * signature, replace the program file and restart. Each step runs only if the one before it
 * succeeded, so a failure before the replacement leaves the installed program as it was.
 */
#include "updater/update_commands.hpp"

#include <cstdint>
#include <optional>

#include "updater/update_program.hpp"
#include "updater/update_release.hpp"
#include "updater/update_signature.hpp"
#include "updater/update_transport.hpp"

namespace brivane {

namespace {

// Borrows the caller's settings, which must outlive it; the key is its own copy.
struct Updater {
  const UpdaterSettings* settings = nullptr;
  MinisignPublicKey key;
};

// Obtaining the updater: the settings must be usable before anything is fetched.
std::optional<std::string> obtain(const UpdaterSettings& settings, Updater& out) {
  if (!is_https_url(settings.endpoint))
    return "Seules les adresses HTTPS sont acceptées pour la description de la mise à jour : " +
           settings.endpoint;
  auto key = parse_minisign_public_key(settings.pubkey);
  if (!key) return std::string("La clé publique des mises à jour est illisible.");
  out.settings = &settings;
  out.key = *key;
  return std::nullopt;
}

// Three outcomes: an error, a release, or neither when there is nothing newer to offer.
ReleaseCheck check(const Updater& updater) {
  const UpdaterSettings& s = *updater.settings;
  std::string body;
  HttpsLimits limits{s.max_description_bytes, s.description_timeout_seconds};
  if (auto err = https_get(s.endpoint, s, limits, "la description de la mise à jour", body)) {
    ReleaseCheck failed;
    failed.error = *err;
    return failed;
  }
  return read_release_description(body, s.current_version);
}

}  // namespace

Outcome update_check(const UpdaterSettings& settings) {
  Updater updater;
  if (auto err = obtain(settings, updater)) return Outcome::failure(*err);
  ReleaseCheck found = check(updater);
  if (!found.ok()) return Outcome::failure(found.error);
  if (!found.release) return Outcome::null();
  return Outcome::value(json::dump_compact(json::write_value(found.release->info)));
}

Outcome update_install(const UpdaterSettings& settings, const EventSink& events,
                             const RestartFn& restart) {
  Updater updater;
  if (auto err = obtain(settings, updater)) return Outcome::failure(*err);
  ReleaseCheck found = check(updater);
  if (!found.ok()) return Outcome::failure(found.error);
  if (!found.release) return Outcome::failure(kAlreadyUpToDate);
  // Refers into `found`, which therefore has to stay alive until the end of the install.
  const AvailableRelease& release = *found.release;

  std::filesystem::path program = settings.program;
  if (program.empty()) {
    std::string error;
    auto running = running_program(&error);
    if (!running) return Outcome::failure(error);
    program = *running;
  }

  std::uint64_t received = 0;
  // Chunks of 1000 and 500 bytes out of 4000 send "[1000,4000]" then "[1500,4000]"; with no known
  // size the second number is null.
  auto on_chunk = [&](std::size_t chunk, std::optional<std::uint64_t> total) {
    received += chunk;
    if (!events) return;
    std::string payload = "[" + std::to_string(received) + "," +
                          (total ? std::to_string(*total) : std::string("null")) + "]";
    try {
      events("update-progress", payload);
    } catch (...) {
      // An event that cannot be sent is dropped; the download goes on.
    }
  };
  std::string package;
  HttpsLimits limits{settings.max_package_bytes, settings.package_timeout_seconds};
  if (auto err = https_get(release.package.url, settings, limits, "le paquet de la mise à jour", package,
                           on_chunk))
    return Outcome::failure(*err);

  // The signature covers the whole package, so it is checked on the complete bytes and before
  // anything is written to disk.
  if (auto err = verify_minisign(updater.key, release.package.signature, package))
    return Outcome::failure(*err);
  if (auto err = replace_program_file(program, package)) return Outcome::failure(*err);

  // A restart that returns has failed: say so rather than leave the page waiting.
  std::string why = restart ? restart(program) : restart_program(program);
  return Outcome::failure(why);
}

}  // namespace brivane
