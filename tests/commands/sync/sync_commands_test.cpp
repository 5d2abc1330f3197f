// sync_now, sync_push and get_sync_status through the dispatcher, against a
// fake portal (cloud) or a fake server PC (LAN), with the events recorded.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <vector>
#include <map>
#include <mutex>

#include "app/connections.h"
#include "app/process_locks.h"
#include "commands/company/shop_fixture.h"
#include "commands/program/program_table.h"
#include "commands/sync/sync_service.h"
#include "dispatch/cli_protocol.h"
#include "dispatch/command_table.h"

namespace ledgora {
namespace {

using nlohmann::json;
using testing::FakeReply;

// Keeps what a sync run emits so a test can wait for it. Progress goes into a list of its own and
// outcomes into a queue, so next() is not handed a progress step. One mutex guards both, because a
// run's worker emits while the test thread reads.
class RecordingApp : public AppHandle {
 public:
  // The payload is dumped and parsed again to turn the program's output JSON into the json type
  // that the tests compare with.
  void emit(const std::string& event, const OutJson& payload) override {
    std::lock_guard<std::mutex> lock(mu_);
    // A joining PC's progress comes before its run's outcome.
    if (event == "sync://progress") {
      progress_.push_back(json::parse(payload.dump()));
      return;
    }
    events_.push_back({event, json::parse(payload.dump())});
    cv_.notify_all();
  }
  std::vector<json> progress() {
    std::lock_guard<std::mutex> lock(mu_);
    return progress_;
  }
  // Takes the oldest outcome and leaves the later ones queued. The predicate is checked before
  // waiting, so an event that came before the call is found at once. After the time limit the
  // answer is nullopt, so a run that never ends fails the test rather than hanging it. Both
  // sync_now and sync_push must report under the one event name expected here.
  std::optional<json> next(std::chrono::seconds within = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, within, [&] { return !events_.empty(); })) return std::nullopt;
    // The pair is copied, not bound by reference, because pop_front() destroys the element.
    auto [name, payload] = events_.front();
    events_.pop_front();
    EXPECT_EQ(name, "sync://push-finished");
    return payload;
  }
  // Counts outcomes not yet taken by next(); progress steps are left out.
  size_t pending() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::pair<std::string, json>> events_;
  std::vector<json> progress_;
};

