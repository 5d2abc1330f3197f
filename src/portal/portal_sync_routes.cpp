// Sync through the portal: a shop's PCs push change sets and pull the rows
// stored after their cursor, in the order the portal received them.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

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
  SyncPage page = LG_TRY(ctx.store.sync_page(org->id, cursor_value(body), page_size(body), peer_of(body)));
  InJson reply{{"ok", true},
               {"organization_id", org->id},
               {"changes", std::move(page.changes)},
               {"cursor", std::to_string(page.cursor)},
               {"live_sync_epoch", org->live_sync_epoch}};
  if (page.remaining) reply["remaining"] = *page.remaining;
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
