// The command bridge: argument decoding texts, answers, and threading.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "commands/program/program_table.h"
#include "dispatch/bridge.h"
#include "dispatch/cli_protocol.h"
#include "support/test_env.h"

namespace ledgora::dispatch {
namespace {

// Runs small echo commands through run_command and Bridge and compares the answers character by
// character. The echo functions are registered in test_table with their argument keys; run parses
// a JSON text, dispatches it and wraps the answer as an ok or err line. TProfile stands for a
// record argument that is decoded and written back through its spec. The threading test uses a
// table of its own, with callbacks collecting answers under a mutex, and shares the g_ counters
// with the slow command.
struct TProfile {
  std::string name;
  std::optional<std::string> gstin;
  static const RecordSpec<TProfile>& spec() {
    // Error texts use the name given here, not the C++ type's: "expected struct BusinessProfile
    // with 2 elements". The field order also matters, since a record may arrive as an array:
    // ["Shop", null] fills name, then gstin.
    static const RecordSpec<TProfile> s{"BusinessProfile",
                                        {field("name", &TProfile::name), field("gstin", &TProfile::gstin)}};
    return s;
  }
};

// The "<absent>" mark keeps a missing gstin apart from an empty one. A key left out and an
// explicit null both give it.
Result<std::string> echo_text(std::string name, std::optional<std::string> gstin) {
  return name + "|" + gstin.value_or("<absent>");
}
// The sum shows that all three arguments reached their own parameters: -2 + 0.5 + 1000 is 998.5.
Result<double> echo_number(int64_t count, double amount, bool flag) {
  return static_cast<double>(count) + amount + (flag ? 1000 : 0);
}
Result<std::vector<std::string>> echo_list(std::vector<std::string> tags) { return tags; }
// The DbState parameter comes from the call context and takes no key, so this command is
// registered with "profile" alone.
Result<TProfile> echo_profile(DbState&, TProfile p) { return p; }
Result<void> nothing() { return {}; }
Result<std::optional<std::string>> absent() { return std::optional<std::string>(); }
Result<std::string> needs_company(DbState& state) { return require_open_company_id(state); }
Result<void> refuse() { return AppError::invalid("price cannot be negative"); }
// An exception leaving a command body becomes an answer, "internal error: bug", and does not reach
// the caller of run_command.
Result<void> explode() { throw std::runtime_error("bug"); }

// Built once, on first use, and shared by the tests that only look commands up. Keys are listed in
// the order of the parameters they fill.
const CommandTable& test_table() {
  static const CommandTable t = [] {
    CommandTable t;
    add(t, "echo_text", {"name", "gstin"}, echo_text);
    add(t, "echo_number", {"count", "amount", "flag"}, echo_number);
    add(t, "echo_list", {"tags"}, echo_list);
    add(t, "echo_profile", {"profile"}, echo_profile);
    add(t, "nothing", {}, nothing);
    add(t, "absent", {}, absent);
    add(t, "needs_company", {}, needs_company);
    add(t, "refuse", {}, refuse);
    add(t, "explode", {}, explode);
    return t;
  }();
  return t;
}

// Payload holds a pointer into json, so json must stay alive until the command has run. Text that
// does not parse leaves that pointer null, which the bridge treats as a bytes payload. Calls
// without a state of their own share one default_state.
std::string run(const std::string& name, const char* args, DbState* state = nullptr) {
  static DbState default_state;
  CallContext ctx{state ? state : &default_state, nullptr};
  auto json = parse_payload(args);
  Payload payload{json ? &*json : nullptr};
  return answer_line(run_command(test_table(), ctx, name, payload));
}

TEST(Bridge, DecodingTexts) {
  // Arguments are decoded in parameter order and the first fault is the one reported: with "count"
  // and "amount" both strings and "flag" missing, the answer names count. Unknown keys are
  // ignored, and an array in place of the argument object reads as a missing key.
  // 18446744073709551615 is an integer but exceeds int64_t, hence "invalid value" and not "invalid
  // type".
  struct Case {
    const char* cmd;
    const char* args;
    const char* want;
  } cases[] = {
      {"echo_text", R"({"name":"Shop"})", R"({"ok":"Shop|<absent>"})"},
      {"echo_text", R"({"name":"","gstin":null})", R"({"ok":"|<absent>"})"},
      {"echo_text", R"({"name":"a","gstin":"27X","ignored":1})", R"({"ok":"a|27X"})"},
      {"echo_text", R"({})",
       R"({"err":"invalid args `name` for command `echo_text`: command echo_text missing required key name"})"},
      {"echo_text", R"({"name":null})",
       R"({"err":"invalid args `name` for command `echo_text`: invalid type: null, expected a string"})"},
      {"echo_text", R"({"name":42})",
       R"({"err":"invalid args `name` for command `echo_text`: invalid type: integer `42`, expected a string"})"},
      {"echo_text", R"([1,2])",
       R"({"err":"invalid args `name` for command `echo_text`: command echo_text missing required key name"})"},
      {"echo_number", R"({"count":2.5,"amount":1,"flag":true})",
       R"({"err":"invalid args `count` for command `echo_number`: invalid type: floating point `2.5`, expected i64"})"},
      {"echo_number", R"({"count":1,"amount":3,"flag":"true"})",
       R"({"err":"invalid args `flag` for command `echo_number`: invalid type: string \"true\", expected a boolean"})"},
      {"echo_number", R"({"count":"x","amount":"y"})",
       R"({"err":"invalid args `count` for command `echo_number`: invalid type: string \"x\", expected i64"})"},
      {"echo_number", R"({"count":18446744073709551615,"amount":1,"flag":false})",
       R"({"err":"invalid args `count` for command `echo_number`: invalid value: integer `18446744073709551615`, expected i64"})"},
      {"echo_number", R"({"count":-2,"amount":0.5,"flag":true})", R"({"ok":998.5})"},
      {"echo_list", R"({"tags":["a","b"]})", R"({"ok":["a","b"]})"},
      {"echo_list", R"({"tags":["a",1]})",
       R"({"err":"invalid args `tags` for command `echo_list`: invalid type: integer `1`, expected a string"})"},
      {"echo_list", R"({"tags":"a"})",
       R"({"err":"invalid args `tags` for command `echo_list`: invalid type: string \"a\", expected a sequence"})"},
      {"echo_profile", R"({"profile":["Shop", null]})", R"({"ok":{"name":"Shop","gstin":null}})"},
      {"echo_profile", R"({"profile":["Shop"]})",
       R"({"err":"invalid args `profile` for command `echo_profile`: invalid length 1, expected struct BusinessProfile with 2 elements"})"},
      {"echo_profile", R"({"profile":[]})",
       R"({"err":"invalid args `profile` for command `echo_profile`: invalid length 0, expected struct BusinessProfile with 2 elements"})"},
      {"echo_profile", R"({"profile":"x"})",
       R"({"err":"invalid args `profile` for command `echo_profile`: invalid type: string \"x\", expected struct BusinessProfile"})"},
      {"nothing", R"({})", R"({"ok":null})"},
      {"absent", R"({})", R"({"ok":null})"},
      {"needs_company", R"({})", R"({"err":"not found: no company is currently open"})"},
      {"refuse", R"({})", R"({"err":"invalid input: price cannot be negative"})"},
      {"list_companys", R"({})", R"({"err":"Command list_companys not found"})"},
      {"Nothing", R"({})", R"({"err":"Command Nothing not found"})"},
      {"explode", R"({})", R"({"err":"internal error: bug"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.cmd, c.args), c.want) << c.cmd << " " << c.args;
}

