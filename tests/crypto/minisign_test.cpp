// Signature checks of update packages: a throw-away key pair signs a package,
// then each way a signature can be wrong is refused with its own text.
#include "crypto/minisign.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/backup_crypto.h"
#include "support/minisign_signer.h"

namespace ledgora::crypto {
namespace {

using testing::MinisignSigner;

// Feeds parse_minisign_public_key and verify_minisign with keys and signature files that a
// MinisignSigner makes while the test runs, so no fixed key has to be kept. A key first goes
// through the parser, and the parsed result then checks signatures over kPackage. The refusals
// start from one good signature and spoil one thing at a time, so the exact error text shows which
// check stopped it.
const std::string kPackage = "!<arch>\ndebian-binary   0 0 0 644 4 `\n2.0\n";

// Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void. After
// a failed parse the caller goes on with a default key.
MinisignPublicKey key_of(const MinisignSigner& signer) {
  auto key = parse_minisign_public_key(signer.public_key_setting());
  EXPECT_TRUE(key.ok()) << key.error().message;
  return key.ok() ? key.value() : MinisignPublicKey{};
}

TEST(Minisign, PublicKeyReadsInEachWrittenForm) {
  MinisignSigner signer;
  const std::string file = signer.public_key_file();
  // Cuts out the second line, between the first and the last line end: in "c\nKEY\n" these are at
  // 1 and 5, giving 3 characters from position 2.
  const std::string line = file.substr(file.find('\n') + 1, file.rfind('\n') - file.find('\n') - 1);
  // The setting is the base64 text of the whole key file: 152 characters.
  EXPECT_EQ(signer.public_key_setting().size(), 152u);
  for (const std::string& text : {signer.public_key_setting(), file, line, "  " + line + "\n"}) {
    auto key = parse_minisign_public_key(text);
    ASSERT_TRUE(key.ok()) << text;
    EXPECT_EQ(key.value().key_id, signer.key_id);
    EXPECT_EQ(key.value().key, signer.public_key);
  }
  // The third text decodes to 32 bytes, too short for a key's 2 + 8 + 32; the fourth has the right
  // 42 but the wrong leading mark. The std::string wrappers give the list a single element type.
  for (const std::string& bad : {std::string(), std::string("not base64!"), base64_encode("Ed" + std::string(30, 'x')),
                                 base64_encode("XX" + std::string(40, 'x'))}) {
    auto key = parse_minisign_public_key(bad);
    ASSERT_FALSE(key.ok()) << bad;
    EXPECT_EQ(key.error().message, "the updater's public key is not a minisign public key");
  }
}

TEST(Minisign, AcceptsAPrehashedSignatureAsFileOrBase64) {
  MinisignSigner signer;
  const MinisignPublicKey key = key_of(signer);
  EXPECT_TRUE(verify_minisign(kPackage, signer.sign(kPackage), key).ok());
  EXPECT_TRUE(verify_minisign(kPackage, signer.sign_base64(kPackage), key).ok());
  // Windows line ends in a hand-copied file.
  std::string crlf;
  for (char c : signer.sign(kPackage)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify_minisign(kPackage, crlf, key).ok());
  EXPECT_TRUE(verify_minisign("", signer.sign(""), key).ok());
}

TEST(Minisign, RefusesEachWrongSignatureWithItsText) {
  MinisignSigner signer, other;
  const MinisignPublicKey key = key_of(signer);
  const std::string good = signer.sign(kPackage);

  // The same key id on another key: the id matches, the signature does not.
  MinisignSigner impostor;
  // Must be set before impostor signs, so that its signature carries the expected id and gets as
  // far as the signature check.
  impostor.key_id = signer.key_id;

  // A trusted comment changed after signing.
  std::string edited = good;
  // The 16 characters replaced are exactly "file:ledgora.deb". The package's own signature stays
  // intact, so the refusal has to come from the check on the trusted comment.
  edited.replace(edited.find("file:ledgora.deb"), 16, "file:other.debb");

  // The signature line of one package under the trusted comment of another.
  const std::string other_package = signer.sign(kPackage + "x");
  std::string swapped = good;
  {
    // Counts lines from 0, so 1 is the signature line under the untrusted comment. The file must
    // have more than n lines.
    auto line = [](const std::string& f, int n) {
      size_t pos = 0;
      for (int i = 0; i < n; ++i) pos = f.find('\n', pos) + 1;
      return f.substr(pos, f.find('\n', pos) - pos);
    };
    swapped.replace(swapped.find(line(good, 1)), line(good, 1).size(), line(other_package, 1));
  }

  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    std::string message;
  };
  // The search for "\ntrusted comment:" includes the line end because "untrusted comment:" on the
  // first line contains the same words.
  const Case cases[] = {
      {"tampered package", kPackage + " ", good, "the update's signature does not match the package"},
      {"other key pair", kPackage, other.sign(kPackage),
       "the update was signed with a different key (key id " + minisign_key_id_text(other.key_id) + ", expected " +
           minisign_key_id_text(signer.key_id) + ")"},
      {"same key id, other key", kPackage, impostor.sign(kPackage),
       "the update's signature does not match the package"},
      {"edited trusted comment", kPackage, edited,
       "the update's signature has a trusted comment that does not verify"},
      {"signature of another package", kPackage, swapped, "the update's signature does not match the package"},
      {"legacy form", kPackage, signer.sign(kPackage, "t", "Ed"),
       "the update's signature uses the legacy minisign form, which is not accepted"},
      {"unknown algorithm", kPackage, signer.sign(kPackage, "t", "EX"),
       "the update's signature uses an unknown minisign algorithm"},
      {"empty", kPackage, "", "the update's signature is not a minisign signature"},
      {"no trusted comment", kPackage, good.substr(0, good.find("\ntrusted comment:")),
       "the update's signature is not a minisign signature"},
      {"garbage", kPackage, base64_encode("hello"), "the update's signature is not a minisign signature"},
  };
  for (const Case& c : cases) {
    auto r = verify_minisign(c.data, c.signature, key);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().kind, ErrorKind::Crypto) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
  }
}

}  // namespace
}  // namespace ledgora::crypto
