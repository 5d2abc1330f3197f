/*
 * Seals plain bytes as a backup file and opens it again, in memory or from file to file, with
 * AES-256-GCM under the SHA-256 of a passphrase. Opening checks length and magic before it tries
 * the key. The in-memory way decrypts twice, first for the tag alone, while the stream way
 * decrypts once and writes as it goes. A separate probe compares just the first plaintext bytes,
 * without the tag. The base64 encoders and the strict decoder at the end work on their own.
 */
#include "crypto/backup_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/write_all.h"

namespace ledgora::crypto {
namespace {

// The same words end each cipher failure, so the message does not tell a wrong passphrase from a
// damaged file, or which OpenSSL step refused.
constexpr const char* kCipherFailed = "aead::Error (authentication failed)";

// Built by appending: GCC 12 warns (falsely) on + over a literal here.
[[gnu::noinline]] AppError cipher_error(const char* what) {
  std::string message = what;
  message += kCipherFailed;
  return AppError::crypto(std::move(message));
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx new_ctx() { return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

unsigned char* u8(std::string& s, size_t at = 0) { return reinterpret_cast<unsigned char*>(s.data() + at); }
const unsigned char* u8(std::string_view s, size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data() + at);
}

// OpenSSL takes int lengths: the data goes through in chunks.
constexpr size_t kChunk = size_t(1) << 30;

}  // namespace

std::string sha256(std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  SHA256(u8(data), data.size(), u8(out));
  return out;
}

Result<std::string> random_bytes(size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(u8(out), static_cast<int>(n)) != 1) {
    return AppError::crypto("the system's random source failed");
  }
  return out;
}

Result<std::string> encrypt_backup(std::string_view plain, std::string_view passphrase) {
  if (plain.size() > kMaxPlainBytes) return cipher_error("encrypt failed: ");
  const std::string key = sha256(passphrase);
  std::string nonce = LG_TRY(random_bytes(kNonceBytes));
  std::string out;
  // The whole file is sized at once so that OpenSSL writes straight into place. For 100 plain
  // bytes that is 139: magic at 0, nonce at 11, ciphertext at 23 to 122, tag at 123 to 138.
  out.resize(kBackupOverhead + plain.size());
  out.replace(0, kBackupMagic.size(), kBackupMagic);
  out.replace(kBackupMagic.size(), kNonceBytes, nonce);
  CipherCtx ctx = new_ctx();
  const size_t body = kBackupMagic.size() + kNonceBytes;
  // The cipher is chosen first without key or nonce, because the nonce length is a setting of the
  // chosen cipher and has to stand before the nonce is handed over. The decrypting functions start
  // in the same two steps.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u8(std::string_view(key)), u8(std::string_view(nonce))) == 1;
  size_t written = 0;
  // Each chunk continues the same GCM stream, so the chunk size does not show in the output. Empty
  // input skips the loop and still gives a valid 39-byte file.
  for (size_t at = 0; ok && at < plain.size(); at += kChunk) {
    const size_t len = std::min(kChunk, plain.size() - at);
    int n = 0;
    ok = EVP_EncryptUpdate(ctx.get(), u8(out, body + written), &n, u8(plain, at), static_cast<int>(len)) == 1;
    written += static_cast<size_t>(n);
  }
  int n = 0;
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), u8(out, body + written), &n) == 1;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                                 u8(out, body + plain.size())) == 1;
  if (!ok) return cipher_error("encrypt failed: ");
  return out;
}

namespace {

// One GCM decryption pass over the ciphertext; out == nullptr runs it into a
// small scratch buffer (only the tag is wanted). True when the tag matched.
bool gcm_decrypt(std::string_view key, std::string_view nonce, std::string_view cipher, std::string_view tag,
                 unsigned char* out) {
  CipherCtx ctx = new_ctx();
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u8(key), u8(nonce)) == 1;
  constexpr size_t kScratch = size_t(1) << 16;
  // Without out, each 64 KiB piece overwrites the one before in scratch, so checking a large file
  // needs no second buffer of its size.
  std::unique_ptr<unsigned char[]> scratch(out ? nullptr : new unsigned char[kScratch]);
  const size_t step = out ? kChunk : kScratch;
  for (size_t at = 0; ok && at < cipher.size(); at += step) {
    const size_t len = std::min(step, cipher.size() - at);
    int got = 0;
    // GCM gives as many bytes as it takes, so out + at is where this chunk's plaintext belongs,
    // and out must have room for cipher.size() bytes.
    ok = EVP_DecryptUpdate(ctx.get(), out ? out + at : scratch.get(), &got, u8(cipher, at), static_cast<int>(len)) == 1;
  }
  // The control call takes a non-const pointer, so the expected tag is copied out of the read-only
  // view. It has to be set before the final step, which compares it.
  std::string tag_copy(tag);
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), u8(tag_copy)) == 1;
  // The final step compares the tags in constant time.
  unsigned char last[16];
  int n = 0;
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), last, &n) == 1;
  if (scratch) OPENSSL_cleanse(scratch.get(), kScratch);
  return ok;
}

}  // namespace

