// Cloud backups: the upload's body and answers, the list's forms, the
// restore's candidates, a round trip through ledgora-portal, and the backup
// that clearing a signed-in shop takes first.
#include <filesystem>
#include <thread>

#include "app/connections.h"
#include "commands/backup/backup_fixture.h"
#include "crypto/backup_crypto.h"
#include "net/http_client.h"
#include "portal/portal_server.h"

namespace ledgora::testing {
namespace {

// The passphrase for tok-1: the default key text followed by the sign-in token. Tests that decrypt
// or encrypt with it must sign in with that same token.
const std::string kCloudKey = "ledgora-cloud-v1:tok-1";

class CloudBackupTest : public BackupFixture {
 protected:
  // Builds a command's arguments as JSON text. The two slashes after base() put trailing slashes
  // in front of every call made through here. The extra argument is raw member text without
  // braces, such as "backupId":"b3", and its comma is added only when it is not empty. Parsing the
  // joined text before dumping it makes a malformed extra throw here instead of reaching the
  // command.
  std::string url_args(const std::string& extra = "") {
    return json::parse(R"({"apiBaseUrl":")" + base() + R"(//")" + (extra.empty() ? "" : "," + extra) + "}").dump();
  }
};

TEST_F(CloudBackupTest, UploadsTheEncryptedShopAndFillsTheSlot) {
  // Signed out, the upload is refused before anything goes over the wire, which the request count
  // of zero confirms.
  EXPECT_TRUE(err("create_cloud_backup", url_args()).starts_with("account error: "));
  EXPECT_EQ(portal_.request_count(), 0u);
  sign_in("asha@example.com", "tok-1");
  portal_.reply("POST", "/api/backups", 201, R"({"id":"cb-1"})");
  json r = ok("create_cloud_backup", url_args());
  RecordedRequest req = portal_.last_request();
  EXPECT_EQ(req.path, "/api/backups");  // trailing slashes of the base dropped
  EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
  json body = json::parse(req.body);
  std::vector<std::string> keys;
  for (auto& [k, v] : body.items()) keys.push_back(k);
  // Comparing the whole key list makes an extra field fail as well as a missing one. The check of
  // the raw text below also pins company_id and data_base64 as the first two fields as sent, which
  // the parsed body alone need not show.
  EXPECT_EQ(keys, (std::vector<std::string>{"company_id", "data_base64", "filename", "key_id", "size_bytes"}));
  EXPECT_TRUE(req.body.starts_with(R"({"company_id":"shop1","data_base64":")")) << req.body.substr(0, 60);
  EXPECT_EQ(body["filename"], "ledgora_shop1.ledgorabak");
  EXPECT_EQ(body["key_id"], "account-token-v1");
  const std::string file = crypto::base64_decode(body["data_base64"].get<std::string>()).value();
  // The size counts the encrypted file's bytes, not its base64 text: a 3000-byte file travels as
  // 4000 characters but is reported as 3000.
  EXPECT_EQ(body["size_bytes"], static_cast<int64_t>(file.size()));
  EXPECT_EQ(parties_in_backup(file, kCloudKey), (std::vector<std::string>{"Meena", "Ravi"}));
  EXPECT_EQ(r["destination"], "cloud");
  EXPECT_EQ(r["path_or_file_id"], "cb-1");
  EXPECT_EQ(setting("shop1", "backup_cloud_enabled"), "1");

  // The key text is a setting with that default.
  ASSERT_TRUE(app_pref_set("backup.cloud_key_text", "other-key-text-1:").ok());
  // The canned 201 reply is still in force, so this upload succeeds too, and only the passphrase
  // differs: the new key text with the unchanged token after it.
  ok("create_cloud_backup", url_args());
  const std::string again =
      crypto::base64_decode(json::parse(portal_.last_request().body)["data_base64"].get<std::string>()).value();
  EXPECT_EQ(parties_in_backup(again, "other-key-text-1:tok-1").size(), 2u);
}

TEST_F(CloudBackupTest, UploadAnswers) {
  sign_in("asha@example.com", "tok-1");
  // A numeric id, no id at all and a body that is not an object still count as a successful
  // upload; the entry then carries the placeholder "remote".
  for (const char* answer : {R"({"id":42})", "{}", R"(["x"])"}) {
    portal_.reply("POST", "/api/backups", 200, answer);
    EXPECT_EQ(ok("create_cloud_backup", url_args())["path_or_file_id"], "remote") << answer;
  }
  // With an empty reply body the message still ends in a colon and a space, as nothing follows the
  // status.
  portal_.reply("POST", "/api/backups", 500, "");
  EXPECT_EQ(err("create_cloud_backup", url_args()),
            "network error: cloud backup failed (500 Internal Server Error): ");
  // An empty 200 body is an error although {} is accepted above: the id is optional, but the reply
  // has to be JSON.
  portal_.reply("POST", "/api/backups", 200, "");
  EXPECT_TRUE(err("create_cloud_backup", url_args()).starts_with("network error: error decoding response body"));
  ok("close_company");
  EXPECT_EQ(err("create_cloud_backup", url_args()), "not found: no company is currently open");
}

TEST_F(CloudBackupTest, ListForms) {
  sign_in("asha@example.com", "tok-1");
  struct Case {
    const char* reply;
    size_t count;
  };
  // Rows are read from a bare array or from one under "backups"; any other wrapper, like "items",
  // gives an empty list and no error. A row may be an object or an array of values in the order
  // id, company, filename, size, creation time, key id. One bad row empties the whole list:
  // {"id":"a"} next to a row without an id counts 0, not 1. A fractional size or a null filename
  // does the same.
  const Case cases[] = {
      {"[]", 0},
      {R"({"backups":[]})", 0},
      {R"({"items":[{"id":"a"}]})", 0},
      {R"([{"id":"a"}])", 1},
      {R"({"backups":[{"id":"a","createdAt":"t"},["b","shop2","f",3,"t2",null]]})", 2},
      {R"([{"id":"a"},{"filename":"x"}])", 0},
      {R"([{"id":"a","size_bytes":12.5}])", 0},
      {R"([{"id":"a","filename":null}])", 0},
  };
  for (const Case& c : cases) {
    portal_.reply("GET", "/api/backups", 200, c.reply);
    EXPECT_EQ(ok("list_cloud_backups", url_args()).size(), c.count) << c.reply;
  }
  // Absent fields get defaults, so a missing filename becomes "" while the null filename above
  // spoils the list. Only key_id may come out as null.
  portal_.reply("GET", "/api/backups", 200, R"([{"id":"a"}])");
  EXPECT_EQ(ok("list_cloud_backups", url_args())[0],
            json::parse(R"({"id":"a","company_id":"","filename":"","size_bytes":0,"created_at":"","key_id":null})"));
  // A refused listing reports the reply body without the status, unlike a refused upload.
  portal_.reply("GET", "/api/backups", 403, "nope");
  EXPECT_EQ(err("list_cloud_backups", url_args()), "network error: list cloud backups failed: nope");
  ok("close_company");
  portal_.reply("GET", "/api/backups", 200, "[]");
  EXPECT_EQ(ok("list_cloud_backups", url_args()).size(), 0u);  // no company needed
}

TEST_F(CloudBackupTest, RestoreFromTheFakePortal) {
  // The id is trimmed and checked before the account is, so a blank one is reported even while
  // signed out.
  EXPECT_EQ(err("restore_cloud_backup", url_args(R"("backupId":"  ")")), "invalid input: missing cloud backup id");
  sign_in("asha@example.com", "tok-1");
  json saved = ok("create_local_backup");
  // The local file opens with the device id. Its plain content is encrypted again under other
  // passphrases to stand for cloud snapshots, and since it predates Zoya, a restore that worked
  // leaves only Meena and Ravi.
  const std::string plain = crypto::decrypt_backup(read_file(saved["path_or_file_id"]), device_id()).value();
  add_party("Zoya");
  const std::string by_cloud_key = crypto::encrypt_backup(plain, kCloudKey).value();
  // The reply has an empty id and whitespace around its base64. Both are tolerated, and the result
  // then names the requested id, trimmed from " b1 " to "b1".
  portal_.reply("GET", "/api/backups/b1", 200,
                json{{"id", ""}, {"data_base64", " " + crypto::base64_encode(by_cloud_key) + "\n"},
                     {"key_id", "account-token-v1"}}.dump());
  // A restore uploads a fresh backup afterwards, so this reply has to be in place first.
  portal_.reply("POST", "/api/backups", 201, R"({"id":"fresh"})");
  json r = ok("restore_cloud_backup", url_args(R"("backupId":" b1 ")"));
  EXPECT_EQ(r["status"], "restored");
  EXPECT_EQ(r["path_or_file_id"], "b1");
  EXPECT_EQ(r["size_bytes"], static_cast<int64_t>(by_cloud_key.size()));
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi"}));
  EXPECT_EQ(setting("shop1", "sync.cursor"), "1970-01-01T00:00:00.000Z");
  // The download is kept byte for byte in the account's folder, so this local file is under the
  // cloud passphrase, not the device id.
  EXPECT_EQ(read_file(folder("asha_example_com") + "/ledgora_shop1.ledgorabak"), by_cloud_key);
  EXPECT_TRUE(std::filesystem::exists(folder("asha_example_com") + "/ledgora_shop1_prerestore.ledgorabak"));
  // The fresh upload replaced the "restored" entry of the slot (the
  // restored history itself had no row yet).
  json list = ok("list_backups");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["path_or_file_id"], "fresh");
  EXPECT_EQ(list[0]["status"], "ok");

  // A key id that is itself the passphrase (an earlier installation's key).
  add_party("Zoya");
  // The key id is trimmed before it is tried, so " old-key " opens data encrypted with "old-key".
  portal_.reply("GET", "/api/backups/b2", 200,
                json{{"id", "b2"}, {"data_base64", crypto::base64_encode(crypto::encrypt_backup(plain, "old-key").value())},
                     {"key_id", " old-key "}}.dump());
  ok("restore_cloud_backup", url_args(R"("backupId":"b2")"));
  EXPECT_EQ(parties().size(), 2u);

  add_party("Zoya");
  // Three parties, Zoya included. Each failing restore below must leave them as they are, so a
  // partly applied one would show in the final comparison.
  const auto before = parties();
  // Neither the account passphrase nor the key id "account" opens data encrypted with "unknown",
  // so the candidates run out and a crypto error results.
  portal_.reply("GET", "/api/backups/b3", 200,
                json{{"id", "b3"}, {"data_base64", crypto::base64_encode(crypto::encrypt_backup(plain, "unknown").value())},
                     {"key_id", "account"}}.dump());
  EXPECT_TRUE(err("restore_cloud_backup", url_args(R"("backupId":"b3")")).starts_with("crypto error: this cloud snapshot"));
  // Whitespace is forgiven only at the ends of the base64, as for b1; the line break in the middle
  // here makes it invalid.
  portal_.reply("GET", "/api/backups/b4", 200, R"({"id":"b4","data_base64":"Zm9v\nYmFy"})");
  EXPECT_TRUE(err("restore_cloud_backup", url_args(R"("backupId":"b4")"))
                  .starts_with("backup error: cloud backup is not valid base64: "));
  portal_.reply("GET", "/api/backups/b5", 404, "gone");
  EXPECT_EQ(err("restore_cloud_backup", url_args(R"("backupId":"b5")")),
            "network error: download cloud backup failed (404 Not Found): gone");
  // A reply that names id twice, with empty data, ends as a network error, not as a base64 or
  // crypto one.
  portal_.reply("GET", "/api/backups/b6", 200, R"({"id":"b6","id":"x","data_base64":""})");
  EXPECT_TRUE(err("restore_cloud_backup", url_args(R"("backupId":"b6")")).starts_with("network error: "));
  EXPECT_EQ(parties(), before);
}

// ledgora-portal itself: upload, list and download under the account, an
// id put into the path as one segment, and another account's token refused.
TEST_F(CloudBackupTest, RoundTripThroughThePortal) {
  TempDir dir;
  auto server = portal::PortalServer::open({.db_path = dir.path() + "/portal.db", .open_signup = true, .hash_iterations = 1000});
  ASSERT_TRUE(server.ok()) << server.error().display();
  // Port 0 lets the system pick a free port. Binding before the thread starts makes the number
  // known when the address is built.
  const int port = (*server)->bind("127.0.0.1", 0).value();
  std::thread runner([&] { (*server)->run(); });
  const std::string api = "http://127.0.0.1:" + std::to_string(port);
  auto client = net::HttpClient::with_timeout(std::chrono::seconds(10)).value();
  // Gives "" when the request fails or the reply has no token, which the assertion below catches.
  // No account is created beforehand: with open_signup set, a first login is enough to get a
  // token.
  auto login = [&](const std::string& email) {
    auto r = client.send(net::Request::post(api + "/api/auth/login").json(InJson{{"email", email}, {"password", "pw pw pw pw"}}));
    return r.ok() ? r->json().value().value("token", "") : "";
  };
  const std::string token = login("asha@example.com");
  ASSERT_FALSE(token.empty());
  sign_in("asha@example.com", token);
  const std::string args = json{{"apiBaseUrl", api}}.dump();
  json up = ok("create_cloud_backup", args);
  json list = ok("list_cloud_backups", args);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], up["path_or_file_id"]);
  EXPECT_EQ(list[0]["company_id"], "shop1");
  EXPECT_EQ(list[0]["key_id"], "account-token-v1");
  EXPECT_EQ(list[0]["size_bytes"], up["size_bytes"]);
  add_party("Zoya");
  ok("restore_cloud_backup", json{{"apiBaseUrl", api}, {"backupId", up["path_or_file_id"]}}.dump());
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi"}));
  EXPECT_EQ(ok("list_cloud_backups", args).size(), 2u);  // the fresh upload after the restore
  // Put into the path raw, the slash would start another segment and the question mark a query.
  // The portal's own "no such backup" shows that the id arrived as one piece.
  EXPECT_EQ(err("restore_cloud_backup", json{{"apiBaseUrl", api}, {"backupId", "a/b?c"}}.dump()),
            R"(network error: download cloud backup failed (404 Not Found): {"error":"no such backup"})");

