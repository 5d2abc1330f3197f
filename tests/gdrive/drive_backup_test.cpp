// Google Drive backups against a fake Google on 127.0.0.1: the sign-in
// (a fake xdg-open follows the consent page to the loopback callback), the
// token store, Drive's list, create (byte-exact multipart body), update,
// download and delete, and the three Drive commands.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/connections.h"
#include "base/clock.h"
#include "commands/backup/backup_fixture.h"
#include "commands/program/program_table.h"
#include "crypto/backup_crypto.h"
#include "dispatch/cli_protocol.h"
#include "gdrive/drive_files.h"
#include "gdrive/google_oauth.h"
#include "shell/external_open.h"

namespace ledgora::testing {
namespace {

namespace fs = std::filesystem;

// Opens addresses with xdg-open, as the desktop does.
class BrowserHandle : public NullAppHandle {
 public:
  // The address is recorded before the launch, so a failed launch is counted too. An empty string
  // from open_external means success.
  Result<void> open_url(const std::string& url) override {
    opened.push_back(url);
    std::string failed = shell::open_external(url);
    if (!failed.empty()) return AppError::io(failed);
    return ok_result();
  }
  std::vector<std::string> opened;
};

// Returns the value still percent-encoded, or "" when the name is absent. The name is matched
// together with its "=", so asking for "code" does not pick up "code_challenge=...". For
// "a=1&state=x" the first piece ends at 3, the search goes on at 4, and "x" comes back.
std::string query_value(const std::string& query, const std::string& name) {
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    std::string piece = query.substr(at, end - at);
    if (piece.starts_with(name + "=")) return piece.substr(name.size() + 1);
    at = end + 1;
  }
  return "";
}

// Points the Drive code at a fake server inside the test process and holds the ways into a
// connected state. A test sets the fake's replies first, runs a command, then reads the recorded
// requests and the stored preferences.
class DriveTest : public BackupFixture {
 protected:
  void SetUp() override {
    BackupFixture::SetUp();
    // Consent page, token calls and Drive calls each have their own base address, and all three
    // must be redirected or a test would reach the real service.
    for (const char* key : {"google.accounts_url", "google.oauth2_url", "google.api_url"}) {
      ASSERT_TRUE(app_pref_set(key, google_.base_url()).ok());
    }
    // The spaces around the id are deliberate: the requests below must carry plain "cid". Without
    // a secret, token requests must leave out client_secret altogether.
    setenv("GOOGLE_OAUTH_CLIENT_ID", " cid ", 1);
    unsetenv("GOOGLE_OAUTH_CLIENT_SECRET");
  }
  void TearDown() override { unsetenv("GOOGLE_OAUTH_CLIENT_ID"); }

  // Writes the preferences that a finished sign-in leaves, without running one. The expiry lies
  // far in the future, so the stored "a1" is used as it is and no refresh request disturbs the
  // recorded calls. An empty passphrase writes none, which gives the state "connected but no
  // recovery password".
  void connected(const std::string& passphrase = "drive pass 1") {
    ASSERT_TRUE(app_pref_set("gdrive_refresh_token", "r1").ok());
    ASSERT_TRUE(app_pref_set("gdrive_access_token", "a1").ok());
    ASSERT_TRUE(app_pref_set("gdrive_access_expires_at", "99999999999").ok());
    ASSERT_TRUE(app_pref_set("gdrive_email", "asha@gmail.com").ok());
    if (!passphrase.empty()) {
      ASSERT_TRUE(app_pref_set("gdrive_backup_passphrase", passphrase).ok());
    }
  }

  // Runs a command through the real command table with a chosen app handle, so a test can watch
  // which addresses were opened. The result is the answer line as text, with either "ok" or "err"
  // as its key.
  std::string call_with(AppHandle& app, const std::string& name, const std::string& args) {
    dispatch::CallContext ctx{&state_, &app};
    InJson parsed = InJson::parse(args);
    dispatch::Payload payload{&parsed};
    return dispatch::answer_line(dispatch::run_command(commands::program_table(), ctx, name, payload));
  }

