// Local users with their PINs, and the helpers the shop-user files share:
// the PIN digest, the portal clients and the server PC's account token.
#include "commands/settings/shop_users.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "app/connections.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/company/account.h"
#include "commands/settings/settings_commands.h"
#include "net/url.h"
#include "records/queries_settings.h"
#include "records/rows.h"
#include "records/settings_records.h"

namespace ledgora::commands {
namespace {

using namespace std::chrono_literals;

Result<LocalUser> local_user_from_row(const db::Row& row) { return read_record<LocalUser>(row, {"pin"}); }

// The base address as the interface gave it, trimmed, without trailing "/".
std::string portal_base(std::string_view api_base_url) {
  // Whitespace goes first so that slashes before it are found: "host// " becomes "host//" and then
  // "host". An address of slashes alone ends up empty, which send_user_to_portal treats as no
  // portal.
  std::string base = trim_unicode(api_base_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// Carries what the portal call needs out of the database callback, so that the network request
// starts only after with_company_conn has returned.
struct SavedUser {
  LocalUser user;
  std::optional<std::string> stored_digest;  // only when the save supplied no PIN
};

// An input id selects an update, an empty one an insert. The digest is written only when a PIN
// came with the save, so editing a name or role leaves the stored PIN as it was.
Result<SavedUser> persist_local_user(DbState& state, const LocalUser& input, const std::string& now) {
  const std::string name = trim_unicode(input.name);
  // An empty PIN counts as none: on an existing user it keeps the old digest, on a new user it is
  // refused.
  const bool pin_supplied = input.pin && !input.pin->empty();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<SavedUser> {
    std::string id = input.id;
    if (!id.empty()) {
      if (pin_supplied) {
        LG_TRY(db::execute(conn, sql::query_update_local_user_with_pin,
                           {id, name, input.role, sha256_hex(*input.pin), input.is_active, now}));
      } else {
        LG_TRY(db::execute(conn, sql::query_update_local_user, {id, name, input.role, input.is_active, now}));
      }
    } else {
      if (!pin_supplied) return AppError::invalid("pin is required for new users");
      id = new_uuid_v4();
      LG_TRY(db::execute(conn, sql::query_insert_local_user,
                         {id, name, input.role, sha256_hex(*input.pin), input.is_active, now}));
    }
    SavedUser saved;
    if (!pin_supplied) {
      // A failed read becomes "no digest" instead of an error, because the digest only serves the
      // portal copy and must not fail the local save.
      saved.stored_digest = or_value(db::query_one_row(conn, sql::query_local_user_pin_hash, {id}, db::optional_text0),
                                     std::optional<std::string>());
    }
    // Reads the row back so the caller gets what the database holds, not what was sent in; an id
    // that matches no user fails here.
    saved.user = LG_TRY(db::query_one_row(conn, sql::query_local_user_row, {id}, local_user_from_row));
    return saved;
  });
}

// On the server PC, hands the saved user to the portal so that it can sign
// in on the shop's client PCs. Every failure is silent: the local save stands.
void send_user_to_portal(const SavedUser& saved, const LocalUser& input,
                         const std::optional<std::string>& api_base_url) {
  if (!api_base_url || trim_unicode(*api_base_url).empty()) return;
  auto token = server_account_token();
  // Two levels to test: the Result may have failed, or it may be ok and hold no token because this
  // PC is not a signed-in server.
  if (!token.ok() || !*token) return;
  const std::string base = portal_base(*api_base_url);
  if (base.empty()) return;
  auto client = shop_api_client();
  if (!client.ok()) return;
  InJson body = {{"id", saved.user.id},
                 {"name", trim_unicode(saved.user.name)},
                 {"role", trim_unicode(saved.user.role)},
                 {"is_active", saved.user.is_active}};
  // The portal gets "pin" when the user typed one, else "pin_hash" with the stored digest, so a
  // save that only changes the role still passes on a usable PIN. With neither at hand, the
  // request carries no PIN field.
  if (input.pin && !input.pin->empty()) {
    body["pin"] = *input.pin;
  } else if (saved.stored_digest && !saved.stored_digest->empty()) {
    body["pin_hash"] = *saved.stored_digest;
  }
  (void)client->send(net::Request::post(net::join_api_url(base, "/api/shop-users")).bearer(**token).json(body));
}

}  // namespace

Result<std::vector<LocalUser>> list_local_users(DbState& state) {
  return with_company_conn(state, [](db::Connection& conn) {
    return db::query_all_rows(conn, sql::query_list_local_users, {}, local_user_from_row);
  });
}

Result<LocalUser> save_local_user(DbState& state, LocalUser user, std::optional<std::string> api_base_url) {
  if (trim_unicode(user.name).empty()) return AppError::invalid("user name is required");
  if (trim_unicode(user.role).empty()) return AppError::invalid("user role is required");
  const std::string now = now_rfc3339();
  // The local save comes first and its failure ends the command, so the portal is never told of a
  // user that was not stored here. The portal call then runs before the reply and can hold it up
  // until shop_api_client's time-out.
  SavedUser saved = LG_TRY(persist_local_user(state, user, now));
  send_user_to_portal(saved, user, api_base_url);
  return saved.user;
}

Result<bool> verify_local_user_pin(DbState& state, std::string user_id, std::string pin) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<bool> {
    auto stored = LG_TRY(db::query_optional_row(conn, sql::query_active_user_pin_hash, {user_id}, db::optional_text0));
    // No matching active user and a user without a digest both answer false, not an error; the
    // first test is for the row, the second for a NULL column.
    if (!stored || !*stored) return false;
    // The PIN is hashed as given, without trimming, just as persist_local_user does; changing one
    // side alone would lock out the users already stored.
    return digests_equal(sha256_hex(pin), **stored);
  });
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof digest);
  for (unsigned char b : digest) {
    // High half first: byte 0xAF gives 10, "a", then 15, "f". Digests are compared as text, so the
    // letters must stay lower case.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool digests_equal(std::string_view a, std::string_view b) {
  // The length test must come first, since CRYPTO_memcmp reads a.size() bytes from both views and
  // would run past a shorter b.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<net::HttpClient> shop_api_client() {
  return net::HttpClient::create({.total_timeout = 4000ms, .connect_timeout = 2000ms, .default_headers = {}, .ca_file = std::nullopt});
}

Result<net::HttpClient> maker_api_client() {
  return net::HttpClient::create({.total_timeout = 12000ms, .connect_timeout = 3000ms, .default_headers = {}, .ca_file = std::nullopt});
}

AppError http_error_to_text(const AppError& failure) { return AppError::network(failure.message); }

Result<std::optional<std::string>> server_account_token() {
  auto role = LG_TRY(app_pref_get("install_role"));
  // Any other role, or none set, is an ordinary answer: an ok result holding no token, given
  // before the account is even loaded.
  if (!role || *role != "server") return std::optional<std::string>();
  auto account = LG_TRY(load_signed_in_account());
  if (!account || account->token.empty()) return std::optional<std::string>();
  return std::optional<std::string>(account->token);
}

}  // namespace ledgora::commands
