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

Result<Reply> save_shop_user(RouteContext& ctx, const httplib::Request& req) {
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

Result<Reply> shop_user_login(RouteContext& ctx, const httplib::Request& req) {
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
  const std::string throttle_key = "shop-user:" + name_key;
  if (ctx.throttle.locked(throttle_key)) {
    return login_refusal(429, "too many failed logins; try again in a few minutes");
  }

  const std::string digest = sha256_hex(pin);
  std::vector<ShopUser> matches;
  for (auto& user : LG_TRY(ctx.store.active_shop_users_named(name_key))) {
    if (user.pin_hash && verify_secret(digest, *user.pin_hash)) matches.push_back(std::move(user));
  }
  if (matches.size() > 1) {  // the same name and PIN in several shops: the server PC decides
    std::vector<ShopUser> at_server;
    for (auto& user : matches) {
      auto ip = LG_TRY(ctx.store.server_ip(user.owner_email));
      if (ip && *ip == server_ip) at_server.push_back(std::move(user));
    }
    matches = std::move(at_server);
    if (matches.size() != 1) {
      return login_refusal(409, "this name and PIN match users of several shops; ask the shop owner");
    }
  }
  if (matches.empty()) {
    ctx.throttle.failed(throttle_key);
    return login_refusal(401, "invalid name or PIN");
  }
  ctx.throttle.succeeded(throttle_key);
  const ShopUser& user = matches.front();
  auto orgs = LG_TRY(ctx.store.organizations_of(user.owner_email));
  if (orgs.empty()) return login_refusal(404, "no organization for this account");
  const Organization& org = orgs.front();
  return Reply{200, InJson{{"ok", true},
                           {"user_id", user.id},
                           {"name", user.name},
                           {"role", user.role},
                           {"org_id", org.id},
                           {"org_name", org.name},
                           {"business_type", org.business_type}}};
}

Result<Reply> register_server_ip(RouteContext& ctx, const httplib::Request& req) {
  std::string email = LG_TRY(require_account(ctx, req));
  InJson body = LG_TRY(read_object(req));
  std::string ip = trim_unicode(LG_TRY(required_text(body, "lan_ip")));
  if (!is_ipv4(ip) || ip.starts_with("127.")) return refuse(400, "valid LAN IPv4 required");
  auto orgs = LG_TRY(ctx.store.organizations_of(email));
  if (orgs.empty()) return refuse(404, "no organization for this account");
  LG_TRY(ctx.store.set_server_ip(email, ip));
  return Reply{200, InJson{{"ok", true}, {"lan_ip", ip}}};
}

}  // namespace

void install_shop_user_routes(httplib::Server& http, RouteContext& ctx) {
  auto bind = [&ctx](Result<Reply> (*route)(RouteContext&, const httplib::Request&)) {
    return serve([&ctx, route](const httplib::Request& req) { return route(ctx, req); });
  };
  http.Post("/api/shop-users", bind(save_shop_user));
  http.Post("/api/shop-users/login", bind(shop_user_login));
  http.Post("/api/shop-users/server-ip", bind(register_server_ip));
}

}  // namespace ledgora::portal
