// Backups and restores killed part way (SIGKILL of a ledgora-cli stopped at
// each step of its work, in a seeded order): the next open of the shop
// leaves no temporary copy beside it or in the backup folder, and the shop
// holds one whole state, the old or the restored one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/uuid.h"
#include "platform/file_lock.h"
#include "records/db.h"
#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    out.insert(it->path().filename().string());
  }
  return out;
}

std::set<std::string> parties_of(CliProcess& pc) {
  std::set<std::string> out;
  json list = pc.ok("list_parties", {{"partyType", nullptr}, {"search", nullptr}});
  if (list.is_array()) {
    for (const auto& p : list) out.insert(p["name"].get<std::string>());
  }
  return out;
}

class LeftoverCopies : public ::testing::Test {
 protected:
  std::string companies() const { return dir_.path() + "/companies"; }
  std::string backups() const { return dir_.path() + "/backups/unsigned"; }
  // What lies beside the shop's file and in its backup folder but the
  // file, its log and the backup.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& n : names_in(companies())) {
      if (n != "shop1.db" && n != "shop1.db-wal" && n != "shop1.db-shm") out.push_back(n);
    }
    for (const auto& n : names_in(backups())) {
      if (n != "ledgora_shop1.ledgorabak") out.push_back(n);
    }
    return out;
  }
  // This installation's peer name as its application database holds it.
  std::string peer_name() const {
    auto conn = db::Connection::open(dir_.path() + "/ledgora_app.db", {.create = false});
    if (!conn.ok()) return "<" + conn.error().message + ">";
    auto peer = db::query_optional_row(*conn, "SELECT value FROM app_prefs WHERE key = 'sync_peer_id'", {}, db::text0);
    return peer.ok() ? peer->value_or("") : "<" + peer.error().message + ">";
  }
  TempDir dir_;
};

TEST_F(LeftoverCopies, KilledBackupsAndRestoresLeaveNothingAfterTheNextOpen) {
  const json shop = {{"companyId", "shop1"}};
  std::string backup_id;
  std::set<std::string> backed_up, with_after;
  {
    CliProcess pc(dir_.path());
    pc.ok("open_company", shop);
    for (const char* name : {"Ravi", "Meena", "Zoya"}) {
      pc.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", name}}}});
    }
    json saved = pc.ok("create_local_backup");
    backup_id = saved.value("id", "");
    backed_up = parties_of(pc);
    pc.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "After"}}}});
    with_after = parties_of(pc);
  }
  ASSERT_FALSE(backup_id.empty());

  struct Stop {
    const char* command;
    const char* at;
  };
  std::vector<Stop> stops = {
      {"create_local_backup", "copy-pages-written"}, {"create_local_backup", "snapshot-made"},
      {"create_local_backup", "file-written"},       {"restore_local_backup", "file-written"},
      {"restore_local_backup", "restore-checking"},  {"restore_local_backup", "restore-old-kept"},
      {"restore_local_backup", "restore-swapped"},
  };
  const size_t kinds = stops.size();
  for (size_t i = 0; i < kinds; ++i) stops.push_back(stops[i]);
  std::mt19937 rng(57);
  std::shuffle(stops.begin(), stops.end(), rng);

  const std::string paused = dir_.path() + "/paused";
  int left_something = 0;
  for (const Stop& stop : stops) {
    SCOPED_TRACE(std::string(stop.command) + " stopped at " + stop.at);
    {
      CliProcess pc(dir_.path(), {"LEDGORA_TEST_HOOKS=1", std::string("LEDGORA_TEST_PAUSE_AT=") + stop.at,
                                  "LEDGORA_TEST_PAUSE_FILE=" + paused});
      pc.ok("open_company", shop);
      // Some stops come back to the shop after a restore: a party to tell.
      pc.send(stop.command, std::string(stop.command) == "restore_local_backup" ? json{{"backupId", backup_id}}
                                                                                 : json::object());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!fs::exists(paused) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(fs::exists(paused)) << "the process never reached the stop";
      pc.kill_now();
    }
    fs::remove(paused);
    left_something += !leftovers().empty();
    const std::string peer_before = peer_name();

    CliProcess next(dir_.path());
    next.ok("open_company", shop);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    const auto now = parties_of(next);
    EXPECT_TRUE(now == backed_up || now == with_after) << now.size();
    // The PC has a new peer name exactly when the restore took the shop's
    // place (a swap cut short hands it over at this open).
    if (now == backed_up) {
      EXPECT_NE(peer_name(), peer_before);
    } else {
      EXPECT_EQ(peer_name(), peer_before);
    }
    if (now == backed_up) next.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "After"}}}});
    EXPECT_EQ(parties_of(next), with_after);
    // A restored file's history is the backup's own, without the backup's
    // row: the file is named to it again.
    json known = next.ok("import_existing_backup", {{"path", backups() + "/ledgora_shop1.ledgorabak"}});
    backup_id = known.value("id", "");
  }
  // Every stop left a copy for the open to sweep.
  EXPECT_EQ(left_something, static_cast<int>(stops.size()));
}

