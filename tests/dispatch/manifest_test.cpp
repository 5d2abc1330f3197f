// The command manifest: what the table says of its commands, as
// `ledgora-cli --describe` prints it, and the events the back end sends.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <regex>
#include <set>

#include "app/events.h"
#include "architecture/source_tree.h"
#include "commands/program/program_table.h"
#include "dispatch/manifest.h"

namespace ledgora::dispatch {
namespace {

// Checks the manifest from three sides. A small table with known signatures must give an exact
// text from describe. The output of the built CLI is then parsed and compared with the program
// table linked into the test, command by command and in order. Last, the source files are searched
// for emitted event names, which must appear in events::kAll. TShop is the record type of the
// small table's commands.
struct TShop {
  std::string id;
  static const RecordSpec<TShop>& spec() {
    // The manifest shows this name, so TShop appears as "Company" and a vector of it as
    // "Company[]".
    static const RecordSpec<TShop> s{"Company", {field("id", &TShop::id)}};
    return s;
  }
};

// Has four parameters but two keys: the DbState and AppHandle references are supplied by the
// dispatcher and do not show up among the manifest's args.
Result<TShop> make_shop(DbState&, std::string name, std::optional<std::string> gstin, AppHandle&) {
  return TShop{name + gstin.value_or("")};
}
Result<std::vector<TShop>> list_shops(std::optional<int64_t> limit, double, bool) {
  return std::vector<TShop>(static_cast<size_t>(limit.value_or(0)));
}
// The type text is built from the inside out. A vector of optional shops reads "Company?[]", while
// an optional vector of strings reads "string[]?", so the place of the question mark tells the two
// apart.
Result<std::optional<std::vector<std::string>>> tags(std::vector<std::optional<TShop>>, InJson) {
  return std::optional<std::vector<std::string>>();
}
Result<void> in_background() { return {}; }

TEST(Manifest, DescribesKeysTypesModeAndAnswerFromTheBodies) {
  CommandTable t;
  // The area applies to the commands added after it until the next begin_area: make_shop and
  // list_shops fall under company, tags and in_background under backup.
  t.begin_area("company");
  add(t, "make_shop", {"name", "gstin"}, make_shop);
  add(t, "list_shops", {"limit", "amount", "flag"}, list_shops);
  t.begin_area("backup");
  add(t, "tags", {"shops", "extra"}, tags);
  add(t, "in_background", {}, in_background, Mode::Async);
  // Commands come out sorted by name, not in the order they were added, so in_background leads
  // although it was registered last. The events come from the program's fixed list and not from
  // this table.
  EXPECT_EQ(describe(t),
            "{\"commands\": [\n"
            R"(  {"name":"in_background","area":"backup","args":[],"async":true,"result":"null"},)"
            "\n"
            R"(  {"name":"list_shops","area":"company","args":[{"key":"limit","type":"i64?"},{"key":"amount","type":"f64"},)"
            R"({"key":"flag","type":"bool"}],"async":false,"result":"Company[]"},)"
            "\n"
            R"(  {"name":"make_shop","area":"company","args":[{"key":"name","type":"string"},)"
            R"({"key":"gstin","type":"string?"}],"async":false,"result":"Company"},)"
            "\n"
            R"(  {"name":"tags","area":"backup","args":[{"key":"shops","type":"Company?[]"},{"key":"extra","type":"json"}],)"
            R"("async":false,"result":"string[]?"})"
            "\n],\n"
            R"("events": ["backup://auto","sync://push-finished","sync://progress","updater://download"]})"
            "\n");
}

// Reads to the end of the output before pclose, whose result of 0 means the CLI exited normally
// with status 0.
std::string run_describe() {
  std::string out;
  FILE* p = popen("LEDGORA_TEST_HOOKS= " LEDGORA_BIN_DIR "/ledgora-cli --describe", "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  EXPECT_EQ(pclose(p), 0);
  return out;
}

// Every command of the program, each in the folder of its area, with a type
// for every key and for its answer.
TEST(Manifest, TheCliDescribesEveryCommandOfTheProgram) {
  // Output that is not valid JSON makes parse throw, which fails the test here.
  const nlohmann::json manifest = nlohmann::json::parse(run_describe());
  const CommandTable& table = commands::program_table();
  std::vector<std::string> listed;
  for (const auto& c : manifest["commands"]) {
    const std::string name = c["name"];
    listed.push_back(name);
    const CommandEntry* entry = table.find(name);
    // Fatal, because entry is dereferenced below.
    ASSERT_NE(entry, nullptr) << name;
    // An area is the name of a folder under src/commands, and that folder must hold a
    // register.cpp.
    EXPECT_TRUE(std::filesystem::is_regular_file(testing::source_root() / "src" / "commands" /
                                                  c["area"].get<std::string>() / "register.cpp"))
        << name << " is in area " << c["area"];
    EXPECT_EQ(c["async"].get<bool>(), entry->mode == Mode::Async) << name;
    EXPECT_FALSE(c["result"].get<std::string>().empty()) << name;
    ASSERT_EQ(c["args"].size(), entry->args.size()) << name;
    for (const auto& a : c["args"]) EXPECT_FALSE(a["type"].get<std::string>().empty()) << name << " " << a["key"];
  }
  // Compares order as well as content, so a command that is missing, extra or out of place fails
  // here even if its own entry was fine.
  EXPECT_EQ(listed, table.names());
  EXPECT_EQ(manifest["events"].size(), std::size(events::kAll));

  // A few whose shape the interface relies on.
  const CommandEntry* create = table.find("create_company");
  ASSERT_NE(create, nullptr);
  ASSERT_EQ(create->args.size(), 5u);
  EXPECT_EQ(create->args[0].key, "name");
  EXPECT_EQ(create->args[0].type, "string");
  EXPECT_EQ(create->args[1].type, "string?");
  EXPECT_EQ(create->result, "Company");
  EXPECT_EQ(table.find("list_companies")->result, "Company[]");
  EXPECT_EQ(table.find("close_company")->result, "null");
}

// An event name given to emit() as text is one of the listed events, so the
// list the interface is checked against is the whole of them.
TEST(Manifest, EveryEmittedEventIsListed) {
  const std::set<std::string> listed(std::begin(events::kAll), std::end(events::kAll));
  // Matches a call whose first argument is a string literal, even on the next line, and captures
  // the text between the quotes; a name passed as a constant is not seen. The raw string needs the
  // delimiter "re" because the pattern itself contains )".
  const std::regex emit_call(R"re(\bemit\(\s*"([^"]*)")re");
  // Gathers the findings over all files first, so a single run names all the unlisted events.
  std::vector<std::string> unlisted;
  for (const std::string& file : testing::source_files()) {
    const std::string text = testing::read_file(testing::source_root() / file);
    for (std::sregex_iterator it(text.begin(), text.end(), emit_call), end; it != end; ++it) {
      if (!listed.count((*it)[1])) {
        unlisted.push_back(file + ": emits \"" + (*it)[1].str() + "\", which src/app/events.h does not list: add it there");
      }
    }
  }
  EXPECT_TRUE(unlisted.empty()) << ::testing::PrintToString(unlisted);
}

}  // namespace
}  // namespace ledgora::dispatch