// An open shop whose syncs go to a fake portal. run() gives a command's immediate answer;
// finished() also waits for the outcome of the run it started. Tests steer the portal through
// epoch_ and pulled_, or replace its replies altogether.
class SyncCommands : public testing::ShopFixture {
 protected:
  void SetUp() override {
    sign_in();
    accept_registrations();
    id_ = create("Asha Stores");
    open(id_);
    epoch_ = 1;
    // The reply is built anew for each request, so a test can change epoch_ or pulled_ after SetUp
    // and the next pull sees it.
    portal_.reply_with("POST", "/api/sync/pull", [this](const testing::RecordedRequest& r) {
      json body = json::parse(r.body);
      FakeReply reply;
      // Like the portal: after the cursor it answered, nothing more.
      const bool caught_up = body["since"] == "c-7";
      reply.body = json{{"changes", caught_up ? json::object() : pulled_}, {"cursor", "c-7"},
                        {"live_sync_epoch", epoch_.load()}}.dump();
      // A limit of 1 marks the epoch probe. Its answer has neither changes nor a cursor, so a
      // test's rows can only arrive through a real pull.
      if (body["limit"] == 1) reply.body = json{{"live_sync_epoch", epoch_.load()}}.dump();
      return reply;
    });
    portal_.reply("POST", "/api/sync/push", 200, R"({"ok":true})");
  }
  // Goes through the program's own command table and answer format, so the result is an object
  // with either "ok" or "err", as a caller of the process would read it. The payload only points
  // at args, which must outlive the call.
  json run(const std::string& name, const json& args = json::object()) {
    dispatch::CallContext ctx{&state_, &events_};
    dispatch::Payload payload{&args};
    return json::parse(dispatch::answer_line(dispatch::run_command(commands::program_table(), ctx, name, payload)));
  }
  // Fits only commands that really start a run, since it expects "sync started" and then takes one
  // event. A command that answers at once, as with live sync off, must go through run(). The
  // doubled slash added to the address checks that trailing slashes are dropped. If no event
  // comes, the result is a null json.
  json finished(const std::string& name) {
    json started = run(name, {{"apiBaseUrl", base() + "//"}});
    EXPECT_EQ(started["ok"]["message"], "sync started") << started.dump();
    auto event = events_.next();
    EXPECT_TRUE(event.has_value());
    return event.value_or(json());
  }
  // Writes straight into the company file, past the commands, so a test can store values such as "
  // 4 " or "abc" exactly as given.
  void set_company_setting(const std::string& key, const std::string& value) {
    db::Connection conn = company_db(id_);
    ASSERT_TRUE(db::execute(conn, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", {key, value}).ok());
  }
  int requests_to(const std::string& path) {
    int n = 0;
    for (const auto& r : portal_.requests()) n += r.path == path;
    return n;
  }

  RecordingApp events_;
  std::string id_;
  // Atomic because the portal's reply handler reads it while answering and the test sets it from
  // its own thread.
  std::atomic<int64_t> epoch_{1};
  json pulled_ = json::object();
};

TEST_F(SyncCommands, StatusIsNullUntilTheFirstSyncAndNeedsAnOpenShop) {
  json status = run("get_sync_status");
  // This PC's short name: the first 8 letters of its peer name.
  EXPECT_EQ(status["ok"]["this_pc"].get<std::string>().size(), 8u) << status.dump();
  // The short name is checked for length only and then removed, so the rest can be compared as one
  // whole object. A field added to the status answer therefore fails this test until it is listed
  // here.
  status["ok"].erase("this_pc");
  EXPECT_EQ(status, (json{{"ok",
                           {{"organization_id", id_}, {"cursor", nullptr}, {"last_at", nullptr}, {"waiting", json::array()},
                            {"waiting_on_server", json::array()}, {"pcs_behind", json::array()},
                            {"came_back", json::array()}, {"number_clashes", json::array()}, {"kept", json::array()}}}}));
  ok("close_company");
  EXPECT_EQ(run("get_sync_status"), (json{{"err", "not found: no company is currently open"}}));
  // Unlike sync_now below, sync_push refuses in its immediate answer and starts no run, so it
  // leaves no event in the queue.
  EXPECT_EQ(run("sync_push", {{"apiBaseUrl", base()}}), (json{{"err", "not found: no company is currently open"}}));
  // sync_now starts anyway; its worker reports the missing shop.
  json started = run("sync_now", {{"apiBaseUrl", base()}});
  EXPECT_EQ(started["ok"]["organization_id"], "");
  EXPECT_EQ(events_.next(), (json{{"ok", false}, {"message", "not found: no company is currently open"}}));
}

// One party goes out and another comes in within the same run, so each direction must count
// exactly 1.
TEST_F(SyncCommands, AFullSyncPushesPullsAndRecordsItsCursors) {
  ok("save_party", R"({"party":{"party_type":"customer","name":"Ravi"}})");
  pulled_ = {{"parties", json::array({{{"id", "p-cloud"},
                                       {"name", "From the cloud"},
                                       {"party_type", "customer"},
                                       {"created_at", "2024-01-01T00:00:00Z"},
                                       {"updated_at", "2024-01-01T00:00:00Z"}}})}};
  json event = finished("sync_now");
  ASSERT_EQ(event["ok"], true) << event.dump();
  EXPECT_EQ(event["pushed"]["parties"], 1);
  EXPECT_EQ(event["pulled"]["parties"], 1);
  // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
  // counts after it open.
  EXPECT_EQ(event["message"].get<std::string>().rfind("Synced \u2014 ", 0), 0u) << event.dump();
  EXPECT_EQ(event["organization_id"], id_);
  // The first pull of a PC joining the shop says how far it has come.
  ASSERT_FALSE(events_.progress().empty());
  EXPECT_EQ(events_.progress().back(), (json{{"of", 1}, {"rows", 1}}));
  // Trailing slashes of the address go; every request carries the token.
  // Past the probe of one row, a pull asks for the large page.
  int pulls = 0;
  for (const auto& r : portal_.requests()) {
    EXPECT_EQ(r.path.find("//"), std::string::npos) << r.path;
    EXPECT_EQ(r.header("authorization"), "Bearer tok-1") << r.path;
    if (r.path != "/api/sync/pull") continue;
    const json limit = json::parse(r.body)["limit"];
    if (limit == 1) continue;
    EXPECT_EQ(limit, kSyncPullPageRows) << r.body;
    ++pulls;
  }
  EXPECT_GT(pulls, 0);
  EXPECT_EQ(setting(id_, "sync.cursor"), "c-7");
  EXPECT_EQ(setting(id_, "sync.live_epoch"), "1");
  EXPECT_EQ(ok("get_party", R"({"id":"p-cloud"})")["name"], "From the cloud");

  // Nothing left: the live push sends nothing and stamps the time.
  const int pushes = requests_to("/api/sync/push");
  // The party pulled above now lies in this shop's file too. "Nothing to push" shows that a pulled
  // row is not taken for a change of this PC.
  event = finished("sync_push");
  EXPECT_EQ(event["message"], "Nothing to push") << event.dump();
  EXPECT_EQ(requests_to("/api/sync/push"), pushes);
  EXPECT_TRUE(run("get_sync_status")["ok"]["last_at"].is_string());
}

TEST_F(SyncCommands, LiveSyncOffAnswersAtOnceAndOtherWordsLeaveItOn) {
  set_company_setting("sync.live_enabled", "0");
  json answer = run("sync_push", {{"apiBaseUrl", base()}});
  EXPECT_EQ(answer["ok"]["message"], "live sync off");
  EXPECT_EQ(answer["ok"]["organization_id"], id_);
  // Only the exact text "0" switches live sync off. These three values must each lead to a real
  // run, so the check is that an outcome arrives, whatever it says.
  for (const char* value : {"00", "false", ""}) {
    set_company_setting("sync.live_enabled", value);
    EXPECT_TRUE(finished("sync_push")["ok"].is_boolean()) << value;
  }
  // The "live sync off" answer must not have queued an event; the three runs after it had theirs
  // taken by finished().
  EXPECT_EQ(events_.pending(), 0u);
}

TEST_F(SyncCommands, ARunFindingTheLockHeldIsSkipped) {
  {
    // Holding the lock here makes the run find it taken. The run does not wait for it but ends at
    // once as a success with empty organization and cursor. The inner block must end before the
    // next sync, or that one would be skipped too.
    auto guard = lock_sync_mutex();
    ASSERT_TRUE(guard.ok());
    EXPECT_EQ(finished("sync_now"), (json{{"ok", true}, {"message", "sync skipped"}, {"organization_id", ""}, {"cursor", ""}}));
  }
  EXPECT_EQ(finished("sync_now")["ok"], true);
}

// The event goes out once the run has let go of the sync lock: a sync the
// interface starts on it is run, not skipped.
TEST_F(SyncCommands, ASyncStartedOnTheFinishedEventIsNotSkipped) {
  // Were the event sent before the lock was released, the next run would lose only some of the
  // time. Twenty rounds give such a race many chances to show.
  for (int round = 0; round < 20; ++round) {
    json first = finished("sync_push");
    ASSERT_EQ(first["ok"], true) << first.dump();
    json next = finished("sync_now");
    EXPECT_NE(next["message"], "sync skipped") << "round " << round;
  }
}

TEST_F(SyncCommands, AFailedRequestIsReportedWithItsStatusAndNothingIsMarked) {
  ok("save_party", R"({"party":{"party_type":"customer","name":"Ravi"}})");
  portal_.reply("POST", "/api/sync/push", 401, R"({"error":"bad token"})");
  EXPECT_EQ(finished("sync_now"),
            (json{{"ok", false}, {"message", "network error: sync push failed (401 Unauthorized): {\"error\":\"bad token\"}"}}));
  // The push mark is stored only after the receiver has accepted the rows. If it were stored on a
  // 401, the party would count as sent and never go out.
  EXPECT_EQ(setting(id_, "sync.push_since"), std::nullopt);
  // A status without a known name gets a placeholder, and the empty body leaves the message ending
  // right after the colon and space.
  portal_.reply("POST", "/api/sync/push", 599, "");
  EXPECT_EQ(finished("sync_push")["message"], "network error: sync push failed (599 <unknown status code>): ");
  // A probe answered 500 does not stop the live push.
  portal_.reply("POST", "/api/sync/push", 200, "{}");
  portal_.reply("POST", "/api/sync/pull", 500, "<html>");
  json pushed = finished("sync_push");
  // The party is still unsent after the two failures, so this run has something to push and says
  // "Pushed" rather than "Nothing to push".
  EXPECT_EQ(pushed["message"].get<std::string>().rfind("Pushed ", 0), 0u) << pushed.dump();
  EXPECT_TRUE(setting(id_, "sync.push_since").has_value());
}

// The stored epoch 3 is below the portal's 5, so the local copy is dropped. This happens before
// the push: the unsent party is deleted with the rest and no push request is made, so data from
// before the reset cannot return to the cloud.
TEST_F(SyncCommands, AHigherCloudEpochWipesTheShopAndPullsFromTheStart) {
  ok("save_party", R"({"party":{"party_type":"customer","name":"Ravi"}})");
  set_company_setting("sync.live_epoch", "3");
  set_company_setting("sync.cursor", "c-2");
  epoch_ = 5;
  json event = finished("sync_now");
  EXPECT_EQ(event["message"], "Synced \u2014 0 entities pushed, 0 pulled (cleared local data to match cloud)")
      << event.dump();
  EXPECT_EQ(setting(id_, "sync.live_epoch"), "5");
  EXPECT_EQ(setting(id_, "sync.push_since"), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(requests_to("/api/sync/push"), 0);
  db::Connection conn = company_db(id_);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM parties"), 0);
  // The pull asked from the start.
  auto reqs = portal_.requests();
  // The wipe also discards the stored cursor "c-2". Pulling on from there would skip whatever the
  // cloud holds from before that point.
  EXPECT_EQ(json::parse(reqs.back().body)["since"], "1970-01-01T00:00:00.000Z");
}

TEST_F(SyncCommands, TheStoredEpochDecidesTheWipe) {
  struct Case {
    std::optional<std::string> stored;
    int64_t portal;
    bool wiped;
    std::optional<std::string> after;
  };
  // A wipe needs a stored epoch above zero and a higher one from the portal: 3 against 5 wipes, 7
  // against 5 keeps 7. Spaces around a number are ignored, so " 4 " counts as 4. With nothing
  // stored, "abc" or "0", the shop takes on 5 without losing data. A portal epoch of 0 or -2
  // changes nothing.
  const Case cases[] = {
      {std::nullopt, 5, false, "5"}, {"3", 5, true, "5"},   {"7", 5, false, "7"}, {" 4 ", 5, true, "5"},
      {"abc", 5, false, "5"},        {"0", 5, false, "5"},  {"3", 0, false, "3"}, {"3", -2, false, "3"},
  };
  for (const auto& c : cases) {
    // A party is saved in every round because an earlier round may have wiped the table; without
    // it, the count at the end could not tell a wipe from a shop that was already empty.
    ok("save_party", R"({"party":{"party_type":"customer","name":"Ravi"}})");
    db::Connection conn = company_db(id_);
    ASSERT_TRUE(db::execute(conn, "DELETE FROM settings WHERE key = 'sync.live_epoch'", {}).ok());
    if (c.stored) set_company_setting("sync.live_epoch", *c.stored);
    auto wiped = commands::check_live_epoch(conn, c.portal);
    ASSERT_TRUE(wiped.ok()) << wiped.error().message;
    EXPECT_EQ(*wiped, c.wiped) << c.stored.value_or("none") << " vs " << c.portal;
    EXPECT_EQ(setting(id_, "sync.live_epoch"), c.after) << c.stored.value_or("none") << " vs " << c.portal;
    EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM parties") == 0, c.wiped);
  }
}

TEST_F(SyncCommands, APullReplyWithoutCursorKeepsTheCursorAndOneWithoutChangesAppliesNothing) {
  set_company_setting("sync.cursor", "c-3");
  // A cursor that is a number instead of text is ignored, and missing changes mean an empty page.
  // The run still succeeds and would ask from "c-3" again.
  portal_.reply("POST", "/api/sync/pull", 200, R"({"cursor":12})");
  json event = finished("sync_now");
  EXPECT_EQ(event["ok"], true) << event.dump();
  EXPECT_EQ(setting(id_, "sync.cursor"), "c-3");
  // This body is not JSON at all, which fails the run, unlike an answer that merely lacks fields.
  portal_.reply("POST", "/api/sync/pull", 200, "ok");
  event = finished("sync_now");
  EXPECT_EQ(event["ok"], false);
  EXPECT_EQ(event["message"].get<std::string>().rfind("network error: ", 0), 0u) << event.dump();
}

TEST_F(SyncCommands, APullAnswerNestedTooDeeplyFailsTheSyncAndChangesNothing) {
  set_company_setting("sync.cursor", "c-3");
  // The new cursor and a valid party stand before the deep part, so a reader that applied data as
  // it went would leave "c-9" or "p-deep" behind. The answer must be refused as a whole.
  const std::string deep = R"({"cursor":"c-9","changes":{"parties":[{"id":"p-deep","name":"Deep"}],"x":)" +
                           std::string(200000, '[') + std::string(200000, ']') + "}}";
  portal_.reply_with("POST", "/api/sync/pull", [&](const testing::RecordedRequest& r) {
    FakeReply reply;
    // The probe gets a normal answer, so the failure can only come from the pull itself.
    reply.body = json::parse(r.body)["limit"] == 1 ? json{{"live_sync_epoch", 1}}.dump() : deep;
    return reply;
  });
  json event = finished("sync_now");
  EXPECT_EQ(event["ok"], false);
  EXPECT_EQ(event["message"], "network error: error decoding response body: JSON nests deeper than 256 levels");
  EXPECT_EQ(setting(id_, "sync.cursor"), "c-3");
  EXPECT_TRUE(call("get_party", R"({"id":"p-deep"})").starts_with(R"({"err":)"));
}

// The size a pull answer tells (`remaining`) is believed only as a count a
// shop can have: a number past it, below zero or of another type leaves the
// size untold, and no sum overflows.
TEST_F(SyncCommands, APullAnswersSizeOutOfBoundsIsNotBelieved) {
  const json party = {{"id", "p-cloud"}, {"name", "From the cloud"}, {"party_type", "customer"},
                      {"created_at", "2024-01-01T00:00:00Z"}, {"updated_at", "2024-01-01T00:00:00Z"}};
  const struct {
    json remaining;
    json first_of;  // the first page's "of"
  } cases[] = {
      {3, 4},
      {0, 1},
      {json(9223372036854775807LL), nullptr},
      {json(18446744073709551615ULL), nullptr},
      {json(1000000000000001LL), nullptr},
      {-5, nullptr},
      {"12", nullptr},
      {1.5, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remaining.dump());
    // Each round starts again from the beginning, as a joining PC does, so that progress is
    // reported and the first page is served again.
    set_company_setting("sync.cursor", kSyncStartCursor);
    portal_.reply_with("POST", "/api/sync/pull", [&](const testing::RecordedRequest& r) {
      json body = json::parse(r.body);
      FakeReply reply;
      if (body["limit"] == 1) {
        reply.body = json{{"live_sync_epoch", 1}}.dump();
      } else if (body["since"] == "c-1") {
        reply.body = json{{"changes", json::object()}, {"cursor", "c-1"}, {"remaining", 0}}.dump();
      } else {
        reply.body = json{{"changes", {{"parties", json::array({party})}}}, {"cursor", "c-1"},
                          {"remaining", c.remaining}}.dump();
      }
      return reply;
    });
    // The recorder keeps the progress of all rounds, so each round looks only at what was added
    // after this count.
    const size_t before = events_.progress().size();
    json event = finished("sync_now");
    ASSERT_EQ(event["ok"], true) << event.dump();
    const auto progress = events_.progress();
    ASSERT_EQ(progress.size(), before + 2);
    EXPECT_EQ(progress[before], (json{{"of", c.first_of}, {"rows", 1}}));
    // The last step gives the rows that really came, so it reads 1 of 1 even where the first page
    // had promised 4 or told no size.
    EXPECT_EQ(progress[before + 1], (json{{"of", 1}, {"rows", 1}}));
  }
}

// A push page stays within what the receiver takes: a page the receiver
// refuses as too large (413) goes again in halves until each is taken, and
// every row arrives once; a single change too large fails the push, saying
// so, and leaves it to go.
TEST_F(SyncCommands, APushTooLargeForTheReceiverGoesInSmallerPages) {
  // Ten such names alone fill the 20000 bytes the receiver takes, so an accepted page can hold at
  // most nine parties and the 40 need at least five pages.
  const std::string long_name(2000, 'a');
  for (int i = 0; i < 40; ++i) {
    ok("save_party", json{{"party", {{"party_type", "customer"}, {"name", long_name + std::to_string(i)}}}}.dump());
  }
  std::map<std::string, int> arrived;
  int refused = 0;
  constexpr size_t kTakes = 20000;
  portal_.reply_with("POST", "/api/sync/push", [&](const testing::RecordedRequest& r) {
    FakeReply reply;
    if (r.body.size() > kTakes) {
      ++refused;
      reply.status = 413;
      reply.body = R"({"error":"payload too large"})";
      return reply;
    }
    const json body = json::parse(r.body);
    // Arrivals are counted per id, since a row sent both in a refused page and again in a half
    // must be accepted just once. Refused pages return before this point.
    for (const auto& p : body["changes"]["parties"]) ++arrived[p["id"].get<std::string>()];
    reply.body = R"({"ok":true})";
    return reply;
  });
  json event = finished("sync_push");
  ASSERT_EQ(event["ok"], true) << event.dump();
  EXPECT_EQ(event["pushed"]["parties"], 40);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(arrived.size(), 40u);
  for (const auto& [id, times] : arrived) EXPECT_EQ(times, 1) << id;
  EXPECT_EQ(finished("sync_push")["message"], "Nothing to push");

  // One party larger than anything the receiver takes.
  ok("save_party", json{{"party", {{"party_type", "customer"}, {"name", std::string(30000, 'b')}}}}.dump());
  json failed = finished("sync_push");
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(failed["message"],
            "network error: sync push failed (413 Payload Too Large): one change is larger than the receiver takes");
}

// A run its bounds stop says how much is left to send; the next run goes
// on from there.
TEST_F(SyncCommands, ARunStoppedByItsBoundsSaysWhatIsLeft) {
  for (int i = 0; i < 450; ++i) {
    ok("save_party", json{{"party", {{"party_type", "customer"}, {"name", "Party " + std::to_string(i)}}}}.dump());
  }
  // A receiver that takes a change with what it refers to, no more, a
  // request: the run's 400 pages end first.
  portal_.reply_with("POST", "/api/sync/push", [&](const testing::RecordedRequest& r) {
    FakeReply reply;
    int64_t rows = 0;
    const json body = json::parse(r.body);
    for (const auto& [table, list] : body["changes"].items()) rows += static_cast<int64_t>(list.size());
    reply.status = rows > 2 ? 413 : 200;
    reply.body = rows > 2 ? R"({"error":"payload too large"})" : R"({"ok":true})";
    return reply;
  });
  int64_t entries = 0;
  {
    db::Connection conn = company_db(id_);
    // The journal is counted before the run to give the full number of changes to send. The block
    // closes the connection before the sync starts.
    entries = count(conn, "SELECT COUNT(*) FROM sync_journal");
  }
  json first = finished("sync_push");
  ASSERT_EQ(first["ok"], true) << first.dump();
  int64_t pushed = 0;
  for (const auto& [table, n] : first["pushed"].items()) pushed += n.get<int64_t>();
  ASSERT_GT(pushed, 0);
  // The run must have sent something but not everything, otherwise the message checked next would
  // not be put to the test.
  ASSERT_LT(pushed, entries);
  EXPECT_NE(first["message"].get<std::string>().find("(more pending: " + std::to_string(entries - pushed) +
                                                     " changes of this PC left to send \u2014 run Sync now again)"),
            std::string::npos)
      << first["message"];
  json second = finished("sync_push");
  ASSERT_EQ(second["ok"], true) << second.dump();
  // The second run sends exactly the remainder. A higher number would mean rows sent twice, a
  // lower one rows lost between the runs.
  EXPECT_EQ(second["message"], "Pushed " + std::to_string(entries - pushed) + " entities");
}

// The same shop on a client PC, with the fake portal also playing the server PC under the /lan/v1
// paths. The server's address is left unset, so each test must store it before a sync can succeed.
class LanClient : public SyncCommands {
 protected:
  void SetUp() override {
    SyncCommands::SetUp();
    ASSERT_TRUE(app_pref_set("install_role", "client").ok());
    ASSERT_TRUE(app_pref_set(commands::kLanClientKeyPref, std::string(64, 'd')).ok());
    // The LAN port is the text after the last colon of the fake server's address, so LAN requests
    // reach the same recorder as portal requests.
    const std::string port = base().substr(base().rfind(':') + 1);
    ASSERT_TRUE(app_pref_set(commands::kLanPortPref, port).ok());
    portal_.reply("POST", "/lan/v1/sync/push", 200, "{}");
    portal_.reply("POST", "/lan/v1/sync/pull", 200, json{{"cursor", "s-1"}, {"changes", json::object()}}.dump());
  }
};

TEST_F(LanClient, TalksOnlyToAnIpv4LiteralWithTheShopKey) {
  const std::string port = base().substr(base().rfind(':') + 1);
  EXPECT_EQ(finished("sync_now"),
            (json{{"ok", false}, {"message", "network error: Server IP missing \u2014 log in again with the Server PC LAN IP"}}));
  // Names are not looked up, not even "localhost", and a trailing space is not trimmed away. A
  // party is saved each time so the push has something to send and must try the address.
  for (const char* address : {"localhost", "127.0.0.1 ", "example.com"}) {
    ASSERT_TRUE(app_pref_set(commands::kServerIpPref, address).ok());
    ok("save_party", R"({"party":{"party_type":"customer","name":"Ravi"}})");
    json event = finished("sync_push");
    EXPECT_EQ(event["message"], "network error: Server PC unreachable at " + std::string(address) + ":" + port +
                                    " \u2014 changes stay on this PC until it is back (not an IPv4 address)")
        << address;
  }
  // The refusals above came before any connection was made, so the shop key was not sent anywhere.
  EXPECT_EQ(requests_to("/lan/v1/sync/push"), 0);
  ASSERT_TRUE(app_pref_set(commands::kServerIpPref, "127.0.0.1").ok());
  json event = finished("sync_now");
  ASSERT_EQ(event["ok"], true) << event.dump();
  EXPECT_EQ(setting(id_, "sync.cursor"), "s-1");
  for (const auto& r : portal_.requests()) {
    if (r.path.starts_with("/lan/")) {
      EXPECT_EQ(r.header("authorization"), "Bearer " + std::string(64, 'd'));
    }
    // A pull asks for the large page.
    if (r.path == "/lan/v1/sync/pull") {
      EXPECT_EQ(json::parse(r.body)["limit"], kSyncPullPageRows) << r.body;
    }
  }
  // No portal request: a client PC syncs with its server only.
  EXPECT_EQ(requests_to("/api/sync/push") + requests_to("/api/sync/pull"), 0);
  portal_.reply("POST", "/lan/v1/sync/pull", 403, R"({"error":"organization mismatch"})");
  EXPECT_EQ(finished("sync_now")["message"],
            "network error: LAN sync pull failed (403 Forbidden): {\"error\":\"organization mismatch\"}");
}

// What a server PC's answer lists as waiting is bounded: past the bound the
// answer is refused with a clear error and nothing of it is kept; within it
// each text is cut to a length, the total comes from `waiting_total`, and
// the counts add without overflowing.
TEST_F(LanClient, TheWaitingListAServerPcSendsIsBounded) {
  ASSERT_TRUE(app_pref_set(commands::kServerIpPref, "127.0.0.1").ok());
  auto row = [](int i, const std::string& reason) {
    return json{{"table", "invoices"}, {"key", "inv-" + std::to_string(i)}, {"reason", reason},
                {"blocked_at", "2026-01-01T00:00:00Z"}};
  };
  json too_many = json::array();
  // 1001 rows is one more than an answer may list, the smallest list that must be refused.
  for (int i = 0; i < 1001; ++i) too_many.push_back(row(i, "waiting for its party"));
  portal_.reply("POST", "/lan/v1/sync/pull", 200,
                json{{"cursor", "s-1"}, {"changes", json::object()}, {"waiting", too_many}}.dump());
  json refused = finished("sync_now");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["message"],
            "network error: the Server PC's answer lists 1001 changes of this PC waiting there, more than the 1000 "
            "an answer may list: the answer was not taken");
  EXPECT_TRUE(ok("get_sync_status")["waiting_on_server"].empty());

  // The é takes two bytes, the 1000th and 1001st of this text. A cut at exactly 1000 bytes would
  // split it and leave invalid UTF-8, so the text ends after the 999 letters and an ellipsis
  // follows.
  const std::string long_reason = std::string(999, 'r') + "\u00e9 and more" + std::string(5000, 'x');
  portal_.reply("POST", "/lan/v1/sync/pull", 200,
                json{{"cursor", "s-1"},
                     {"changes", json::object()},
                     {"waiting", json::array({row(1, long_reason), row(2, "second")})},
                     {"waiting_total", 5000},
                     {"rejected", json(9223372036854775807LL)}}
                    .dump());
  json told = finished("sync_now");
  ASSERT_EQ(told["ok"], true) << told.dump();
  const std::string message = told["message"];
  // The count comes from waiting_total, 5000, though only two rows are listed. The "rejected"
  // value is the largest 64-bit integer, so adding anything to it unchecked would overflow.
  EXPECT_NE(message.find("5000 changes of this PC wait on the Server PC; the first: " + std::string(999, 'r') + "\u2026"),
            std::string::npos)
      << message.substr(0, 200);
  json waiting = ok("get_sync_status")["waiting_on_server"];
  ASSERT_EQ(waiting.size(), 2u);
  // Cut before the two-byte character that would cross the bound.
  EXPECT_EQ(waiting[0]["reason"], std::string(999, 'r') + "\u2026");
  EXPECT_EQ(waiting[1]["reason"], "second");
}

}  // namespace
}  // namespace ledgora
