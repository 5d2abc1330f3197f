// The event hub behind GET /api/events.
#include "shell/event_hub.h"

#include <gtest/gtest.h>

#include <thread>

namespace ledgora::shell {
namespace {

using namespace std::chrono_literals;

TEST(EventHub, EveryStreamGetsEveryEventInOrder) {
  EventHub hub;
  auto a = hub.subscribe(), b = hub.subscribe();
  EXPECT_EQ(hub.subscriber_count(), 2u);
  hub.publish("sync://push-finished", R"({"ok":true})");
  hub.publish("backup://auto", R"({"status":"ok"})");
  // Each stream has its own queue: draining the first takes nothing from the second. The frames
  // are already queued, so a wait of 0 ms is enough.
  for (auto* sub : {a.get(), b.get()}) {
    std::string frame;
    ASSERT_EQ(sub->next(0ms, &frame), Subscriber::Next::Frame);
    EXPECT_EQ(frame, "event: sync://push-finished\ndata: {\"ok\":true}\n\n");
    ASSERT_EQ(sub->next(0ms, &frame), Subscriber::Next::Frame);
    EXPECT_EQ(frame, "event: backup://auto\ndata: {\"status\":\"ok\"}\n\n");
    EXPECT_EQ(sub->next(10ms, &frame), Subscriber::Next::Timeout);
  }
  // The handle stays usable after this; it just gets no new events, hence Timeout and not Closed.
  hub.unsubscribe(a);
  hub.publish("x://y", "1");
  std::string frame;
  EXPECT_EQ(a->next(0ms, &frame), Subscriber::Next::Timeout);
  EXPECT_EQ(b->next(0ms, &frame), Subscriber::Next::Frame);
}

TEST(EventHub, LineBreaksWouldSplitTheFrameSoTheEventIsDropped) {
  EventHub hub;
  auto sub = hub.subscribe();
  // The break is in the name here and in the data below. Both events are dropped whole, so the
  // stream stays empty.
  hub.publish("a\nevent: forged", "1");
  hub.publish("ok://name", "{\"a\":1}\n\ndata: 2");
  std::string frame;
  EXPECT_EQ(sub->next(0ms, &frame), Subscriber::Next::Timeout);
}

TEST(EventHub, CloseWakesWaitingStreamsAndRefusesNewOnes) {
  EventHub hub;
  auto sub = hub.subscribe();
  std::thread closer([&] {
    std::this_thread::sleep_for(20ms);
    hub.close();
  });
  std::string frame;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(sub->next(10s, &frame), Subscriber::Next::Closed);
  // Well under the 10 s wait, which proves that close() woke the stream.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  closer.join();
  // After close, subscribe() still returns a handle, but one that is already closed and not
  // counted.
  EXPECT_EQ(hub.subscribe()->next(0ms, &frame), Subscriber::Next::Closed);
  EXPECT_EQ(hub.subscriber_count(), 0u);
}

TEST(EventHub, AStreamThatStopsReadingIsClosedNotGrown) {
  EventHub hub;
  auto slow = hub.subscribe();
  // The "<=" publishes one event more than the queue holds, and that one closes the stream.
  for (size_t i = 0; i <= EventHub::kMaxQueued; ++i) hub.publish("e://n", std::to_string(i));
  std::string frame;
  size_t got = 0;
  while (slow->next(0ms, &frame) == Subscriber::Next::Frame) ++got;
  EXPECT_EQ(got, EventHub::kMaxQueued);  // the queued ones still drain, then it ends
  EXPECT_EQ(slow->next(0ms, &frame), Subscriber::Next::Closed);
}

}  // namespace
}  // namespace ledgora::shell
