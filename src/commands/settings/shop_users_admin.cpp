// The organization administrator's check: the owner account's e-mail and
// password, asked before actions such as revoking a sale invoice.
//
// The password is remembered on this PC only, as a salted slow hash in the
// self-describing form "pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX". A digest
// of the older form (64 hex digits, unsalted SHA-256) is still accepted once
// and then replaced by the new form.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <charconv>
#include <vector>

#include "app/connections.h"
#include "base/text.h"
#include "commands/company/account.h"
#include "commands/settings/settings_commands.h"
#include "commands/settings/shop_users.h"
#include "net/url.h"

namespace ledgora::commands {
namespace {

constexpr const char* kEmailKey = "org_admin_email";
constexpr const char* kHashKey = "org_admin_password_hash";
// Shared by the local check and the portal's refusal, so the user sees the same text whichever of
// them decided.
constexpr const char* kWrongPassword = "incorrect organization password";
constexpr std::string_view kScheme = "pbkdf2-sha256";
// Applies to newly made hashes only. Matching uses the count written in the stored hash, so
// changing this number keeps existing hashes valid.
constexpr int kDefaultIterations = 600000;
// A stored count above this is treated as malformed, which bounds the time one check can take.
constexpr int kMaxIterations = 100000000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

// Atomic because commands may hash on other threads while a test sets it; zero or less selects the
// default.
std::atomic<int> iterations_for_tests{0};

std::string to_hex(const unsigned char* data, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

// Gives nothing for an odd length or a non-hexadecimal digit. Empty text yields an empty vector,
// not a failure, so callers that need bytes must check for that.
std::optional<std::vector<unsigned char>> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    // The end test matters for pairs such as "7g": from_chars succeeds with 7 but stops at the
    // "g", and without the test that would pass as a byte.
    if (ec != std::errc() || end != hex.data() + i + 2) return std::nullopt;
    out.push_back(static_cast<unsigned char>(value));
  }
  return out;
}

// Accepts lower-case digits only, the form sha256_hex produces and the comparison in
// check_remembered needs.
bool is_legacy_digest(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The output buffer must have room for kHashBytes; false means OpenSSL could not derive the key,
// and the buffer must then not be used.
bool pbkdf2(std::string_view secret, const std::vector<unsigned char>& salt, int iterations, unsigned char* out) {
  return PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(kHashBytes),
                           out) == 1;
}

Result<std::string> hash_password(std::string_view password) {
  const int wanted = iterations_for_tests.load();
  const int iterations = wanted > 0 ? wanted : kDefaultIterations;
  std::vector<unsigned char> salt(kSaltBytes);
  // Without random bytes no hash is made at all, rather than one with a predictable salt.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
    return AppError::crypto("no random bytes for the password's salt");
  }
  unsigned char hash[kHashBytes];
  if (!pbkdf2(password, salt, iterations, hash)) return AppError::crypto("could not hash the password");
  // The count and salt travel with the hash because matches_pbkdf2 needs both to repeat the
  // derivation. With the defaults the text is 13 + 1 + 6 + 1 + 32 + 1 + 64 = 118 characters.
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + to_hex(salt.data(), salt.size()) + "$" +
         to_hex(hash, sizeof hash);
}

// Whether the password matches a stored hash of the new form; false for a
// malformed one.
bool matches_pbkdf2(std::string_view password, std::string_view stored) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  // Cuts at each "$": for "pbkdf2-sha256$600000$..." the first cut is at 13, the next field starts
  // at 14, and the second cut is at 20. Text with fewer than three "$" leaves the loop early and
  // fails the count below.
  while (parts.size() < 4) {
    size_t cut = stored.find('$', i);
    parts.push_back(stored.substr(i, cut == std::string_view::npos ? std::string_view::npos : cut - i));
    if (cut == std::string_view::npos) break;
    i = cut + 1;
  }
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  int iterations = 0;
  auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // The whole field must be a number: "600000x" stops before its end, and a value too large for
  // int sets ec. Both count as malformed.
  if (ec != std::errc() || end != parts[1].data() + parts[1].size() || iterations < 1 ||
      iterations > kMaxIterations) {
    return false;
  }
  auto salt = from_hex(parts[2]);
  auto expected = from_hex(parts[3]);
  // The size of the expected hash is fixed here because the comparison below reads kHashBytes from
  // it.
  if (!salt || salt->empty() || !expected || expected->size() != kHashBytes) return false;
  unsigned char actual[kHashBytes];
  if (!pbkdf2(password, *salt, iterations, actual)) return false;
  // Compares the raw 32 bytes, not their hexadecimal text, so the letter case of the stored hash
  // makes no difference.
  return digests_equal(std::string_view(reinterpret_cast<const char*>(actual), kHashBytes),
                       std::string_view(reinterpret_cast<const char*>(expected->data()), kHashBytes));
}

