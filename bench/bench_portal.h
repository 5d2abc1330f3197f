// For the sync benchmarks: ledgora-portal's server in this process on
// 127.0.0.1 (open sign-up, cheap password hashing), and a command run
// through the program's table that ends the run when it fails.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/db_state.h"
#include "commands/program/program_table.h"
#include "dispatch/command_table.h"
#include "net/url.h"
#include "portal/portal_server.h"

namespace ledgora::bench {

// Runs a portal server on a thread of its own for as long as the object lives. The constructor
// opens the store, binds the port, starts the thread and returns only once the server reports that
// it is running, so url() can be used at once. The destructor stops the server and then joins the
// thread.
class InProcessPortal {
 public:
  explicit InProcessPortal(const std::string& db_path) {
    net::set_loopback_only_for_tests(true);
    portal::PortalOptions options;
    options.db_path = db_path;
    options.open_signup = true;
    options.hash_iterations = 1000;
    server_ = std::move(portal::PortalServer::open(options)).value();
    // Port 0 lets the system choose a free port; bind returns the chosen one, which the address
    // needs.
    url_ = "http://127.0.0.1:" + std::to_string(*server_->bind("127.0.0.1", 0));
    thread_ = std::thread([this] { server_->run(); });
    while (!server_->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~InProcessPortal() {
    // Must come before the join, which waits for run() to return.
    server_->stop();
    thread_.join();
  }
  // The thread holds this object's address, so it must be neither copied nor moved.
  InProcessPortal(const InProcessPortal&) = delete;
  InProcessPortal& operator=(const InProcessPortal&) = delete;

  const std::string& url() const { return url_; }
  const portal::PortalServer& server() const { return *server_; }

 private:
  std::unique_ptr<portal::PortalServer> server_;
  std::string url_;
  std::thread thread_;
};

inline InJson run_or_exit(DbState& state, const std::string& name, const InJson& args) {
  dispatch::CallContext ctx{&state, nullptr};
  dispatch::Payload payload{&args};
  dispatch::Answer a = dispatch::run_command(commands::program_table(), ctx, name, payload);
  if (!a.ok) {
    std::fprintf(stderr, "%s failed: %s\n", name.c_str(), a.text.c_str());
    std::exit(1);
  }
  return InJson::parse(a.text, nullptr, false);
}

}  // namespace ledgora::bench