Result<std::string> decrypt_backup(std::string_view file, std::string_view passphrase) {
  // At least 39 bytes keeps the subtractions and offsets below in range. Exactly 39 means an empty
  // ciphertext, which decrypts to an empty string if the tag matches.
  if (file.size() < kBackupOverhead) return AppError::crypto("backup file too short");
  if (file.substr(0, kBackupMagic.size()) != kBackupMagic) {
    return AppError::crypto("unrecognized backup format (expected LEDGORABKV1)");
  }
  const std::string key = sha256(passphrase);
  const std::string_view nonce = file.substr(kBackupMagic.size(), kNonceBytes);
  const size_t body = kBackupMagic.size() + kNonceBytes;
  const std::string_view cipher = file.substr(body, file.size() - kBackupOverhead);
  const std::string_view tag = file.substr(file.size() - kTagBytes);
  // The tag is checked first, with nothing kept; only then is the plaintext made.
  if (!gcm_decrypt(key, nonce, cipher, tag, nullptr)) {
    return cipher_error("decrypt failed: ");
  }
  std::string out(cipher.size(), '\0');
  // The tag is checked again on this pass; should it fail, the plaintext made so far is wiped
  // before the string is freed.
  if (!gcm_decrypt(key, nonce, cipher, tag, u8(out))) {
    OPENSSL_cleanse(out.data(), out.size());
    return cipher_error("decrypt failed: ");
  }
  return out;
}

namespace {

constexpr size_t kStreamChunk = size_t(1) << 20;

AppError os_error(const char* what, int err) {
  std::string message = what;
  message += std::strerror(err);
  return AppError::io(std::move(message));
}

Result<uint64_t> file_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return os_error("could not read the file's size: ", errno);
  return static_cast<uint64_t>(st.st_size);
}

// Reads exactly len bytes at offset (short reads and interruptions go on).
Result<void> read_exactly(int fd, unsigned char* out, size_t len, uint64_t offset) {
  if (const int err = platform::read_exactly_at(fd, out, len, offset)) {
    return err == EIO ? AppError::io("the file ended early") : os_error("could not read the file: ", err);
  }
  return ok_result();
}

Result<void> write_bytes(int fd, const unsigned char* bytes, size_t len) {
  if (len == 0) return ok_result();
  if (const int err = platform::write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes), len))) {
    return os_error("could not write the file: ", err);
  }
  return ok_result();
}

struct Header {
  std::string nonce;
  std::string tag;
  uint64_t cipher_bytes = 0;
};

// The tag sits at the end, so its place comes from the size: 139 bytes give cipher_bytes 100 and a
// tag at 123. The minimum size is tested first, or these subtractions would wrap round in
// uint64_t.
Result<Header> read_header(int fd) {
  const uint64_t size = LG_TRY(file_size(fd));
  if (size < kBackupOverhead) return AppError::crypto("backup file too short");
  std::string head(kBackupMagic.size() + kNonceBytes, '\0');
  LG_TRY(read_exactly(fd, u8(head), head.size(), 0));
  if (std::string_view(head).substr(0, kBackupMagic.size()) != kBackupMagic) {
    return AppError::crypto("unrecognized backup format (expected LEDGORABKV1)");
  }
  Header h;
  h.nonce = head.substr(kBackupMagic.size());
  h.cipher_bytes = size - kBackupOverhead;
  h.tag.assign(kTagBytes, '\0');
  LG_TRY(read_exactly(fd, u8(h.tag), kTagBytes, size - kTagBytes));
  return h;
}