// Files of the shop's patterns that a live writer marks in use stay; the
// same names unmarked go, and so do the side files of a copy that is gone.
TEST_F(LeftoverCopies, AFileInUseStaysAndOtherNamesAreLeftAlone) {
  { CliProcess(dir_.path()).ok("open_company", {{"companyId", "shop1"}}); }
  fs::create_directories(backups());
  const std::string id = new_uuid_v4();
  auto plant = [](const std::string& path) { std::ofstream(path) << "x"; };
  const std::vector<std::string> swept = {
      companies() + "/shop1.db." + id + ".snapshot.tmp",     companies() + "/shop1.db." + id + ".snapshot.tmp.enc",
      companies() + "/shop1.db." + new_uuid_v4() + ".snapshot.tmp-journal",
      companies() + "/shop1.db.restore.tmp." + id + ".tmp", companies() + "/shop1.db.restore.tmp",
      companies() + "/shop1.db.restore.tmp-wal",             backups() + "/ledgora_shop1.ledgorabak." + id + ".tmp",
      backups() + "/ledgora_shop1_prerestore.ledgorabak." + id + ".copy.tmp",
  };
  const std::vector<std::string> kept = {
      companies() + "/shop2.db." + id + ".snapshot.tmp",  // another shop's
      companies() + "/shop1.db.notes.tmp",                 // no name of ours
      backups() + "/ledgora_shop1.ledgorabak.tmp",
      backups() + "/ledgora_shop2.ledgorabak." + id + ".tmp",
  };
  for (const auto& p : swept) plant(p);
  for (const auto& p : kept) plant(p);
  const std::string in_use = companies() + "/shop1.db." + new_uuid_v4() + ".snapshot.tmp";
  plant(in_use);
  const int fd = ::open(in_use.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(platform::InUseMark::mark(fd));

  { CliProcess(dir_.path()).ok("open_company", {{"companyId", "shop1"}}); }
  for (const auto& p : swept) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(in_use));
  ::close(fd);
  { CliProcess(dir_.path()).ok("open_company", {{"companyId", "shop1"}}); }
  EXPECT_FALSE(fs::exists(in_use));
}

// The old file a swap kept is the only good copy when the company file is
// gone or damaged: it goes back in place then, and goes only once the
// company file is sound.
TEST_F(LeftoverCopies, TheKeptFileGoesBackWhenTheShopFileIsNotSound) {
  const json shop = {{"companyId", "shop1"}};
  {
    CliProcess pc(dir_.path());
    pc.ok("open_company", shop);
    pc.ok("save_party", {{"party", {{"party_type", "customer"}, {"name", "Ravi"}}}});
  }
  const std::string db = companies() + "/shop1.db";
  const std::string kept = db + ".before-restore";
  fs::copy_file(db, kept);
  const struct {
    const char* what;
    bool remove_db;
    bool damage_db;
    bool kept_stays_as_damaged;
  } cases[] = {
      {"the shop's file gone", true, false, false},
      {"the shop's file no database", false, true, true},
      {"the shop's file sound", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!fs::exists(kept)) fs::copy_file(db, kept);
    if (c.remove_db) fs::remove(db);
    if (c.damage_db) std::ofstream(db, std::ios::trunc) << std::string(8192, 'z');
    for (const char* side : {"-wal", "-shm"}) fs::remove(db + side);
    CliProcess pc(dir_.path());
    pc.ok("open_company", shop);
    EXPECT_EQ(parties_of(pc), std::set<std::string>{"Ravi"});
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(fs::exists(db + ".damaged"), c.kept_stays_as_damaged);
    fs::remove(db + ".damaged");
  }
}

}  // namespace
}  // namespace ledgora::testing
