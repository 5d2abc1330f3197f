// Shop users: saved by a shop's server PC under its account, signed in from
// the shop's client PCs by name and PIN; and the server PC's LAN address.
//
// Shop users and the server address belong to the account. A client PC that
// signs in is sent to the account's first organization (the oldest), which
// is the shop a server PC normally registers.
#include <cctype>

#include "base/text.h"
#include "portal/portal_crypto.h"
#include "portal/portal_routes.h"

namespace ledgora::portal {
namespace {

// 64 lower-case hex digits: a PIN digest, or a LAN key.
bool is_pin_digest(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Four dot-separated parts of one to three digits, each at most 255.
bool is_ipv4(const std::string& s) {
  int parts = 0;
  size_t i = 0;
  while (i <= s.size()) {
    size_t end = s.find('.', i);
    if (end == std::string::npos) end = s.size();
    std::string part = s.substr(i, end - i);
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    if (std::stoi(part) > 255) return false;
    ++parts;
    i = end + 1;
  }
  return parts == 4;
}

Reply login_refusal(int status, std::string message) {
  return {status, InJson{{"ok", false}, {"error", std::move(message)}}};
}

Result<Reply> save_shop_user(RouteContext& ctx, const net::HttpRequest& req) {
  std::string email = LG_TRY(require_account(ctx, req));
  InJson body = LG_TRY(read_object(req));
  ShopUser user;
  user.owner_email = email;
  user.id = trim_unicode(LG_TRY(required_text(body, "id")));
  user.name = trim_unicode(LG_TRY(required_text(body, "name")));
  if (user.id.empty()) return refuse(400, "id is required");
  if (user.name.empty()) return refuse(400, "name is required");
  user.role = trim_unicode(LG_TRY(optional_text(body, "role")).value_or(""));
  if (user.role.empty()) user.role = "cashier";
  auto active = body.find("is_active");
  if (active != body.end() && !active->is_null()) {
    if (!active->is_boolean()) return refuse(400, "is_active must be true or false");
    user.is_active = active->get<bool>();
  }

  // The PIN is kept as a slow hash of its SHA-256 digest, the form a server
  // PC sends when it has no PIN at hand.
  auto pin = LG_TRY(optional_text(body, "pin"));
  auto pin_hash = LG_TRY(optional_text(body, "pin_hash"));
  std::optional<std::string> digest;
  if (pin && !pin->empty()) {
    digest = sha256_hex(*pin);
  } else if (pin_hash && !pin_hash->empty()) {
    if (!is_pin_digest(*pin_hash)) return refuse(400, "pin_hash must be 64 lower-case hex digits");
    digest = *pin_hash;
  }
  if (digest) {
    user.pin_hash = hash_secret(*digest, ctx.options.hash_iterations);
    if (user.pin_hash->empty()) return refuse(500, "could not hash the PIN");
  } else {
    auto existing = LG_TRY(ctx.store.shop_user(email, user.id));
    if (existing) user.pin_hash = existing->pin_hash;
  }
  LG_TRY(ctx.store.save_shop_user(user));
  return Reply{200, InJson{{"ok", true}, {"id", user.id}}};
}

Result<Reply> shop_user_login(RouteContext& ctx, const net::HttpRequest& req) {
  InJson body = LG_TRY(read_object(req));
  auto name_field = optional_text(body, "name");
  auto pin_field = optional_text(body, "pin");
  auto server_field = optional_text(body, "server_ip");
  if (!name_field.ok() || !pin_field.ok() || !server_field.ok()) {
    return login_refusal(400, "name and PIN must be text");
  }
  const std::string name_key = trim_lower(name_field->value_or(""));
  const std::string pin = pin_field->value_or("");
  const std::string server_ip = trim_unicode(server_field->value_or(""));
  if (name_key.empty() || pin.empty()) return login_refusal(400, "name and PIN are required");
  // A try counts against the user of that name in the shop whose server PC
  // the caller names, so one shop's failures never lock another's; a try
  // that names no shop's server (or an unknown name) counts against the
  // caller's address.
  const std::string digest = sha256_hex(pin);
  std::vector<ShopUser> named = LG_TRY(ctx.store.active_shop_users_named(name_key));
  std::vector<ShopUser> at_server;
  for (const auto& user : named) {
    auto ip = LG_TRY(ctx.store.server_ip(user.owner_email));
    if (ip && *ip == server_ip) at_server.push_back(user);
  }
  const std::string caller_key = "shop-user-caller:" + req.remote_addr;
  const bool by_shop = !at_server.empty();
  auto key_of = [&](const ShopUser& u) { return by_shop ? "shop-user:" + u.owner_email + "\n" + name_key : caller_key; };
  std::vector<ShopUser> candidates = by_shop ? std::move(at_server) : std::move(named);
  if (candidates.empty()) {
    if (!ctx.throttle.admit(caller_key)) {
      return login_refusal(429, "too many failed logins; try again in a few minutes");
    }
    (void)verify_secret(digest, decoy_hash(ctx.options.hash_iterations));  // same time taken
    return login_refusal(401, "invalid name or PIN");
  }
  std::vector<ShopUser> admitted;
  if (!by_shop) {
    if (ctx.throttle.admit(caller_key)) admitted = std::move(candidates);
  } else {
    for (auto& user : candidates) {
      if (ctx.throttle.admit(key_of(user))) admitted.push_back(std::move(user));
    }
  }
  if (admitted.empty()) return login_refusal(429, "too many failed logins; try again in a few minutes");
  std::vector<ShopUser> matches;
  for (const auto& user : admitted) {
    if (user.pin_hash && verify_secret(digest, *user.pin_hash)) matches.push_back(user);
  }
  if (matches.size() > 1) {  // the same name and PIN in several shops, none at the named server
    return login_refusal(409, "this name and PIN match users of several shops; ask the shop owner");
  }
  if (matches.empty()) return login_refusal(401, "invalid name or PIN");
  ctx.throttle.succeeded(key_of(matches.front()));
  const ShopUser& user = matches.front();
  auto orgs = LG_TRY(ctx.store.organizations_of(user.owner_email));
  if (orgs.empty()) return login_refusal(404, "no organization for this account");
  const Organization& org = orgs.front();
  InJson answer = {{"ok", true},          {"user_id", user.id},   {"name", user.name},
                   {"role", user.role},   {"org_id", org.id},     {"org_name", org.name},
                   {"business_type", org.business_type}};
  // The shop's LAN key lets this PC sync with the shop's server PC.
  if (auto key = LG_TRY(ctx.store.lan_key(org.id))) answer["lan_key"] = *key;
  return Reply{200, std::move(answer)};
}

Result<Reply> register_server_ip(RouteContext& ctx, const net::HttpRequest& req) {
  std::string email = LG_TRY(require_account(ctx, req));
  InJson body = LG_TRY(read_object(req));
  std::string ip = trim_unicode(LG_TRY(required_text(body, "lan_ip")));
  if (!is_ipv4(ip) || ip.starts_with("127.")) return refuse(400, "valid LAN IPv4 required");
  auto lan_key = LG_TRY(optional_text(body, "lan_key"));
  if (lan_key && !is_pin_digest(*lan_key)) return refuse(400, "lan_key must be 64 lower-case hex digits");
  auto org_id = LG_TRY(optional_text(body, "organization_id"));
  auto orgs = LG_TRY(ctx.store.organizations_of(email));
  if (orgs.empty()) return refuse(404, "no organization for this account");
  const Organization* target = &orgs.front();
  if (org_id) {
    target = nullptr;
    for (const auto& o : orgs) {
      if (o.id == *org_id) target = &o;
    }
    if (!target) return refuse(404, "organization not found");
  }
  LG_TRY(ctx.store.set_server_ip(email, ip));
  if (lan_key) LG_TRY(ctx.store.set_lan_key(target->id, *lan_key));
  return Reply{200, InJson{{"ok", true}, {"lan_ip", ip}}};
}

}  // namespace

void install_shop_user_routes(net::HttpRouter& http, RouteContext& ctx) {
  auto bind = [&ctx](Result<Reply> (*route)(RouteContext&, const net::HttpRequest&)) {
    return serve([&ctx, route](const net::HttpRequest& req) { return route(ctx, req); });
  };
  http.add("POST", "/api/shop-users", bind(save_shop_user));
  http.add("POST", "/api/shop-users/login", bind(shop_user_login));
  http.add("POST", "/api/shop-users/server-ip", bind(register_server_ip));
}

}  // namespace ledgora::portal
