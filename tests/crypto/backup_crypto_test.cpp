// The backup file format: its layout, a file made by another AES-256-GCM
// implementation, every error text, and strict base64.
#include "crypto/backup_crypto.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace ledgora::crypto {
namespace {

// Checks backup encryption against a fixed file, through round trips and with damaged input, then
// checks the base64 helpers. A backup is 11 magic bytes, a 12-byte nonce, the ciphertext and a
// 16-byte tag. Reading tests the length first, then the magic, then the tag, and the expected
// messages follow that order. The stream functions are held to the whole-file ones: each side
// reads what the other writes, and both refuse bad input with the same text.
std::string from_hex(const std::string& hex) {
  std::string out;
  // Two digits make one byte, so "4c" gives 76, the letter L. The bound i + 1 leaves out an
  // unpaired last digit and is false at once for an empty string.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

const char* kTooShort = "backup file too short";
const char* kBadMagic = "unrecognized backup format (expected LEDGORABKV1)";

TEST(BackupCrypto, DecryptsAFileMadeElsewhere) {
  // Made with Python's cryptography AESGCM: key SHA-256("dev-1234"), nonce 00..0b, no associated data.
  const std::string file = from_hex(
      "4c4544474f5241424b5631000102030405060708090a0b6753e78735086de00573f5b768ef9f40fc3596fa11cee3ce4f0fc553343f4eb8"
      "fa4273f13b39");
  auto plain = decrypt_backup(file, "dev-1234");
  ASSERT_TRUE(plain.ok()) << plain.error().message;
  // The explicit length keeps the text after the NUL: 15 characters, the NUL and 6 more make 22.
  // Without it the string would end at the NUL.
  EXPECT_EQ(*plain, std::string("SQLite format 3\0 hello", 22));
  // A trailing space is another passphrase.
  auto wrong = decrypt_backup(file, "dev-1234 ");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().kind, ErrorKind::Crypto);
  EXPECT_TRUE(wrong.error().message.starts_with("decrypt failed: ")) << wrong.error().message;
}

TEST(BackupCrypto, LayoutAndRoundTrips) {
  auto empty = encrypt_backup("", "pw");
  ASSERT_TRUE(empty.ok());
  // With no plaintext only the overhead is left: 11 + 12 + 16 = 39.
  EXPECT_EQ(empty->size(), 39u);
  EXPECT_EQ(empty->substr(0, 11), "LEDGORABKV1");
  EXPECT_EQ(decrypt_backup(*empty, "pw").value(), "");

  const std::string plain(1000, 'x');
  auto a = encrypt_backup(plain, "pw");
  auto b = encrypt_backup(plain, "pw");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->size(), plain.size() + 39);
  EXPECT_NE(a->substr(11, 12), b->substr(11, 12));  // a fresh nonce each time
  EXPECT_NE(*a, *b);
  // Each file carries its own nonce, so the passphrase alone opens both although their bytes
  // differ.
  EXPECT_EQ(decrypt_backup(*a, "pw").value(), plain);
  EXPECT_EQ(decrypt_backup(*b, "pw").value(), plain);
}

// Several inputs break more than one rule, so the expected text shows which check comes first. The
// empty file also lacks the magic, yet it must be reported as too short.
TEST(BackupCrypto, ErrorsInTheirOrder) {
  auto file = encrypt_backup("some database bytes", "pw").value();
  struct Case {
    std::string name, bytes, message_start;
  };
  std::string bad_magic = file;
  bad_magic[3] = 'X';
  // The magic is right and the size is one below the minimum, 11 + 27 = 38, so only the length
  // check can refuse it.
  std::string short_magic = "LEDGORABKV1" + std::string(27, '\0');  // 38 bytes
  // One byte more passes both the length and the magic checks, leaving the tag to refuse it.
  std::string min_size = "LEDGORABKV1" + std::string(28, '\0');    // 39 bytes, wrong tag
  const Case cases[] = {
      {"38 bytes", short_magic, kTooShort},
      {"empty", "", kTooShort},
      {"39 bytes, wrong tag", min_size, "decrypt failed: "},
      {"magic differs", bad_magic, kBadMagic},
      {"other magic, long", std::string(100, 'A'), kBadMagic},
      {"cut short", file.substr(0, file.size() - 1), "decrypt failed: "},
  };
  for (const Case& c : cases) {
    auto r = decrypt_backup(c.bytes, "pw");
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().kind, ErrorKind::Crypto) << c.name;
    EXPECT_TRUE(r.error().message.starts_with(c.message_start)) << c.name << ": " << r.error().message;
  }
}

TEST(BackupCrypto, EveryFlippedByteIsRefused) {
  const auto file = encrypt_backup("0123456789abcdef", "pw").value();
  for (size_t i = 0; i < file.size(); ++i) {
    std::string damaged = file;
    // XOR with 1 changes exactly one bit, so the byte always differs from the original. The loop
    // covers all 16 + 39 = 55 positions.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    auto r = decrypt_backup(damaged, "pw");
    ASSERT_FALSE(r.ok()) << "byte " << i;
    // Bytes 0 to 10 are the magic and fail by name. From byte 11 on, damage to the nonce,
    // ciphertext or tag shows up as a failed decryption.
    EXPECT_TRUE(r.error().message.starts_with(i < 11 ? kBadMagic : "decrypt failed: ")) << "byte " << i;
  }
}

