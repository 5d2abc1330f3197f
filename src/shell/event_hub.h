// EventHub: fans the back end's events out to every connected event stream
// (GET /api/events). Each stream holds a Subscriber with its own queue of
// ready-made server-sent-event frames.
//
// Thread-safety: every method may be called from any thread. publish never
// blocks on a slow stream: a stream whose queue is full is closed instead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ledgora::shell {

// "event: NAME\ndata: DATA\n\n".
std::string sse_event_frame(std::string_view event, std::string_view data);
inline constexpr const char* kSsePing = ": ping\n\n";

class Subscriber {
 public:
  enum class Next { Frame, Timeout, Closed };
  // Waits up to timeout for the next frame, which it moves into *frame.
  Next next(std::chrono::milliseconds timeout, std::string* frame);
  // Called (from the publishing thread) whenever a frame is queued or the
  // subscriber is closed.
  void set_waker(std::function<void()> wake);

 private:
  friend class EventHub;
  void notify();
  std::function<void()> waker_;     // guarded by mu_
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> frames_;  // guarded by mu_
  bool closed_ = false;             // guarded by mu_
};

class EventHub {
 public:
  static constexpr std::size_t kMaxQueued = 1024;

  // A new stream's subscriber; already closed when the hub is closed.
  std::shared_ptr<Subscriber> subscribe();
  void unsubscribe(const std::shared_ptr<Subscriber>& sub);
  // Queues the event for every stream. An event name with a line break is
  // dropped (it would break the frame).
  void publish(std::string_view event, std::string_view payload_json);
  // Closes every stream and refuses new ones (at shutdown).
  void close();
  std::size_t subscriber_count() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Subscriber>> subs_;  // guarded by mu_
  bool closed_ = false;                            // guarded by mu_
};

}  // namespace ledgora::shell
