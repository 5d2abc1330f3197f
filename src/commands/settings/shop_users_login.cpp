// The shop user's sign-in on a client PC and the session it leaves in the
// application preferences, which binds the PC to the user's shop.
//
// The PIN goes to the portal in the login request only (the HTTP client's
// address policy keeps it to https or this PC's network) and is never
// stored here. A refusal of the portal is an Account error.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "app/connections.h"
#include "base/text.h"
#include "commands/settings/settings_commands.h"
#include "commands/settings/shop_users.h"
#include "commands/sync/lan_keys.h"
#include "net/url.h"
#include "records/queries_settings.h"
#include "records/settings_records.h"
#include "records/text_decode.h"

namespace ledgora::commands {
namespace {

// Written apart from the kShopSessionPrefKeys loop, so clear_shop_user_session leaves it in place
// and get_remembered_server_ip still finds it after a sign-out.
constexpr const char* kServerIpKey = "shop_server_ip";

// The first n Unicode scalar values of valid UTF-8 text.
std::string take_chars(std::string_view text, size_t n) {
  // `i` is a byte offset while `count` counts characters: each round steps over one lead byte and
  // then its continuation bytes (10xxxxxx), so a character is never cut in half. For "aéb" and n =
  // 2, i goes to 1, then to 3, and "aé" is returned.
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

// The computer's name: COMPUTERNAME, else HOSTNAME, else the kernel's host
// name (HOSTNAME is rarely exported on Linux).
std::optional<std::string> device_name() {
  // A value that is not valid UTF-8 is passed over and the next source is tried, since the name
  // goes into a JSON request.
  for (const char* var : {"COMPUTERNAME", "HOSTNAME"}) {
    const char* value = std::getenv(var);
    if (value && utf8_valid(value)) return std::string(value);
  }
  // The buffer is zero-filled and one byte longer than the length passed on, so the name stays
  // terminated even when gethostname cuts it without a terminator.
  char host[HOST_NAME_MAX + 1] = {0};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0' && utf8_valid(host)) return std::string(host);
  return std::nullopt;
}

std::string strip_trailing_slashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

// The message for a refusal that carries no `error` text. A markup page means that something other
// than the login API answered, so it is replaced by advice with the HTTP status; other text is
// shown, cut to 280 characters.
std::string portal_unreachable_error(std::string_view body, int status, const std::string& portal) {
  const std::string text = trim_unicode(body);
  if (text.empty()) return "login failed";
  if (text.front() == '<' || text.find("<!DOCTYPE") != std::string::npos) {
    return "portal not reachable at " + portal + " (HTTP " + std::to_string(status) +
           ") — on another PC use the Server LAN IP and keep the web portal running on that Server";
  }
  return take_chars(text, 280);
}

// A missing row and an empty value both read as "", which is what lets clear_shop_user_session
// blank the values instead of deleting the rows.
Result<std::string> read_pref(db::Connection& app, const char* key) {
  auto value = LG_TRY(db::query_optional_row(app, sql::query_server_ip_app_pref, {std::string(key)}, db::text0));
  return value.value_or(std::string());
}

}  // namespace

// Nothing is stored until the portal has accepted the login and the reply has been checked, so a
// failed attempt leaves an earlier session as it was.
Result<ShopUserSession> shop_user_login(std::string api_base_url, std::string name, std::string pin,
                                        std::string server_ip) {
  name = trim_unicode(name);
  server_ip = trim_unicode(server_ip);
  // The PIN is only tested for being empty, not trimmed: blanks in it are sent as typed.
  if (name.empty() || pin.empty() || server_ip.empty()) {
    return AppError::invalid("name, PIN, and Server IP are required");
  }
  InJson body = {{"device_id", LG_TRY(get_or_create_device_id())}, {"name", name}, {"pin", pin},
                 {"server_ip", server_ip}};
  if (auto computer = device_name()) body["device_name"] = *computer;
  if (auto fingerprint = machine_fingerprint()) body["machine_fingerprint"] = *fingerprint;

  net::HttpClient client = LG_TRY(shop_api_client());
  auto sent = client.send(net::Request::post(net::join_api_url(api_base_url, "/api/shop-users/login")).json(body));
  if (!sent.ok()) return http_error_to_text(sent.error());
  const net::Response& reply = *sent;
  const std::string text = reply.text();
  // A body that does not decode is no error at this point: a default LoginResponse takes its place
  // and the raw `text` is kept for the refusal message.
  auto decoded = decode_from_text<LoginResponse>(text);
  const LoginResponse answer = decoded.ok() ? *decoded : LoginResponse{};

  // Both the HTTP status and the reply's own `ok` must agree; a 200 with `ok` false is still a
  // refusal.
  if (!reply.is_success() || answer.ok != true) {
    if (answer.error && !answer.error->empty()) return AppError::account(*answer.error);
    return AppError::account(portal_unreachable_error(text, reply.status, strip_trailing_slashes(api_base_url)));
  }
  ShopUserSession session{answer.user_id.value_or(""),  answer.name.value_or(name),
                          answer.role.value_or("cashier"), answer.org_id.value_or(""),
                          answer.org_name.value_or(""), answer.business_type.value_or(""), server_ip};
  // The two ids have no usable fallback: get_shop_user_session takes a session without either of
  // them as no session.
  if (session.user_id.empty() || session.org_id.empty()) return AppError::account("invalid login response");

  // Paired by position with kShopSessionPrefKeys in the loop below, whose length bounds the index.
  // A key added there needs its value here, at the same place.
  const std::string values[] = {session.user_id, session.name,     session.role,         session.org_id,
                                session.org_name, session.business_type};
  db::Connection app = LG_TRY(open_app_db());
  // One transaction for the session, the server address and the LAN key, so that a failed write
  // cannot leave one user's name beside another's shop.
  LG_TRY(db::in_transaction(app, [&]() -> Result<void> {
    for (size_t i = 0; i < std::size(kShopSessionPrefKeys); ++i) {
      LG_TRY(db::execute(app, sql::query_upsert_app_pref, {std::string(kShopSessionPrefKeys[i]), values[i]}));
    }
    LG_TRY(db::execute(app, sql::query_upsert_app_pref, {std::string(kServerIpKey), session.server_ip}));
    // The shop's LAN key: what this PC presents to the server PC.
    if (answer.lan_key) LG_TRY(store_client_lan_key(app, session.org_id, *answer.lan_key));
    return {};
  }));
  return session;
}

Result<std::optional<ShopUserSession>> get_shop_user_session() {
  db::Connection app = LG_TRY(open_app_db());
  ShopUserSession s;
  s.user_id = LG_TRY(read_pref(app, "shop_user_id"));
  // A blank user id is the mark of a signed-out PC, so the other values are not read.
  if (s.user_id.empty()) return std::optional<ShopUserSession>();
  s.name = LG_TRY(read_pref(app, "shop_user_name"));
  s.role = LG_TRY(read_pref(app, "shop_user_role"));
  s.org_id = LG_TRY(read_pref(app, "shop_user_org_id"));
  s.org_name = LG_TRY(read_pref(app, "shop_org_name"));
  s.business_type = LG_TRY(read_pref(app, "shop_business_type"));
  s.server_ip = LG_TRY(read_pref(app, kServerIpKey));
  // Name and shop are required as well; role, shop name, business type and server address may come
  // back empty.
  if (s.name.empty() || s.org_id.empty()) return std::optional<ShopUserSession>();
  return std::optional<ShopUserSession>(std::move(s));
}

// Blanks the session values and forgets the client LAN keys in one transaction, so the PC does not
// keep a key for a session that is gone.
Result<void> clear_shop_user_session() {
  db::Connection app = LG_TRY(open_app_db());
  return db::in_transaction(app, [&]() -> Result<void> {
    for (const char* key : kShopSessionPrefKeys) {
      LG_TRY(db::execute(app, sql::query_upsert_app_pref, {std::string(key), std::string()}));
    }
    return forget_client_lan_keys(app);
  });
}

Result<std::optional<std::string>> get_remembered_server_ip() {
  auto ip = LG_TRY(app_pref_get(kServerIpKey));
  // Absent and blank are both reported as no address, so a caller needs only one test.
  if (!ip || ip->empty()) return std::optional<std::string>();
  return ip;
}

}  // namespace ledgora::commands
