// Local backups and their restore: the file and its history slot, the lock,
// a snapshot taken while sales are committed, and restores that either put
// the backup in place or change nothing.
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <random>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <future>
#include <thread>

#include "app/connections.h"
#include "app/process_locks.h"
#include "base/uuid.h"
#include "commands/backup/backup_fixture.h"
#include "commands/backup/backup_internal.h"
#include "crypto/backup_crypto.h"

namespace ledgora::testing {
namespace {

namespace fs = std::filesystem;

class LocalBackupTest : public BackupFixture {};

TEST_F(LocalBackupTest, WritesTheCompanyFileAndOneHistorySlot) {
  json first = ok("create_local_backup");
  const std::string path = folder() + "/ledgora_shop1.ledgorabak";
  EXPECT_EQ(first["destination"], "local");
  EXPECT_EQ(first["status"], "ok");
  EXPECT_EQ(first["company_id"], "shop1");
  EXPECT_EQ(first["path_or_file_id"], path);
  const std::string file = read_file(path);
  EXPECT_EQ(first["size_bytes"], static_cast<int64_t>(file.size()));
  EXPECT_EQ(parties_in_backup(file, device_id()), (std::vector<std::string>{"Meena", "Ravi"}));

  add_party("Zoya");
  json second = ok("create_local_backup");
  json list = ok("list_backups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], first["id"]);  // the slot keeps its own id
  EXPECT_EQ(second["id"], first["id"]);   // and the answer names it
  EXPECT_EQ(list[0]["created_at"], second["created_at"]);
  EXPECT_EQ(parties_in_backup(read_file(path), device_id()), (std::vector<std::string>{"Meena", "Ravi", "Zoya"}));
  for (const auto& entry : fs::directory_iterator(folder())) EXPECT_EQ(entry.path(), path);  // no temporary file left
  // Regression: the answer carried an id stored nowhere, which no restore found.
  remove_parties();
  ok("restore_local_backup", json{{"backupId", second["id"]}}.dump());
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi", "Zoya"}));
}

TEST_F(LocalBackupTest, FolderFollowsTheSettingAndTheAccount) {
  sign_in("Asha.K@Example.com", "tok-1");
  json r = ok("create_local_backup");
  EXPECT_EQ(r["path_or_file_id"], folder("asha_k_example_com") + "/ledgora_shop1.ledgorabak");

  TempDir elsewhere;
  json settings = ok("get_backup_settings");
  settings["local_path"] = "  " + elsewhere.path() + " ";
  ok("save_backup_settings", json{{"settings", settings}}.dump());
  r = ok("create_local_backup");
  EXPECT_EQ(r["path_or_file_id"], elsewhere.path() + "/asha_k_example_com/ledgora_shop1.ledgorabak");
}

TEST_F(LocalBackupTest, AnOlderNamedFileMovesToTheCurrentName) {
  fs::create_directories(folder());
  write_file(folder() + "/ledgora_asha_stores_auto.ledgorabak", "old");
  ok("create_local_backup");
  EXPECT_FALSE(fs::exists(folder() + "/ledgora_asha_stores_auto.ledgorabak"));
  EXPECT_EQ(parties_in_backup(read_file(folder() + "/ledgora_shop1.ledgorabak"), device_id()).size(), 2u);
}

TEST_F(LocalBackupTest, OneBackupAtATime) {
  {
    auto held = try_lock_backup();
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(err("create_local_backup"), "backup error: A backup is already running");
    EXPECT_EQ(err("create_cloud_backup", json{{"apiBaseUrl", base()}}.dump()),
              "backup error: A backup is already running");
    EXPECT_EQ(err("create_gdrive_backup"), "backup error: A backup is already running");
  }
  EXPECT_FALSE(fs::exists(folder() + "/ledgora_shop1.ledgorabak"));
  ok("create_local_backup");
  ok("close_company");
  EXPECT_EQ(err("create_local_backup"), "not found: no company is currently open");
  EXPECT_EQ(err("list_backups"), "not found: no company is currently open");
}

// Sales are committed one by one on another connection while the backup is
// taken: the backup holds exactly the first N of them, for an N between the
// count committed before the backup began and the count after it ended.
TEST_F(LocalBackupTest, ABackupDuringSalesHoldsExactlyTheCommittedOnes) {
  std::atomic<int> committed{0};
  std::atomic<bool> stop{false};
  struct Joined {
    std::atomic<bool>& stop;
    std::thread t;
    ~Joined() {
      stop = true;
      if (t.joinable()) t.join();
    }
  } writer{stop, std::thread([&] {
    auto conn = open_company_connection("shop1");
    ASSERT_TRUE(conn.ok());
    for (int i = 1; !stop && i < 100000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "S%06d", i);
      auto r = db::execute(*conn,
                           "INSERT INTO invoices (id, doc_type, invoice_number, invoice_date, created_at, updated_at) "
                           "VALUES (?1, 'sale', ?2, '2026-01-01', 'x', 'x')",
                           {new_uuid_v4(), std::string(name)});
      ASSERT_TRUE(r.ok()) << r.error().message;
      committed = i;
      // Sales come one after another, not in a loop that never lets go of
      // the write lock (the backup's own history row must get it too).
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  })};
  while (committed < 50) std::this_thread::yield();
  for (int round = 0; round < 3; ++round) {
    const int before = committed;
    json r = ok("create_local_backup");
    const int after = committed;
    auto plain = crypto::decrypt_backup(read_file(r["path_or_file_id"]), device_id());
    ASSERT_TRUE(plain.ok());
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(plain->size()));
    std::memcpy(buf, plain->data(), plain->size());
    buf[18] = buf[19] = 1;  // an image in memory cannot be in WAL mode
    sqlite3_deserialize(db, "main", buf, plain->size(), plain->size(), SQLITE_DESERIALIZE_FREEONCLOSE);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*), MAX(invoice_number), (SELECT integrity_check FROM "
                                     "pragma_integrity_check) FROM invoices", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const int n = sqlite3_column_int(st, 0);
    const std::string max = sqlite3_column_text(st, 1) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) : "";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_GE(n, before);
    EXPECT_LE(n, after);
    char expect[16];
    std::snprintf(expect, sizeof expect, "S%06d", n);
    EXPECT_EQ(max, expect);  // no gap: the first n sales, nothing later
  }
}

class RestoreTest : public BackupFixture {};

TEST_F(RestoreTest, PutsTheBackupBackAndReopens) {
  json saved = ok("create_local_backup");
  remove_parties();
  add_party("Zoya");
  json answer = ok("restore_local_backup", json{{"backupId", saved["id"]}}.dump());
  EXPECT_EQ(answer["id"], saved["id"]);
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi"}));
  EXPECT_EQ(call("current_company_id"), R"({"ok":"shop1"})");
  // The restored history is the backup's: it had no row yet when the backup was taken.
  EXPECT_EQ(ok("list_backups").size(), 0u);
  add_party("After");  // the reopened connection writes
  EXPECT_EQ(parties().size(), 3u);
  const std::string db = company_db_path("shop1").value();
  for (const char* leftover : {".restore.tmp", ".before-restore"}) EXPECT_FALSE(fs::exists(db + leftover)) << leftover;
}

TEST_F(RestoreTest, RefusalsChangeNothing) {
  json saved = ok("create_local_backup");
  add_party("Zoya");
  const auto before = parties();
  EXPECT_EQ(err("restore_local_backup", R"({"backupId":"nope"})"), "not found: backup 'nope' not found");
  {
    auto conn = company_db("shop1");
    ASSERT_TRUE(conn.execute_batch("INSERT INTO backup_history (id, company_id, created_at, destination, path_or_file_id) "
                                   "VALUES ('g1', 'shop1', 'x', 'gdrive', 'drive-file-id'),"
                                   " ('l1', 'shop1', 'x', 'local', '/no/such/file.ledgorabak')")
                    .ok());
  }
  EXPECT_EQ(err("restore_local_backup", R"({"backupId":"g1"})"),
            "backup error: backup is not a local file that can be restored");
  EXPECT_EQ(err("restore_local_backup", R"({"backupId":"l1"})"),
            "not found: backup file missing: /no/such/file.ledgorabak");
  {
    auto held = try_lock_backup();  // a backup holds its own connection to the file
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(err("restore_local_backup", json{{"backupId", saved["id"]}}.dump()),
              "backup error: A backup is already running");
  }
  {
    std::optional<ProcessLockGuard> sync = try_lock_sync();
    ASSERT_TRUE(sync.has_value());
    EXPECT_EQ(err("restore_local_backup", json{{"backupId", saved["id"]}}.dump()),
              "backup error: a sync is running: nothing was restored — try again when it has finished");
  }
  {
    // A report on the pool with its own connection to the file, open until
    // after the restore has answered.
    std::promise<void> inside, may_close;
    std::thread report([&] {
      auto read = with_fresh_company_conn(state_, [&](db::Connection&) -> Result<void> {
        inside.set_value();
        may_close.get_future().wait();
        return {};
      });
      EXPECT_TRUE(read.ok());
    });
    inside.get_future().wait();
    EXPECT_EQ(err("restore_local_backup", json{{"backupId", saved["id"]}}.dump()),
              "backup error: a report is reading the shop's file: nothing was restored — try again");
    may_close.set_value();
    report.join();
  }
  EXPECT_EQ(parties(), before);

  // Sound encryption around something that is no shop database.
  auto bogus = [&](const std::string& name, const std::string& plain) {
    const std::string path = folder() + "/" + name;
    write_file(path, crypto::encrypt_backup(plain, device_id()).value());
    auto conn = company_db("shop1");
    EXPECT_TRUE(db::execute(conn, "INSERT INTO backup_history (id, company_id, created_at, destination, path_or_file_id) "
                                  "VALUES (?1, 'shop1', 'x', 'local', ?2)", {name, path}).ok());
    return name;
  };
  EXPECT_EQ(err("restore_local_backup", json{{"backupId", bogus("empty", "")}}.dump()),
            "backup error: the backup does not hold a shop database: nothing was restored");
  std::string image = std::string("SQLite format 3\0", 16) + std::string(8192, '\x07');
  image[16] = 0x10;  // page size 4096
  image[17] = 0x00;
  std::string answer = err("restore_local_backup", json{{"backupId", bogus("garbage", image)}}.dump());
  EXPECT_TRUE(answer.find("nothing was restored") != std::string::npos || answer.starts_with("database error")) << answer;
  EXPECT_EQ(parties(), before);
  const std::string db = company_db_path("shop1").value();
  EXPECT_FALSE(fs::exists(db + ".restore.tmp"));
}

// 1,000 backup files each with one byte changed: every restore is refused
// and the open company keeps its rows.
TEST_F(RestoreTest, AThousandCorruptionsAreAllRefused) {
  json saved = ok("create_local_backup");
  add_party("Zoya");
  const auto before = parties();
  const std::string path = saved["path_or_file_id"];
  const std::string good = read_file(path);
  const std::string args = json{{"backupId", saved["id"]}}.dump();
  // The byte is changed in the file itself and put back after, rather than
  // the whole file written each time.
  auto put_byte = [&](size_t at, char byte) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    file.put(byte);
    ASSERT_TRUE(file.good()) << at;
  };
  std::mt19937 rng(7);
  for (int i = 0; i < 1000; ++i) {
    const size_t at = std::uniform_int_distribution<size_t>(0, good.size() - 1)(rng);
    put_byte(at, static_cast<char>(good[at] ^ (1 + std::uniform_int_distribution<int>(0, 254)(rng))));
    const std::string answer = call("restore_local_backup", args);
    put_byte(at, good[at]);
    // The nonce and the first block decide what the key makes of the file's
    // start: changed there, the file reads as made with another key; changed
    // anywhere else, it reads as damaged.
    if (at >= 11 && at < 39) {
      ASSERT_TRUE(answer.starts_with(R"({"err":"crypto error: decrypt failed — check recovery password.)")) << i << " " << answer;
    } else {
      ASSERT_EQ(answer, R"({"err":"backup error: this file is damaged or is not a Ledgora backup"})") << i << " at " << at;
    }
    if (i % 100 == 0) {
      ASSERT_EQ(parties(), before) << i;
    }
  }
  EXPECT_EQ(parties(), before);
  write_file(path, good);
  ok("restore_local_backup", args);
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi"}));
}

// A restore refused after it has checked its file (a report reading the
// shop, another program holding the file's log) leaves the PC's peer name
// as it was; one that takes the shop's place gives the PC a new one.
TEST_F(RestoreTest, ARefusedRestoreRenamesNothing) {
  json saved = ok("create_local_backup");
  const std::string peer(32, 'a');
  ASSERT_TRUE(app_pref_set("sync_peer_id", peer).ok());
  const std::string args = json{{"backupId", saved["id"]}}.dump();
  {
    std::promise<void> inside, may_close;
    std::thread report([&] {
      auto read = with_fresh_company_conn(state_, [&](db::Connection&) -> Result<void> {
        inside.set_value();
        may_close.get_future().wait();
        return {};
      });
      EXPECT_TRUE(read.ok());
    });
    inside.get_future().wait();
    EXPECT_EQ(err("restore_local_backup", args),
              "backup error: a report is reading the shop's file: nothing was restored — try again");
    may_close.set_value();
    report.join();
  }
  EXPECT_EQ(app_pref_get("sync_peer_id").value(), peer);
  {
    // Another program's connection in a read keeps the log from emptying.
    auto other = company_db("shop1");
    add_party("Zoya");
    ASSERT_TRUE(other.execute_batch("BEGIN; SELECT COUNT(*) FROM parties;").ok());
    EXPECT_EQ(err("restore_local_backup", args),
              "backup error: the shop's file is still in use: nothing was restored — try again");
    ASSERT_TRUE(other.execute_batch("COMMIT").ok());
  }
  EXPECT_EQ(app_pref_get("sync_peer_id").value(), peer);
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi", "Zoya"}));

  ok("restore_local_backup", args);
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi"}));
  const auto renamed = app_pref_get("sync_peer_id").value();
  ASSERT_TRUE(renamed.has_value());
  EXPECT_NE(*renamed, peer);
  EXPECT_EQ(renamed->size(), 32u);
  EXPECT_EQ(setting("shop1", "sync.peer_to_take"), std::nullopt);
}

// A file that is damaged or no backup at all says so; only a sound file
// made with a key this PC does not know asks for the recovery password.
TEST_F(RestoreTest, ADamagedFileSaysSoAndAWrongKeyAsksForThePassword) {
  json saved = ok("create_local_backup");
  add_party("Zoya");
  const auto before = parties();
  const std::string path = saved["path_or_file_id"];
  const std::string good = read_file(path);
  const std::string plain = crypto::decrypt_backup(good, device_id()).value();
  const std::string damaged = "backup error: this file is damaged or is not a Ledgora backup";
  const std::string password = "crypto error: decrypt failed — check recovery password. (crypto error: decrypt failed: ";
  std::string last_byte = good;
  last_byte.back() = static_cast<char>(last_byte.back() ^ 1);
  std::string mid_page = good;
  mid_page[good.size() / 2] = static_cast<char>(mid_page[good.size() / 2] ^ 0x40);
  const struct {
    const char* what;
    std::string bytes;
    std::string answer_starts;
  } cases[] = {
      {"empty", "", damaged},
      {"ten bytes", good.substr(0, 10), damaged},
      {"only the header", good.substr(0, 39), damaged},
      {"cut after one page", good.substr(0, 39 + 4096), damaged},
      {"cut short by one byte", good.substr(0, good.size() - 1), damaged},
      {"zeros", std::string(good.size(), '\0'), damaged},
      {"a plain SQLite file", plain, damaged},
      {"the tag changed", last_byte, damaged},
      {"a page changed", mid_page, damaged},
      {"sound, another PC's key", crypto::encrypt_backup(plain, "another pc's device id").value(), password},
      {"a short file of another key", crypto::encrypt_backup(plain.substr(0, 300), "other").value(), damaged},
  };
  const std::string args = json{{"backupId", saved["id"]}}.dump();
  for (const auto& c : cases) {
    write_file(path, c.bytes);
    const std::string answer = err("restore_local_backup", args);
    EXPECT_TRUE(answer.starts_with(c.answer_starts)) << c.what << ": " << answer;
    // The in-memory path of the Drive restore answers the same.
    auto in_memory = commands::backup::try_decrypt_backup(c.bytes, std::nullopt);
    ASSERT_FALSE(in_memory.ok()) << c.what;
    EXPECT_TRUE(in_memory.error().display().starts_with(c.answer_starts)) << c.what << ": " << in_memory.error().display();
  }
  EXPECT_EQ(parties(), before);
  write_file(path, good);
  ok("restore_local_backup", args);
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi"}));
}

TEST_F(RestoreTest, CandidatesAndTheCloudKey) {
  json saved = ok("create_local_backup");
  const std::string path = saved["path_or_file_id"];
  const std::string plain = crypto::decrypt_backup(read_file(path), device_id()).value();
  // A file from the cloud: opened only with the signed-in account's cloud key.
  write_file(path, crypto::encrypt_backup(plain, "ledgora-cloud-v1:tok-1").value());
  add_party("Zoya");
  EXPECT_TRUE(err("restore_local_backup", json{{"backupId", saved["id"]}}.dump()).starts_with("crypto error: decrypt failed"));
  sign_in("asha@example.com", "tok-1");
  ok("restore_local_backup", json{{"backupId", saved["id"]}}.dump());
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi"}));
  // A Drive file restores locally while the Drive password is still stored.
  ASSERT_TRUE(app_pref_set("gdrive_backup_passphrase", "drive pass 1").ok());
  add_party("Zoya");
  const std::string id = saved["id"];
  write_file(path, crypto::encrypt_backup(plain, "drive pass 1").value());
  {
    auto conn = company_db("shop1");
    ASSERT_TRUE(db::execute(conn, "INSERT OR REPLACE INTO backup_history (id, company_id, created_at, destination, "
                                  "path_or_file_id) VALUES (?1, 'shop1', 'x', 'local', ?2)", {id, path}).ok());
  }
  ok("restore_local_backup", json{{"backupId", id}}.dump());
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi"}));
}

class ImportTest : public BackupFixture {};

TEST_F(ImportTest, ChecksTheFileAndRecordsIt) {
  TempDir outside;
  EXPECT_EQ(err("import_existing_backup", json{{"path", outside.path() + "/none.ledgorabak"}}.dump()),
            "not found: backup file not found: " + outside.path() + "/none.ledgorabak");
  fs::create_directories(outside.path() + "/dir.ledgorabak");
  EXPECT_EQ(err("import_existing_backup", json{{"path", outside.path() + "/dir.ledgorabak"}}.dump()),
            "not found: backup file not found: " + outside.path() + "/dir.ledgorabak");
  write_file(outside.path() + "/a.zip", "x");
  EXPECT_EQ(err("import_existing_backup", json{{"path", " " + outside.path() + "/a.zip "}}.dump()),
            "invalid input: choose a .ledgorabak backup file");
  write_file(outside.path() + "/other.ledgorabak", crypto::encrypt_backup("x", "dev-other").value());
  EXPECT_TRUE(err("import_existing_backup", json{{"path", outside.path() + "/other.ledgorabak"}}.dump())
                  .starts_with("crypto error: decrypt failed: "));
  EXPECT_FALSE(fs::exists(folder() + "/other.ledgorabak"));

  json saved = ok("create_local_backup");
  const std::string mine = read_file(saved["path_or_file_id"]);
  // The company's own file: its history row, nothing copied.
  json same = ok("import_existing_backup", json{{"path", saved["path_or_file_id"]}}.dump());
  EXPECT_EQ(same["id"], saved["id"]);

  write_file(outside.path() + "/Copy.LEDGORABAK", mine);
  json first = ok("import_existing_backup", json{{"path", outside.path() + "/Copy.LEDGORABAK"}}.dump());
  EXPECT_EQ(first["path_or_file_id"], folder() + "/Copy.LEDGORABAK");
  EXPECT_EQ(first["size_bytes"], static_cast<int64_t>(mine.size()));
  json second = ok("import_existing_backup", json{{"path", outside.path() + "/Copy.LEDGORABAK"}}.dump());
  const std::string name = fs::path(second["path_or_file_id"].get<std::string>()).filename();
  EXPECT_TRUE(name.starts_with("ledgora_asha_stores_2") && name.ends_with("_imported.ledgorabak")) << name;
  json list = ok("list_backups");
  ASSERT_EQ(list.size(), 1u);  // one local slot, pointing at the newest import
  EXPECT_EQ(list[0]["path_or_file_id"], second["path_or_file_id"]);
  // Regression: on a shop with a backup the answer carried an id stored
  // nowhere. Each answer names the slot, and restores like any local backup.
  EXPECT_EQ(first["id"], saved["id"]);
  EXPECT_EQ(second["id"], saved["id"]);
  add_party("Zoya");
  ok("restore_local_backup", json{{"backupId", second["id"]}}.dump());
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi"}));
}

}  // namespace
}  // namespace ledgora::testing
