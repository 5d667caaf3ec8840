// Backups and show files as they lie in the data folder: the streamed summary
// of a backup must agree with the full parser, and the file-name rules
// (sanitised names, stems, the show extension, the path check of a save)
// keep their promises for any text.
#include "fuzz_check.hpp"
#include "json/json.hpp"
#include "storage/backups.hpp"
#include "storage/json_file.hpp"
#include "storage/show_files.hpp"

using namespace brivane;

namespace {

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Input: a backup file's bytes. Their first 300 bytes also serve as a name
// and as a path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The summary streams the text without building the document; both must
  // accept the same files and count the same.
  auto summary = json::is_valid_utf8(text) ? summarize_show_text(text) : std::nullopt;
  auto doc = json::is_valid_utf8(text) ? json::parse(text) : std::nullopt;
  const bool is_show = doc && is_show_document(*doc);
  FUZZ_CHECK(summary.has_value() == is_show);
  if (summary) FUZZ_CHECK(*summary == show_summary(*doc));

  const std::string_view name = text.substr(0, 300);
  const std::string safe = sanitize_file_name(name);
  FUZZ_CHECK(json::is_valid_utf8(safe));
  FUZZ_CHECK(code_points(safe) <= 60);
  FUZZ_CHECK(safe.find_first_of("\\/:*?\"<>|") == std::string::npos);
  if (!safe.empty()) {
    FUZZ_CHECK(safe.front() != ' ' && safe.front() != '.');
    FUZZ_CHECK(safe.back() != ' ' && safe.back() != '.');
  }
  FUZZ_CHECK(sanitize_file_name(safe) == safe);  // a listed name names its own file
  FUZZ_CHECK(!backup_label_rule(name).empty());

  const std::string path(name);
  FUZZ_CHECK(json::is_valid_utf8(file_stem(path)));
  if (!show_file_path_error(path)) {
    const std::filesystem::path target = with_show_extension(path);
    FUZZ_CHECK(target.is_absolute());
    FUZZ_CHECK(target.parent_path() == std::filesystem::path(path).parent_path());
    FUZZ_CHECK(file_extension(target.filename().native()) == std::optional<std::string_view>("brivane"));
  }
  return 0;
}
