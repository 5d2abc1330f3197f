// A throw-away self-signed certificate for 127.0.0.1 (made with `openssl req`
// through the process layer), for tests of HTTPS servers on this PC.
#pragma once

#include <string>

namespace ledgora::testing {

struct TestCertificate {
  std::string cert_file;  // PEM; also the file a client trusts
  std::string key_file;   // PEM, unencrypted
};

// Writes cert.pem and key.pem into dir; fails the test when openssl cannot.
TestCertificate make_test_certificate(const std::string& dir);

}  // namespace ledgora::testing
