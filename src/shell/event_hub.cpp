/*
 * Queues every published event as a finished frame for each open subscriber and wakes its reader.
 * A stream gets its Subscriber from subscribe and drains it with next, which can wait on the
 * condition variable or, with a zero timeout, just look. Where the hub's lock and a subscriber's
 * are both held, the hub's is taken first.
 */
#include "shell/event_hub.h"

#include <algorithm>

namespace ledgora::shell {

std::string sse_event_frame(std::string_view event, std::string_view data) {
  std::string out;
  // The 16 covers the fixed text: 7 for "event: ", 7 for the line break and "data: ", 2 for the
  // closing blank line.
  out.reserve(event.size() + data.size() + 16);
  out.append("event: ").append(event).append("\ndata: ").append(data).append("\n\n");
  return out;
}

Subscriber::Next Subscriber::next(std::chrono::milliseconds timeout, std::string* frame) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, timeout, [&] { return closed_ || !frames_.empty(); });
  // Frames are looked at before closed_, so a closed subscriber still delivers what was queued
  // before it answers Closed.
  if (!frames_.empty()) {
    *frame = std::move(frames_.front());
    frames_.pop_front();
    return Next::Frame;
  }
  return closed_ ? Next::Closed : Next::Timeout;
}

void Subscriber::set_waker(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mu_);
  waker_ = std::move(wake);
}

void Subscriber::notify() {
  cv_.notify_all();
  std::function<void()> wake;
  {
    // The waker is copied out and called without mu_, so it may itself call next or set_waker.
    std::lock_guard<std::mutex> lock(mu_);
    wake = waker_;
  }
  if (wake) wake();
}

std::shared_ptr<Subscriber> EventHub::subscribe() {
  auto sub = std::make_shared<Subscriber>();
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) sub->closed_ = true;
  else subs_.push_back(sub);
  return sub;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscriber>& sub) {
  std::lock_guard<std::mutex> lock(mu_);
  subs_.erase(std::remove(subs_.begin(), subs_.end(), sub), subs_.end());
}

void EventHub::publish(std::string_view event, std::string_view payload_json) {
  if (event.find_first_of("\r\n") != std::string_view::npos ||
      payload_json.find_first_of("\r\n") != std::string_view::npos) {
    return;
  }
  const std::string frame = sse_event_frame(event, payload_json);
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& sub : subs_) {
    {
      std::lock_guard<std::mutex> sub_lock(sub->mu_);
      if (sub->closed_) continue;
      // With 1024 frames waiting, the next event is not queued and the subscriber is closed.
      if (sub->frames_.size() >= kMaxQueued) sub->closed_ = true;  // a stream that stopped reading
      else sub->frames_.push_back(frame);
    }
    // The hub's lock is still held here, so a waker that called subscribe or unsubscribe would
    // deadlock.
    sub->notify();
  }
}

void EventHub::close() {
  std::vector<std::shared_ptr<Subscriber>> subs;
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    // Taking the list out lets the wakers below run without the hub's lock; a second close finds
    // it empty.
    subs.swap(subs_);
  }
  for (auto& sub : subs) {
    {
      std::lock_guard<std::mutex> sub_lock(sub->mu_);
      sub->closed_ = true;
    }
    sub->notify();
  }
}

std::size_t EventHub::subscriber_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return subs_.size();
}

}  // namespace ledgora::shell
