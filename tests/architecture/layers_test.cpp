// Layers run one way: no file under src/ includes a file of a layer above its
// own. The layers are the table under "## Layers" in docs/ARCHITECTURE.md,
// top row first, read by this test, so the map and the check cannot drift.
#include <gtest/gtest.h>

#include <map>

#include "architecture/source_tree.h"

namespace ledgora::testing {
namespace {

namespace fs = std::filesystem;

struct LayerMap {
  std::vector<Layer> layers;
  // The layer of a path under src/: the row of its longest listed folder;
  // -1 when no row lists one.
  int rank_of(const std::string& path, std::string* folder_out = nullptr) const {
    int best = -1;
    size_t best_len = 0;
    for (size_t r = 0; r < layers.size(); ++r) {
      for (const std::string& folder : layers[r].folders) {
        const bool inside = path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/';
        if (inside && folder.size() > best_len) {
          best = static_cast<int>(r);
          best_len = folder.size();
          if (folder_out) *folder_out = folder;
        }
      }
    }
    return best;
  }
};

LayerMap read_layers() {
  return {parse_layer_table(read_file(source_root() / "docs" / "ARCHITECTURE.md"))};
}

// The file a quoted include names: from src/ (how the project includes), else
// beside the including file; empty when neither exists (not ours).
std::string resolve_include(const std::string& from, const std::string& target) {
  const fs::path root = source_root();
  if (fs::exists(root / "src" / target)) return "src/" + target;
  fs::path beside = (fs::path(from).parent_path() / target).lexically_normal();
  if (fs::exists(root / beside)) return beside.generic_string();
  return {};
}

// Every include of src/ that goes up a layer, one line each.
std::vector<std::string> upward_includes(const LayerMap& map) {
  std::vector<std::string> found;
  for (const std::string& file : source_files()) {
    const int own = map.rank_of(file);
    if (own < 0) {
      found.push_back(file + " is in no layer of docs/ARCHITECTURE.md");
      continue;
    }
    for (const IncludeLine& inc : quoted_includes(read_file(source_root() / file))) {
      const std::string target = resolve_include(file, inc.target);
      if (target.empty()) continue;
      std::string target_folder;
      const int rank = map.rank_of(target, &target_folder);
      if (rank >= 0 && rank < own) {
        found.push_back(file + ":" + std::to_string(inc.line) + " includes \"" + inc.target + "\": layer " +
                        map.layers[own].name + " must not include layer " + map.layers[rank].name + " (" +
                        target_folder + "), which is above it");
      }
    }
  }
  return found;
}

TEST(Layers, TheTableOfArchitectureMdListsTheLayersTopDown) {
  LayerMap map = read_layers();
  ASSERT_GE(map.layers.size(), 5u) << "no table of layers under \"## Layers\" in docs/ARCHITECTURE.md";
  // The spine of the program, in this order.
  const int hosts = map.rank_of("src/main/x.cpp"), commands = map.rank_of("src/commands/x.cpp"),
            bridge = map.rank_of("src/dispatch/x.cpp"), records = map.rank_of("src/records/x.cpp"),
            base = map.rank_of("src/base/x.cpp");
  EXPECT_EQ(hosts, map.rank_of("src/shell/x.cpp"));
  EXPECT_LT(hosts, commands);
  EXPECT_LT(commands, bridge);
  EXPECT_LT(bridge, records);
  EXPECT_LT(records, base);
  EXPECT_GE(hosts, 0);
}

TEST(Layers, NoSourceFileIncludesALayerAboveItsOwn) {
  LayerMap map = read_layers();
  ASSERT_FALSE(map.layers.empty());
  std::string report;
  for (const std::string& line : upward_includes(map)) report += "\n  " + line;
  EXPECT_TRUE(report.empty()) << "includes against the layers of docs/ARCHITECTURE.md:" << report;
}

// The parser on a small table of its own: rows top down, folders cut at a
// placeholder, text outside backquotes ignored.
TEST(Layers, ParsesTheFoldersOfEachRow) {
  const std::string doc =
      "# Map\n\n## Layers\n\nIntro.\n\n| Layer | Folder | What |\n|---|---|---|\n"
      "| hosts | `src/main`, `src/shell` | programs; `src/not/here` is text |\n"
      "| commands | `src/commands/<area>/` | areas |\n| base | `src/base` | |\n\nAfter.\n\n"
      "| other | `src/other` | |\n\n## Errors\n";
  std::vector<Layer> layers = parse_layer_table(doc);
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[0].name, "hosts");
  EXPECT_EQ(layers[0].folders, (std::vector<std::string>{"src/main", "src/shell"}));
  EXPECT_EQ(layers[1].folders, (std::vector<std::string>{"src/commands"}));
  EXPECT_EQ(layers[2].name, "base");
}

}  // namespace
}  // namespace ledgora::testing
