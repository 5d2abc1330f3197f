// The backup file: a company database encrypted with AES-256-GCM.
//
//   offset 0   11 bytes  "LEDGORABKV1"
//   offset 11  12 bytes  nonce (fresh random bytes for every file)
//   offset 23  n bytes   ciphertext
//   offset 23+n 16 bytes tag
//
// The key is SHA-256 of the passphrase's bytes as given; no associated data.
// Also here: the small byte helpers the backup paths share (SHA-256, random
// bytes, standard base64 with strict decoding, base64url without padding).
//
// Thread-safety: every function is pure (plus the random source) and may run
// on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ledgora::crypto {

inline constexpr std::string_view kBackupMagic = "LEDGORABKV1";
inline constexpr size_t kNonceBytes = 12;
inline constexpr size_t kTagBytes = 16;
inline constexpr size_t kBackupOverhead = 11 + kNonceBytes + kTagBytes;  // 39
// GCM with a 32-bit block counter covers at most 2^36 bytes.
inline constexpr uint64_t kMaxPlainBytes = uint64_t(1) << 36;

// magic || nonce || ciphertext || tag. Crypto errors: "encrypt failed: ...".
Result<std::string> encrypt_backup(std::string_view plain, std::string_view passphrase);
// The plaintext, only after the tag matched. Crypto errors: "backup file too
// short", "unrecognized backup format (expected LEDGORABKV1)", "decrypt
// failed: ...".
Result<std::string> decrypt_backup(std::string_view file, std::string_view passphrase);

// The same format over files, through a buffer of a few MiB whatever the
// size: plain_fd and file_fd are read from offset 0 with pread (their file
// position is left alone); out_fd is written at its position.
// Encrypts the whole of plain_fd into out_fd; answers the bytes written.
Result<uint64_t> encrypt_backup_stream(int plain_fd, int out_fd, std::string_view passphrase);
// Checks the magic and the tag of the backup file at file_fd, keeping
// nothing of the plaintext. The errors of decrypt_backup.
Result<void> check_backup_stream(int file_fd, std::string_view passphrase);
// Decrypts file_fd into out_fd. The tag is checked at the end: on an error
// out_fd holds bytes that must be thrown away. The errors of decrypt_backup.
Result<void> decrypt_backup_stream(int file_fd, int out_fd, std::string_view passphrase);

// True when the passphrase turns the first bytes of the backup file's
// plaintext into start (at most 16 bytes), read without the tag: the key
// that made a file whose tag no longer matches. A file too short for start,
// or without the magic, answers false.
bool backup_plain_begins_with(std::string_view file, std::string_view passphrase, std::string_view start);
// The same for the backup file at file_fd (read with pread).
bool backup_stream_plain_begins_with(int file_fd, std::string_view passphrase, std::string_view start);

// 32 raw bytes.
std::string sha256(std::string_view data);
// n bytes from the system's cryptographic random source (Crypto error when it fails).
Result<std::string> random_bytes(size_t n);

// RFC 4648 base64 with "+", "/" and "=" padding.
std::string base64_encode(std::string_view bytes);
// Strict: the standard alphabet, padding exactly as required, no stray bits.
// The error message describes the fault ("invalid symbol 42, offset 7.").
Result<std::string> base64_decode(std::string_view text);
// base64url without padding ("-" and "_").
std::string base64url_encode(std::string_view bytes);

}  // namespace ledgora::crypto
