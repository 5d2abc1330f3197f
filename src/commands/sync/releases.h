// Which release a PC of the shop runs, as its sync requests name it: the
// server PC and the portal refuse one older than kOldestSyncRelease (its
// rows stay on it, whole, until it is updated), and the PCs that are not
// behind list those that are. A shop file that a newer release opens works
// its figures out from its own books and pulls the shop's rows again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "commands/sync/sync_service.h"
#include "records/db.h"
#include "records/json.h"
#include "records/sync_records.h"

namespace ledgora::commands {

// The member of push and pull bodies, and the header of LAN requests, that
// name the release that made them.
inline constexpr const char* kReleaseMember = "release";
inline constexpr const char* kReleaseHeader = "X-Ledgora-Release";

// The release this PC names: kVersion. In the tests (LEDGORA_TEST_HOOKS=1)
// LEDGORA_TEST_RELEASE makes this program stand in for another release;
// "none" for one before releases were named (nothing is sent).
std::optional<std::string> sync_release();
// True while this program stands in for an older release: it then does none
// of what this release does when it opens a file an older one wrote.
bool standing_in_for_older_release();

// A body with the release member added (when this PC names one).
InJson with_release(InJson body);

// The release a request names: its body's member, else the header (empty
// text: none).
std::optional<std::string> named_release(const InJson& body, const std::string& header);
// True for a release that keeps one set of books with this one.
bool release_keeps_books(const std::optional<std::string>& release);
// What a refused PC shows its shopkeeper: "update Ledgora on this PC to go
// on syncing: the Server PC runs 0.2.0".
std::string update_to_sync_words(std::string_view who);

// The server PC's own list of the client PCs it refused (a local setting):
// noted at a refusal, forgotten when that PC syncs with a good release.
Result<void> note_pc_behind(db::Connection& conn, const std::string& peer, const std::optional<std::string>& release,
                            const std::string& address);
Result<void> forget_pc_behind(db::Connection& conn, const std::string& peer);
// Every PC known to be behind: those this PC refused and those its server
// PC or the portal told of, without `asking` (a peer name, or empty).
Result<std::vector<PcBehind>> pcs_behind(db::Connection& conn, const std::string& asking = {});
// What a server PC tells the portal of the client PCs it refused (the
// member `lan_pcs_behind` of its pushes and pulls), so that the PCs syncing
// through the portal list them too.
Result<InJson> lan_pcs_behind_report(const SyncRun& run);
// The answer member `pcs_behind` for those PCs.
InJson pcs_behind_value(const std::vector<PcBehind>& pcs);
// Keeps the `pcs_behind` of a pull answer as what the upstream told (an
// answer without the member leaves the kept list).
Result<void> keep_told_pcs_behind(const SyncRun& run, const InJson& answer);

// Run as a shop opens: when the file was last opened by an older release
// (or by none that marked it), every stock, balance and paid amount is
// worked out from the books, the rows gone here without a deletion mark are
// noted, and the next pull starts again from the beginning with this PC's
// own rows in it. Then the file is marked with this release.
Result<void> settle_after_upgrade(db::Connection& conn);
// True while that pull from the beginning is due or under way.
Result<bool> pulls_own_rows(const SyncRun& run);
// After a pull that reached the end: the rows noted at the upgrade that the
// shop gave back, kept for the status and put into words for the sync's
// message (empty when none); the pull goes on as usual from now on.
Result<std::string> settle_rows_came_back(const SyncRun& run);

// What settle_rows_came_back kept: the rows the shop gave back, in words.
Result<std::vector<std::string>> rows_came_back(db::Connection& conn);

// This PC's short name among the shop's PCs.
std::string short_pc_name(std::string_view peer);

}  // namespace ledgora::commands
