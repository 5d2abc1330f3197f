// A PC's claim on its name among the shop's PCs; see peer_seal.h.
#include "commands/sync/peer_seal.h"

#include "commands/sync/pc_identity.h"
#include "commands/sync/sync_service.h"
#include "records/queries_settings.h"

namespace ledgora::commands {
namespace {

// Company settings of this PC ("sync." keys never travel).
// The peer name this file's seals are for.
constexpr const char* kSealPeerKey = "sync.seal.peer";
// App preference: the name this installation left, found copied.
constexpr const char* kCopiedFromPref = "sync_peer_copied_from";

// Each upstream has its own held and next seal, so a claim taken by the portal leaves the Server
// PC's pair as it was. The peer name in kSealPeerKey is shared by both.
const char* held_key(SealUpstream u) { return u == SealUpstream::Portal ? "sync.seal.portal" : "sync.seal.lan"; }
const char* next_key(SealUpstream u) {
  return u == SealUpstream::Portal ? "sync.seal.portal.next" : "sync.seal.lan.next";
}

// A setting never written and one written as "" read alike; keep_claimed_seal relies on this when
// it blanks the next seal.
Result<std::string> setting(db::Connection& conn, const char* key) {
  auto v = LG_TRY(db::query_optional_row(conn, sql::query_setting_value, {std::string(key)}, db::text0));
  return v.value_or(std::string());
}

}  // namespace

Result<PeerSeal> seal_to_present(db::Connection& conn, SealUpstream upstream) {
  PeerSeal seal{LG_TRY(setting(conn, held_key(upstream))), LG_TRY(setting(conn, next_key(upstream)))};
  // Empty at the first claim and after each claim taken. The pairs run ("", A), then (A, B), then
  // (B, C); if the answer to (A, B) is lost, B is still stored and (A, B) is presented again.
  if (seal.next.empty()) {
    seal.next = LG_TRY(random_hex(16));
    LG_TRY(db::execute(conn, sql::query_upsert_setting, {std::string(next_key(upstream)), seal.next}));
  }
  return seal;
}

Result<void> keep_claimed_seal(db::Connection& conn, SealUpstream upstream, const PeerSeal& seal,
                               const std::string& peer) {
  // The three writes stand together: with the held seal moved but the next one not blanked, the
  // following claim would present the same seal as both.
  return db::in_transaction(conn, [&]() -> Result<void> {
    LG_TRY(db::execute(conn, sql::query_upsert_setting, {std::string(kSealPeerKey), peer}));
    LG_TRY(db::execute(conn, sql::query_upsert_setting, {std::string(held_key(upstream)), seal.next}));
    LG_TRY(db::execute(conn, sql::query_upsert_setting, {std::string(next_key(upstream)), std::string()}));
    return ok_result();
  });
}

Result<std::string> leave_copied_name(db::Connection& conn) {
  // Noted before become_new_writer replaces the name, since sync_peer_id would answer the new one
  // afterwards. The installation's other shops compare their seals with this note in
  // follow_copied_name.
  LG_TRY(app_pref_set(kCopiedFromPref, LG_TRY(sync_peer_id())));
  // The file's seals go with its old name (become_new_writer).
  auto series = LG_TRY(become_new_writer(conn));
  std::string words =
      " \xC2\xB7 another PC syncs this shop under this PC's name (its data folder is a copy of this one's, or this "
      "one of its): this PC now syncs under a name of its own and takes everything again";
  if (series) words += ", and numbers its next documents in a series of its own, /" + *series;
  return words;
}

Result<std::string> claim_run_name(DbState& state, const ClaimRoute& route) {
  // Taken (true) or refused (false) under the installation's name now.
  auto claim_once = [&]() -> Result<bool> {
    // The name and the seals are read inside the call, so the second claim goes out under the name
    // that leave_copied_name has just set.
    return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<bool> {
      const std::string peer = LG_TRY(sync_peer_id());
      const PeerSeal seal = LG_TRY(seal_to_present(conn, route.upstream));
      net::Response r = LG_TRY(route.send(seal, peer));
      // Nothing is kept here: the pair stays as stored and is presented again should this upstream
      // start to take claims.
      if (r.status == 404) return true;
      // Only a 409 that carries the code counts as a refusal of the name. Any other 409 falls
      // through to the error below, so an unrelated conflict does not cost the PC its name.
      if (r.status == 409 && reply_text(r).find(kPeerInUseCode) != std::string::npos) return false;
      if (!r.is_success()) {
        return AppError::network(std::string(route.failed) + " (" + r.status_text() + "): " + reply_text(r));
      }
      LG_TRY(keep_claimed_seal(conn, route.upstream, seal, peer));
      return true;
    });
  };
  // This has to run before the claim: a claim taken writes the current name to kSealPeerKey, after
  // which follow_copied_name would see nothing to follow.
  const std::string followed = LG_TRY(with_fresh_company_conn(state, follow_copied_name));
  if (LG_TRY(claim_once())) return followed;
  const std::string words = LG_TRY(with_fresh_company_conn(state, leave_copied_name));
  // One retry and no loop: a second refusal ends the run with an error instead of taking name
  // after name.
  if (!LG_TRY(claim_once())) {
    return AppError::network(std::string(route.failed) + ": " + route.upstream_words + " refused this PC's new name too");
  }
  return words;
}

Result<std::string> follow_copied_name(db::Connection& conn) {
  const std::string sealed_for = LG_TRY(setting(conn, kSealPeerKey));
  if (sealed_for.empty()) return std::string();
  auto copied = LG_TRY(app_pref_get(kCopiedFromPref));
  // The file follows only when its seals are for the very name that was left and the installation
  // now has another. Sealed for P, with P left for Q, it renews; sealed for Q, or for some third
  // name, it stays as it is.
  if (!copied || *copied != sealed_for || sealed_for == LG_TRY(sync_peer_id())) return std::string();
  // Only the file is renewed: the installation already has its new name, and become_new_writer
  // would give it yet another.
  auto series = LG_TRY(renew_writer_in_this_file(conn));
  std::string words =
      " \xC2\xB7 this PC's data folder was found to be a copy of another PC's: this shop now syncs under this PC's "
      "new name and takes everything again";
  if (series) words += ", and this PC numbers its next documents in a series of its own, /" + *series;
  return words;
}

}  // namespace ledgora::commands
