#include "updater/update_commands.hpp"

#include <cstdint>
#include <optional>

#include "updater/update_program.hpp"
#include "updater/update_release.hpp"
#include "updater/update_signature.hpp"
#include "updater/update_transport.hpp"

namespace brivane {

namespace {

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

CommandResult update_check(const UpdaterSettings& settings) {
  Updater updater;
  if (auto err = obtain(settings, updater)) return CommandResult::error(*err);
  ReleaseCheck found = check(updater);
  if (!found.ok()) return CommandResult::error(found.error);
  if (!found.release) return CommandResult::value("null");
  return CommandResult::value(json::dump_compact(json::write_value(found.release->info)));
}

CommandResult update_install(const UpdaterSettings& settings, const EventSink& events,
                             const RestartFn& restart) {
  Updater updater;
  if (auto err = obtain(settings, updater)) return CommandResult::error(*err);
  ReleaseCheck found = check(updater);
  if (!found.ok()) return CommandResult::error(found.error);
  if (!found.release) return CommandResult::error(kAlreadyUpToDate);
  const AvailableRelease& release = *found.release;

  std::filesystem::path program = settings.program;
  if (program.empty()) {
    std::string error;
    auto running = running_program(&error);
    if (!running) return CommandResult::error(error);
    program = *running;
  }

  std::uint64_t received = 0;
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
    return CommandResult::error(*err);

  if (auto err = verify_minisign(updater.key, release.package.signature, package))
    return CommandResult::error(*err);
  if (auto err = replace_program_file(program, package)) return CommandResult::error(*err);

  // A restart that returns has failed: say so rather than leave the page waiting.
  std::string why = restart ? restart(program) : restart_program(program);
  return CommandResult::error(why);
}

}  // namespace brivane
