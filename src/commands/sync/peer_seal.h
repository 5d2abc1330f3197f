// One installation per PC name. A data folder copied whole (or a disk image
// that keeps the machine) keeps the installation's name among the shop's
// PCs; the portal and the server PC would take the two copies for one PC
// and never send either what the other made. So at each run a PC claims
// its name with the seal it was given last and the one it will hold next:
// the upstream keeps one seal per name, and a second holder presents a seal
// that is no longer the name's. That PC takes a new name and, when it has a
// series of its own, a new series, and pulls everything again.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/db_state.h"
#include "base/result.h"
#include "net/http_client.h"
#include "records/db.h"

namespace ledgora::commands {

// Where the seal is presented: the portal or the server PC.
enum class SealUpstream { Portal, ServerPc };

struct PeerSeal {
  std::string held;  // the seal given last ("" before the first claim)
  std::string next;  // the seal to hold after this claim
};

// The seal pair to present; the next seal is kept in the file before it is
// sent, so that a claim whose answer was lost is presented again alike.
Result<PeerSeal> seal_to_present(db::Connection& conn, SealUpstream upstream);
// The claim was taken: the next seal is the one held, for that name.
Result<void> keep_claimed_seal(db::Connection& conn, SealUpstream upstream, const PeerSeal& seal,
                               const std::string& peer);

// The claim was refused: this installation takes a new name, this file a
// new series (when it has one) and a pull from the start; answers what the
// shopkeeper is told.
Result<std::string> leave_copied_name(db::Connection& conn);

// Another shop of this installation found the name copied and the
// installation took a new one: this file, whose seals are for the old name,
// follows (a new series and a pull from the start) before it claims. Answers
// what the shopkeeper is told, or nothing.
Result<std::string> follow_copied_name(db::Connection& conn);

// The upstream's word for a name another installation holds.
inline constexpr const char* kPeerInUseCode = "peer_in_use";

// A run's claim through one upstream: `send` posts the seal pair under this
// PC's name (an upstream that answers 404 has no claim and takes the name
// as given); a refused claim makes this PC leave the name and claim its new
// one. `failed` starts the error of any other answer ("LAN sync failed"),
// `upstream_words` names the upstream ("the Server PC"). Answers what the
// shopkeeper is told ("" when the name stood).
struct ClaimRoute {
  SealUpstream upstream;
  std::function<Result<net::Response>(const PeerSeal& seal, const std::string& peer)> send;
  const char* failed;
  const char* upstream_words;
};
Result<std::string> claim_run_name(DbState& state, const ClaimRoute& route);

}  // namespace ledgora::commands
