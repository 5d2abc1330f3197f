// Checking minisign signatures (Ed25519 through libsodium) of update packages.
//
// A public key is the key line of a minisign public-key file: base64 of "Ed",
// an 8-byte key id and the 32-byte Ed25519 key. It may be given as that line,
// as the whole file, or as the base64 text of the whole file.
//
// A signature is a minisign signature file (or the base64 text of one):
//   untrusted comment: ...
//   base64("ED" + key id + Ed25519 signature of BLAKE2b-512(data))
//   trusted comment: ...
//   base64(Ed25519 signature of (the signature above + the trusted comment))
// Only the pre-hashed "ED" form is accepted; the legacy "Ed" form (the data
// signed directly) is refused. Both signatures must verify.
//
// Every failure is a Crypto error whose message names what was wrong.
// Thread-safety: pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ledgora::crypto {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key id as minisign prints it: 16 upper-case hex digits, little-endian.
std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id);

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Checks signature_text (a signature file, or its base64 text) over data.
Result<void> verify_minisign(std::string_view data, std::string_view signature_text, const MinisignPublicKey& key);

}  // namespace ledgora::crypto
