// Cloud backups on the maker's portal: upload, list and restore, under the
// signed-in account's bearer token.
#include "app/connections.h"
#include "app/process_locks.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/backup/backup_commands.h"
#include "commands/backup/backup_internal.h"
#include "commands/company/account.h"
#include "crypto/backup_crypto.h"
#include "net/http_client.h"
#include "net/url.h"
#include "records/queries_backup.h"

namespace ledgora::commands {
namespace backup {
namespace {

// Uploads encrypted copies of the open company over HTTP, lists them and restores one. The
// signed-in account's token does two jobs: it authorizes each request and, behind a prefix, forms
// the passphrase of an upload. A restore makes its pre-restore copy, downloads and decrypts before
// it takes the backup lock, then swaps the database, writes the history into the new one and
// uploads a fresh backup. write_cloud_backup takes no lock itself; create_cloud_backup holds it
// around the call.
constexpr auto kUploadTimeout = std::chrono::seconds(120);
constexpr auto kListTimeout = std::chrono::seconds(30);
// Sent with each upload as a label for how the passphrase is formed. It is not a key, so
// decrypt_cloud_backup leaves it out of its candidates.
constexpr const char* kCloudKeyId = "account-token-v1";
// The text before the token in the cloud passphrase; the same in every
// installation that is to open the same cloud backups.
constexpr const char* kCloudKeyTextPref = "backup.cloud_key_text";
constexpr const char* kDefaultCloudKeyText = "ledgora-cloud-v1:";
constexpr const char* kStartCursor = "1970-01-01T00:00:00.000Z";

Result<void> record_cloud(DbState& state, bool mark_enabled, const BackupRecord& record) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    // The uploads after a restore and before a clear pass false, so they leave the company's cloud
    // switch as it is.
    if (mark_enabled) LG_TRY(write_setting(conn, "backup_cloud_enabled", "1"));
    LG_TRY(upsert_backup_history(conn, record));
    return ok_result();
  });
}

// Tries one key after another and returns the first plain text that opens: the current passphrase,
// the bare token, this PC's device id, then the key ids that came with the file. A key that cannot
// be fetched is left out, so a signed-out account or a missing device id does not end the search.
Result<std::string> decrypt_cloud_backup(const std::string& file, const std::vector<std::string>& key_ids) {
  std::vector<std::string> candidates;
  if (auto pass = cloud_backup_passphrase(); pass.ok()) candidates.push_back(*pass);
  if (auto token = cloud_account_token(); token.ok()) candidates.push_back(*token);
  if (auto device = get_or_create_device_id(); device.ok()) candidates.push_back(*device);
  for (const std::string& id : key_ids) {
    std::string k = trim_unicode(id);
    // "account" and the current key id are only labels; any other id is tried as a passphrase
    // itself.
    if (!k.empty() && k != "account" && k != kCloudKeyId) candidates.push_back(k);
  }
  std::vector<std::string> tried;
  for (const std::string& c : candidates) {
    // A text that failed once would fail again, so a repeated candidate is passed over.
    if (std::find(tried.begin(), tried.end(), c) != tried.end()) continue;
    tried.push_back(c);
    auto plain = crypto::decrypt_backup(file, c);
    if (plain.ok()) return plain;
  }
  return AppError::crypto(
      "this cloud snapshot cannot be opened with the signed-in account: the file is on the server, but it was "
      "locked with the key of an earlier installation — restore a Google Drive or local backup instead");
}

}  // namespace

Result<std::string> cloud_account_token() {
  auto account = LG_TRY(load_signed_in_account());
  // An account record without a token counts as signed out.
  if (!account || account->token.empty()) {
    return AppError::account("sign in to your Ledgora account to use cloud backups");
  }
  return account->token;
}

Result<std::string> cloud_backup_passphrase() {
  const std::string token = LG_TRY(cloud_account_token());
  auto text = app_pref_get(kCloudKeyTextPref);
  // A preference that is absent, empty or unreadable gives the built-in prefix, so the token "abc"
  // makes "ledgora-cloud-v1:abc". With another prefix the passphrase changes, and earlier uploads
  // no longer open with it.
  const std::string prefix = text.ok() && *text && !(*text)->empty() ? **text : kDefaultCloudKeyText;
  return prefix + token;
}

Result<BackupRecord> write_cloud_backup(DbState& state, const std::string& api_base_url, bool mark_enabled) {
  const std::string token = LG_TRY(cloud_account_token());
  const std::string company_id = LG_TRY(require_open_company_id(state));
  const std::string passphrase = LG_TRY(cloud_backup_passphrase());
  // The whole encrypted file is held in memory from here on, and once more as base64 text in the
  // request body.
  const std::string file = LG_TRY(encrypted_company_backup(company_id, passphrase));
  InJson body = InJson::object();
  body["company_id"] = company_id;
  body["data_base64"] = crypto::base64_encode(file);
  body["filename"] = "ledgora_" + company_id + kBackupExt;
  body["key_id"] = kCloudKeyId;
  // Counts the encrypted bytes, not the base64 text: a file of 300 bytes travels as 400 characters
  // and is reported as 300.
  body["size_bytes"] = static_cast<int64_t>(file.size());
  net::HttpClient client = LG_TRY(net::HttpClient::with_timeout(kUploadTimeout));
  net::Response reply =
      LG_TRY(client.send(net::Request::post(net::join_api_url(api_base_url, "/api/backups")).bearer(token).json(body)));
  if (!reply.is_success()) {
    return AppError::network("cloud backup failed (" + reply.status_text() + "): " + reply.text());
  }
  InJson answer = LG_TRY(reply.json());
  // An answer without a text id still counts as a successful upload and is recorded under this
  // word; an answer that is not JSON ends the call with an error before anything is recorded.
  std::string remote_id = "remote";
  if (answer.is_object()) {
    auto it = answer.find("id");
    if (it != answer.end() && it->is_string()) remote_id = it->get<std::string>();
  }
  BackupRecord record{new_uuid_v4(), company_id, now_rfc3339(), "cloud", remote_id, static_cast<int64_t>(file.size()), "ok"};
  LG_TRY(record_cloud(state, mark_enabled, record));
  return record;
}

}  // namespace backup