  // Another account sees none of them.
  const std::string other = login("ravi@example.com");
  sign_in("ravi@example.com", other);
  EXPECT_EQ(ok("list_cloud_backups", args).size(), 0u);
  // A backup of another account answers 404, just as an id that does not exist.
  EXPECT_TRUE(err("restore_cloud_backup", json{{"apiBaseUrl", api}, {"backupId", up["path_or_file_id"]}}.dump())
                  .starts_with("network error: download cloud backup failed (404 Not Found)"));
  // A bad token must give an error; an empty list would look like an account without backups.
  sign_in("ravi@example.com", "not-a-token");
  EXPECT_TRUE(err("list_cloud_backups", args).starts_with("network error: list cloud backups failed: "));
  (*server)->stop();
  runner.join();
}

TEST_F(CloudBackupTest, ClearingASignedInShopBacksItUpFirst) {
  sign_in("asha@example.com", "tok-1");
  const std::string clear = json{{"confirmName", "Asha Stores"}, {"apiBaseUrl", base()}}.dump();
  portal_.reply("POST", "/api/backups", 500, "full");
  // A failed upload stops the clearing before any data goes, so both parties remain. The upload's
  // own error is carried whole inside the backup error.
  EXPECT_EQ(err("clear_company_data", clear),
            "backup error: could not save the current shop to the cloud before clearing: network error: cloud backup "
            "failed (500 Internal Server Error): full");
  EXPECT_EQ(parties().size(), 2u);
  // Drops the failed upload from the record, so that the count below covers the second attempt
  // alone.
  portal_.clear_requests();
  portal_.reply("POST", "/api/backups", 201, R"({"id":"before-clear"})");
  portal_.reply("POST", "/api/sync/reset", 200, R"({"live_sync_epoch":3})");
  EXPECT_EQ(call("clear_company_data", clear), R"({"ok":null})");
  auto requests = portal_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The order matters: the copy has to be stored before the reset is asked for, or a failed upload
  // would come too late to stop it.
  EXPECT_EQ(requests[0].path, "/api/backups");
  EXPECT_EQ(requests[1].path, "/api/sync/reset");
  const std::string file =
      crypto::base64_decode(json::parse(requests[0].body)["data_base64"].get<std::string>()).value();
  EXPECT_EQ(parties_in_backup(file, kCloudKey), (std::vector<std::string>{"Meena", "Ravi"}));
  EXPECT_EQ(parties().size(), 0u);
  EXPECT_EQ(setting("shop1", "backup_cloud_enabled"), "0");  // the pre-clear upload does not switch it on
  // An empty shop sends no backup.
  portal_.clear_requests();
  // The upload reply is still set, so a needless backup would succeed unnoticed; only the request
  // count, 1 instead of 2, gives it away.
  EXPECT_EQ(call("clear_company_data", clear), R"({"ok":null})");
  ASSERT_EQ(portal_.requests().size(), 1u);
  EXPECT_EQ(portal_.requests()[0].path, "/api/sync/reset");
}

}  // namespace
}  // namespace ledgora::testing
