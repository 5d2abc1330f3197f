// ledgora-portal: the local stand-in for the maker's portal.
//
//   ledgora-portal --db PATH [--listen HOST:PORT] [--open-signup] [--allow-remote]
//                  [--updates DIR --tls-cert FILE --tls-key FILE [--tls-listen HOST:PORT]]
//   ledgora-portal --db PATH --add-account EMAIL   (the password is read from stdin)
//
// Listens on 127.0.0.1:3000 unless told otherwise; port 0 picks a free port.
// The first line on stdout is "listening on http://HOST:PORT". A host that is
// not this PC's loopback needs --allow-remote. With --updates the desktop
// updates of DIR are served over HTTPS as well (127.0.0.1:3443 unless
// --tls-listen says otherwise), announced by a second line "listening on
// https://HOST:PORT".
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "net/url.h"
#include "portal/portal_server.h"
#include "portal/update_server.h"

namespace {

constexpr const char* kUsage =
    "usage: ledgora-portal --db PATH [--listen HOST:PORT] [--open-signup] [--allow-remote]\n"
    "                      [--updates DIR --tls-cert FILE --tls-key FILE [--tls-listen HOST:PORT]]\n"
    "       ledgora-portal --db PATH --add-account EMAIL   (password on stdin)\n";

// What parse_flags() collects for main(). Hosts are kept without the brackets of an IPv6 address;
// bracketed() puts them back where a URL or classify_host() needs them.
struct Flags {
  ledgora::portal::PortalOptions options;
  std::string host = "127.0.0.1";
  int port = 3000;
  bool allow_remote = false;
  // When set, main() adds this account and exits without listening.
  std::string add_account;
  ledgora::portal::UpdateServerOptions updates;
  std::string tls_host = "127.0.0.1";
  int tls_port = 3443;
};

// Splits at the last colon, so an IPv6 host keeps its own colons: "[::1]:3000" gives host "::1"
// and port 3000. The outputs are written only on success, so a refused text leaves the defaults in
// place.
bool parse_listen(const std::string& text, std::string* host, int* port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  std::string h = text.substr(0, colon);
  if (h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  std::string p = text.substr(colon + 1);
  // At most five digits, and at least one by the colon test above, so std::stoi can neither throw
  // nor overflow. 99999 still gets through here and falls to the range check.
  if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
  int value = std::stoi(p);
  if (value > 65535 || h.empty()) return false;
  *host = h;
  *port = value;
  return true;
}

// Answers false (after printing why) when the command line is unusable.
bool parse_flags(int argc, char** argv, Flags* flags) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument whatever it looks like, even one starting with "--", and moves i
    // past it so the loop does not read it as an option. Null when the command line ends first.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::cerr << name << " needs a value\n";
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--db") {
      const char* v = value("--db");
      if (!v) return false;
      flags->options.db_path = v;
    } else if (arg == "--listen") {
      const char* v = value("--listen");
      if (!v) return false;
      if (!parse_listen(v, &flags->host, &flags->port)) {
        std::cerr << "--listen wants HOST:PORT, such as 127.0.0.1:3000\n";
        return false;
      }
    } else if (arg == "--updates" || arg == "--tls-cert" || arg == "--tls-key") {
      const char* v = value(arg.c_str());
      if (!v) return false;
      (arg == "--updates" ? flags->updates.folder : arg == "--tls-cert" ? flags->updates.cert_file
                                                                        : flags->updates.key_file) = v;
    } else if (arg == "--tls-listen") {
      const char* v = value("--tls-listen");
      if (!v) return false;
      if (!parse_listen(v, &flags->tls_host, &flags->tls_port)) {
        std::cerr << "--tls-listen wants HOST:PORT, such as 127.0.0.1:3443\n";
        return false;
      }
    } else if (arg == "--open-signup") {
      flags->options.open_signup = true;
    } else if (arg == "--allow-remote") {
      flags->allow_remote = true;
    } else if (arg == "--add-account") {
      const char* v = value("--add-account");
      if (!v) return false;
      flags->add_account = v;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      // Leaves before the check for --db below, so help works on its own.
      std::exit(0);
    } else {
      std::cerr << "unknown option " << arg << "\n";
      return false;
    }
  }
  if (flags->options.db_path.empty()) {
    std::cerr << "--db PATH is required\n";
    return false;
  }
  // The three go together or not at all. The first test catches a folder without TLS files and the
  // reverse; the second catches half a pair. For example --updates with only --tls-cert passes the
  // first test and fails the second.
  const bool tls_given = !flags->updates.cert_file.empty() || !flags->updates.key_file.empty();
  if (tls_given != !flags->updates.folder.empty() ||
      (tls_given && (flags->updates.cert_file.empty() || flags->updates.key_file.empty()))) {
    std::cerr << "--updates, --tls-cert and --tls-key go together\n";
    return false;
  }
  return true;
}

