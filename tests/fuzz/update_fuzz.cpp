// What the update server sends: the release description and, for the
// package, the minisign signature file. No signature made without the
// release key may pass, and a description never offers an older version.
#include "context/updater_settings.hpp"
#include "fuzz_check.hpp"
#include "json/json.hpp"
#include "updater/update_release.hpp"
#include "updater/update_signature.hpp"

using namespace brivane;

// Input: the length of the description (16 bits, low byte first), its text,
// the length of the signature file (16 bits), its text, then the package.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string_view description = in.take(in.u16());
  const std::string_view signature = in.take(in.u16());
  const std::string_view package = in.rest();

  static const std::string current = updater_settings().current_version;
  const ReleaseCheck check = read_release_description(description, current);
  if (!check.ok()) {
    FUZZ_CHECK(!check.release && json::is_valid_utf8(check.error));
  } else if (check.release) {
    const auto& info = check.release->info;
    auto offered = parse_version(info.version);
    FUZZ_CHECK(offered && compare_versions(*offered, *parse_version(current)) > 0);
    const std::string text = json::dump_compact(json::write_value(info));
    FUZZ_CHECK(json::is_valid_utf8(text) && json::parse(text).has_value());
  }
  if (auto v = parse_version(description.substr(0, 64))) {
    FUZZ_CHECK(compare_versions(*v, *v) == 0);
    if (auto date = parse_rfc3339(description.substr(0, 40))) FUZZ_CHECK(!publish_date_text(*date).empty());
  }

  // The release key's secret half is nowhere near this program.
  static const auto release_key = parse_minisign_public_key(updater_settings().pubkey);
  FUZZ_CHECK(release_key.has_value());
  auto refusal = verify_minisign(*release_key, signature, package);
  FUZZ_CHECK(refusal.has_value() && !refusal->empty() && json::is_valid_utf8(*refusal));
  // Any key the bytes make up is read without harm.
  if (auto key = parse_minisign_public_key(signature.substr(0, 200))) (void)minisign_key_id_text(*key);
  return 0;
}