// Decides against the remembered hash; re-stores an old-form digest that matched.
Result<bool> check_remembered(const std::string& password, const std::string& stored) {
  // The prefix alone decides the form: a value that begins with it is never tried as an old
  // digest, even when it is malformed.
  if (stored.starts_with(std::string(kScheme) + "$")) {
    if (!matches_pbkdf2(password, stored)) return AppError::invalid(kWrongPassword);
    return true;
  }
  if (!is_legacy_digest(stored) || !digests_equal(sha256_hex(password), stored)) {
    return AppError::invalid(kWrongPassword);
  }
  // The upgrade happens here because a match is the moment the plain password is at hand. A failed
  // hash or write is returned to the caller.
  LG_TRY(app_pref_set(kHashKey, LG_TRY(hash_password(password))));
  return true;
}

Result<bool> ask_portal(const std::string& email, const std::string& password, const std::string& api_base_url) {
  net::HttpClient client = LG_TRY(maker_api_client());
  InJson body = {{"email", email}, {"password", password}};
  auto sent = client.send(net::Request::post(net::join_api_url(api_base_url, "/api/auth/login")).json(body));
  // A failure here means no reply came, so nothing is known about the password and the error is of
  // the network kind.
  if (!sent.ok()) {
    return AppError::network(
        "could not verify the organization account — the first check must be made while this PC is online: " +
        sent.error().message);
  }
  if (!sent->is_success()) return AppError::invalid(kWrongPassword);
  // Stored only after the portal accepted the pair; from then on verify_org_admin decides on this
  // PC. If storing fails, so does the check.
  LG_TRY(store_org_admin_credentials(email, password));
  return true;
}

}  // namespace

Result<std::optional<std::string>> get_org_admin_email() {
  auto stored = LG_TRY(app_pref_get(kEmailKey));
  // An empty stored value counts as absent. It is returned without lower-casing because
  // store_org_admin_credentials already wrote it that way; the account's address is lowered below
  // to match.
  if (stored && !stored->empty()) return stored;
  auto signed_in = LG_TRY(signed_in_account_email());
  if (!signed_in) return std::optional<std::string>();
  return std::optional<std::string>(to_lower_unicode(*signed_in));
}

Result<bool> verify_org_admin(std::string username, std::string password, std::string api_base_url) {
  // Brought to the form get_org_admin_email answers, since the comparison below is exact: " OWNER
  // " becomes "owner".
  const std::string user = to_lower_unicode(trim_unicode(username));
  const std::string secret = trim_unicode(password);
  if (user.empty() || secret.empty()) return AppError::invalid("username and password are required");
  auto admin = LG_TRY(get_org_admin_email());
  if (!admin) {
    return AppError::account("no organization account was found on this PC — sign in with the shop owner's account");
  }
  if (user != *admin) return AppError::invalid("the user name must be the organization account's e-mail");
  auto stored = LG_TRY(app_pref_get(kHashKey));
  // A remembered hash settles the matter, and a mismatch is not taken on to the portal. The portal
  // is asked only while no hash is held.
  if (stored && !stored->empty()) return check_remembered(secret, *stored);
  return ask_portal(user, secret, api_base_url);
}

Result<void> store_org_admin_credentials(std::string_view email, std::string_view password) {
  // Must keep the trimmed, lower-case form, or the exact comparison in verify_org_admin would
  // refuse the right user name.
  LG_TRY(app_pref_set(kEmailKey, trim_lower(email)));
  return app_pref_set(kHashKey, LG_TRY(hash_password(password)));
}

void set_org_admin_hash_iterations_for_tests(int iterations) { iterations_for_tests.store(iterations); }

}  // namespace ledgora::commands
