// The signed-in account: its store, the ownership marks of a shop, and the
// commands that sign in and out.
#include "commands/company/account.h"
#include "commands/settings/shop_users.h"

#include "app/connections.h"
#include "base/text.h"
#include "commands/company/company_commands.h"
#include "commands/company/company_portal.h"
#include "commands/sync/lan_keys.h"
#include "net/url.h"
#include "records/queries_company.h"
#include "records/queries_settings.h"
#include "schema/company_db.h"

namespace ledgora::commands {
namespace {

// Bounds the sign-in request, so that an unresponsive portal ends in the "could not reach" error.
constexpr std::chrono::seconds kSignInTimeout{30};

}  // namespace

// Hands out the e-mail only; the bearer token stays behind in the account store. The e-mail is
// returned as stored, not lower-cased.
Result<std::optional<AccountSession>> get_account_session() {
  auto account = LG_TRY(load_signed_in_account());
  if (!account) return std::optional<AccountSession>();
  return std::optional<AccountSession>(AccountSession{account->email});
}

// Signs in at the portal and keeps the e-mail and token. The password goes
// only into the request (which the address policy keeps to https or this
// PC's network) and is never stored or put into an error text.
Result<AccountSession> sign_in_account(std::string email, std::string password, std::string api_base_url) {
  // Only the e-mail is trimmed. The password is sent exactly as typed, because spaces may be part
  // of it.
  email = trim_unicode(email);
  if (email.empty() || password.empty()) return AppError::invalid("e-mail and password are required");
  const std::string base = trim_unicode(api_base_url);
  if (base.empty()) return AppError::invalid("portal URL is required to sign in");

  net::HttpClient client = LG_TRY(net::HttpClient::with_timeout(kSignInTimeout));
  InJson body = {{"email", email}, {"password", password}};
  // The result is checked by hand instead of with LG_TRY, so that a transport failure gets a
  // message about signing in.
  auto sent = client.send(net::Request::post(net::join_api_url(base, "/api/auth/login")).json(body).secret());
  if (!sent.ok()) {
    return AppError::network("could not reach the Ledgora portal to sign in — check the connection and try "
                             "again: " + sent.error().message);
  }
  const net::Response& reply = *sent;
  // Tested before the general refusal below, so that wrong credentials get a fixed text whatever
  // the body says.
  if (reply.status == 401) return AppError::account("wrong e-mail or password");
  if (!reply.is_success()) {
    std::string detail = refusal_detail(reply);
    // A 4xx answer with a detail is an account error, since the portal gave a reason. Everything
    // else unsuccessful is a network error: a 403 with {"error":"blocked"} gives "sign-in refused:
    // blocked", while a 502, or a 4xx with an empty body, gives "sign-in failed".
    if (reply.status >= 400 && reply.status < 500 && !detail.empty()) {
      return AppError::account("sign-in refused: " + detail);
    }
    return AppError::network("sign-in failed (" + reply.status_text() + ")" + (detail.empty() ? "" : ": " + detail));
  }
  InJson answer = LG_TRY(reply.json());
  auto token = answer.is_object() ? answer.find("token") : answer.end();
  // The object test comes first because the iterator may only be dereferenced when the body is an
  // object that has the key. An empty token is refused here, before it can replace a stored
  // account.
  if (!answer.is_object() || token == answer.end() || !token->is_string() ||
      token->get_ref<const std::string&>().empty()) {
    return AppError::network("the portal's sign-in answer carries no token");
  }

  db::Connection app = LG_TRY(open_app_db());
  LG_TRY(db::execute(app, sql::query_save_account, {email, token->get<std::string>()}));
  return AccountSession{email};
}

// Forgets the account, the organization administrator and the shop user's
// session with this PC's copies of LAN keys, all or nothing. The portal is
// not told: its token simply stops being used.
Result<void> sign_out_account(std::optional<std::string> api_base_url) {
  (void)api_base_url;
  db::Connection app = LG_TRY(open_app_db());
  // One transaction covers the account row, the preferences and the LAN keys; an error from any
  // step leaves the lambda at once and becomes the result of the sign-out.
  return db::in_transaction(app, [&]() -> Result<void> {
    LG_TRY(db::execute(app, sql::query_delete_account));
    for (const char* key : {"org_admin_email", "org_admin_password_hash"}) {
      LG_TRY(db::execute(app, sql::query_delete_app_pref, {key}));
    }
    // These preferences are upserted rather than deleted, so their rows remain after a sign-out,
    // unlike the two administrator keys above.
    for (const char* key : kShopSessionPrefKeys) LG_TRY(db::execute(app, sql::query_upsert_app_pref, {key, ""}));
    return forget_client_lan_keys(app);
  });
}

std::string normalize_email(std::string_view email) { return trim_lower(email); }

Result<std::optional<SignedInAccount>> load_signed_in_account() {
  db::Connection app = LG_TRY(open_app_db());
  // NULL columns are read as empty text, so a row without a token still loads as an account.
  // Callers that need the token must test it themselves, as sync_account_token does.
  auto row = LG_TRY(db::query_optional_row(app, sql::query_signed_in_account, {}, [](const db::Row& r) -> Result<SignedInAccount> {
    SignedInAccount a;
    a.email = LG_TRY(r.read_optional_text(0)).value_or("");
    a.token = LG_TRY(r.read_optional_text(1)).value_or("");
    return a;
  }));
  // A row without an e-mail counts as signed out even if it holds a token.
  if (!row || row->email.empty()) return std::optional<SignedInAccount>();
  return row;
}

Result<std::optional<std::string>> signed_in_account_email() {
  auto account = LG_TRY(load_signed_in_account());
  if (!account) return std::optional<std::string>();
  std::string email = normalize_email(account->email);
  // load_signed_in_account only rejects an empty e-mail; one made of spaces passes it and becomes
  // empty here.
  if (email.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(email));
}

Result<std::string> sync_account_token() {
  auto account = LG_TRY(load_signed_in_account());
  if (!account || account->token.empty()) {
    return AppError::account("sign in with your Ledgora account to link this shop to the cloud");
  }
  return account->token;
}

// Absent, empty and unreadable look the same to the caller. check_open_ownership therefore falls
// back to the registry's e-mail when this gives none.
std::optional<std::string> read_owner_account_email(const std::string& company_id) {
  auto conn = open_company_db(company_id);
  if (!conn.ok()) return std::nullopt;
  auto value = db::query_one_row(*conn, sql::query_company_setting, {kOwnerEmailKey}, db::text0);
  if (!value.ok()) return std::nullopt;
  std::string email = normalize_email(*value);
  if (email.empty()) return std::nullopt;
  return email;
}

// Writes through the caller's connection, so it can follow other writes to the same new shop, as
// in create_company.
Result<void> write_owner_account_email(db::Connection& company, std::string_view email) {
  LG_TRY(db::execute(company, sql::query_upsert_setting, {kOwnerEmailKey, normalize_email(email)}));
  return {};
}

// The e-mail is bound first and the company id second, the reverse of the parameter order.
Result<void> set_company_account_email(db::Connection& app, const std::string& company_id,
                                       std::string_view email) {
  LG_TRY(db::execute(app, sql::query_set_company_account_email, {normalize_email(email), company_id}));
  return {};
}

Result<void> clear_company_account_email(db::Connection& app, const std::string& company_id) {
  LG_TRY(db::execute(app, sql::query_clear_company_account_email, {company_id}));
  return {};
}

}  // namespace ledgora::commands
