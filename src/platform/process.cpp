/*
 * Spawns a program with its output on pipes and moves all data in one poll loop, so that neither
 * side stalls on a full pipe while the other waits. A call goes through fixed stages: pipes,
 * spawn, closing the child's ends, the loop, then the wait for the exit. One deadline covers both
 * the loop and the wait. The reading and writing helpers each take a turn without blocking and
 * tell by their result whether the descriptor is still of use.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace ledgora::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Closes the descriptors it holds when it goes out of scope.
struct Fds {
  // Pointers to the variables rather than copies of the numbers, so a descriptor that close_fd has
  // already set to -1 is not closed a second time.
  std::vector<int*> owned;
  ~Fds() {
    for (int* fd : owned) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
};

// The -1 left behind also tells the poll loop that this stream is finished.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// This environment with the overrides applied; the strings back the pointers.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : overrides) {
      // The '=' has to follow the name directly, so an override of "LANG" replaces "LANG=en" but
      // leaves "LANGUAGE=en" in place.
      replaced = replaced || (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                              entry[name.size()] == '=');
    }
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [name, value] : overrides) out.push_back(name + "=" + value);
  return out;
}

// The result points into the strings, which must outlive it and not be changed meanwhile. The null
// at the end is what the spawn call needs to find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Appends what one read gives; false at the end of the stream.
bool drain(int fd, std::string& into, size_t cap) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // Bytes over the cap are still read, so the child does not block on a full pipe. With a cap
      // of 100 and 90 bytes held, a read of 30 appends 10 and drops 20.
      size_t room = into.size() < cap ? cap - into.size() : 0;
      into.append(buf, std::min(room, static_cast<size_t>(n)));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // Having nothing to read just now is not the end of the stream; another error is treated as
    // one.
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Writes as much of the input as the pipe takes without SIGPIPE reaching
// the process: the signal is blocked on this thread and a pending one is
// consumed. False when the reader has gone.
bool feed(int fd, const std::string& input, size_t& written) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t pending_before;
  // Taken before the write, to tell a SIGPIPE that was already pending from one caused here. Only
  // the latter is consumed below, while it is still blocked; restoring the old mask first could
  // deliver it.
  sigpending(&pending_before);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  bool alive = true;
  while (written < input.size()) {
    ssize_t n = ::write(fd, input.data() + written, input.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) alive = false;
    break;
  }
  if (!alive && !sigismember(&pending_before, SIGPIPE)) {
    timespec zero{0, 0};
    sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  return alive;
}

void record_status(int status, ProcessResult& result) {
  // -1 marks a status that was lost. The result keeps its exit_code of -1, so succeeded() is
  // false.
  if (status == -1) return;
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

// Capped at 1000 ms, which keeps the value within int; the poll loop checks the deadline again on
// each turn, so longer time-outs still hold.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

}  // namespace

Result<ProcessResult> run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (argv.empty() || argv[0].empty()) return AppError::io("no program to run");
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
  Fds fds{{&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1], &in_pipe[0], &in_pipe[1]}};
  const bool has_input = !options.input.empty();
  // O_CLOEXEC keeps these descriptors out of children that other threads spawn at the same time;
  // one holding a write end would delay the end of the stream. The dup2 copies made for this child
  // do not carry the flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 ||
      (has_input && ::pipe2(in_pipe, O_CLOEXEC) != 0)) {
    return AppError::io(std::strerror(errno));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (has_input) posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setsigdefault(&attr, &default_signals);
  // Group 0 means a new group whose id is the child's pid, which is why a kill of -pid reaches its
  // descendants too.
  posix_spawnattr_setpgroup(&attr, 0);
  // The mask, default signals and group set above take effect only through these flags.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs = pointers(args);
  std::vector<std::string> env = child_environment(options.env);
  std::vector<char*> env_ptrs = pointers(env);

  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, args[0].c_str(), &actions, &attr, arg_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return AppError::io(std::strerror(spawned));

  // While the parent held a write end open, its own reads would never see the end of the stream.
  // Closing the read end of stdin lets a write fail once the child is gone.
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  close_fd(in_pipe[0]);
  for (int fd : {out_pipe[0], err_pipe[0], in_pipe[1]}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }

  ProcessResult result;
  const Clock::time_point deadline = Clock::now() + options.timeout;
  size_t written = 0;
  bool exited = false;
  int status = 0;
  while (out_pipe[0] >= 0 || err_pipe[0] >= 0 || in_pipe[1] >= 0) {
    if (Clock::now() >= deadline) break;
    pollfd polled[3];
    int n = 0;
    if (out_pipe[0] >= 0) polled[n++] = {out_pipe[0], POLLIN, 0};
    if (err_pipe[0] >= 0) polled[n++] = {err_pipe[0], POLLIN, 0};
    if (in_pipe[1] >= 0) polled[n++] = {in_pipe[1], POLLOUT, 0};
    int ready = ::poll(polled, static_cast<nfds_t>(n), remaining_ms(deadline));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (int i = 0; i < n; ++i) {
      // A hang-up sets revents as well, so the read that finds the end of the stream takes place.
      if (polled[i].revents == 0) continue;
      int fd = polled[i].fd;
      if (fd == in_pipe[1]) {
        // Closing the pipe is how the child learns that its input is complete.
        if (!feed(fd, options.input, written) || written == options.input.size()) close_fd(in_pipe[1]);
      } else if (fd == out_pipe[0]) {
        if (!drain(fd, result.out, options.max_output_bytes)) close_fd(out_pipe[0]);
      } else if (fd == err_pipe[0]) {
        if (!drain(fd, result.err, options.max_output_bytes)) close_fd(err_pipe[0]);
      }
    }
  }
  // The streams are closed (or the time is up); wait for the exit itself.
  while (!exited) {
    // Tried before the deadline is looked at, so a child that has exited is not counted as timed
    // out, even if a descendant kept its output open until then.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      exited = true;
      break;
    }
    if (done < 0 && errno == ECHILD) {  // reaped elsewhere (SIGCHLD ignored): the status is lost
      exited = true;
      status = -1;
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!exited && !options.kill_on_timeout) {
    result.timed_out = true;
    // The detached thread takes pid by value because this call returns first. It waits for the
    // child so that no zombie stays behind.
    std::thread([pid] {
      int ignored = 0;
      while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return result;
  }
  if (!exited) {
    result.timed_out = true;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    // The child must still be reaped after the kill; its status then gives SIGKILL as the signal,
    // unless it had ended on its own just before.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  record_status(status, result);
  return result;
}

}  // namespace ledgora::platform
