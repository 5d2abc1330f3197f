#include "shell/desktop/run_app.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

#include "commands/program/program_table.h"
#include "dispatch/bridge.h"
#include "net/url.h"
#include "shell/app_context.h"
#include "shell/background_services.h"
#include "shell/desktop/window_host.h"
#include "shell/event_hub.h"
#include "shell/headless_host.h"
#include "shell/http_server.h"
#include "shell/launch_options.h"
#include "shell/security.h"
#include "shell/shell_app_handle.h"

namespace ledgora::shell {
namespace {

// The setup hook: runs once the host is up. The services stop when the
// answer goes, before the state and the handle they use.
std::unique_ptr<BackgroundServices> setup_app(DbState& state, AppHandle& app) {
  return start_background_services(state, app);
}

// Builds the context on its own 8 MiB thread; exits 101 when that fails.
std::optional<AppContext> build_context(const AssetTable& assets) {
  std::optional<Result<AppContext>> built;
  std::string failure = "the builder ended abnormally";
  bool started = run_on_sized_stack(kContextStackBytes, [&] {
    try {
      built.emplace(create_app_context(assets));
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
    }
  });
  if (!started) {
    std::cerr << "ledgora: unable to create thread with 8MiB stack\n";
    std::abort();
  }
  if (built && built->ok()) return std::move(built->value());
  if (built) failure = built->error().display();
  std::cerr << "ledgora: error while building the application context during its creation: " << failure << '\n';
  return std::nullopt;
}

// Starts the program again in place of this process.
[[noreturn]] void restart_self(char** argv) {
  if (DIR* fds = opendir("/proc/self/fd")) {
    int own = dirfd(fds);
    while (dirent* e = readdir(fds)) {
      int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != own) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    closedir(fds);
  }
  execv("/proc/self/exe", argv);
  std::cerr << "ledgora: could not restart: " << std::strerror(errno) << '\n';
  std::_Exit(1);
}

int g_signal_pipe[2] = {-1, -1};

void on_quit_signal(int) {
  const char byte = 1;
  ssize_t ignored = write(g_signal_pipe[1], &byte, 1);  // async-signal-safe
  (void)ignored;
}

// SIGINT and SIGTERM ask the host to quit. The handler only writes to a
// pipe (whatever thread the signal lands on); a thread of its own reads it.
void watch_signals(HeadlessHost& host) {
  if (pipe2(g_signal_pipe, O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = &on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::thread([&host] {
    char byte;
    while (read(g_signal_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    host.request_quit(0, false);
  }).detach();
}

int run_with_host(const LaunchOptions& options, const AssetTable& assets, char** argv) {
  const bool serve = options.mode == LaunchOptions::Mode::Serve;
  if (!serve && !gtk_init_check(nullptr, nullptr)) {
    std::cerr << "ledgora: cannot open the window (no display); `ledgora --serve` serves the interface to a "
                 "browser\n";
    return 1;
  }

  // A window driven by WebDriver is a test's, and a screenshot run ends
  // once the page has loaded: nothing either asks for (the update dock's
  // check of the maker's portal among them) leaves this PC.
  if (options.automation || options.screenshot_path) net::set_loopback_only_for_tests(true);

  DbState state;
  std::optional<AppContext> context = build_context(assets);
  if (!context) return 101;

  EventHub hub;
  ShellAppHandle app(hub);
  dispatch::Bridge bridge(commands::program_table(), state, app);

  HeadlessHost headless;
  std::unique_ptr<WindowHost> window;
  if (!serve) window = std::make_unique<WindowHost>(context->window);
  ShellHost& host = serve ? static_cast<ShellHost&>(headless) : *window;

  if (serve) watch_signals(headless);
  ShellServer server(bridge, hub, host, *context, make_launch_token());
  Result<int> port = server.start(options.port);
  if (!port.ok()) {
    std::cerr << "ledgora: " << port.error().display() << '\n';
    return 1;
  }

  const std::string url = launch_url(server.page_url(), options.portal_url);
  QuitRequest quit;
  std::unique_ptr<BackgroundServices> services;
  if (serve) {
    std::cout << url << '\n' << std::flush;
    services = setup_app(state, app);
    quit = headless.wait();
  } else {
    window->create(url, *port, options.screenshot_path, options.automation);
    auto on_signal = +[](gpointer data) -> gboolean {
      static_cast<WindowHost*>(data)->request_quit(0, false);
      return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGINT, on_signal, window.get());
    g_unix_signal_add(SIGTERM, on_signal, window.get());
    services = setup_app(state, app);
    quit = window->run();
  }
  services.reset();
  server.stop();
  if (quit.restart) restart_self(argv);
  return quit.code;
}

}  // namespace

int run_app(int argc, char** argv, const AssetTable& assets) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  std::optional<LaunchOptions> options = parse_launch_args(args, &error);
  if (!options) {
    std::cerr << "ledgora: " << error << '\n' << kUsage << '\n';
    return 2;
  }
  if (options->mode == LaunchOptions::Mode::Help) {
    std::cout << kHelp;
    return 0;
  }
  if (options->mode == LaunchOptions::Mode::Version) {
    std::cout << app_identity().product_name << ' ' << app_identity().version << '\n';
    return 0;
  }
  return run_with_host(*options, assets, argv);
}

}  // namespace ledgora::shell
