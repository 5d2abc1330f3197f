/*
 * Builds the shop that the backup tests start from and reads party names back from two places: the
 * live company connection and a decrypted backup image. Comparing the two lists shows what a
 * backup or restore carried over. Failed reads come back as a name in angle brackets, so a
 * comparison with expected names fails with the reason in its output.
 */
#include "commands/backup/backup_fixture.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "app/connections.h"
#include "base/uuid.h"
#include "crypto/backup_crypto.h"

namespace ledgora::testing {

void BackupFixture::SetUp() {
  open("shop1");
  // The name matters beyond this fixture: the retention tests expect a stamped file named after
  // asha_stores to count as this shop's copy.
  ok("save_business_profile", R"({"profile":{"name":"Asha Stores"}})");
  add_party("Ravi");
  add_party("Meena");
}

void BackupFixture::add_party(const std::string& name) {
  auto r = with_company_conn(state_, [&](db::Connection& conn) {
    return db::execute(conn,
                       "INSERT INTO parties (id, party_type, name, created_at, updated_at) "
                       "VALUES (?1, 'customer', ?2, 'x', 'x')",
                       {new_uuid_v4(), name});
  });
  // A failed ASSERT returns from this helper alone; the calling test runs on, already marked as
  // failed.
  ASSERT_TRUE(r.ok()) << r.error().message;
}

void BackupFixture::remove_parties() {
  auto r = with_company_conn(state_, [](db::Connection& conn) { return db::execute(conn, "DELETE FROM parties"); });
  ASSERT_TRUE(r.ok()) << r.error().message;
}

std::vector<std::string> BackupFixture::parties() {
  auto r = with_company_conn(state_, [](db::Connection& conn) {
    return db::query_all_rows(conn, "SELECT name FROM parties ORDER BY name", {}, db::text0);
  });
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : std::vector<std::string>{"<unreadable>"};
}

std::string BackupFixture::folder(const std::string& account) const {
  return data_dir_.path() + "/backups/" + account;
}

std::string BackupFixture::device_id() { return get_or_create_device_id().value(); }

std::vector<std::string> parties_in_image(const std::string& image) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return {"<no db>"};
  auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
  std::memcpy(buf, image.data(), image.size());
  // Bytes 18 and 19 of the SQLite header are the write and read versions: 2 means WAL, 1 a
  // rollback journal. The change is made in the copy, so the caller's image stays as it was.
  if (image.size() > 19) buf[18] = buf[19] = 1;  // an image in memory cannot be in WAL mode
  // FREEONCLOSE hands the buffer to SQLite, which is why it comes from sqlite3_malloc64 and is not
  // freed here.
  sqlite3_deserialize(db, "main", buf, static_cast<sqlite3_int64>(image.size()), static_cast<sqlite3_int64>(image.size()),
                      SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
  sqlite3_stmt* st = nullptr;
  // SQLite reads the image lazily, so bytes that are no database, or one without a parties table,
  // show up here as an error.
  if (sqlite3_prepare_v2(db, "SELECT name FROM parties ORDER BY name", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  } else {
    out.push_back(std::string("<") + sqlite3_errmsg(db) + ">");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

std::vector<std::string> BackupFixture::parties_in_backup(const std::string& file_bytes, const std::string& passphrase) {
  auto plain = crypto::decrypt_backup(file_bytes, passphrase);
  if (!plain.ok()) return {"<" + plain.error().message + ">"};
  return parties_in_image(*plain);
}

std::string BackupFixture::read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A missing file and an empty one both read as an empty string.
  s << in.rdbuf();
  return s.str();
}

void BackupFixture::write_file(const std::string& path, const std::string& bytes) {
  // Opening does not create folders; a test makes the parent folder first.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace ledgora::testing
