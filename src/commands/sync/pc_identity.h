// A PC's place among the shop's PCs after its file came back from a backup,
// or after the server PC told it that its series code is another PC's: it
// is a new writer. It takes a new peer name (so that the server PC sends it
// everything, what it pushed before included), pulls from the start (cloud
// and LAN), its journal takes a new name (so that the client PCs of a server
// PC take everything from the start and send again what they hold), and a PC
// with a series of its own numbers its next documents in a new one.
//
// A client PC whose server PC's journal has another name pushes everything
// it holds again, from the start of its own journal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/db.h"
#include "records/json.h"
#include "records/sync_records.h"

namespace ledgora::commands {

// Company settings of this PC (never synced).
inline constexpr const char* kResendAllSetting = "sync.resend_all";        // "1": push from the start, all origins
inline constexpr const char* kServerWaitingSetting = "sync.server_waiting";  // JSON list of BlockedRow

// On the company's connection; the peer name is this installation's.
// Answers the new series code, when the PC has a series of its own.
Result<std::optional<std::string>> become_new_writer(db::Connection& conn);

// The file's part only: the installation keeps its peer name (another shop
// of the installation found the name copied and took a new one).
Result<std::optional<std::string>> renew_writer_in_this_file(db::Connection& conn);

// The same for a file that is not yet the company's (a restore's candidate):
// everything but the installation's new peer name, which the file keeps
// (setting kPendingPeerSetting) until take_pending_peer_name runs on it
// once it is the company's file, so a restore refused before its swap
// renames nothing.
inline constexpr const char* kPendingPeerSetting = "sync.peer_to_take";
Result<void> prepare_new_writer(db::Connection& conn);
// Makes the peer name a file keeps the installation's and forgets it there
// (nothing when it keeps none). Run after a swap and when a shop opens (a
// swap cut short before it ran).
Result<void> take_pending_peer_name(db::Connection& conn);

// Everything this PC holds goes to its upstream again, from the start of its
// journal (its server PC's journal has another name).
Result<void> resend_everything(db::Connection& conn);

// The journal name in a LAN cursor ("j1.<name>.<place>"); empty for any
// other text.
std::string cursor_journal(const std::string& cursor);

// The rows of this PC's push (or earlier pushes) that wait on the server PC,
// as the client keeps them.
Result<std::vector<BlockedRow>> rows_waiting_on_server(db::Connection& conn);
Result<void> keep_rows_waiting_on_server(db::Connection& conn, const std::vector<BlockedRow>& rows);
// "3 of this PC's changes wait on the Server PC; the first: <reason>"; empty for none.
// `total`: how many wait in all (at least rows.size()).
std::string waiting_on_server_message(const std::vector<BlockedRow>& rows, int64_t total = 0);

}  // namespace ledgora::commands