// A descriptor holding bytes in memory.
struct MemFile {
  int fd;
  // pwrite at offset 0 leaves the descriptor's own position at 0, so a stream function handed this
  // descriptor starts at the first byte.
  explicit MemFile(std::string_view bytes = {}) : fd(::memfd_create("backup-test", MFD_CLOEXEC)) {
    if (!bytes.empty()) {
      EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
  }
  ~MemFile() { ::close(fd); }
  std::string bytes() const {
    struct stat st {};
    ::fstat(fd, &st);
    std::string out(static_cast<size_t>(st.st_size), '\0');
    if (!out.empty()) {
      // pread does not move the position either, so looking at the content does not disturb later
      // use of the descriptor.
      EXPECT_EQ(::pread(fd, out.data(), out.size(), 0), st.st_size);
    }
    return out;
  }
};

std::string pattern(size_t n) {
  std::string s(n, '\0');
  // 131 * i alone repeats every 256 bytes, which would hide swapped blocks. The i / 977 term
  // shifts it: byte 0 is 0, while byte 1048576 is 1073 & 0xff = 49.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  return s;
}

TEST(BackupCryptoStream, RoundTripsEitherWayAtChunkEdges) {
  constexpr size_t kMiB = size_t(1) << 20;
  // The sizes are nothing, one byte, both sides of 1 MiB and exactly on it, and several MiB with a
  // short tail.
  for (size_t size : {size_t(0), size_t(1), kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 17}) {
    const std::string plain = pattern(size);
    MemFile in(plain), out;
    auto written = encrypt_backup_stream(in.fd, out.fd, "pw");
    ASSERT_TRUE(written.ok()) << written.error().message;
    const std::string file = out.bytes();
    // The returned count is the size of the finished file, overhead included, not that of the
    // plaintext.
    EXPECT_EQ(*written, file.size());
    EXPECT_EQ(file.size(), size + kBackupOverhead);
    // What the stream writes, the whole-file reader reads, and the reverse.
    EXPECT_EQ(decrypt_backup(file, "pw").value(), plain) << size;
    MemFile whole(encrypt_backup(plain, "pw").value()), back;
    EXPECT_TRUE(check_backup_stream(whole.fd, "pw").ok()) << size;
    // The check has just read this descriptor and the test does not rewind it, so decryption has
    // to work from wherever the check left it.
    ASSERT_TRUE(decrypt_backup_stream(whole.fd, back.fd, "pw").ok()) << size;
    EXPECT_EQ(back.bytes(), plain) << size;
  }
}

TEST(BackupCryptoStream, RefusesWithTheWholeFileErrors) {
  const std::string good = encrypt_backup(pattern(5000), "pw").value();
  std::string flipped = good;
  // Byte 2500 lies inside the ciphertext, which runs from byte 23 to 5022, so only the tag can
  // reveal the change.
  flipped[2500] = static_cast<char>(flipped[2500] ^ 0x20);
  std::string bad_magic = good;
  bad_magic[3] = 'x';
  struct Case {
    std::string file, passphrase;
  };
  for (const Case& c : {Case{good, "other"}, Case{flipped, "pw"}, Case{bad_magic, "pw"}, Case{good.substr(0, 38), "pw"},
                        Case{"", "pw"}}) {
    // The whole-file result supplies the expected error, so no message text is repeated here.
    const auto whole = decrypt_backup(c.file, c.passphrase);
    ASSERT_FALSE(whole.ok());
    MemFile in(c.file), out;
    const auto checked = check_backup_stream(in.fd, c.passphrase);
    const auto streamed = decrypt_backup_stream(in.fd, out.fd, c.passphrase);
    ASSERT_FALSE(checked.ok());
    ASSERT_FALSE(streamed.ok());
    EXPECT_EQ(checked.error().display(), whole.error().display());
    EXPECT_EQ(streamed.error().display(), whole.error().display());
  }
}

TEST(BackupCrypto, Base64StrictAndBothAlphabets) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  // The bits of fb ff split into 62, 63 and 60, which are +, / and 8. The URL alphabet writes the
  // first two as - and _ and drops the padding.
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
  EXPECT_EQ(base64url_encode("\xfb\xff"), "-_8");
  for (const char* ok : {"", "Zg==", "Zm8=", "Zm9v", "+/8="}) EXPECT_TRUE(base64_decode(ok).ok()) << ok;
  EXPECT_EQ(base64_decode("Zm9vYg==").value(), "foob");
  // These cover missing padding, whitespace, the URL alphabet, and padding that is excessive or
  // followed by more data. "Zh==" fails because two characters hold 12 bits and the 4 spare ones
  // must be zero: h is 33, g is 32.
  for (const char* bad : {"Zg", "Zg=", "Zh==", "Zm9v\n", "Zm 9v", "-_8=", "Z===", "Zg==Zg==", "===="}) {
    EXPECT_FALSE(base64_decode(bad).ok()) << bad;
  }
  // The PKCE shapes: 32 bytes give 43 characters, 16 give 22.
  EXPECT_EQ(base64url_encode(std::string(32, '\x01')).size(), 43u);
  EXPECT_EQ(base64url_encode(std::string(16, '\x01')).size(), 22u);
}

}  // namespace
}  // namespace ledgora::crypto
