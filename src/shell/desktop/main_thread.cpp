/*
 * Carries a task from the calling thread to the GTK main loop and blocks the caller until the
 * task's answer, or the shutdown flag, ends the wait.
 */
#include "shell/desktop/main_thread.h"

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace ledgora::shell {
namespace {

constexpr const char* kWindowClosed = "the window is closed";

// Shared by the waiting caller and the reply function, so an answer that comes after the caller
// gave up still writes to live memory.
struct Pending {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<ShellReply> reply;  // guarded by mu
};

struct Job {
  std::function<void(MainThreadCalls::Reply)> task;
  std::shared_ptr<Pending> pending;
};

gboolean run_job(gpointer data) {
  auto* job = static_cast<Job*>(data);
  job->task([pending = job->pending](ShellReply r) {
    {
      std::lock_guard<std::mutex> lock(pending->mu);
      if (pending->reply) return;
      pending->reply = std::move(r);
    }
    pending->cv.notify_all();
  });
  return G_SOURCE_REMOVE;
}

}  // namespace

ShellReply MainThreadCalls::call(std::function<void(Reply)> task) {
  if (down_) return ShellReply::failure(kWindowClosed);
  auto pending = std::make_shared<Pending>();
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &run_job, new Job{std::move(task), pending},
                             [](gpointer data) { delete static_cast<Job*>(data); });
  std::unique_lock<std::mutex> lock(pending->mu);
  // shut_down only sets the flag and wakes nobody, so the wait is cut into 100 ms slices and down_
  // is read again after each.
  while (!pending->reply) {
    if (down_) return ShellReply::failure(kWindowClosed);
    pending->cv.wait_for(lock, std::chrono::milliseconds(100));
  }
  return *pending->reply;
}

}  // namespace ledgora::shell