// One decryption pass over the file's ciphertext; out_fd < 0 keeps nothing.
Result<void> gcm_decrypt_stream(int fd, int out_fd, std::string_view key, const Header& h) {
  CipherCtx ctx = new_ctx();
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u8(key), u8(std::string_view(h.nonce))) == 1;
  std::unique_ptr<unsigned char[]> in(new unsigned char[kStreamChunk]);
  std::unique_ptr<unsigned char[]> out(new unsigned char[kStreamChunk + 16]);
  const uint64_t body = kBackupMagic.size() + kNonceBytes;
  // File errors are kept apart from ok, so a failed read or write is reported as itself and not as
  // a failed authentication.
  Result<void> io = ok_result();
  for (uint64_t at = 0; ok && at < h.cipher_bytes; at += kStreamChunk) {
    const size_t len = static_cast<size_t>(std::min<uint64_t>(kStreamChunk, h.cipher_bytes - at));
    io = read_exactly(fd, in.get(), len, body + at);
    // Leaves by break, not return, so the wipe after the loop still runs.
    if (!io.ok()) break;
    int got = 0;
    ok = EVP_DecryptUpdate(ctx.get(), out.get(), &got, in.get(), static_cast<int>(len)) == 1;
    if (ok && out_fd >= 0) {
      io = write_bytes(out_fd, out.get(), static_cast<size_t>(got));
      if (!io.ok()) break;
    }
  }
  OPENSSL_cleanse(out.get(), kStreamChunk + 16);
  if (!io.ok()) return io;
  std::string tag_copy(h.tag);
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), u8(tag_copy)) == 1;
  unsigned char last[16];
  int n = 0;
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), last, &n) == 1;
  if (!ok) return cipher_error("decrypt failed: ");
  return ok_result();
}

}  // namespace

Result<uint64_t> encrypt_backup_stream(int plain_fd, int out_fd, std::string_view passphrase) {
  const uint64_t size = LG_TRY(file_size(plain_fd));
  // Both the size limit and the cipher setup are tested before the first write, so these failures
  // leave out_fd as it was.
  if (size > kMaxPlainBytes) return cipher_error("encrypt failed: ");
  const std::string key = sha256(passphrase);
  const std::string nonce = LG_TRY(random_bytes(kNonceBytes));
  CipherCtx ctx = new_ctx();
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u8(std::string_view(key)), u8(std::string_view(nonce))) == 1;
  if (!ok) return cipher_error("encrypt failed: ");
  std::string head(kBackupMagic);
  head += nonce;
  LG_TRY(write_bytes(out_fd, u8(std::string_view(head)), head.size()));
  std::unique_ptr<unsigned char[]> in(new unsigned char[kStreamChunk]);
  std::unique_ptr<unsigned char[]> out(new unsigned char[kStreamChunk + 16]);
  // The early returns in the loop would skip a wipe placed at the end; a destructor catches them.
  // It is declared after in, so it runs before that buffer is freed.
  struct Cleanse {
    unsigned char* p;
    ~Cleanse() { OPENSSL_cleanse(p, kStreamChunk); }
  } cleanse{in.get()};
  // A file of 2.5 MiB goes through as 1 MiB, 1 MiB and 512 KiB. The size was read once: if the
  // file shrinks meanwhile, read_exactly fails; bytes added later are left out.
  for (uint64_t at = 0; at < size; at += kStreamChunk) {
    const size_t len = static_cast<size_t>(std::min<uint64_t>(kStreamChunk, size - at));
    LG_TRY(read_exactly(plain_fd, in.get(), len, at));
    int n = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.get(), &n, in.get(), static_cast<int>(len)) != 1) {
      return cipher_error("encrypt failed: ");
    }
    LG_TRY(write_bytes(out_fd, out.get(), static_cast<size_t>(n)));
  }
  int n = 0;
  unsigned char tag[kTagBytes];
  if (EVP_EncryptFinal_ex(ctx.get(), out.get(), &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) != 1) {
    return cipher_error("encrypt failed: ");
  }
  LG_TRY(write_bytes(out_fd, out.get(), static_cast<size_t>(n)));
  LG_TRY(write_bytes(out_fd, tag, kTagBytes));
  return static_cast<uint64_t>(kBackupOverhead) + size;
}

Result<void> check_backup_stream(int file_fd, std::string_view passphrase) {
  const Header h = LG_TRY(read_header(file_fd));
  return gcm_decrypt_stream(file_fd, -1, sha256(passphrase), h);
}

Result<void> decrypt_backup_stream(int file_fd, int out_fd, std::string_view passphrase) {
  // The header is read first, so a short file or a wrong magic fails before out_fd gets a byte.
  const Header h = LG_TRY(read_header(file_fd));
  return gcm_decrypt_stream(file_fd, out_fd, sha256(passphrase), h);
}

