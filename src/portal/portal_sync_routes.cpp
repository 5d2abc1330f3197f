// Sync through the portal: a shop's PCs push change sets and pull the rows
// stored after their cursor, in the order the portal received them.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "app/version.h"
#include "base/release.h"
#include "portal/portal_routes.h"

namespace ledgora::portal {
namespace {

constexpr int64_t kDefaultPageSize = 500;
constexpr int64_t kMaxPageSize = 5000;

// The organization the body names, when it belongs to the account.
Result<std::optional<Organization>> owned_organization(RouteContext& ctx, const net::HttpRequest& req,
                                                       const InJson& body) {
  std::string email = LG_TRY(require_account(ctx, req));
  std::string id = LG_TRY(required_text(body, "organization_id"));
  auto org = LG_TRY(ctx.store.organization(id));
  if (!org || org->owner_email != email) return std::optional<Organization>();
  return org;
}

// A cursor this portal handed out is the decimal sequence number; anything
// else (the start cursor, a time) reads from the beginning.
int64_t cursor_value(const InJson& body) {
  auto it = body.find("since");
  if (it == body.end() || !it->is_string()) return 0;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.empty() || text.size() > 18) return 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  }
  return std::stoll(text);
}

// The optional name of the PC that pushes or pulls: 1 to 64 letters,
// digits, "-" or "_"; anything else counts as none.
std::optional<std::string> peer_of(const InJson& body) {
  auto it = body.find("peer");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.empty() || text.size() > 64) return std::nullopt;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return std::nullopt;
  }
  return text;
}

// The release the body names; a PC older than kOldestSyncRelease (or one
// that names none) is refused until it is updated, and noted for the shop's
// other PCs to see. Refused whole: what it sends is not stored.
std::optional<std::string> release_of(const InJson& body) {
  auto it = body.find("release");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.empty() || text.size() > 64) return std::nullopt;
  for (char c : text) {
    if (c <= ' ' || c >= 0x7f) return std::nullopt;
  }
  return text;
}

// A short printable text of a report's entry ('' when it is none).
std::string report_text(const InJson& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return {};
  const std::string& text = it->get_ref<const std::string&>();
  if (text.size() > 64) return {};
  for (char c : text) {
    if (c <= ' ' || c >= 0x7f) return {};
  }
  return text;
}

// What a server PC reports of the client PCs it refused (`lan_pcs_behind`):
// at most 20 named ones; none when the body has no such list.
std::optional<std::vector<PortalStore::PcBehind>> reported_pcs_behind(const InJson& body) {
  auto it = body.find("lan_pcs_behind");
  if (it == body.end() || !it->is_array()) return std::nullopt;
  std::vector<PortalStore::PcBehind> pcs;
  for (const InJson& entry : *it) {
    if (pcs.size() >= 20) break;
    if (!entry.is_object()) continue;
    PortalStore::PcBehind pc{report_text(entry, "peer"), report_text(entry, "release"), report_text(entry, "seen_at"),
                             report_text(entry, "address"), {}};
    if (!pc.peer.empty()) pcs.push_back(std::move(pc));
  }
  return pcs;
}

Result<std::optional<Reply>> refuse_older(RouteContext& ctx, const std::string& org_id, const InJson& body) {
  auto release = release_of(body);
  const auto peer = peer_of(body);
  if (release && compare_releases(*release, kOldestSyncRelease) >= 0) {
    if (peer) {
      LG_TRY(ctx.store.forget_pc_behind(org_id, *peer));
      if (auto report = reported_pcs_behind(body)) LG_TRY(ctx.store.replace_reported_pcs_behind(org_id, *peer, *report));
    }
    return std::optional<Reply>();
  }
  // A PC that names itself is listed (an older one names itself in its
  // pushes and pulls, not in its probe).
  if (peer) LG_TRY(ctx.store.note_pc_behind(org_id, *peer, release.value_or("")));
  return std::optional<Reply>(refuse(426, std::string("update Ledgora on this PC to go on syncing: the shop's cloud "
                                                      "sync needs ") +
                                              kOldestSyncRelease + " or later"));
}