TEST(Bridge, BytesPayloadAndMissingState) {
  CallContext no_state{nullptr, nullptr};
  Payload bytes{nullptr};
  // run_command returns the bare text; the {"err": ...} wrapping seen in the other cases is added
  // by answer_line.
  EXPECT_EQ(run_command(test_table(), no_state, "echo_text", bytes).text,
            "invalid args `name` for command `echo_text`: command echo_text expected a value for key name but the "
            "IPC call used a bytes payload");
  InJson args = InJson::object();
  Payload json{&args};
  // Filled in after json was made, which works because the payload points at args. One element is
  // too few for TProfile, yet the missing state is what gets reported: DbState is the first
  // parameter, so it is resolved before the profile is decoded.
  args["profile"] = InJson::array({"x"});
  EXPECT_EQ(run_command(test_table(), no_state, "echo_profile", json).text,
            "state not managed for field `state` on command `echo_profile`. You must call `.manage()` before using "
            "this command");
}

TEST(Bridge, RegistrationRefusesKeyCountMismatchAndTwins) {
  CommandTable t;
  // echo_text takes two arguments but gets one key, and the mismatch throws at registration,
  // before any call is made.
  EXPECT_THROW(add(t, "echo_text", {"name"}, echo_text), std::logic_error);
  add(t, "nothing", {}, nothing);
  EXPECT_THROW(add(t, "nothing", {}, nothing), std::logic_error);
}

