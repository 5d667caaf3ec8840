/*
 * Turns the text of a release description into one of three outcomes: a release to offer, nothing
 * to do, or a French error. read_release_description drives the rest: the JSON becomes a record,
 * the two version strings become SemVersion values that are compared, and only a strictly newer
 * release has its date rewritten and its package picked. The parsers answer malformed input with
 * nullopt, which the driver turns into a message. No state is kept between calls.
 */
#include "updater/update_release.hpp"

#include <cstdio>
#include <limits>

namespace brivane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// The loop alone would accept an empty string, so the last line refuses it: "" is not a number.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return !s.empty();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  // Empty parts are kept so that callers can refuse them: "1..2" gives "1", "" and "2", and ""
  // gives one empty part. The parts are views into the caller's text and must not outlive it.
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Dot-separated identifiers of a pre-release or of build metadata.
bool valid_identifiers(std::string_view s, bool numeric_without_leading_zero) {
  for (auto part : split(s, '.')) {
    if (part.empty()) return false;
    for (char c : part)
      if (!is_ident_char(c)) return false;
    // Refuses "01" but lets "0" and "0a" through. compare_identifier relies on this when it ranks
    // numbers by their length.
    if (numeric_without_leading_zero && all_digits(part) && part.size() > 1 && part[0] == '0')
      return false;
  }
  return true;
}

