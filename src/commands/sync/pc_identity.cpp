// A PC as a new writer among the shop's PCs; see pc_identity.h.
#include "commands/sync/pc_identity.h"

#include "app/connections.h"
#include "base/uuid.h"
#include "commands/company/installation.h"
#include "commands/sync/sync_service.h"
#include "domain/numbering.h"
#include "records/queries_pc_identity.h"
#include "records/queries_settings.h"
#include "records/sync_changes.h"

namespace ledgora::commands {
namespace {

// An upsert without a transaction of its own: a second write of a key replaces the first, and
// callers that need several puts to stand or fall together wrap them in db::in_transaction.
Result<void> put(db::Connection& conn, const char* key, const std::string& value) {
  LG_TRY(db::execute(conn, sql::query_upsert_setting, {std::string(key), value}));
  return {};
}

// A missing member, or one that is not text, reads as "", so an oddly shaped entry of the stored
// list gives a row with blanks instead of a JSON type error.
std::string text_member(const InJson& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

namespace {

// The file's part of becoming a new writer; pending_peer, when given, is
// kept in the file for take_pending_peer_name.
Result<std::optional<std::string>> renew_writer_in_file(db::Connection& conn,
                                                        const std::optional<std::string>& pending_peer) {
  // Without its hyphens a UUID's 36 characters become 32 hex digits, none of them the dot at which
  // cursor_journal ends the name.
  std::string journal = new_uuid_v4();
  std::erase(journal, '-');
  // One transaction, because the steps only make sense together: a new journal name with the old
  // cursor, or a new series with the old seals, would leave the file half the old writer and half
  // the new.
  return db::in_transaction(conn, [&]() -> Result<std::optional<std::string>> {
    LG_TRY(put(conn, "sync.cursor", kSyncStartCursor));
    LG_TRY(put(conn, "sync.journal_id", journal));
    LG_TRY(db::execute(conn, sql::delete_pc_setting, {std::string(kServerWaitingSetting)}));
    LG_TRY(db::execute(conn, sql::delete_seal_settings, {}));
    // Kept in the same transaction, so the file holds a name to take only if its renewal went
    // through.
    if (pending_peer) LG_TRY(put(conn, kPendingPeerSetting, *pending_peer));
    const std::string owner = LG_TRY(installation_id());
    // The random tail makes this owner text differ from the plain installation id and from that of
    // an earlier renewal on the same PC.
    return renew_own_number_series(conn, owner, owner + ":" + LG_TRY(random_hex(8)));
  });
}

}  // namespace

Result<std::optional<std::string>> become_new_writer(db::Connection& conn) {
  // The name is an app preference, outside the file's transaction, so a renewal that fails below
  // does not take it back. leave_copied_name notes the old name first, which lets
  // follow_copied_name finish the file's part at a later run.
  LG_TRY(app_pref_set(kSyncPeerPref, LG_TRY(random_hex(16))));
  return renew_writer_in_file(conn, std::nullopt);
}

Result<std::optional<std::string>> renew_writer_in_this_file(db::Connection& conn) {
  return renew_writer_in_file(conn, std::nullopt);
}

Result<void> prepare_new_writer(db::Connection& conn) {
  LG_TRY(renew_writer_in_file(conn, LG_TRY(random_hex(16))));
  return {};
}

Result<void> take_pending_peer_name(db::Connection& conn) {
  auto pending = LG_TRY(db::query_optional_row(conn, sql::query_setting_value, {std::string(kPendingPeerSetting)},
                                               db::text0));
  if (!pending) return {};
  // random_hex(16) gives 32 characters; text of another length is not taken as a name, yet it is
  // still forgotten below. The preference is set before the row is deleted: stopped in between,
  // the next call sets the same name again, while the other order would lose it.
  if (pending->size() == 32) LG_TRY(app_pref_set(kSyncPeerPref, *pending));
  LG_TRY(db::execute(conn, sql::delete_pc_setting, {std::string(kPendingPeerSetting)}));
  return {};
}

Result<void> resend_everything(db::Connection& conn) {
  // The push position and the flag change together, so no push can see one without the other.
  return db::in_transaction(conn, [&]() -> Result<void> {
    LG_TRY(put(conn, "sync.push_seq", "0"));
    return put(conn, kResendAllSetting, "1");
  });
}

// For "j1.ab12.57" the second dot is found at 7, and substr(3, 4) gives "ab12". "j1.ab12" has no
// second dot and gives empty, as does text with another prefix.
std::string cursor_journal(const std::string& cursor) {
  constexpr std::string_view kPrefix = "j1.";
  if (!cursor.starts_with(kPrefix)) return {};
  const size_t dot = cursor.find('.', kPrefix.size());
  if (dot == std::string::npos) return {};
  return cursor.substr(kPrefix.size(), dot - kPrefix.size());
}

Result<std::vector<BlockedRow>> rows_waiting_on_server(db::Connection& conn) {
  auto stored = LG_TRY(db::query_optional_row(conn, sql::query_setting_value, {std::string(kServerWaitingSetting)},
                                              db::text0));
  std::vector<BlockedRow> rows;
  if (!stored) return rows;
  // Parsing without exceptions: broken text becomes a discarded value, which is no array, so it
  // reads as no rows waiting and not as an error.
  const InJson list = InJson::parse(*stored, nullptr, false);
  if (!list.is_array()) return rows;
  for (const InJson& row : list) {
    if (!row.is_object()) continue;
    rows.push_back({text_member(row, "table"), text_member(row, "key"), text_member(row, "reason"),
                    text_member(row, "blocked_at")});
  }
  return rows;
}

Result<void> keep_rows_waiting_on_server(db::Connection& conn, const std::vector<BlockedRow>& rows) {
  // Each call replaces the whole list. No rows removes the setting, which rows_waiting_on_server
  // reads as an empty list.
  if (rows.empty()) {
    LG_TRY(db::execute(conn, sql::delete_pc_setting, {std::string(kServerWaitingSetting)}));
    return {};
  }
  InJson list = InJson::array();
  for (const BlockedRow& r : rows) {
    list.push_back({{"table", r.table}, {"key", r.key}, {"reason", r.reason}, {"blocked_at", r.blocked_at}});
  }
  return put(conn, kServerWaitingSetting, list.dump());
}

std::string waiting_on_server_message(const std::vector<BlockedRow>& rows, int64_t total) {
  if (rows.empty()) return {};
  // The larger count wins: 2 rows with the default total of 0 say 2, and 2 rows with a total of 5
  // say 5. The reason quoted is that of the first row, so the order of `rows` matters.
  const int64_t n = std::max(total, static_cast<int64_t>(rows.size()));
  if (n == 1) return "1 change of this PC waits on the Server PC: " + rows.front().reason;
  return std::to_string(n) + " changes of this PC wait on the Server PC; the first: " + rows.front().reason;
}

}  // namespace ledgora::commands
