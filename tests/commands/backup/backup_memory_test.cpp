// A large shop is backed up and restored by a ledgora-cli process whose peak
// resident memory grows by a bounded amount, not by the shop's size.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "support/sync_processes.h"
#include "support/test_env.h"

namespace ledgora::testing {
namespace {

constexpr int64_t kShopBytes = int64_t(200) << 20;
// Less than a third of the shop's 200 MiB, so a step that newly held the whole shop in memory
// would go over it.
constexpr int64_t kBoundBytes = int64_t(64) << 20;

// VmHWM of a process, in bytes.
int64_t peak_resident(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel gives the figure in kB: for "VmHWM:    2048 kB", substr(6) drops the label, stoll
    // skips the blanks and stops at " kB", and 2048 * 1024 gives 2097152 bytes.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  // Reached when the process is gone or its status has no such line; the test's check that the
  // first reading is above 0 catches it.
  return -1;
}

void exec(sqlite3* db, const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); }

// Parties with long addresses of random letters until the file holds `bytes`.
void fill_shop(const std::string& path, int64_t bytes) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // One transaction for the whole fill; otherwise each insert would be committed on its own, which
  // is far slower.
  exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "INSERT INTO parties (id, party_type, name, billing_address, created_at, updated_at) "
                               "VALUES (?1, 'customer', ?1, ?2, '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
                               -1, &st, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  // A fixed seed gives the same letters on each run.
  std::mt19937_64 rng(7);
  std::string address(4000, 'a');
  // Counts address bytes alone: 209715200 / 4000 is 52428.8, so 52429 rows go in. Ids, names and
  // page overhead come on top, which puts the database above the target size.
  for (int64_t i = 0; i * int64_t(address.size()) < bytes; ++i) {
    for (char& c : address) c = static_cast<char>('a' + rng() % 26);
    const std::string id = "bulk-" + std::to_string(i);
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, address.c_str(), static_cast<int>(address.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  // Moves the rows from the write-ahead log into the main file and empties the log. It has to
  // follow the COMMIT, as a checkpoint cannot run inside a write transaction.
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
}

// SHA-256 over every party's id and address, in id order.
std::string parties_digest(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, coalesce(billing_address, '') FROM parties ORDER BY id", -1, &st, nullptr);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);
  int64_t rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < 2; ++c) {
      // The extra byte is the terminating NUL that SQLite puts after a text. It marks where a
      // column ends, so "ab", "c" and "a", "bc" give different digests.
      EVP_DigestUpdate(md.get(), sqlite3_column_text(st, c), static_cast<size_t>(sqlite3_column_bytes(st, c)) + 1);
    }
    ++rows;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  unsigned char out[32];
  unsigned int n = 0;
  EVP_DigestFinal_ex(md.get(), out, &n);
  // The row count goes in front of the 32 raw digest bytes, so a mismatch in the number of parties
  // is readable in the failure output.
  return std::to_string(rows) + ":" + std::string(reinterpret_cast<char*>(out), n);
}

TEST(BackupMemory, ALargeShopIsBackedUpAndRestoredInBoundedMemory) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's memory is not the program's";
  TempDir dir, portal_dir;
  PortalProcess portal(portal_dir.path() + "/portal.db");
  std::string id;
  {
    // This process lives in its own block and is gone before the file is filled behind its back.
    // The one started later is measured with a peak of its own.
    CliProcess pc(dir.path());
    pc.ok("sign_in_account", {{"email", "owner@shop.in"}, {"password", "correct horse"}, {"apiBaseUrl", portal.url()}});
    id = pc.ok("create_company", {{"name", "Big Shop"}, {"apiBaseUrl", portal.url()}}).value("id", "");
  }
  ASSERT_FALSE(id.empty());
  const std::string db_path = dir.path() + "/companies/" + id + ".db";
  fill_shop(db_path, kShopBytes);
  const std::string before = parties_digest(db_path);

  CliProcess pc(dir.path());
  pc.ok("open_company", {{"companyId", id}});
  pc.ok("list_parties");
  // The peak never falls during a process's life. Taking the baseline after the shop is open and
  // its parties are listed keeps that cost out of the two differences below.
  const int64_t opened = peak_resident(pc.pid());
  ASSERT_GT(opened, 0);

  nlohmann::json backup = pc.ok("create_local_backup");
  const int64_t backed_up = peak_resident(pc.pid());
  EXPECT_LE(backed_up - opened, kBoundBytes) << "opened " << opened << ", after the backup " << backed_up;
  // Shows that the bulk rows really went into the backup; a small file would make the memory bound
  // meaningless.
  EXPECT_GE(backup.value("size_bytes", int64_t(0)), kShopBytes);

  // A change for the restore to undo: if this party survived, the row count and digest at the end
  // would differ from those taken before the backup.
  pc.ok("save_party", {{"party", {{"name", "After The Backup"}, {"party_type", "customer"}}}});
  pc.ok("restore_local_backup", {{"backupId", backup["id"]}});
  // Still the same process, so this peak covers the backup and the restore together.
  const int64_t restored = peak_resident(pc.pid());
  EXPECT_LE(restored - opened, kBoundBytes) << "opened " << opened << ", after the restore " << restored;
  pc.ok("close_company");
  EXPECT_EQ(parties_digest(db_path), before);
}

}  // namespace
}  // namespace ledgora::testing
