// Backup settings over the company's settings and the installation's
// preferences, and the clean-up of the backup folder.
#include <filesystem>

#include "app/connections.h"
#include "commands/backup/backup_fixture.h"

namespace ledgora::testing {
namespace {

namespace fs = std::filesystem;

// Two ways into the settings: put writes a raw row past the command, to test how stored text is
// read, while save goes through the command, to test what it accepts and stores.
class BackupSettingsTest : public BackupFixture {
 protected:
  void put(const std::string& key, const std::string& value) {
    auto conn = company_db("shop1");
    ASSERT_TRUE(db::execute(conn, "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", {key, value}).ok());
  }
  // Sends a complete record built from defaults with the changes laid over it. A field left out of
  // the changes therefore goes back to its default: save({{"retention_days", 2}}) also sends
  // schedule "off" and an empty local_path.
  json save(json changes) {
    json s = {{"local_enabled", true}, {"local_path", ""},    {"gdrive_enabled", false}, {"gdrive_email", ""},
              {"cloud_enabled", false}, {"retention_days", 30}, {"schedule", "off"}};
    // A nullptr among the changes stays in the record as a JSON null; it does not remove the key.
    for (auto& [k, v] : changes.items()) s[k] = v;
    return ok("save_backup_settings", json{{"settings", s}}.dump());
  }
};

TEST_F(BackupSettingsTest, FreshDefaultsAndTheScheduleCopiedOnce) {
  EXPECT_EQ(ok("get_backup_settings"),
            json::parse(R"({"local_enabled":true,"local_path":"","gdrive_enabled":false,"gdrive_email":"",)"
                        R"("cloud_enabled":false,"retention_days":30,"schedule":"off","last_auto_at":null})"));
  // The read itself stored this "off" as the installation's preference. It is deleted next,
  // because a stored preference would hide the company's value.
  EXPECT_EQ(app_pref_get("backup_schedule").value(), std::optional<std::string>("off"));
  ASSERT_TRUE(app_pref_delete("backup_schedule").ok());
  // The stored text is trimmed and its older word translated: " daily " becomes "1d", and that
  // form is what gets copied.
  put("backup_schedule", " daily ");
  EXPECT_EQ(ok("get_backup_settings")["schedule"], "1d");
  EXPECT_EQ(app_pref_get("backup_schedule").value(), std::optional<std::string>("1d"));
  put("backup_schedule", "7d");
  EXPECT_EQ(ok("get_backup_settings")["schedule"], "1d");  // the installation's copy wins
  put("backup_last_auto_at", "2026-01-01T00:00:00+00:00");
  // A preference of blanks counts as no stamp, so the company's own value is answered.
  ASSERT_TRUE(app_pref_set("backup_last_auto_at", "   ").ok());
  EXPECT_EQ(ok("get_backup_settings")["last_auto_at"], "2026-01-01T00:00:00+00:00");
}

TEST_F(BackupSettingsTest, StoredValuesReadByTheirRules) {
  struct Case {
    const char *key, *value, *field;
    json expect;
  };
  // The two flags read differently. The local one is on unless the text says no or false in some
  // letter case, and blanks are not trimmed, so " 0" leaves it on. The cloud one takes "true" but
  // not "True". A retention below 1 becomes 1, as with -4, while text that is not wholly a number,
  // or too big for 64 bits, falls back to 30.
  const Case cases[] = {
      {"backup_local_enabled", "Yes", "local_enabled", true},  {"backup_local_enabled", "no", "local_enabled", false},
      {"backup_local_enabled", "FALSE", "local_enabled", false}, {"backup_local_enabled", " 0", "local_enabled", true},
      {"backup_cloud_enabled", "true", "cloud_enabled", true},  {"backup_cloud_enabled", "True", "cloud_enabled", false},
      {"backup_retention_days", "7", "retention_days", 7},      {"backup_retention_days", "+9", "retention_days", 9},
      {"backup_retention_days", "-4", "retention_days", 1},     {"backup_retention_days", "1", "retention_days", 1},
      {"backup_retention_days", "7 ", "retention_days", 30},    {"backup_retention_days", "7a", "retention_days", 30},
      {"backup_retention_days", "99999999999999999999", "retention_days", 30},
  };
  for (const Case& c : cases) {
    // Each put replaces the row of its key, so a case does not see the value of the one before it.
    put(c.key, c.value);
    EXPECT_EQ(ok("get_backup_settings")[c.field], c.expect) << c.key << "=" << c.value;
  }
}

// A panel that sends its placeholder (gdrive_email null) or leaves a text out
// saves the rest; the texts read as empty and an empty schedule as "off".
TEST_F(BackupSettingsTest, NullOrMissingTextsReadAsEmpty) {
  // Stores a path and a schedule first, so that the empty path answered by the next save is a real
  // change and not just the default.
  save({{"local_path", "/srv/backups"}, {"schedule", "1h"}});
  json r = save({{"gdrive_email", nullptr}, {"schedule", "1d"}});
  EXPECT_EQ(r["gdrive_email"], "");
  EXPECT_EQ(r["schedule"], "1d");
  EXPECT_EQ(r["local_path"], "");  // the record is sent whole: its empty path is what is stored

  // Written out as raw JSON because save always sends each field: here gdrive_email is missing
  // altogether, while local_path and schedule are null.
  r = ok("save_backup_settings",
         R"({"settings":{"local_enabled":true,"local_path":null,"gdrive_enabled":false,"cloud_enabled":false,)"
         R"("retention_days":7,"schedule":null}})");
  EXPECT_EQ(r["local_path"], "");
  EXPECT_EQ(r["schedule"], "off");
  EXPECT_EQ(r["retention_days"], 7);
  // The missing text was written as an empty value, not just answered as one.
  EXPECT_EQ(setting("shop1", "backup_gdrive_email"), "");

  // A text of another kind is still refused.
  EXPECT_EQ(err("save_backup_settings",
                R"({"settings":{"local_enabled":true,"local_path":5,"gdrive_enabled":false,"gdrive_email":"",)"
                R"("cloud_enabled":false,"retention_days":7,"schedule":"off"}})"),
            "invalid args `settings` for command `save_backup_settings`: invalid type: integer `5`, expected a string");
  // Flags and numbers keep their rule: a null is no flag.
  EXPECT_NE(err("save_backup_settings",
                R"({"settings":{"local_enabled":null,"local_path":"","gdrive_enabled":false,"gdrive_email":"",)"
                R"("cloud_enabled":false,"retention_days":7,"schedule":"off"}})"),
            "");
}

TEST_F(BackupSettingsTest, SaveNormalisesAndAnswersWhatIsStored) {
  // Each field but the address is outside its plain default: "weekly" is no known schedule and
  // becomes "off", 0 days is raised to 1, and Drive cannot be switched on without a stored
  // connection.
  json r = save({{"schedule", "weekly"}, {"retention_days", 0}, {"local_enabled", false}, {"gdrive_enabled", true},
                 {"gdrive_email", "x@gmail.com"}});
  EXPECT_EQ(r["schedule"], "off");
  EXPECT_EQ(r["retention_days"], 1);
  EXPECT_EQ(r["local_enabled"], false);
  EXPECT_EQ(r["gdrive_enabled"], false);  // no Google connection stored
  EXPECT_EQ(r["gdrive_email"], "x@gmail.com");
  // Reads the table directly: the raised value is what was stored, not merely what the answer
  // shows.
  EXPECT_EQ(setting("shop1", "backup_retention_days"), "1");
  EXPECT_EQ(save({{"schedule", "7d"}, {"retention_days", -3}})["schedule"], "7d");
  EXPECT_EQ(setting("shop1", "backup_retention_days"), "1");
  EXPECT_EQ(save({{"retention_days", 2}})["retention_days"], 2);
  // With a token stored, the connection decides both Drive fields: the false flag and the typed
  // address sent below give way to true and the connected account's address.
  ASSERT_TRUE(app_pref_set("gdrive_refresh_token", "r1").ok());
  ASSERT_TRUE(app_pref_set("gdrive_email", "asha@gmail.com").ok());
  r = save({{"gdrive_enabled", false}, {"gdrive_email", "typed@gmail.com"}});
  EXPECT_EQ(r["gdrive_enabled"], true);
  EXPECT_EQ(r["gdrive_email"], "asha@gmail.com");

  // A fraction is refused with the whole call, not rounded. The record is built by hand because
  // save expects the command to succeed.
  json bad = {{"local_enabled", true}, {"local_path", ""},     {"gdrive_enabled", false}, {"gdrive_email", ""},
              {"cloud_enabled", false}, {"retention_days", 2.5}, {"schedule", "off"}};
  const std::string refused = err("save_backup_settings", json{{"settings", bad}}.dump());
  EXPECT_TRUE(refused.starts_with("invalid args `settings` for command `save_backup_settings`")) << refused;

  ok("close_company");
  json s = {{"local_enabled", true}, {"local_path", ""},    {"gdrive_enabled", false}, {"gdrive_email", ""},
            {"cloud_enabled", false}, {"retention_days", 30}, {"schedule", "1h"}};
  EXPECT_EQ(err("save_backup_settings", json{{"settings", s}}.dump()), "not found: no company is currently open");
  // The schedule belongs to the installation and is stored before the command fails for want of a
  // company. The last successful save left "off" here, so "1h" can only come from the refused
  // call.
  EXPECT_EQ(app_pref_get("backup_schedule").value(), std::optional<std::string>("1h"));
}

class RetentionTest : public BackupFixture {};

// Puts look-alike names next to real stamped copies in one folder, and extra rows in the history,
// then checks that one clean-up removes exactly the expected ones and a second finds nothing more.
TEST_F(RetentionTest, DeletesOnlyThisCompanysStampedCopies) {
  // Another company whose id begins with "20": its files stay.
  fs::create_directories(folder());
  // These stay for different reasons: some are slot files without a stamp, some belong to another
  // company, and some carry just part of the pattern, such as "2026" without the rest of a date
  // and time. An id like "2024-shop" must not be taken for the start of a stamp.
  const std::vector<std::string> kept = {
      "ledgora_shop1.ledgorabak", "ledgora_shop1_prerestore.ledgorabak", "ledgora_2024-shop.ledgorabak",
      "ledgora_2024-shop_prerestore.ledgorabak", "ledgora_20260101_101010_x.ledgorabak" /* company "20260101" */,
      "ledgora_other_20260101_101010_imported.ledgorabak", "ledgora_asha_stores_auto.ledgorabak",
      "old_auto_prev.ledgorabak", "MyCopy.ledgorabak", "SHOUT.LEDGORABAK", "ledgora_shop1_2026.ledgorabak", "notes.txt"};
  // A copy counts as this company's when its id or its profile name in file form, asha_stores, is
  // followed by a full date and time.
  const std::vector<std::string> removed = {"ledgora_asha_stores_20260101_101010_imported.ledgorabak",
                                            "ledgora_shop1_20251231_235959_imported.ledgorabak"};
  for (const auto& n : kept) write_file(folder() + "/" + n, "x");
  for (const auto& n : removed) write_file(folder() + "/" + n, "x");
  {
    // The block closes this connection before the clean-up command works on the same database.
    auto conn = company_db("shop1");
    // Row c is the newest but failed, so it must not win the slot: a, the newest that succeeded,
    // stays, and b and c are the two extra rows in the message.
    ASSERT_TRUE(conn.execute_batch(
                        "INSERT INTO backup_history (id, company_id, created_at, destination, path_or_file_id, status) VALUES "
                        "('a', 'shop1', '2026-01-02', 'local', '/a', 'ok'), ('b', 'shop1', '2026-01-01', 'local', '/b', 'ok'),"
                        " ('c', 'shop1', '2026-01-03', 'local', '/c', 'failed');")
                    .ok());
  }
  EXPECT_EQ(ok("run_retention_cleanup"),
            json::parse(R"({"ok":true,"message":"cleanup complete: removed 2 old file(s), compacted history (2 extra )"
                        R"(row(s)); one slot kept per destination"})"));
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(folder() + "/" + n)) << n;
  for (const auto& n : removed) EXPECT_FALSE(fs::exists(folder() + "/" + n)) << n;
  json list = ok("list_backups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], "a");
  // Running it again changes nothing: both counts are 0 and the message is otherwise the same.
  EXPECT_EQ(ok("run_retention_cleanup")["message"],
            "cleanup complete: removed 0 old file(s), compacted history (0 extra row(s)); one slot kept per destination");
}

// The reverse case: the open company's own id starts like a date, so its slot file
// ledgora_2024shop must not pass for a stamped copy, and neither must the file of 2025other.
TEST_F(RetentionTest, ACompanyWhoseIdBeginsWith20) {
  ok("close_company");
  open("2024shop");
  ok("save_business_profile", R"({"profile":{"name":"Asha Stores"}})");
  fs::create_directories(folder());
  write_file(folder() + "/ledgora_shop1.ledgorabak", "x");
  write_file(folder() + "/ledgora_2025other.ledgorabak", "x");
  write_file(folder() + "/ledgora_2024shop_20260101_101010_imported.ledgorabak", "x");
  // Writes the company's slot file and one history row; the clean-up has to leave both, hence 0
  // extra rows.
  ok("create_local_backup");
  // The one file removed is the imported copy, where a full stamp follows the id 2024shop.
  EXPECT_EQ(ok("run_retention_cleanup")["message"],
            "cleanup complete: removed 1 old file(s), compacted history (0 extra row(s)); one slot kept per destination");
  EXPECT_TRUE(fs::exists(folder() + "/ledgora_shop1.ledgorabak"));
  EXPECT_TRUE(fs::exists(folder() + "/ledgora_2025other.ledgorabak"));
  EXPECT_TRUE(fs::exists(folder() + "/ledgora_2024shop.ledgorabak"));
  ok("close_company");
  EXPECT_EQ(err("run_retention_cleanup"), "not found: no company is currently open");
}

}  // namespace
}  // namespace ledgora::testing
