/*
 * Makes random tokens and digests as hex text, and turns secrets into self-describing hash strings
 * that can be checked later. hash_secret joins scheme, iterations, salt and hash with '$';
 * verify_secret splits them again and reruns pbkdf2 with the stored salt and count, so the two
 * must agree on the format. A failing random source or PBKDF2 call comes back as an empty string
 * or false, not as an exception.
 */
#include "portal/portal_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <charconv>
#include <vector>

namespace ledgora::portal {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
// verify_secret demands exactly this length, so changing it invalidates every hash already stored.
// kSaltBytes affects only new hashes, as the salt's length follows from the stored text.
constexpr size_t kHashBytes = 32;

std::string to_hex(const unsigned char* data, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

bool from_hex(std::string_view hex, std::vector<unsigned char>* out) {
  if (hex.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    // from_chars stops at the first character that is no hex digit: "1g" parses as 1 with end one
    // short, which only the check on end catches.
    if (ec != std::errc() || end != hex.data() + i + 2) return false;
    out->push_back(static_cast<unsigned char>(value));
  }
  return true;
}

bool pbkdf2(std::string_view secret, const std::vector<unsigned char>& salt, int iterations,
            unsigned char* out) {
  return PKCS5_PBKDF2_HMAC(secret.data(), int(secret.size()), salt.data(), int(salt.size()),
                           iterations, EVP_sha256(), int(kHashBytes), out) == 1;
}

}  // namespace

std::string random_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  return to_hex(bytes, sizeof bytes);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return to_hex(digest, sizeof digest);
}

std::string hash_secret(std::string_view secret, int iterations) {
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), int(salt.size())) != 1) return {};
  unsigned char hash[kHashBytes];
  if (!pbkdf2(secret, salt, iterations, hash)) return {};
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
         to_hex(salt.data(), salt.size()) + "$" + to_hex(hash, sizeof hash);
}

bool verify_secret(std::string_view secret, std::string_view stored) {
  // Cuts the text before the next '$' off the front of stored. With no '$' left it takes
  // everything and leaves stored empty, so later parts come out empty.
  auto next = [&stored](std::string_view* part) {
    size_t cut = stored.find('$');
    *part = stored.substr(0, cut);
    stored = cut == std::string_view::npos ? std::string_view() : stored.substr(cut + 1);
  };
  std::string_view scheme, iter_text, salt_hex, hash_hex;
  next(&scheme);
  next(&iter_text);
  next(&salt_hex);
  // The rest is taken whole, so an extra '$' ends up in the hash and from_hex refuses it.
  hash_hex = stored;
  if (scheme != kScheme) return false;
  int iterations = 0;
  auto [end, ec] = std::from_chars(iter_text.data(), iter_text.data() + iter_text.size(), iterations);
  if (ec != std::errc() || end != iter_text.data() + iter_text.size() || iterations < 1) return false;
  std::vector<unsigned char> salt, expected;
  // The length check also keeps CRYPTO_memcmp below from reading past the end of expected.
  if (!from_hex(salt_hex, &salt) || !from_hex(hash_hex, &expected) || expected.size() != kHashBytes) {
    return false;
  }
  unsigned char actual[kHashBytes];
  if (!pbkdf2(secret, salt, iterations, actual)) return false;
  return CRYPTO_memcmp(actual, expected.data(), kHashBytes) == 0;
}

}  // namespace ledgora::portal