std::optional<std::uint64_t> version_number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t v = 0;
  for (char c : s) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With v at
    // 1844674407370955161, digit 5 still fits (the limit is that same number) and gives the 64-bit
    // maximum; digit 6 lowers the limit by one and is refused.
    if (v > (max - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

int compare_identifier(std::string_view a, std::string_view b) {
  bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {  // no leading zeros: the longer is the larger
    // Comparing lengths first puts "9" below "10", which plain text order would reverse. Nothing
    // is converted to an integer, so identifiers of any length compare without overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (an != bn) return an ? -1 : 1;  // numeric identifiers rank lower
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Reads exactly `n` digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, std::size_t n, int& out) {
  // On failure `pos` and `out` keep their values; both are written only once all the digits have
  // been read.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
  }
  pos += n;
  out = v;
  return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // `month` must already be within 1 to 12, as it indexes the table. February has 29 days in 2024
  // and 2000, but 28 in 1900.
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<SemVersion> parse_version(std::string_view text) {
  SemVersion v;
  std::string_view core = text;
  // Build metadata is cut off before looking for "-", because it may contain hyphens itself:
  // "1.0.0+a-b" has no pre-release. Only the first remaining "-" separates, so "1.0.0-x-y" has the
  // single identifier "x-y".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    if (!valid_identifiers(core.substr(plus + 1), false)) return std::nullopt;
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    std::string_view pre = core.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    for (auto part : split(pre, '.')) v.pre.emplace_back(part);
    core = core.substr(0, dash);
  }
  auto numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  auto major = version_number(numbers[0]), minor = version_number(numbers[1]),
       patch = version_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compare_versions(const SemVersion& a, const SemVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // An empty list must be settled before the loop: by the length rule at the end it would rank
  // below any pre-release, while a plain release has to rank above.
  if (a.pre.empty() || b.pre.empty()) {
    if (a.pre.empty() == b.pre.empty()) return 0;
    return a.pre.empty() ? 1 : -1;
  }
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
    if (int c = compare_identifier(a.pre[i], b.pre[i])) return c;
  // All shared identifiers are equal here, so the longer list wins: "1.0.0-alpha" is below
  // "1.0.0-alpha.1".
  if (a.pre.size() == b.pre.size()) return 0;
  return a.pre.size() < b.pre.size() ? -1 : 1;
}

std::optional<PublishDate> parse_rfc3339(std::string_view s) {
  PublishDate d;
  std::size_t pos = 0;
  if (!digits(s, pos, 4, d.year) || !expect(s, pos, '-') || !digits(s, pos, 2, d.month) ||
      !expect(s, pos, '-') || !digits(s, pos, 2, d.day))
    return std::nullopt;
  if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) return std::nullopt;
  ++pos;
  if (!digits(s, pos, 2, d.hour) || !expect(s, pos, ':') || !digits(s, pos, 2, d.minute) ||
      !expect(s, pos, ':') || !digits(s, pos, 2, d.second))
    return std::nullopt;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    std::uint32_t nanos = 0;
    while (pos < s.size() && is_digit(s[pos])) {
      // Digits past the ninth are below a nanosecond: dropped.
      if (pos - start < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".25" leaves 25 after two digits, and seven more
    // factors of ten make 250000000.
    for (std::size_t n = pos - start; n < 9; ++n) nanos *= 10;
    d.nanosecond = nanos;
  }
  if (pos >= s.size()) return std::nullopt;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    if (!digits(s, pos, 2, oh) || !expect(s, pos, ':') || !digits(s, pos, 2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    d.offset_seconds = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // digits() checks only the number of digits, so ranges are checked here. The month tests must
  // stay ahead of days_in_month, which indexes by month. A leap second written as 60 is refused.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month) ||
      d.hour > 23 || d.minute > 59 || d.second > 59)
    return std::nullopt;
  return d;
}

std::string publish_date_text(const PublishDate& d) {
  char fraction[10];
  // Padding to nine digits keeps the leading zeros of the fraction: 50000000 becomes "050000000",
  // then "05" once trimmed. Zero ends as "0".
  std::snprintf(fraction, sizeof fraction, "%09u", static_cast<unsigned>(d.nanosecond));
  std::string frac = fraction;
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
  // The sign is printed apart from the magnitude, otherwise -1800 would lose it in the hours,
  // which divide to 0. It comes out as "-00:30:00".
  int off = d.offset_seconds < 0 ? -d.offset_seconds : d.offset_seconds;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:%02d", d.year, d.month,
                d.day, d.hour, d.minute, d.second, frac.c_str(), d.offset_seconds < 0 ? '-' : '+',
                off / 3600, off / 60 % 60, off % 60);
  return text;
}

ReleaseCheck read_release_description(std::string_view text, std::string_view current_version) {
  ReleaseCheck out;
  std::string parse_error;
  json::ParseLimits limits;
  limits.max_depth = 16;
  auto j = json::parse(text, &parse_error, limits);
  if (!j) {
    out.error = "La description de la mise à jour est illisible : " + parse_error;
    return out;
  }
  json::ReadError read_error;
  auto desc = json::read<ReleaseDescription>(*j, read_error);
  if (!desc) {
    out.error = "La description de la mise à jour est invalide : " + read_error.text();
    return out;
  }
  auto offered = parse_version(desc->version);
  if (!offered) {
    out.error = "La description de la mise à jour annonce une version illisible : « " +
                desc->version + " ».";
    return out;
  }
  auto running = parse_version(current_version);
  if (!running) {
    out.error = "La version de ce programme est illisible : « " + std::string(current_version) + " ».";
    return out;
  }
  // Returns with neither release nor error, which means nothing newer. This comes before the date
  // and platform checks, so a flaw there in an old release is not reported.
  if (compare_versions(*offered, *running) <= 0) return out;

  AvailableRelease release;
  release.info.version = desc->version;
  release.info.current = std::string(current_version);
  release.info.notes = desc->notes;
  if (desc->pub_date) {
    auto date = parse_rfc3339(*desc->pub_date);
    if (!date) {
      out.error = "La date de publication de la mise à jour est illisible : « " + *desc->pub_date +
                  " ».";
      return out;
    }
    release.info.date = publish_date_text(*date);
  }
  if (!desc->platforms.linux_x86_64) {
    out.error = "La mise à jour " + desc->version + " n'est pas proposée pour cette plateforme (" +
                std::string(kUpdatePlatform) + ").";
    return out;
  }
  release.package = *desc->platforms.linux_x86_64;
  // Set only after the last check has passed, so a result never carries both a release and an
  // error.
  out.release = std::move(release);
  return out;
}

}  // namespace brivane
