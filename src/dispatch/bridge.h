// Bridge: runs command calls in the threads the program promises. Synchronous
// commands run one at a time, in arrival order, on one command thread (never
// the window's thread); the asynchronous ones run on a small worker pool.
// Every submitted call is answered exactly once through its callback, on the
// thread that ran it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/command_table.h"

namespace ledgora::dispatch {

class Bridge {
 public:
  using Done = std::function<void(Answer)>;

  Bridge(const CommandTable& table, DbState& state, AppHandle& app, int async_workers = 4);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Queues a call. Answers at once (on this thread) when the name is unknown.
  void submit(std::string name, std::optional<InJson> payload, Done done);
  // Submits and waits for the answer.
  Answer call(std::string name, std::optional<InJson> payload);

 private:
  struct Job {
    std::string name;
    std::optional<InJson> payload;  // empty: a bytes payload
    Done done;
  };
  void run_job(Job& job);
  void worker_loop(std::deque<Job>* queue, std::condition_variable* cv);

  const CommandTable& table_;
  CallContext ctx_;
  std::mutex mu_;
  std::condition_variable sync_cv_;
  std::condition_variable async_cv_;
  bool stopping_ = false;
  std::deque<Job> sync_queue_;   // guarded by mu_
  std::deque<Job> async_queue_;  // guarded by mu_
  std::vector<std::thread> threads_;
};

}  // namespace ledgora::dispatch
