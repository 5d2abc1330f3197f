// The portal's HTTPS listener for desktop updates (cpp-httplib over OpenSSL,
// with a certificate and key given by the operator). It serves one folder:
//
//   GET /api/desktop/updater/{target}/{arch}/{current_version}
//       update.json of the folder (the signed update's description) when its
//       version is newer than current_version, else 204 No Content
//   GET /downloads/...   the files under downloads/ (latest.json, packages)
//
// Everything else is 404. Nothing is written to the folder.
//
// Thread-safety: bind, start and stop from one thread; requests are answered
// on httplib's pool.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "base/result.h"

namespace httplib {
class SSLServer;
}

namespace ledgora::portal {

struct UpdateServerOptions {
  std::string folder;
  std::string cert_file;  // PEM
  std::string key_file;   // PEM
};

class UpdateServer {
 public:
  // Fails when the folder is missing or the certificate and key do not load.
  static Result<std::unique_ptr<UpdateServer>> open(const UpdateServerOptions& options);
  ~UpdateServer();

  // Binds host:port (0: a free port); answers the port.
  Result<int> bind(const std::string& host, int port);
  // Serves on a thread of its own until stop().
  void start();
  void stop();

 private:
  explicit UpdateServer(UpdateServerOptions options);
  void install_routes();

  UpdateServerOptions options_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
};

}  // namespace ledgora::portal