// The shop's PCs refused for their release, for the asking PC.
Result<InJson> pcs_behind_value(RouteContext& ctx, const std::string& org_id, const std::optional<std::string>& asking) {
  InJson out = InJson::array();
  for (const auto& pc : LG_TRY(ctx.store.pcs_behind(org_id))) {
    // Neither the asking PC itself nor what it reported comes back to it.
    if (asking && (pc.peer == *asking || pc.reported_by == *asking)) continue;
    InJson entry{{"pc", pc.peer.substr(0, 8)}, {"release", pc.release}, {"seen_at", pc.seen_at}};
    if (!pc.address.empty()) entry["address"] = pc.address;
    out.push_back(std::move(entry));
  }
  return out;
}

int64_t page_size(const InJson& body) {
  auto it = body.find("limit");
  if (it == body.end() || !it->is_number_integer()) return kDefaultPageSize;
  int64_t n = it->get<int64_t>();
  return std::clamp<int64_t>(n, 1, kMaxPageSize);
}

Result<Reply> push(RouteContext& ctx, const net::HttpRequest& req) {
  InJson body = LG_TRY(read_object(req));
  auto org = LG_TRY(owned_organization(ctx, req, body));
  if (!org) return refuse(404, "organization not found");
  if (auto refused = LG_TRY(refuse_older(ctx, org->id, body))) return std::move(*refused);
  auto changes = body.find("changes");
  if (changes == body.end() || !changes->is_object()) return refuse(400, "changes must be an object");
  int64_t stored = LG_TRY(ctx.store.store_sync_changes(org->id, *changes, peer_of(body)));
  return Reply{200, InJson{{"ok", true}, {"organization_id", org->id}, {"stored", stored}}};
}

// A seal a PC presents: 16 to 64 hex digits, or empty.
std::optional<std::string> seal_member(const InJson& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.empty()) return text;
  if (text.size() < 16 || text.size() > 64) return std::nullopt;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return text;
}

// A PC takes its name for this run; another installation that holds the
// name (a copy of its data folder) is refused with 409.
Result<Reply> claim(RouteContext& ctx, const net::HttpRequest& req) {
  InJson body = LG_TRY(read_object(req));
  auto org = LG_TRY(owned_organization(ctx, req, body));
  if (!org) return refuse(404, "organization not found");
  auto peer = peer_of(body);
  auto held = seal_member(body, "seal");
  auto next = seal_member(body, "next_seal");
  if (!peer || !held || !next || next->empty()) return refuse(400, "peer, seal and next_seal are required");
  if (!LG_TRY(ctx.store.claim_peer_name(org->id, *peer, *held, *next))) {
    return Reply{409, InJson{{"error", "another PC syncs this shop under this PC's name"}, {"code", "peer_in_use"}}};
  }
  return Reply{200, InJson{{"ok", true}}};
}

Result<Reply> pull(RouteContext& ctx, const net::HttpRequest& req) {
  InJson body = LG_TRY(read_object(req));
  auto org = LG_TRY(owned_organization(ctx, req, body));
  if (!org) return refuse(404, "organization not found");
  if (auto refused = LG_TRY(refuse_older(ctx, org->id, body))) return std::move(*refused);
  SyncPage page = LG_TRY(ctx.store.sync_page(org->id, cursor_value(body), page_size(body), peer_of(body)));
  InJson reply{{"ok", true},
               {"organization_id", org->id},
               {"changes", std::move(page.changes)},
               {"cursor", std::to_string(page.cursor)},
               {"live_sync_epoch", org->live_sync_epoch}};
  if (page.remaining) reply["remaining"] = *page.remaining;
  reply["pcs_behind"] = LG_TRY(pcs_behind_value(ctx, org->id, peer_of(body)));
  return Reply{200, std::move(reply)};
}

}  // namespace

void install_sync_routes(net::HttpRouter& http, RouteContext& ctx) {
  auto bind = [&ctx](Result<Reply> (*route)(RouteContext&, const net::HttpRequest&)) {
    return serve([&ctx, route](const net::HttpRequest& req) { return route(ctx, req); });
  };
  http.add("POST", "/api/sync/push", bind(push));
  http.add("POST", "/api/sync/pull", bind(pull));
  http.add("POST", "/api/sync/claim", bind(claim));
}

}  // namespace ledgora::portal
