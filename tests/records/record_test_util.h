// Helpers of the record tests: decode a record from JSON text through the
// parsed-argument path, and name a record's encoded keys.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/record.h"

namespace ledgora::testing {

// The decode error for `json`; fails the test when the decode succeeds.
template <class R>
std::string decode_error(const std::string& json) {
  R r{};
  std::string err;
  EXPECT_FALSE(decode_record(InJson::parse(json), r, err)) << json;
  return err;
}

// The decoded record; fails the test when the decode fails.
template <class R>
R decode_ok(const std::string& json) {
  R r{};
  std::string err;
  EXPECT_TRUE(decode_record(InJson::parse(json), r, err)) << json << ": " << err;
  return r;
}

template <class R>
std::string encode_text(const R& r) {
  return to_json_text(encode_record(r));
}

// The keys of the encoded record, in output order.
template <class R>
std::vector<std::string> encoded_keys(const R& r) {
  std::vector<std::string> keys;
  const OutJson encoded = encode_record(r);
  for (const auto& item : encoded.items()) keys.push_back(item.key());
  return keys;
}

struct ErrorCase {
  const char* json;
  const char* want;
};

}  // namespace ledgora::testing
