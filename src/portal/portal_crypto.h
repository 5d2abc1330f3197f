// Secrets of the portal stand-in: random bearer tokens, SHA-256 digests, and
// salted slow hashes (PBKDF2-HMAC-SHA256) for passwords and PINs.
//
// A stored hash reads "pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX", so the
// iteration count can change without breaking stored accounts.
#pragma once

#include <string>
#include <string_view>

namespace ledgora::portal {

inline constexpr int kDefaultHashIterations = 600000;

// 32 random bytes as 64 lower-case hex digits.
std::string random_token();
// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);
// The stored form of a secret, with a fresh 16-byte salt; empty only when
// the system has no randomness.
std::string hash_secret(std::string_view secret, int iterations);
// Constant-time comparison against a stored hash; false for a malformed one.
bool verify_secret(std::string_view secret, std::string_view stored);

}  // namespace ledgora::portal
