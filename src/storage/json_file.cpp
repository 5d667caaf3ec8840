#include "storage/json_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <vector>

#include "base/atomic_file.hpp"

namespace brivane {

namespace fs = std::filesystem;

std::optional<std::string> write_json_file(const fs::path& path, const json::Json& value) {
  // Rendered whole before any file is touched, into room for the largest
  // text written so far: a show grows its text by doubling otherwise, each
  // step copying it and faulting in fresh pages. Room left unused is never
  // touched, so a small file costs nothing more.
  static std::atomic<std::size_t> largest{0};
  std::string text;
  text.reserve(largest.load(std::memory_order_relaxed));
  json::dump_pretty(value, text);
  if (text.size() > largest.load(std::memory_order_relaxed))
    largest.store(text.size() + text.size() / 16, std::memory_order_relaxed);
  auto err = write_file_atomically(path, text);
  if (!err) return std::nullopt;
  if (err->stage == AtomicWriteError::Stage::Write)
    return "Écriture impossible (" + path_text(path) + ") : " + err->system_text;
  return err->system_text;
}

std::optional<json::Json> read_json_file(const fs::path& path, std::string& error) {
  std::string why;
  auto bytes = read_regular_file(path, &why);
  if (!bytes) {
    error = "Lecture impossible (" + path_text(path) + ") : " + why;
    return std::nullopt;
  }
  if (!json::is_valid_utf8(*bytes)) {
    error = "Lecture impossible (" + path_text(path) + ") : le contenu n'est pas du texte UTF-8 valide";
    return std::nullopt;
  }
  auto value = json::parse(*bytes);
  if (!value) {
    error = path_text(path) + " n'est pas un show lisible.";
    return std::nullopt;
  }
  return value;
}

bool is_damaged_json_file(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string error;
  return !read_json_file(path, error);
}

std::variant<fs::path, std::string> move_damaged_aside(const fs::path& path, std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = file_stem(path) + ".damaged-" + stamp;
  for (int n = 1;; ++n) {
    const fs::path aside = path.parent_path() / (base + (n == 1 ? "" : "-" + std::to_string(n)) + ".json");
    // No replacing: a copy kept earlier is the operator's too.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return std::string(std::strerror(errno));
    // A file system without that flag: look first (the data folder is ours alone).
    struct stat st {};
    if (::lstat(aside.c_str(), &st) == 0) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    return std::string(std::strerror(errno));
  }
}

bool show_has_content(const json::Json& show) {
  if (!show.is_object()) return false;
  for (const char* key : {"fixtures", "scenes"}) {
    auto it = show.find(key);
    if (it != show.end() && it->is_array() && !it->empty()) return true;
  }
  return false;
}

bool dirty_rule(const json::Json* saved, const json::Json* show) {
  if (!show) return false;
  if (!saved) return show_has_content(*show);
  return !json_value_eq(*saved, *show);
}

std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // duration_cast truncates toward zero, so -0.5 ms gives 0 too: before the epoch is 0 either way.
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::uint64_t now_millis() { return millis_since_epoch(std::chrono::system_clock::now()); }

std::optional<std::uint64_t> file_mtime_millis(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000u +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000u;
}

std::optional<std::string> path_file_name(const fs::path& path) {
  const std::string& s = path.native();
  std::string_view last;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string_view part(s.data() + i, j - i);
    if (!part.empty() && part != ".") last = part;
    i = j + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return json::to_valid_utf8(last);
}

std::string file_stem(const fs::path& path) {
  auto name = path_file_name(path);
  if (!name) return {};
  auto dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return *name;
  return name->substr(0, dot);
}

std::optional<std::string_view> file_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

namespace {

// Decodes valid UTF-8 (the caller made it valid) into code points.
std::vector<char32_t> decode_utf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_forbidden_in_name(char32_t c) {
  switch (c) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  }
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
  std::vector<char32_t> cps = decode_utf8(json::to_valid_utf8(name));
  for (char32_t& c : cps)
    if (is_forbidden_in_name(c)) c = U' ';
  // Words joined by single spaces: no white space left at either end.
  std::vector<char32_t> joined;
  joined.reserve(cps.size());
  bool pending_space = false;
  for (char32_t c : cps) {
    if (is_unicode_space(c)) {
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(U' ');
    pending_space = false;
    joined.push_back(c);
  }
  // Dots and spaces go together from each end, and again after the cut,
  // which may leave either at the end: "aaa. b" cut to "aaa." would name
  // the file "aaa..brivane", whose stem "aaa." cleans to another file.
  std::size_t b = 0, e = joined.size();
  auto trim_ends = [&] {
    auto loose = [](char32_t c) { return c == U'.' || c == U' '; };
    while (b < e && loose(joined[b])) ++b;
    while (e > b && loose(joined[e - 1])) --e;
  };
  trim_ends();
  if (e - b > 60) e = b + 60;
  trim_ends();
  std::string out;
  for (std::size_t i = b; i < e; ++i) append_utf8(out, joined[i]);
  return out;
}

}  // namespace brivane