// Gives "::1" as "[::1]", since its colons would otherwise run into the port of a URL. Names and
// IPv4 addresses pass unchanged.
std::string bracketed(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

// Exit status: 2 for a refused command line, 1 when opening, binding or adding the account fails,
// 0 after a normal stop or an added account.
int main(int argc, char** argv) {
  Flags flags;
  if (!parse_flags(argc, argv, &flags)) {
    std::cerr << kUsage;
    return 2;
  }
  // Both hosts are checked even without --updates, where the default tls_host passes. With
  // --add-account nothing listens, so the hosts do not matter.
  for (const std::string* host : {&flags.host, &flags.tls_host}) {
    if (flags.add_account.empty() &&
        ledgora::net::classify_host(bracketed(*host)) != ledgora::net::HostClass::Loopback && !flags.allow_remote) {
      std::cerr << "ledgora-portal: " << *host << " is not a loopback address; add --allow-remote to serve other PCs\n";
      return 2;
    }
  }

  auto server = ledgora::portal::PortalServer::open(flags.options);
  if (!server.ok()) {
    std::cerr << "ledgora-portal: " << server.error().display() << "\n";
    return 1;
  }

  if (!flags.add_account.empty()) {
    std::string password;
    std::getline(std::cin, password);
    // getline() removes only the '\n'. From input with CRLF line ends the '\r' would otherwise
    // become part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    auto added = (*server)->add_account(flags.add_account, password);
    if (!added.ok()) {
      std::cerr << "ledgora-portal: " << added.error().display() << "\n";
      return 1;
    }
    // A taken e-mail is not an error result but a good one that holds false, hence the second
    // test.
    if (!*added) {
      std::cerr << "ledgora-portal: an account with that e-mail exists already\n";
      return 1;
    }
    std::cout << "account added\n";
    return 0;
  }

  // SIGINT and SIGTERM stop the server from a thread of their own.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the servers are bound and run, because a new thread inherits this mask. The
  // signals then wait for sigwait() below instead of ending the process. The --add-account branch
  // has returned by now, so Ctrl+C still breaks off its wait for the password.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto port = (*server)->bind(flags.host, flags.port);
  if (!port.ok()) {
    std::cerr << "ledgora-portal: " << port.error().display() << "\n";
    return 1;
  }
  // Prints the port bind() returned, not the one asked for, which matters with port 0. std::endl
  // flushes, so a program reading through a pipe sees the line at once.
  std::cout << "listening on http://" << bracketed(flags.host) << ":" << *port << std::endl;

  std::unique_ptr<ledgora::portal::UpdateServer> updates;
  if (!flags.updates.folder.empty()) {
    auto opened = ledgora::portal::UpdateServer::open(flags.updates);
    if (!opened.ok()) {
      std::cerr << "ledgora-portal: " << opened.error().display() << "\n";
      return 1;
    }
    updates = std::move(opened).value();
    auto tls_port = updates->bind(flags.tls_host, flags.tls_port);
    if (!tls_port.ok()) {
      std::cerr << "ledgora-portal: " << tls_port.error().display() << "\n";
      return 1;
    }
    // Started only after bind() succeeded, and announced after that, so the second line never
    // names an address that could not be bound.
    updates->start();
    std::cout << "listening on https://" << bracketed(flags.tls_host) << ":" << *tls_port << std::endl;
  }

  ledgora::portal::PortalServer* raw = server->get();
  // The signal set is captured by value because the thread is detached and shares no lifetime with
  // main()'s locals. sigwait() needs the signals blocked in this thread too, which it inherits.
  std::thread([raw, stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    raw->stop();
  }).detach();
  // Holds the main thread until stop() from the signal thread ends it; only then is the update
  // server stopped.
  raw->run();
  if (updates) updates->stop();
  return 0;
}
