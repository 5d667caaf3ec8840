// The folders of src/ include one another without a cycle. The build keeps
// each layer from including a higher one; inside a layer of several folders
// (the outputs: artnet, usbdmx, tubes, config) only this check does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// folder -> folder it includes -> the lines that do, as "file: header".
using FolderIncludes = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

FolderIncludes folder_includes(const fs::path& root) {
  static const std::regex include_line(R"(^\s*#\s*include\s*"([^"/]+)/([^"]+)\")");
  FolderIncludes includes;
  for (const fs::directory_entry& folder : fs::directory_iterator(root)) {
    if (!folder.is_directory()) continue;
    const std::string from = folder.path().filename().string();
    includes[from];
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(folder.path())) {
      if (!file.is_regular_file()) continue;
      std::ifstream in(file.path());
      std::string line;
      std::smatch m;
      while (std::getline(in, line)) {
        if (!std::regex_search(line, m, include_line)) continue;
        const std::string to = m[1].str();
        if (to == from || !fs::is_directory(root / to)) continue;
        includes[from][to].push_back(fs::relative(file.path(), root).string() + ": " + to + "/" + m[2].str());
      }
    }
  }
  return includes;
}

// The folders of the first cycle found, the first one repeated at the end;
// empty when there is none.
std::vector<std::string> find_cycle(const FolderIncludes& includes) {
  std::map<std::string, int> mark;  // 1 on the path being walked, 2 done
  std::vector<std::string> path;
  std::vector<std::string> cycle;
  auto walk = [&](auto&& self, const std::string& folder) -> bool {
    mark[folder] = 1;
    path.push_back(folder);
    auto found = includes.find(folder);
    if (found != includes.end()) {
      for (const auto& [to, lines] : found->second) {
        if (mark[to] == 1) {
          cycle.assign(std::find(path.begin(), path.end(), to), path.end());
          cycle.push_back(to);
          return true;
        }
        if (mark[to] == 0 && self(self, to)) return true;
      }
    }
    path.pop_back();
    mark[folder] = 2;
    return false;
  };
  for (const auto& entry : includes)
    if (mark[entry.first] == 0 && walk(walk, entry.first)) break;
  return cycle;
}

std::string describe(const std::vector<std::string>& cycle, const FolderIncludes& includes) {
  std::string text;
  for (std::size_t i = 0; i + 1 < cycle.size(); ++i) {
    text += cycle[i] + " -> " + cycle[i + 1] + ":\n";
    for (const std::string& line : includes.at(cycle[i]).at(cycle[i + 1])) text += "  " + line + "\n";
  }
  return text;
}

fs::path source_dir() {
  const char* dir = std::getenv("BRIVANE_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path(".");
}

}  // namespace

TEST(Layers, NoIncludeCycleJoinsTheFoldersOfSrc) {
  const fs::path src = source_dir() / "src";
  ASSERT_TRUE(fs::is_directory(src / "artnet")) << src;
  const FolderIncludes includes = folder_includes(src);
  // The compiled-in context is a folder of src/ too, read with its users.
  ASSERT_TRUE(includes.count("context"));
  EXPECT_TRUE(includes.at("updater").count("context"));
  EXPECT_TRUE(includes.at("host").count("context"));
  const std::vector<std::string> cycle = find_cycle(includes);
  EXPECT_TRUE(cycle.empty()) << "the folders include one another in a loop:\n" << describe(cycle, includes);
}

TEST(Layers, AnIncludeCycleThroughThreeFoldersIsFound) {
  const FolderIncludes includes = folder_includes(source_dir() / "tests/layers/folder_cycle");
  EXPECT_EQ(find_cycle(includes), (std::vector<std::string>{"a", "b", "c", "a"}));
  EXPECT_EQ(describe(find_cycle(includes), includes),
            "a -> b:\n  a/first.hpp: b/second.hpp\n"
            "b -> c:\n  b/second.hpp: c/third.hpp\n"
            "c -> a:\n  c/third.hpp: a/first.hpp\n");
}