Result<BackupRecord> create_cloud_backup(DbState& state, std::string api_base_url) {
  // Held until the method returns, so it covers the snapshot, the upload and the history row.
  ProcessLockGuard lock = LG_TRY(try_lock_backup());
  return backup::write_cloud_backup(state, api_base_url, true);
}

Result<std::vector<CloudRemoteFile>> list_cloud_backups(std::string api_base_url) {
  const std::string token = LG_TRY(backup::cloud_account_token());
  net::HttpClient client = LG_TRY(net::HttpClient::with_timeout(backup::kListTimeout));
  net::Response reply =
      LG_TRY(client.send(net::Request::get(net::join_api_url(api_base_url, "/api/backups")).bearer(token)));
  if (!reply.is_success()) return AppError::network("list cloud backups failed: " + reply.text());
  InJson answer = LG_TRY(reply.json());
  // The server may answer with a bare array or with an object that has it under "backups". Any
  // other JSON leads to an empty list, not an error.
  InJson list = InJson::array();
  if (answer.is_array()) {
    list = std::move(answer);
  } else if (answer.is_object() && answer.contains("backups")) {
    list = answer["backups"];
  }
  std::vector<CloudRemoteFile> out;
  if (!list.is_array()) return out;
  for (const InJson& entry : list) {
    CloudRemoteFile file;
    std::string err;
    // One entry that does not decode empties the whole list, so the caller does not get part of
    // it.
    if (!decode_record(entry, file, err)) return std::vector<CloudRemoteFile>();
    out.push_back(std::move(file));
  }
  return out;
}

Result<BackupRecord> restore_cloud_backup(DbState& state, std::string api_base_url, std::string backup_id) {
  const std::string id = trim_unicode(backup_id);
  if (id.empty()) return AppError::invalid("missing cloud backup id");
  const std::string token = LG_TRY(backup::cloud_account_token());
  const std::string company_id = LG_TRY(require_open_company_id(state));
  // Read from the database that is about to be replaced, since the restored one may name another
  // folder.
  BackupSettings settings = LG_TRY(backup::backup_settings_of(state));
  const std::string folder = LG_TRY(backup::backup_folder(settings.local_path));
  backup::write_prerestore_copy(state, company_id, folder);

  net::HttpClient client = LG_TRY(net::HttpClient::with_timeout(backup::kUploadTimeout));
  net::Response reply = LG_TRY(client.send(
      net::Request::get(net::join_api_url(api_base_url, "/api/backups/" + net::url_path_segment(id))).bearer(token)));
  if (!reply.is_success()) {
    return AppError::network("download cloud backup failed (" + reply.status_text() + "): " + reply.text());
  }
  const std::string body = LG_TRY(reply.bytes());
  auto blob = decode_from_text<CloudBackupBlob>(body);
  if (!blob.ok()) return AppError::network("error decoding response body: " + blob.error().message);
  auto file = crypto::base64_decode(trim_unicode(blob->data_base64));
  if (!file.ok()) return AppError::backup("cloud backup is not valid base64: " + file.error().message);
  std::vector<std::string> key_ids;
  if (blob->key_id && !trim_unicode(*blob->key_id).empty()) key_ids.push_back(trim_unicode(*blob->key_id));
  // Decrypted before the lock is taken and before the local backup or the database is replaced, so
  // a file that opens with no key leaves both as they were.
  const std::string plain = LG_TRY(backup::decrypt_cloud_backup(*file, key_ids));

  {
    // Before the local backup file is touched: no backup writes it meanwhile.
    ProcessLockGuard lock = LG_TRY(try_lock_backup());
    // The bytes are stored as downloaded, still encrypted. The local file therefore keeps the key
    // of the upload, whereas write_encrypted_backup_file locks its files with the device id.
    LG_TRY(backup::write_file_replacing(backup::backup_file_path(folder, company_id), *file));
    LG_TRY(backup::replace_company_database(state, company_id, plain, lock));
  }
  BackupRecord record{new_uuid_v4(), company_id, now_rfc3339(), "cloud", blob->id.empty() ? id : blob->id,
                      static_cast<int64_t>(file->size()), "restored"};
  // The history lies in the company database, so the row is written after the swap; one written
  // earlier would have gone with the old file.
  LG_TRY(with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(backup::upsert_backup_history(conn, record));
    // Overwrites the cursor that came with the restored database by the start of 1970, which lies
    // before the time of any real change.
    return backup::write_setting(conn, "sync.cursor", backup::kStartCursor);
  }));
  (void)backup::write_cloud_backup(state, api_base_url, false);
  // This record describes the restore. The upload before it writes a record of its own, and its
  // failure does not fail the restore.
  return record;
}

// There are three outcomes: true after an upload, false when the company has no records to save,
// and an error when counting or uploading failed. A caller has to tell false from an error before
// it clears anything.
Result<bool> backup_to_cloud_before_clear(DbState& state, const std::string& api_base_url) {
  const int64_t rows = LG_TRY(with_company_conn(state, [](db::Connection& conn) {
    return db::query_one_row(conn, sql::query_company_record_count, {}, db::i64_0);
  }));
  if (rows <= 0) return false;
  LG_TRY(backup::write_cloud_backup(state, api_base_url, false));
  return true;
}

}  // namespace ledgora::commands
