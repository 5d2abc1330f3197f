/*
 * Checks a streaming SipHash hasher against published outputs for a fixed key, then checks that
 * input fed in pieces hashes like the same bytes in one write.
 */
#include "base/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace ledgora {
namespace {

// The reference vectors of SipHash-2-4: key 00 01 .. 0f, messages 00 01 .. (n-1).
TEST(SipHash, MatchesTheReferenceVectors) {
  const uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  struct Case {
    // The lengths sit around the eight-byte block: 7 is the longest partial block, 8 one full
    // block, 15 a full block plus seven bytes.
    size_t length;
    uint64_t hash;
  } cases[] = {{0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL}, {7, 0xab0200f58b01d137ULL},
               {8, 0x93f5f5799a932462ULL}, {15, 0xa129ca6149be45e5ULL}};
  for (const Case& c : cases) {
    std::string message;
    for (size_t i = 0; i < c.length; ++i) message.push_back(static_cast<char>(i));
    SipHasher h(2, 4, k0, k1);
    h.write(message);
    EXPECT_EQ(h.finish(), c.hash) << "length " << c.length;
  }
}

TEST(SipHash, PiecesHashLikeTheWhole) {
  SipHasher whole(1, 3), pieces(1, 3);
  // Both sides get the same ten bytes; the pieces end at 3, 4, 9 and 10, so the first block fills
  // in the middle of "value".
  whole.write("key\xff" "value\xff");
  pieces.write("key");
  pieces.write_byte(0xFF);
  pieces.write("value");
  pieces.write_byte(0xFF);
  EXPECT_EQ(whole.finish(), pieces.finish());
  EXPECT_NE(SipHasher(1, 3).finish(), SipHasher(2, 4).finish());
}

}  // namespace
}  // namespace ledgora
