// save_text_file: the text written byte for byte to the chosen path, and the
// refusals (a blank path touches nothing, a missing folder is an io error).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_env.h"

namespace ledgora {
namespace {

using nlohmann::json;

// Each test sends save_text_file a JSON argument built by args, then looks at the disk itself. The
// files lie in dir_, which is made anew for each test, so one test never sees another's output.
// read opens in binary, so line ends and a byte order mark come back as they were stored.
class TextFileSave : public testing::CommandFixture {
 protected:
  static std::string args(const std::string& path, const std::string& contents) {
    return json{{"path", path}, {"contents", contents}}.dump();
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  testing::TempDir dir_;
};

TEST_F(TextFileSave, WritesTheBytesAsPassedAndReplacesALongerFile) {
  const std::string path = dir_.path() + "/Ledgora-parties.csv";
  // The old 500 bytes are longer than the new text, so a save that did not cut the file would
  // leave x's at its end. The unnamed stream closes at the end of this statement, before the
  // command runs.
  std::ofstream(path) << std::string(500, 'x');
  const std::string text = "\xEF\xBB\xBFName,Phone\r\n\"A,B\",98765\n  ";
  EXPECT_EQ(call("save_text_file", args(path, text)), R"({"ok":null})");
  EXPECT_EQ(read(path), text);
  // Empty contents are a valid save and cut the file to nothing.
  EXPECT_EQ(call("save_text_file", args(path, "")), R"({"ok":null})");
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(TextFileSave, APathWithBlanksAroundIsUsedAsPassed) {
  // The blanks belong to the file name; only a path that is blank throughout is refused.
  const std::string path = dir_.path() + "/ x.csv ";
  EXPECT_EQ(call("save_text_file", args(path, "a")), R"({"ok":null})");
  EXPECT_EQ(read(path), "a");
}

TEST_F(TextFileSave, RefusesABlankPathAndAMissingFolder) {
  EXPECT_EQ(err("save_text_file", args("  \t", "a")), "invalid input: choose where to save the file");
  const std::string missing = dir_.path() + "/no-such-folder/x.csv";
  EXPECT_EQ(err("save_text_file", args(missing, "a")), "io error: " + missing + ": No such file or directory");
  // The refused save must not have made the folder on its way.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/no-such-folder"));
  EXPECT_EQ(err("save_text_file", args(dir_.path(), "a")), "io error: " + dir_.path() + ": Is a directory");
}

}  // namespace
}  // namespace ledgora
