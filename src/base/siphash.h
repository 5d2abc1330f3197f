// SipHash with a 128-bit key (two 64-bit halves) and a choice of rounds:
// SipHash-2-4 is the reference form, SipHash-1-3 the faster one.
#pragma once

#include <cstdint>
#include <string_view>

namespace ledgora {

class SipHasher {
 public:
  SipHasher(int compression_rounds, int final_rounds, uint64_t k0 = 0, uint64_t k1 = 0);
  void write(std::string_view bytes);
  void write_byte(uint8_t b);
  uint64_t finish() const;

 private:
  void compress(uint64_t m);
  int c_, d_;
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;   // bytes not yet compressed, little-endian
  int tail_len_ = 0;
  uint64_t length_ = 0;
};

}  // namespace ledgora
