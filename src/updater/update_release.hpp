// The release description that the update server publishes, the versions it
// compares and the publication date as the page shows it.
//
// The description is one JSON object:
//   {"version": "0.3.0", "notes": "…" or null, "pub_date": "2025-03-14T09:05:07+01:00" or null,
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
// "notes" and "pub_date" may be left out; "pub_date" is an RFC 3339 date and
// time with an offset. "signature" is the text of the package's minisign
// signature file, unchanged (its four lines).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"

namespace brivane {

// The platform whose package this build installs.
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";

// A semantic version: major.minor.patch, an optional pre-release after "-"
// and optional build metadata after "+" (which never counts in comparisons).
struct SemVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers
};

std::optional<SemVersion> parse_version(std::string_view text);
// <0, 0, >0 by precedence: a pre-release ranks below its release.
int compare_versions(const SemVersion& a, const SemVersion& b);

// A date and time with its offset from UTC, as published.
struct PublishDate {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  int offset_seconds = 0;  // east of UTC
};

// RFC 3339 "date-time" ("T", "t" or a space between date and time; "Z" or ±hh:mm).
std::optional<PublishDate> parse_rfc3339(std::string_view text);
// "2025-03-14 9:05:07.25 +01:00:00": the hour without a leading zero, the
// fraction without trailing zeros but at least one digit, the offset with seconds.
std::string publish_date_text(const PublishDate& date);

struct ReleasePlatform {
  std::string url;
  std::string signature;
};
struct ReleasePlatforms {
  std::optional<ReleasePlatform> linux_x86_64;
};
struct ReleaseDescription {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  ReleasePlatforms platforms;
};

// What the page gets from update_check: keys version, current, notes, date in this order.
struct UpdateInfo {
  std::string version;
  std::string current;
  std::optional<std::string> notes;
  std::optional<std::string> date;
};

}  // namespace brivane

namespace brivane::json {
template <>
struct RecordFields<ReleasePlatform> {
  static constexpr auto fields =
      std::make_tuple(req("url", &ReleasePlatform::url), req("signature", &ReleasePlatform::signature));
};
template <>
struct RecordFields<ReleasePlatforms> {
  static constexpr auto fields = std::make_tuple(opt("linux-x86_64", &ReleasePlatforms::linux_x86_64));
};
template <>
struct RecordFields<ReleaseDescription> {
  static constexpr auto fields = std::make_tuple(
      req("version", &ReleaseDescription::version), opt("notes", &ReleaseDescription::notes),
      opt("pub_date", &ReleaseDescription::pub_date), req("platforms", &ReleaseDescription::platforms));
};
template <>
struct RecordFields<UpdateInfo> {
  static constexpr auto fields =
      std::make_tuple(req("version", &UpdateInfo::version), req("current", &UpdateInfo::current),
                      req("notes", &UpdateInfo::notes), req("date", &UpdateInfo::date));
};
}  // namespace brivane::json

namespace brivane {

// A release newer than the running version, ready to download.
struct AvailableRelease {
  UpdateInfo info;
  ReleasePlatform package;
};

// The outcome of reading a description: a newer release, none, or an error
// (the French text the page shows).
struct ReleaseCheck {
  std::optional<AvailableRelease> release;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Reads the description's text and compares its version with `current_version`.
ReleaseCheck read_release_description(std::string_view text, std::string_view current_version);

}  // namespace brivane