  FakeHttpServer google_;
};

// --- the sign-in --------------------------------------------------------

class SignInTest : public DriveTest {
 protected:
  // Builds a whole sign-in that succeeds; each test step then replaces just the reply it wants to
  // go wrong.
  void SetUp() override {
    DriveTest::SetUp();
    // After a skip TearDown still runs. old_path_ is empty at that point, so PATH is left alone.
    if (::access("/usr/bin/curl", X_OK) != 0) GTEST_SKIP() << "the fake browser needs curl";
    // The fake browser: follows the consent page's redirect to the callback.
    std::ofstream script(bin_.path() + "/xdg-open");
    // -L makes curl follow the 302 to the loopback callback as a browser would, and --noproxy
    // keeps a proxy set in the environment out of it. The time limit ends the script even if
    // nobody answers the callback.
    script << "#!/bin/sh\nexec /usr/bin/curl -s -o /dev/null -L --noproxy '*' --max-time 20 \"$1\"\n";
    script.close();
    fs::permissions(bin_.path() + "/xdg-open", fs::perms::owner_all);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script's directory goes first, so the fake is found before any installed xdg-open. The
    // rest of PATH stays, since other programs may be needed.
    setenv("PATH", (bin_.path() + ":" + old_path_).c_str(), 1);
    consent("C0DE", "");
    google_.reply("POST", "/token", 200, R"({"access_token":"a1","refresh_token":"r1","expires_in":3600})");
    // The sign-in asks here which permissions were really granted; both scopes must be listed for
    // the normal way through.
    google_.reply("GET", "/oauth2/v3/tokeninfo", 200,
                  R"({"scope":"https://www.googleapis.com/auth/drive.appdata https://www.googleapis.com/auth/userinfo.email"})");
    google_.reply("GET", "/oauth2/v2/userinfo", 200, R"({"email":"asha@gmail.com"})");
  }
  void TearDown() override {
    if (!old_path_.empty()) setenv("PATH", old_path_.c_str(), 1);
    DriveTest::TearDown();
  }
  // The consent page sends the browser to the callback with this code (and
  // the request's own state unless another is given); an empty code: no redirect.
  void consent(const std::string& code, const std::string& state_override, const std::string& extra = "") {
    // The reply is worked out per request because each sign-in makes its own state, which is known
    // only from the query. The lambda copies its arguments, as it runs long after this call has
    // returned.
    google_.reply_with("GET", "/o/oauth2/v2/auth", [=](const RecordedRequest& r) {
      FakeReply reply;
      // The default reply carries no Location, so the callback is never called and the sign-in
      // keeps waiting.
      if (code.empty()) return reply;
      const std::string state = state_override.empty() ? query_value(r.query, "state") : state_override;
      reply.status = 302;
      reply.headers.push_back({"Location", "http://127.0.0.1:17855/oauth2callback?code=" + code + "&state=" + state + extra});
      return reply;
    });
  }
  // The default password has spaces around it; what gets stored must be the trimmed "drive pass
  // 1".
  std::string connect(const std::string& password = "  drive pass 1  ") {
    return call_with(browser_, "connect_gdrive", json{{"recoveryPassword", password}}.dump());
  }

  BrowserHandle browser_;
  TempDir bin_;
  std::string old_path_;
};

TEST_F(SignInTest, ConsentCallbackExchangeAndEveryRefusal) {
  // Nine characters as typed but five after trimming, so the length is checked on the trimmed
  // text, and before a browser opens.
  EXPECT_EQ(connect("  short  "), R"({"err":"invalid input: recovery password must be at least 8 characters"})");
  EXPECT_TRUE(browser_.opened.empty());
  // Seven letters that take 14 bytes in UTF-8: the minimum of 8 counts characters, not bytes.
  EXPECT_EQ(connect("ààààààà"), R"({"err":"invalid input: recovery password must be at least 8 characters"})");

  // The whole way through.
  EXPECT_EQ(connect(),
            R"({"ok":{"ok":true,"message":"Google Drive connected as asha@gmail.com. Backups upload to hidden Drive app )"
            R"(data. Remember your recovery password — you need it to restore on another PC."}})");
  ASSERT_EQ(browser_.opened.size(), 1u);
  const std::string url = browser_.opened[0];
  const std::string query = url.substr(url.find('?') + 1);
  EXPECT_TRUE(url.starts_with(google_.base_url() + "/o/oauth2/v2/auth?client_id=cid&redirect_uri=http%3A%2F%2F127.0.0.1"
                              "%3A17855%2Foauth2callback&response_type=code&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth"
                              "%2Fdrive.appdata%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fuserinfo.email&access_type="
                              "offline&prompt=consent&state="))
      << url;
  EXPECT_EQ(query_value(query, "code_challenge_method"), "S256");
  // 22 characters are what 16 bytes take in base64url without padding; the verifier's 43 below are
  // what 32 bytes take.
  EXPECT_EQ(query_value(query, "state").size(), 22u);
  RecordedRequest exchange;
  for (const auto& r : google_.requests()) {
    if (r.path == "/token") exchange = r;
  }
  const std::string verifier = query_value(exchange.body, "code_verifier");
  EXPECT_EQ(verifier.size(), 43u);
  // This is the S256 rule of PKCE: the consent page sees only the hash, and the exchange shows the
  // verifier behind it. The server can thus tell that both requests came from the same program.
  EXPECT_EQ(query_value(query, "code_challenge"), crypto::base64url_encode(crypto::sha256(verifier)));
  // The redirect address must be the same as in the consent request, since the token endpoint
  // compares them. There is no client_secret because none is configured.
  EXPECT_EQ(exchange.body, "code=C0DE&client_id=cid&redirect_uri=http%3A%2F%2F127.0.0.1%3A17855%2Foauth2callback&"
                           "grant_type=authorization_code&code_verifier=" + verifier);
  EXPECT_EQ(app_pref_get("gdrive_refresh_token").value(), std::optional<std::string>("r1"));
  EXPECT_EQ(app_pref_get("gdrive_backup_passphrase").value(), std::optional<std::string>("drive pass 1"));
  EXPECT_EQ(app_pref_get("gdrive_email").value(), std::optional<std::string>("asha@gmail.com"));
  // Tokens and password are kept in the app's preferences, while the switch and the address shown
  // to the user are settings of the open company. A sign-in has to write both places.
  EXPECT_EQ(setting("shop1", "backup_gdrive_enabled"), "1");
  EXPECT_EQ(setting("shop1", "backup_gdrive_email"), "asha@gmail.com");
  EXPECT_EQ(ok("get_backup_settings")["gdrive_enabled"], true);

  // A callback with another state: nothing is exchanged.
  google_.clear_requests();
  consent("C0DE", "forged");
  EXPECT_EQ(connect(), R"({"err":"backup error: OAuth state mismatch — try Connect again"})");
  for (const auto& r : google_.requests()) EXPECT_NE(r.path, "/token");
  // The callback carries a valid code and state as well as the error, and the error decides.
  consent("C0DE", "", "&error=access_denied");
  EXPECT_EQ(connect(), R"({"err":"backup error: Google OAuth error: access_denied"})");

  // Cancelled while waiting.
  consent("", "");
  // connect() blocks this thread until the callback or a cancel arrives, so the cancel has to come
  // from another one. The 400 ms give the sign-in time to reach its wait.
  std::thread cancel([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(call("cancel_gdrive_connect"), R"({"ok":{"ok":true,"message":"Google Drive connect cancelled."}})");
  });
  EXPECT_EQ(connect(), R"({"err":"backup error: Google Drive connect cancelled."})");
  cancel.join();

  // No refresh token: nothing of the answer is stored.
  consent("C0DE", "");
  // Without this, "a1" from the first sign-in would still be stored and the check for an absent
  // access token would prove nothing.
  ASSERT_TRUE(gdrive::clear_gdrive_tokens().ok());
  google_.reply("POST", "/token", 200, R"({"access_token":"a1"})");
  EXPECT_EQ(connect(), R"({"err":"backup error: Google did not return a refresh token. Revoke Ledgora access at )"
                       R"(https://myaccount.google.com/permissions and connect again."})");
  EXPECT_EQ(app_pref_get("gdrive_access_token").value(), std::nullopt);
  EXPECT_EQ(app_pref_get("gdrive_backup_passphrase").value(), std::optional<std::string>("drive pass 1"));

  // The Drive permission missing: the whole connection goes, the password too.
  google_.reply("POST", "/token", 200, R"({"access_token":"a1","refresh_token":"r1"})");
  google_.reply("GET", "/oauth2/v3/tokeninfo", 200, R"({"scope":"email"})");
  EXPECT_TRUE(connect().starts_with(R"({"err":"backup error: Google signed in, but Drive backup permission was not granted.)"));
  EXPECT_EQ(app_pref_get("gdrive_refresh_token").value(), std::nullopt);
  EXPECT_EQ(app_pref_get("gdrive_backup_passphrase").value(), std::nullopt);

  // The callback port taken by someone else: refused before any browser opens.
  browser_.opened.clear();
  // The sign-in listens on a fixed port, since the redirect address names it. Holding that port
  // with a listening socket makes its bind fail.
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;  // the sign-ins' closed connections may still hold the port in TIME_WAIT
  ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The same loopback address and port as the callback uses; the ASSERTs make sure the port is
  // really taken before connect() tries it.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(17855);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);
  EXPECT_TRUE(connect().starts_with(R"({"err":"backup error: could not bind OAuth callback on port 17855: )"));
  EXPECT_TRUE(browser_.opened.empty());
  ::close(blocker);
}

// --- tokens -----------------------------------------------------------------

TEST_F(DriveTest, AccessTokenFromTheStoreOrRefreshed) {
  EXPECT_EQ(gdrive::drive_access_token().error().display(), "backup error: Google Drive is not connected");
  // An access token alone does not count as a connection; the refresh token decides, and no
  // request is sent to find out.
  ASSERT_TRUE(app_pref_set("gdrive_access_token", "stale").ok());
  EXPECT_EQ(gdrive::drive_access_token().error().display(), "backup error: Google Drive is not connected");
  EXPECT_EQ(google_.request_count(), 0u);

  // A fixed clock makes the stored expiry an exact number that can be compared.
  const auto t0 = std::chrono::system_clock::from_time_t(1'800'000'000);
  set_clock_for_tests([&] { return t0; });
  ASSERT_TRUE(app_pref_set("gdrive_refresh_token", "r1").ok());
  // An expiry that does not read as a number counts as passed, so the "stale" token is replaced
  // instead of used.
  ASSERT_TRUE(app_pref_set("gdrive_access_expires_at", "soon").ok());
  google_.reply("POST", "/token", 200, R"({"access_token":"a2","expires_in":3600})");
  EXPECT_EQ(gdrive::drive_access_token().value(), "a2");
  EXPECT_EQ(google_.last_request().body, "client_id=cid&refresh_token=r1&grant_type=refresh_token");
  // 1800000000 + 3600 - 60 = 1800003540: a token is given up one minute early, so it does not run
  // out in the middle of a call.
  EXPECT_EQ(app_pref_get("gdrive_access_expires_at").value(), std::optional<std::string>("1800003540"));
  // The answer brought no new refresh token, and the old one must be kept; losing it would force
  // the user to sign in again.
  EXPECT_EQ(app_pref_get("gdrive_refresh_token").value(), std::optional<std::string>("r1"));
  // One second before the stored expiry the token is still served without a request; at 3540, the
  // expiry itself, it is refreshed.
  set_clock_for_tests([&] { return t0 + std::chrono::seconds(3539); });
  google_.clear_requests();
  EXPECT_EQ(gdrive::drive_access_token().value(), "a2");
  EXPECT_EQ(google_.request_count(), 0u);
  set_clock_for_tests([&] { return t0 + std::chrono::seconds(3540); });
  // Set between two calls, the secret shows up in the very next request, so the client settings
  // are read anew each time.
  setenv("GOOGLE_OAUTH_CLIENT_SECRET", "sec", 1);
  // This time the server hands out a new refresh token. The request still carries r1, and r2
  // replaces it in the store afterwards.
  google_.reply("POST", "/token", 200, R"({"access_token":"a3","refresh_token":"r2"})");
  EXPECT_EQ(gdrive::drive_access_token().value(), "a3");
  EXPECT_EQ(google_.last_request().body, "client_id=cid&refresh_token=r1&grant_type=refresh_token&client_secret=sec");
  EXPECT_EQ(app_pref_get("gdrive_refresh_token").value(), std::optional<std::string>("r2"));
  // An empty access token is treated like a missing one and leads to a refresh, here a refused one
  // whose body is passed on in the message.
  ASSERT_TRUE(app_pref_set("gdrive_access_token", "").ok());
  google_.reply("POST", "/token", 400, R"({"error":"invalid_grant"})");
  EXPECT_EQ(gdrive::drive_access_token().error().display(),
            R"(backup error: Google token refresh failed (reconnect Drive): {"error":"invalid_grant"})");
  // The clock functions hold a reference to the local t0, so they must be gone before this test
  // returns.
  set_clock_for_tests({});
}

TEST_F(DriveTest, OauthClientFromTheEnvironmentOrTheFile) {
  // With the variable gone and no file yet, neither source gives a client, which is the "not
  // configured" message.
  unsetenv("GOOGLE_OAUTH_CLIENT_ID");
  EXPECT_TRUE(gdrive::oauth_client_config().error().message.starts_with("Google OAuth is not configured."));
  const std::string file = data_dir_.path() + "/google_oauth.json";
  // A blank id and an absent id fail differently: the blank one reads but is refused, the absent
  // one makes the file itself invalid.
  write_file(file, R"({"client_id":"  ","client_secret":"s"})");
  EXPECT_EQ(gdrive::oauth_client_config().error().message, "google_oauth.json is missing client_id");
  write_file(file, R"({"client_secret":"s"})");
  EXPECT_TRUE(gdrive::oauth_client_config().error().message.starts_with("invalid google_oauth.json: "));
  // The id is trimmed as in the environment, the unknown key is ignored, and a missing secret
  // reads as an empty one.
  write_file(file, R"({"client_id":" id1 ","other":1})");
  EXPECT_EQ(gdrive::oauth_client_config().value().client_id, "id1");
  EXPECT_EQ(gdrive::oauth_client_config().value().client_secret, "");
  // A variable holding nothing but spaces counts as unset, so the file is still asked.
  setenv("GOOGLE_OAUTH_CLIENT_ID", "   ", 1);
  EXPECT_EQ(gdrive::oauth_client_config().value().client_id, "id1");
}

// --- Drive backups ----------------------------------------------------------

TEST_F(DriveTest, NotConnected) {
  EXPECT_EQ(err("create_gdrive_backup"), "backup error: Connect Google Drive first (Settings → Backup).");
  EXPECT_EQ(err("list_gdrive_backups"), "backup error: Google Drive is not connected");
  EXPECT_EQ(err("restore_gdrive_backup", R"({"fileId":"f1"})"), "backup error: Google Drive is not connected");
  // Connected but without a stored password: a backup must be refused, as it could not be
  // encrypted with anything the user knows.
  connected("");
  EXPECT_EQ(err("create_gdrive_backup"),
            "backup error: Drive recovery password missing. Disconnect and connect Google Drive again.");
  EXPECT_EQ(err("restore_gdrive_backup", R"({"fileId":"  ","recoveryPassword":null})"),
            "invalid input: missing Drive file id");
  // All these refusals are decided from the stored preferences and the arguments, before anything
  // is sent.
  EXPECT_EQ(google_.request_count(), 0u);
}

TEST_F(DriveTest, CreateUpdateListRestore) {
  connected();
  const auto t0 = std::chrono::system_clock::from_time_t(1'800'000'000);
  // The multipart boundary is made from the clock, so it has to stand still for the exact body
  // comparison below.
  set_clock_for_tests([&] { return t0; });
  google_.reply("GET", "/drive/v3/files", 200, R"({"files":[]})");
  google_.reply("POST", "/upload/drive/v3/files", 200, R"({"id":"f1","name":"ledgora_shop1.ledgorabak","size":"77"})");
  json first = ok("create_gdrive_backup");
  set_clock_for_tests({});
  RecordedRequest create;
  for (const auto& r : google_.requests()) {
    if (r.method == "POST") create = r;
  }
  EXPECT_EQ(create.query, "uploadType=multipart&fields=id,name,size,createdTime");
  EXPECT_EQ(create.header("Authorization"), "Bearer a1");
  EXPECT_EQ(create.header("Content-Type"), "multipart/related; boundary=ledgora_1800000000");
  // The body has two parts: the JSON with name and parent folder, then the file bytes. Every CRLF
  // matters, as one too many would end up inside the file.
  const std::string head =
      "--ledgora_1800000000\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n"
      R"({"name":"ledgora_shop1.ledgorabak","parents":["appDataFolder"]})"
      "\r\n--ledgora_1800000000\r\nContent-Type: application/octet-stream\r\n\r\n";
  const std::string tail = "\r\n--ledgora_1800000000--\r\n";
  ASSERT_TRUE(create.body.starts_with(head)) << create.body.substr(0, 200);
  ASSERT_TRUE(create.body.ends_with(tail));
  // What is left between head and tail must be the file and nothing else; opening it with the
  // stored password shows that the upload did not alter a byte that matters to the decryption.
  const std::string file = create.body.substr(head.size(), create.body.size() - head.size() - tail.size());
  EXPECT_EQ(parties_in_backup(file, "drive pass 1"), (std::vector<std::string>{"Meena", "Ravi"}));
  EXPECT_EQ(first["path_or_file_id"], "f1");
  // The size is that of the uploaded file, not the "77" in Drive's answer.
  EXPECT_EQ(first["size_bytes"], static_cast<int64_t>(file.size()));
  EXPECT_EQ(setting("shop1", "backup_gdrive_enabled"), "1");
  EXPECT_EQ(setting("shop1", "backup_gdrive_email"), "asha@gmail.com");
  // Earlier requests may use other queries, so the loop looks for one listing of the whole set
  // with exactly these fields, order and filter.
  bool listed_all = false;
  for (const auto& r : google_.requests()) {
    if (r.path == "/drive/v3/files" &&
        r.query == "spaces=appDataFolder&pageSize=100&orderBy=modifiedTime%20desc&fields=files(id,name,size,createdTime,"
                   "modifiedTime)&q=name%20contains%20%27ledgora_%27%20and%20name%20contains%20%27.ledgorabak%27%20and%20"
                   "trashed%20%3D%20false") {
      listed_all = true;
    }
  }
  EXPECT_TRUE(listed_all);

  // Twice in Drive: the newest is updated in place, the other deleted.
  google_.reply("GET", "/drive/v3/files", 200,
                R"({"files":[{"id":"f1","name":"ledgora_shop1.ledgorabak","size":"512","modifiedTime":"m1","createdTime":"c1"},)"
                R"({"id":"f0","name":"ledgora_shop1.ledgorabak","size":"x","createdTime":"c0"},{"id":"g","name":"ledgora_shop10.ledgorabak"}]})");
  google_.reply("PATCH", "/upload/drive/v3/files/f1", 200, R"({"id":"f1"})");
  google_.reply("DELETE", "/drive/v3/files/f0", 204, "");
  // An answer of 404 to a delete must not fail the backup, since the file is gone either way.
  google_.reply("DELETE", "/drive/v3/files/g", 404, "gone");
  // Drops the first backup's requests, so the sequence compared below is the second backup's
  // alone.
  google_.clear_requests();
  add_party("Zoya");
  json second = ok("create_gdrive_backup");
  EXPECT_EQ(second["path_or_file_id"], "f1");
  std::vector<std::string> calls;
  std::string updated;
  for (const auto& r : google_.requests()) {
    calls.push_back(r.method + " " + r.path);
    if (r.method == "PATCH") {
      updated = r.body;
      EXPECT_EQ(r.query, "uploadType=media&fields=id,name,size,createdTime,modifiedTime");
      EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");
    }
  }
  // The new content is stored before any delete, so a failed upload cannot cost the last good
  // copy. The fake's list never changes, which is why f0 turns up again in the second listing and
  // is deleted twice.
  EXPECT_EQ(calls, (std::vector<std::string>{"GET /drive/v3/files", "PATCH /upload/drive/v3/files/f1",
                                             "DELETE /drive/v3/files/f0", "GET /drive/v3/files", "DELETE /drive/v3/files/f0",
                                             "DELETE /drive/v3/files/g"}));
  EXPECT_EQ(query_value(google_.requests()[3].query, "q"), "name%20contains%20%27ledgora_shop1%27%20and%20trashed%20%3D%20false");
  // Two Drive backups of the same shop leave one entry in the local list, not two.
  EXPECT_EQ(ok("list_backups").size(), 1u);

  json listed = ok("list_gdrive_backups");
  ASSERT_EQ(listed.size(), 3u);
  // Drive gives the size as text and the answer gives it as a number. created_at prefers
  // modifiedTime, since a file updated in place keeps its old createdTime: "m1" wins over "c1"
  // here.
  EXPECT_EQ(listed[0], json::parse(R"({"id":"f1","name":"ledgora_shop1.ledgorabak","size_bytes":512,"created_at":"m1"})"));
  // The size "x" does not read and becomes 0. The time falls back to createdTime, and to "" when
  // both are absent, so one odd entry does not spoil the list.
  EXPECT_EQ(listed[1]["size_bytes"], 0);
  EXPECT_EQ(listed[1]["created_at"], "c0");
  EXPECT_EQ(listed[2]["created_at"], "");

  // Restore: a wrong typed password, the stored one opens it.
  google_.reply("GET", "/drive/v3/files/f1", 200, updated);
  remove_parties();
  // The id is sent trimmed, as the fake answers only the path ending in "f1".
  json restored = ok("restore_gdrive_backup", R"({"fileId":" f1 ","recoveryPassword":"wrong one"})");
  EXPECT_EQ(restored["status"], "restored");
  EXPECT_EQ(restored["path_or_file_id"], "f1");
  EXPECT_EQ(parties(), (std::vector<std::string>{"Meena", "Ravi", "Zoya"}));
  EXPECT_EQ(google_.last_request().query, "alt=media");
  // A restored download also takes its place in the backup folder, unchanged, and the state before
  // the restore is kept beside it.
  EXPECT_EQ(read_file(folder() + "/ledgora_shop1.ledgorabak"), updated);
  EXPECT_TRUE(fs::exists(folder() + "/ledgora_shop1_prerestore.ledgorabak"));

  // A sound file of a shop's size made with another key asks for the
  // password; one too small to hold a shop is no backup.
  google_.reply("GET", "/drive/v3/files/f2", 200, crypto::encrypt_backup(std::string(4096, 'x'), "someone else").value());
  EXPECT_TRUE(err("restore_gdrive_backup", R"({"fileId":"f2"})").starts_with("crypto error: decrypt failed — check"));
  google_.reply("GET", "/drive/v3/files/f2", 200, crypto::encrypt_backup("x", "someone else").value());
  EXPECT_EQ(err("restore_gdrive_backup", R"({"fileId":"f2"})"),
            "backup error: this file is damaged or is not a Ledgora backup");
  google_.reply("GET", "/drive/v3/files/f3", 404, "nope");
  EXPECT_EQ(err("restore_gdrive_backup", R"({"fileId":"f3"})"), "network error: Drive download failed: nope");
  // After three failed restores the data is still what the good one brought: a file is checked
  // before anything is replaced.
  EXPECT_EQ(parties().size(), 3u);
}

TEST_F(DriveTest, RefusalsOfDrive) {
  connected();
  // A 403 with this reason is something the user can put right, so it becomes advice on the
  // permission instead of a plain network error.
  google_.reply("GET", "/drive/v3/files", 403, R"({"error":{"errors":[{"reason":"insufficientPermissions"}]}})");
  EXPECT_EQ(err("list_gdrive_backups"),
            "backup error: Drive list needs the drive.appdata permission. Add https://www.googleapis.com/auth/drive.appdata "
            "under Google Auth Platform → Data Access, then Disconnect Google Drive, revoke access at "
            "https://myaccount.google.com/permissions, and Connect again.");
  // Creating a backup lists Drive first to find a file to update, so a failing list stops it
  // before the upload.
  google_.reply("GET", "/drive/v3/files", 500, "down");
  EXPECT_EQ(err("create_gdrive_backup"), "network error: Drive list failed (500 Internal Server Error): down");
  // The id is required: one entry without it fails the whole listing, unlike a missing size or
  // time.
  google_.reply("GET", "/drive/v3/files", 200, R"({"files":[{"name":"no id"}]})");
  EXPECT_TRUE(err("list_gdrive_backups").starts_with("network error: error decoding response body"));
  // An answer without "files" counts as an empty list, so the backup goes on to create a new file
  // and meets the 507.
  google_.reply("GET", "/drive/v3/files", 200, "{}");
  google_.reply("POST", "/upload/drive/v3/files", 507, "full");
  EXPECT_EQ(err("create_gdrive_backup"), "network error: Drive upload failed (507 Insufficient Storage): full");
  // A failed upload leaves no entry behind, so the local list does not claim a backup that Drive
  // never took.
  EXPECT_EQ(ok("list_backups").size(), 0u);
  // Quote and backslash are escaped with a backslash, as otherwise a quote in the name would end
  // the text early and change the query.
  EXPECT_EQ(gdrive::drive_backup_query(std::string("a'b\\c")), R"(name contains 'ledgora_a\'b\\c' and trashed = false)");
  // An empty name means the same as no name: the query for all backups.
  EXPECT_EQ(gdrive::drive_backup_query(std::string()), gdrive::drive_backup_query(std::nullopt));
}

TEST_F(DriveTest, Disconnect) {
  connected();
  ASSERT_TRUE(app_pref_set("backup_schedule", "1h").ok());
  EXPECT_EQ(ok("disconnect_gdrive"), json::parse(R"({"ok":true,"message":"Google Drive disconnected."})"));
  // The password goes together with the tokens, so a later connection has to be given one again.
  for (const char* key : {"gdrive_refresh_token", "gdrive_access_token", "gdrive_access_expires_at", "gdrive_email",
                          "gdrive_backup_passphrase"}) {
    EXPECT_EQ(app_pref_get(key).value(), std::nullopt) << key;
  }
  // The company's settings are overwritten with "0" and "", not removed.
  EXPECT_EQ(setting("shop1", "backup_gdrive_enabled"), "0");
  EXPECT_EQ(setting("shop1", "backup_gdrive_email"), "");
  connected();
  ok("close_company");
  // The company's settings cannot be written with no company open, so the command reports an
  // error. The tokens are gone all the same, so the caller must not read this error as "still
  // connected".
  EXPECT_EQ(err("disconnect_gdrive"), "not found: no company is currently open");
  EXPECT_EQ(app_pref_get("gdrive_refresh_token").value(), std::nullopt);
  // Cancelling with no sign-in waiting, and even with no company open, is answered as a success.
  EXPECT_EQ(ok("cancel_gdrive_connect")["message"], "Google Drive connect cancelled.");
}

}  // namespace
}  // namespace ledgora::testing