TEST(Bridge, ProgramTableHasFoundationCommands) {
  const auto& table = commands::program_table();
  EXPECT_NE(table.find("get_install_role"), nullptr);
  EXPECT_NE(table.find("get_device_id"), nullptr);
  // Command names are case-sensitive, and find answers an unknown one with a null pointer.
  EXPECT_EQ(table.find("List_Companies"), nullptr);
}

// Synchronous commands run one at a time, in order, off the caller's thread.
std::atomic<int> g_running{0};
// The highest number of slow calls seen inside the body at once. ThreadsAndOrder expects this and
// g_order to start out empty, as nothing resets them.
std::atomic<int> g_max_running{0};
std::vector<int64_t> g_order;
std::mutex g_order_mu;
Result<int64_t> slow(int64_t n) {
  int now = ++g_running;
  g_max_running = std::max(g_max_running.load(), now);
  // Holds the call open long enough for a second one to overlap it, which would raise
  // g_max_running to 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  {
    std::lock_guard<std::mutex> l(g_order_mu);
    g_order.push_back(n);
  }
  --g_running;
  return n;
}
Result<std::string> slow_async() {
  // Far longer than the ten slow calls together, about 10 x 5 = 50 ms, so this answer comes last
  // if the two kinds run side by side.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return std::string("late");
}

TEST(Bridge, ThreadsAndOrder) {
  CommandTable t;
  add(t, "slow", {"n"}, slow);
  add(t, "slow_async", {}, slow_async, Mode::Async);
  DbState state;
  NullAppHandle app;
  Bridge bridge(t, state, app);
  std::vector<std::string> answers;
  std::mutex mu;
  std::condition_variable cv;
  // Runs on the bridge's threads while the test waits, so answers is touched only under mu.
  auto done = [&](Answer a) {
    std::lock_guard<std::mutex> l(mu);
    answers.push_back(a.text);
    cv.notify_all();
  };
  // Submitted first on purpose: if it held up the synchronous queue, its answer would not be the
  // last.
  bridge.submit("slow_async", InJson::object(), done);
  for (int i = 0; i < 10; ++i) bridge.submit("slow", InJson{{"n", i}}, done);
  std::unique_lock<std::mutex> l(mu);
  // The predicate also covers answers that came in before the wait began. The limit of ten seconds
  // turns a lost answer into a failed count of 11 instead of a hang.
  cv.wait_for(l, std::chrono::seconds(10), [&] { return answers.size() == 11; });
  ASSERT_EQ(answers.size(), 11u);
  EXPECT_EQ(g_max_running.load(), 1);
  // The outer parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(g_order, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The asynchronous call was made first and answered last.
  EXPECT_EQ(answers.back(), "\"late\"");
}

}  // namespace
}  // namespace ledgora::dispatch
