/*
 * Splits a version text into its parts and assembles the start-up context from compiled-in
 * settings, the given asset table and the permission tables. The parser narrows one view step by
 * step: build text off the end, then pre-release text, then three numbers between dots, with two
 * helpers refusing malformed pieces. The context builder runs the program's own version through it
 * and throws if nothing comes back.
 */
#include "context/app_context.hpp"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "context/updater_settings.hpp"

namespace brivane::context {
namespace {

// Refuses leading zeros ("0" passes, "01" does not), and the end check refuses trailing
// characters; a number too large for 64 bits fails through ec.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && p == s.data() + s.size();
}

bool valid_identifiers(std::string_view s) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    auto part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // The plus is cut first because build text may itself hold a dash: 1.2.3+a-b has no pre-release
  // part.
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(v.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.pre)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto d1 = text.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  auto d2 = text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, d1), v.major) || !parse_number(text.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(text.substr(d2 + 1), v.patch))
    return std::nullopt;
  return v;
}

AppContext build_generated_context(const AssetTable& assets) {
  AppContext ctx;
  ctx.config.windows.push_back(WindowSettings{});
  ctx.config.plugins["updater"] = updater_plugin_config(updater_settings());
  ctx.assets = AssetStore(assets);
  auto version = parse_semver(kVersion);
  if (!version) throw std::runtime_error("version du programme illisible");
  ctx.package.version = *version;
  ctx.manifests = build_permission_manifests();
  ctx.permissions = build_resolved_permissions(ctx.manifests);
  return ctx;
}

}  // namespace brivane::context
