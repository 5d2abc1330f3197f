/*
 * Makes minisign key files and signatures with libsodium. The constructor fills the key id and key
 * pair, and the other methods only read them, so what one signer signs verifies against its own
 * public key file. The _setting and _base64 forms wrap the finished file text in a second base64
 * layer.
 */
#include "support/minisign_signer.h"

#include <sodium.h>

#include "crypto/backup_crypto.h"
#include "crypto/minisign.h"

namespace ledgora::testing {

namespace {
std::string bytes_of(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
}  // namespace

MinisignSigner::MinisignSigner() {
  if (sodium_init() < 0) std::abort();
  crypto_sign_keypair(public_key.data(), secret_key.data());
  randombytes_buf(key_id.data(), key_id.size());
}

std::string MinisignSigner::public_key_file() const {
  // The raw key record is 2 + 8 + 32 = 42 bytes: algorithm, key id, public key. The "Ed" here
  // names the key type and stays the same even when sign() uses "ED".
  std::string raw = "Ed" + bytes_of(key_id.data(), key_id.size()) + bytes_of(public_key.data(), public_key.size());
  return "untrusted comment: minisign public key " + crypto::minisign_key_id_text(key_id) + "\n" +
         crypto::base64_encode(raw) + "\n";
}

std::string MinisignSigner::public_key_setting() const { return crypto::base64_encode(public_key_file()); }

std::string MinisignSigner::sign(std::string_view data, std::string_view trusted_comment,
                                 std::string_view algorithm) const {
  unsigned char sig[crypto_sign_BYTES];
  if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    // An unkeyed 64-byte BLAKE2b digest; the signature then covers these 64 bytes instead of the
    // data.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, secret_key.data());
  } else {
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         secret_key.data());
  }
  std::string line = std::string(algorithm) + bytes_of(key_id.data(), key_id.size()) + bytes_of(sig, sizeof sig);
  // The second signature covers the first one's 64 bytes followed by the trusted comment, without
  // its "trusted comment: " prefix, so altering either makes this check fail.
  std::string global_input = bytes_of(sig, sizeof sig) + std::string(trusted_comment);
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                       global_input.size(), secret_key.data());
  return "untrusted comment: signature from minisign secret key\n" + crypto::base64_encode(line) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + crypto::base64_encode(bytes_of(global, 64)) +
         "\n";
}

std::string MinisignSigner::sign_base64(std::string_view data) const { return crypto::base64_encode(sign(data)); }

}  // namespace ledgora::testing
