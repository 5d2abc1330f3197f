/*
 * Hands command calls to worker threads through two queues that share one mutex, each with its own
 * condition variable. submit picks the queue from the command's mode, a worker pops the job and
 * runs it through run_command, and the callback receives the answer. The synchronous queue has a
 * single worker, which is what keeps its commands in order.
 */
#include "dispatch/bridge.h"

#include <future>

namespace ledgora::dispatch {

Bridge::Bridge(const CommandTable& table, DbState& state, AppHandle& app, int async_workers)
    : table_(table), ctx_{&state, &app} {
  threads_.emplace_back([this] { worker_loop(&sync_queue_, &sync_cv_); });
  for (int i = 0; i < async_workers; ++i) {
    threads_.emplace_back([this] { worker_loop(&async_queue_, &async_cv_); });
  }
}

Bridge::~Bridge() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  sync_cv_.notify_all();
  async_cv_.notify_all();
  // Workers leave only once their queue is empty, so joining waits for the jobs already queued and
  // their callbacks.
  for (auto& t : threads_) t.join();
}

void Bridge::submit(std::string name, std::optional<InJson> payload, Done done) {
  const CommandEntry* entry = table_.find(name);
  if (!entry) {
    done(Answer::failure(not_found_text(name)));
    return;
  }
  const bool async = entry->mode == Mode::Async;
  {
    std::lock_guard<std::mutex> lock(mu_);
    (async ? async_queue_ : sync_queue_).push_back(Job{std::move(name), std::move(payload), std::move(done)});
  }
  (async ? async_cv_ : sync_cv_).notify_one();
}

// Blocks until a worker has answered. A synchronous command must not call this for another
// synchronous one: it would wait for the very thread it occupies.
Answer Bridge::call(std::string name, std::optional<InJson> payload) {
  std::promise<Answer> promise;
  auto future = promise.get_future();
  submit(std::move(name), std::move(payload), [&promise](Answer a) { promise.set_value(std::move(a)); });
  return future.get();
}

void Bridge::run_job(Job& job) {
  Payload payload{job.payload ? &*job.payload : nullptr};
  job.done(run_command(table_, ctx_, job.name, payload));
}

void Bridge::worker_loop(std::deque<Job>* queue, std::condition_variable* cv) {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv->wait(lock, [&] { return stopping_ || !queue->empty(); });
      if (queue->empty()) return;  // stopping with nothing left
      job = std::move(queue->front());
      queue->pop_front();
    }
    // The lock is released by now, so a long command holds up neither submit nor the other
    // workers.
    run_job(job);
  }
}

}  // namespace ledgora::dispatch