namespace {

// Counter mode under the tag: the first plaintext bytes come out of a
// decryption pass that never reaches the tag check.
bool first_plain_is(std::string_view key, std::string_view nonce, std::string_view cipher_head,
                    std::string_view start) {
  CipherCtx ctx = new_ctx();
  unsigned char out[32];
  int got = 0;
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u8(key), u8(nonce)) == 1 &&
      EVP_DecryptUpdate(ctx.get(), out, &got, u8(cipher_head), static_cast<int>(cipher_head.size())) == 1;
  const bool same = ok && static_cast<size_t>(got) == start.size() &&
                    CRYPTO_memcmp(out, start.data(), start.size()) == 0;
  OPENSSL_cleanse(out, sizeof out);
  return same;
}

}  // namespace

// True is a hint about the key, not proof that the file is whole. A wrong key gives random-looking
// bytes, so a start of one byte fits by chance about once in 256 keys; longer starts tell more.
bool backup_plain_begins_with(std::string_view file, std::string_view passphrase, std::string_view start) {
  const size_t body = kBackupMagic.size() + kNonceBytes;
  // The length test asks for start.size() bytes of real ciphertext, so that bytes of the tag are
  // not decrypted in their place: a start of 16 needs a file of 55.
  if (start.empty() || start.size() > 16 || file.size() < kBackupOverhead + start.size() ||
      file.substr(0, kBackupMagic.size()) != kBackupMagic) {
    return false;
  }
  return first_plain_is(sha256(passphrase), file.substr(kBackupMagic.size(), kNonceBytes),
                        file.substr(body, start.size()), start);
}

bool backup_stream_plain_begins_with(int file_fd, std::string_view passphrase, std::string_view start) {
  auto size = file_size(file_fd);
  if (!size.ok() || start.empty() || start.size() > 16 || *size < kBackupOverhead + start.size()) return false;
  std::string head(kBackupMagic.size() + kNonceBytes + start.size(), '\0');
  if (platform::read_exactly_at(file_fd, head.data(), head.size(), 0) != 0) return false;
  // The zero bytes fill the tag's place only to meet the length test of backup_plain_begins_with:
  // 23 + 16 + 16 = 55. They are not compared with anything.
  return backup_plain_begins_with(head + std::string(kTagBytes, '\0'), passphrase, start);
}

namespace {
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kB64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode_with(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // The cast to unsigned char comes first: a byte of 0x80 or more could otherwise be sign-extended
  // and spoil the neighbouring bits of v.
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  // One byte left gives two symbols, the second filled up with four zero bits: "M" (77) gives the
  // values 19 and 16, so "TQ==", or "TQ" without padding.
  if (rest == 1) {
    uint32_t v = b(i) << 16;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    uint32_t v = b(i) << 16 | b(i + 1) << 8;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    if (pad) out += '=';
  }
  return out;
}

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

AppError bad_symbol(char c, size_t at) {
  return AppError::invalid("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
                           std::to_string(at) + ".");
}
}  // namespace

std::string base64_encode(std::string_view bytes) { return encode_with(bytes, kB64, true); }
std::string base64url_encode(std::string_view bytes) { return encode_with(bytes, kB64Url, false); }

Result<std::string> base64_decode(std::string_view text) {
  // Padding: at most two "=", only at the end of the last group of four.
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  const size_t data_len = text.size() - pad;
  // Symbols are checked before the length, so a stray character is reported ahead of a wrong
  // length. A "=" too many lands here as well: in "T===" two are taken as padding and the one at
  // offset 1 is refused as symbol 61.
  for (size_t i = 0; i < data_len; ++i) {
    if (b64_value(text[i]) < 0) return bad_symbol(text[i], i);
  }
  // Padding is required: "TWE" fails with the length message and "TWE==" with the padding one.
  if (text.size() % 4 != 0) {
    if (pad > 0) return AppError::invalid("Invalid padding");
    return AppError::invalid("Invalid input length.");
  }
  if (pad > 0 && data_len % 4 < 2) return AppError::invalid("Invalid padding");
  std::string out;
  out.reserve(data_len / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < data_len; ++i) {
    // acc is not cleared between bytes: old bits move up and fall out of the 32, while at most the
    // low 12 are still wanted.
    acc = acc << 6 | static_cast<uint32_t>(b64_value(text[i]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xff);
    }
  }
  // Bits that fill no byte must be zero, so each byte string has one accepted spelling. "TWE="
  // leaves 2 bits, both 0, and gives "Ma"; in "TWF=" they are 01, and the F (70) at offset 2 is
  // refused.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    return AppError::invalid("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[data_len - 1])) +
                             ", offset " + std::to_string(data_len - 1) + ".");
  }
  return out;
}

}  // namespace ledgora::crypto
