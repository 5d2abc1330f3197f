// Sign-in, the account's organizations and the live-shop reset.
#include <mutex>

#include "app/connections.h"
#include "base/ascii.h"
#include "base/clock.h"
#include "base/text.h"
#include "portal/portal_crypto.h"
#include "portal/portal_routes.h"

namespace ledgora::portal {
namespace {

// Counted in bytes, after the id is trimmed.
constexpr size_t kMaxOrgIdLength = 128;
constexpr size_t kMinPasswordLength = 8;

// Optional fields without a value are left out rather than sent as null, while an empty
// business_type is sent as "". The owner's e-mail and the sync epoch are not part of the answer.
InJson org_json(const Organization& o) {
  InJson j = {{"id", o.id},
              {"name", o.name},
              {"business_type", o.business_type},
              {"created_at", o.created_at},
              {"schema_name", o.schema_name}};
  const std::pair<const char*, const std::optional<std::string>*> optional_fields[] = {
      {"legal_name", &o.legal_name}, {"gstin", &o.gstin},     {"phone", &o.phone},
      {"email", &o.email},           {"address", &o.address}, {"state_code", &o.state_code}};
  for (const auto& [key, value] : optional_fields) {
    if (*value) j[key] = **value;
  }
  return j;
}

// Lower-cases the id and turns '-' into '_': "Main-2" becomes "shop_main_2". It is used only when
// an organization is first registered; later the stored name is kept.
std::string schema_name_for(const std::string& id) {
  std::string name = "shop_";
  for (char c : id) name += c == '-' ? '_' : ascii_lower(c);
  return name;
}

// A slow hash to verify against when the e-mail has no account, so that the
// answer takes as long as for a wrong password.
Result<Reply> sign_in(RouteContext& ctx, const net::HttpRequest& req) {
  InJson body = LG_TRY(read_object(req));
  auto email_field = optional_text(body, "email");
  auto password_field = optional_text(body, "password");
  // A field that cannot be read as text gets the same 400 as one that is absent.
  if (!email_field.ok() || !password_field.ok() || !*email_field || !*password_field) {
    return refuse(400, "email and password are required");
  }
  // The trimmed, lower-cased form is the key for the throttle, the account and the token, so
  // "Ann@x " and "ann@x" are one account. The password is used exactly as sent.
  const std::string email = trim_lower(**email_field);
  const std::string& password = **password_field;
  if (email.empty() || password.empty()) return refuse(400, "email and password are required");
  // Asked before any hashing, so a refused attempt costs neither a store lookup nor a slow hash.
  if (!ctx.throttle.admit("account:" + email)) {
    return refuse(429, "too many failed sign-ins; try again in a few minutes");
  }

  auto stored = LG_TRY(ctx.store.password_hash(email));
  // With open sign-up an unknown e-mail becomes an account here and then goes on through the
  // normal password check, so both cases end in the same reply. The minimum length applies only to
  // new accounts; an existing shorter password still works.
  if (!stored && ctx.options.open_signup) {
    if (password.size() < kMinPasswordLength) {
      return refuse(400, "password must be at least 8 characters");
    }
    std::string hash = hash_secret(password, ctx.options.hash_iterations);
    if (hash.empty()) return refuse(500, "could not hash the password");
    LG_TRY(ctx.store.create_account(email, hash));
    stored = LG_TRY(ctx.store.password_hash(email));  // a racing sign-up may have won
  }
  // A fresh sign-up is checked as well: the hash read back from the store decides, so if another
  // request's password was stored, this one has to match it or gets a 401.
  bool right = false;
  if (stored) {
    right = verify_secret(password, *stored);
  } else {
    (void)verify_secret(password, decoy_hash(ctx.options.hash_iterations));  // same time taken
  }
  if (!right) {
    return refuse(401, "invalid email or password");
  }
  // Reached only once the password has matched; the key must be the one given to admit.
  ctx.throttle.succeeded("account:" + email);
  std::string token = random_token();
  if (token.empty()) return refuse(500, "could not make a token");
  // The store gets only the SHA-256 of the token. The token itself goes out in this one reply and
  // cannot be read back later.
  LG_TRY(ctx.store.add_token(sha256_hex(token), email));
  return Reply{200, InJson{{"token", token}, {"email", email}}};
}

Result<Reply> list_organizations(RouteContext& ctx, const net::HttpRequest& req) {
  std::string email = LG_TRY(require_account(ctx, req));
  auto orgs = LG_TRY(ctx.store.organizations_of(email));
  InJson list = InJson::array();
  for (const auto& o : orgs) {
    InJson j = org_json(o);
    // The key is looked up separately for each organization, and lan_key is absent from the entry
    // when there is none.
    if (auto key = LG_TRY(ctx.store.lan_key(o.id))) j["lan_key"] = *key;
    list.push_back(std::move(j));
  }
  return Reply{200, InJson{{"organizations", std::move(list)}}};
}

// Registers a new shop or updates one the account already owns, answering 201 or 200. The record
// is built from the request, so an optional field left out of an update is empty in the record
// that is saved, not carried over from the old one.
Result<Reply> register_organization(RouteContext& ctx, const net::HttpRequest& req) {
  std::string email = LG_TRY(require_account(ctx, req));
  InJson body = LG_TRY(read_object(req));
  Organization org;
  org.id = trim_unicode(LG_TRY(required_text(body, "id")));
  if (org.id.empty() || org.id.size() > kMaxOrgIdLength || !is_valid_company_id(org.id)) {
    return refuse(400, "id must be 1 to 128 letters, digits, '-' or '_'");
  }
  org.name = LG_TRY(required_text(body, "name"));
  org.legal_name = LG_TRY(optional_text(body, "legal_name"));
  org.gstin = LG_TRY(optional_text(body, "gstin"));
  org.phone = LG_TRY(optional_text(body, "phone"));
  org.email = LG_TRY(optional_text(body, "email"));
  org.address = LG_TRY(optional_text(body, "address"));
  org.state_code = LG_TRY(optional_text(body, "state_code"));
  org.business_type = LG_TRY(optional_text(body, "business_type")).value_or("");
  org.owner_email = email;

  auto existing = LG_TRY(ctx.store.organization(org.id));
  // Has to precede the save, since the record already names this account as the owner and would
  // otherwise be written over another account's shop.
  if (existing && existing->owner_email != email) {
    return refuse(409, "this shop id is registered to another account");
  }
  bool created = !existing;
  if (existing) {
    // These values do not come from the request. They are copied because the whole record is
    // saved; without this an update would hand the store a blank creation time and schema name.
    org.created_at = existing->created_at;
    org.schema_name = existing->schema_name;
    org.schema_ready = existing->schema_ready;
    org.live_sync_epoch = existing->live_sync_epoch;
  } else {
    org.created_at = now_rfc3339();
    org.schema_name = schema_name_for(org.id);
  }
  LG_TRY(ctx.store.save_organization(org));
  return Reply{created ? 201 : 200, InJson{{"organization", org_json(org)},
                                           {"org_id", org.id},
                                           {"schema_name", org.schema_name},
                                           {"created", created}}};
}

// The organization named by the path, when it belongs to the account.
Result<std::optional<Organization>> own_organization(RouteContext& ctx, const std::string& email,
                                                     const std::string& id) {
  auto org = LG_TRY(ctx.store.organization(id));
  // A missing organization and one owned by someone else both give an empty optional, so callers
  // answer 404 in either case. Errors from the store stay errors.
  if (!org || org->owner_email != email) return std::optional<Organization>();
  return org;
}

Result<Reply> ensure_schema(RouteContext& ctx, const net::HttpRequest& req) {
  std::string email = LG_TRY(require_account(ctx, req));
  // matches[1] is the path segment captured by the route's pattern, here the organization's id.
  auto org = LG_TRY(own_organization(ctx, email, req.matches[1]));
  if (!org) return refuse(404, "organization not found");
  LG_TRY(ctx.store.mark_schema_ready(org->id));
  return Reply{200, InJson{{"schema_ready", true},
                           {"schema_name", org->schema_name},
                           {"organization", {{"id", org->id}, {"schema_name", org->schema_name}}}}};
}

Result<Reply> delete_organization(RouteContext& ctx, const net::HttpRequest& req) {
  std::string email = LG_TRY(require_account(ctx, req));
  const std::string id = req.matches[1];
  // Ownership is not checked here first: the account's e-mail goes to the store with the id, and a
  // false result is answered as not found.
  bool removed = LG_TRY(ctx.store.delete_organization(id, email));
  if (!removed) return refuse(404, "organization not found");
  return Reply{200, InJson{{"ok", true}, {"deleted", id}}};
}

Result<Reply> reset_live_shop(RouteContext& ctx, const net::HttpRequest& req) {
  std::string email = LG_TRY(require_account(ctx, req));
  InJson body = LG_TRY(read_object(req));
  std::string id = LG_TRY(required_text(body, "organization_id"));
  auto org = LG_TRY(own_organization(ctx, email, id));
  if (!org) return refuse(404, "organization not found");
  // The cloud copy starts empty: the PC that reset it has cleared its data.
  LG_TRY(ctx.store.delete_sync_rows(org->id));
  // Raised after the rows are deleted, so a failed delete returns its error with the epoch
  // unchanged. The reply carries the new epoch.
  int64_t epoch = LG_TRY(ctx.store.raise_live_epoch(org->id));
  return Reply{200, InJson{{"ok", true}, {"organization_id", org->id}, {"live_sync_epoch", epoch}}};
}

}  // namespace

void install_account_routes(net::HttpRouter& http, RouteContext& ctx) {
  // The handlers keep a reference to ctx, which must outlive the router's use of them. The route
  // pointer is captured by value, as it is gone once bind returns.
  auto bind = [&ctx](Result<Reply> (*route)(RouteContext&, const net::HttpRequest&)) {
    return serve([&ctx, route](const net::HttpRequest& req) { return route(ctx, req); });
  };
  http.add("POST", "/api/auth/login", bind(sign_in));
  http.add("GET", "/api/organizations", bind(list_organizations));
  http.add("POST", "/api/organizations", bind(register_organization));
  http.add("POST", R"(/api/organizations/([^/]+)/ensure-schema)", bind(ensure_schema));
  http.add("DELETE", R"(/api/organizations/([^/]+))", bind(delete_organization));
  http.add("POST", "/api/sync/reset", bind(reset_live_shop));
}

}  // namespace ledgora::portal
