/*
 * Decides which addresses may leave the window and starts xdg-open for them. Both open functions
 * check their argument and then share spawn_opener. An empty string means success all the way up,
 * and it covers only the start of the program: its exit status is not looked at. navigation_choice
 * opens nothing itself; it only returns a verdict on the address.
 */
#include "shell/external_open.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace ledgora::shell {

bool is_openable_url(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") return false;
  for (char c : url) {
    // The cast matters: where char is signed, a UTF-8 byte such as 0xC3 would be negative and
    // count as a control character.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

namespace {

std::string spawn_opener(const std::string& target) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input and output go to /dev/null; standard error stays the one this process has.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  // The child starts with no blocked signals and default dispositions,
  // whatever this process blocks or ignores.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "xdg-open", &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so rc goes to strerror and errno is not
  // consulted.
  if (rc != 0) return std::string("could not start xdg-open: ") + std::strerror(rc);
  // A finished child stays a zombie until it is waited for; a detached thread does that without
  // holding up the caller.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return {};
}

}  // namespace

std::string open_external(const std::string& url) {
  if (!is_openable_url(url)) return "this address cannot be opened";
  return spawn_opener(url);
}

std::string open_local_file(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file passes, while a directory or device is
  // refused.
  if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return "this file cannot be opened";
  }
  return spawn_opener(path);
}

}  // namespace ledgora::shell

namespace ledgora::shell {
namespace {

bool is_own_origin(std::string_view uri, int port) {
  for (std::string origin : {"http://127.0.0.1:", "http://localhost:"}) {
    origin += std::to_string(port);
    if (uri.size() >= origin.size() && uri.substr(0, origin.size()) == origin &&
        (uri.size() == origin.size() || uri[origin.size()] == '/')) {
      return true;
    }
  }
  return false;
}

}  // namespace

NavigationChoice navigation_choice(std::string_view uri, int port, bool new_window) {
  // This test comes first because the own origin is also an http address; is_openable_url would
  // send the page's own links outside.
  if (is_own_origin(uri, port)) return new_window ? NavigationChoice::Block : NavigationChoice::Allow;
  if (new_window) return is_openable_url(uri) ? NavigationChoice::OpenOutside : NavigationChoice::Block;
  if (uri == "about:blank" || uri == "about:srcdoc") return NavigationChoice::Allow;
  if (uri.substr(0, 5) == "blob:" && is_own_origin(uri.substr(5), port)) return NavigationChoice::Allow;
  return is_openable_url(uri) ? NavigationChoice::OpenOutside : NavigationChoice::Block;
}

}  // namespace ledgora::shell
