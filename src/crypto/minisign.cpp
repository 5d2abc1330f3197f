/*
 * Turns minisign text into raw key and signature bytes and checks them with libsodium. The key
 * parser and the verifier both start with unwrap_file, which reduces the accepted input forms to
 * one trimmed text, and then base64-decode the lines they need. The verifier refuses in stages,
 * from the file's shape through the algorithm tag and key id to the two Ed25519 checks, so its
 * message names the first thing that failed. Line views point into the unwrapped string, which has
 * to outlive them.
 */
#include "crypto/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "crypto/backup_crypto.h"

namespace ledgora::crypto {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// The key blob is 2 + 8 + 32 = 42 bytes and the signature blob below 2 + 8 + 64 = 74. Decoded data
// must have exactly these sizes before the fixed offsets 2 and 10 are read.
constexpr size_t kKeyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
constexpr size_t kSigBytes = 2 + 8 + crypto_sign_BYTES;

// The views returned borrow from text. Empty lines are kept so that positions stay fixed, while a
// final newline adds no line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The text itself when it is already a minisign file, else its base64 decoding
// when that is one.
std::string unwrap_file(std::string_view text) {
  // Trimming first keeps surrounding blanks from hiding the prefix or getting into the base64
  // input.
  std::string_view t = trim(text);
  if (starts_with(t, kUntrusted)) return std::string(t);
  auto decoded = base64_decode(t);
  if (decoded.ok() && starts_with(trim(decoded.value()), kUntrusted)) return std::string(trim(decoded.value()));
  // Neither form matched, so the text goes back trimmed; this is how a bare key line reaches the
  // key parser.
  return std::string(t);
}

// sodium_init returns 1 when the library is already initialised, so repeated calls count as ready;
// only a negative result is a failure.
bool sodium_ready() { return sodium_init() >= 0; }

}  // namespace

std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Testing before the decrement lets the unsigned index reach 0 without wrapping round. Bytes 01
  // 02 03 04 05 06 07 08 print as 0807060504030201.
  for (size_t i = key_id.size(); i-- > 0;) {
    out += kHex[key_id[i] >> 4];
    out += kHex[key_id[i] & 15];
  }
  return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  const std::string file = unwrap_file(text);
  std::string_view line = file;
  if (starts_with(line, kUntrusted)) {
    auto lines = split_lines(file);
    // A header without a key line leaves an empty view, which the size check below turns into the
    // ordinary error.
    line = lines.size() >= 2 ? trim(lines[1]) : std::string_view();
  }
  auto raw = base64_decode(line);
  if (!raw.ok() || raw.value().size() != kKeyBytes || raw.value().compare(0, 2, "Ed") != 0) {
    return AppError::crypto("the updater's public key is not a minisign public key");
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw.value().data() + 2, 8);
  std::memcpy(key.key.data(), raw.value().data() + 10, key.key.size());
  return key;
}

Result<void> verify_minisign(std::string_view data, std::string_view signature_text, const MinisignPublicKey& key) {
  if (!sodium_ready()) return AppError::crypto("the signature library could not start");
  const std::string file = unwrap_file(signature_text);
  auto lines = split_lines(file);
  // Four lines are required before any is indexed; further lines are ignored.
  if (lines.size() < 4 || !starts_with(lines[0], kUntrusted) || !starts_with(lines[2], kTrusted)) {
    return AppError::crypto("the update's signature is not a minisign signature");
  }
  auto sig = base64_decode(trim(lines[1]));
  auto global = base64_decode(trim(lines[3]));
  if (!sig.ok() || sig.value().size() != kSigBytes || !global.ok() || global.value().size() != crypto_sign_BYTES) {
    return AppError::crypto("the update's signature is not a minisign signature");
  }
  const std::string& s = sig.value();
  if (s.compare(0, 2, "Ed") == 0) {
    return AppError::crypto("the update's signature uses the legacy minisign form, which is not accepted");
  }
  if (s.compare(0, 2, "ED") != 0) return AppError::crypto("the update's signature uses an unknown minisign algorithm");
  // A differing key id is reported before any signature is computed, so the user sees both ids
  // instead of a bare mismatch.
  if (std::memcmp(s.data() + 2, key.key_id.data(), 8) != 0) {
    std::array<std::uint8_t, 8> id{};
    std::memcpy(id.data(), s.data() + 2, 8);
    return AppError::crypto("the update was signed with a different key (key id " + minisign_key_id_text(id) +
                            ", expected " + minisign_key_id_text(key.key_id) + ")");
  }

  // The package signature covers this 64-byte unkeyed digest, not the data itself, so the hash and
  // its length must match what the signer used.
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(s.data() + 10);
  if (crypto_sign_verify_detached(sig_bytes, digest, sizeof digest, key.key.data()) != 0) {
    return AppError::crypto("the update's signature does not match the package");
  }

  // The second signature covers the 64 raw signature bytes followed by the comment text without
  // its prefix. That ties the comment to this one signature. The comment is not trimmed, because a
  // dropped trailing space would change the signed bytes.
  std::string signed_comment(s.data() + 10, crypto_sign_BYTES);
  signed_comment += lines[2].substr(kTrusted.size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.value().data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.key.data()) != 0) {
    return AppError::crypto("the update's signature has a trusted comment that does not verify");
  }
  return {};
}

}  // namespace ledgora::crypto
