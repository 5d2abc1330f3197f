// A throw-away minisign key pair for tests: signs data the way the release
// tool does, so the updater's checks can be driven with real signatures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ledgora::testing {

class MinisignSigner {
 public:
  // A fresh Ed25519 key pair with a random key id.
  MinisignSigner();

  // The public-key file's text and its base64 form (the updater's setting).
  std::string public_key_file() const;
  std::string public_key_setting() const;

  // A signature file over data. algorithm "ED" signs BLAKE2b-512(data),
  // "Ed" (legacy) signs the data itself.
  std::string sign(std::string_view data, std::string_view trusted_comment = "timestamp:1\tfile:ledgora.deb",
                   std::string_view algorithm = "ED") const;
  // The same, as the base64 text an update description carries.
  std::string sign_base64(std::string_view data) const;

  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};
};

}  // namespace ledgora::testing
