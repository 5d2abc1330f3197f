/*
 * Runs the openssl command line once to write a key and a self-signed certificate, and hands back
 * their paths.
 */
#include "support/tls_cert.h"

#include <gtest/gtest.h>

#include "platform/process.h"

namespace ledgora::testing {

TestCertificate make_test_certificate(const std::string& dir) {
  TestCertificate c{dir + "/cert.pem", dir + "/key.pem"};
  platform::ProcessOptions options;
  options.timeout = std::chrono::seconds(30);
  // Clients check an IP host against subjectAltName, not the CN, so the address must be there too;
  // -nodes avoids a passphrase prompt.
  auto ran = platform::run_process({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", c.key_file, "-out",
                                    c.cert_file, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                    "subjectAltName=IP:127.0.0.1"},
                                   options);
  // Not fatal: after a failure the paths are still returned, though the files may be missing.
  EXPECT_TRUE(ran.ok() && ran.value().succeeded()) << (ran.ok() ? ran.value().err : ran.error().message);
  return c;
}

}  // namespace ledgora::testing
