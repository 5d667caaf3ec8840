// Show templates: show documents kept under a short name in the
// "templates" folder of the data folder, and the saved room plans.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "json/json.hpp"
#include "json/record.hpp"
#include "base/outcome.hpp"
#include "storage/show_state.hpp"

namespace brivane {

struct TemplateInfo {
  std::string name;  // the file stem: the sanitised name
  std::uint64_t fixtures = 0;
  std::uint64_t scenes = 0;
  std::uint64_t executors = 0;
  std::uint64_t time = 0;  // mtime, ms since the epoch
};

// templates/{sanitised name}.brivane, or "Donne un nom au modèle." when the
// name sanitises to nothing. The sanitised name holds no separator and no
// leading dot, so the path never leaves the templates folder.
std::variant<std::filesystem::path, std::string> template_path(const std::filesystem::path& dir,
                                                               const std::string& name);

// Lower-cases with the full Unicode mapping (the sort key of the list).
std::string unicode_lower(const std::string& text);

// ---- command bodies ----

// Reply: [{"name","fixtures","scenes","executors","time"}] sorted by lower-cased name.
Outcome list_templates(ShowFilesState& files);
// Reply: the sanitised name as text.
Outcome save_template(ShowFilesState& files, const std::string& name, const json::Json& show);
// Reply: the template's JSON, after an "avant-modele" backup of the working show.
Outcome load_template(WorkingShow& show, ShowFilesState& files, const std::string& name);
// Reply: null, or the system's text.
Outcome delete_template(ShowFilesState& files, const std::string& name);

// get_plans: plans.json's value, or [] when there is no path or the file is
// missing, unreadable or not JSON.
Outcome get_plans(const std::optional<std::filesystem::path>& plans_path);
// set_plans: writes plans.json (nothing without a path); an unreadable plans.json
// is first moved aside (move_damaged_aside). Error: the system's text alone.
Outcome set_plans(const std::optional<std::filesystem::path>& plans_path, const json::Json& plans);

}  // namespace brivane

namespace brivane::json {

template <>
struct RecordFields<TemplateInfo> {
  static constexpr auto fields = std::make_tuple(
      req("name", &TemplateInfo::name), req("fixtures", &TemplateInfo::fixtures),
      req("scenes", &TemplateInfo::scenes), req("executors", &TemplateInfo::executors),
      req("time", &TemplateInfo::time));
};

}  // namespace brivane::json
