// Waiting for frames from several threads while the streaming side publishes
// and ends the stream: every waiter returns with the right answer, none is left
// behind. Run under ThreadSanitizer too; every wait that could hang has a bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "frame_signal.h"
#include "watchdog.h"

namespace {

using std::chrono::milliseconds;

// Long enough never to be reached on a loaded machine, short enough that a lost
// wake-up fails the test instead of hanging it.
constexpr uint32_t kWatchdogMs = 20000;

struct WaitResult {
  FrameWait answer;
  uint64_t latest;
};

// A waiter on a detached thread that shares the signal: one that is never woken
// fails the test at its watchdog and is left behind, instead of hanging it.
std::future<WaitResult> WaitAsync(const std::shared_ptr<FrameSignal>& signal, uint64_t after, uint32_t timeoutMs) {
  auto promise = std::make_shared<std::promise<WaitResult>>();
  std::future<WaitResult> result = promise->get_future();
  std::thread([promise, signal, after, timeoutMs] {
    WaitResult waited{};
    waited.answer = signal->Wait(after, timeoutMs, &waited.latest);
    promise->set_value(waited);
  }).detach();
  return result;
}

// Long enough for a waiter to be asleep; one that is not yet is answered from
// the state all the same.
void LetItSleep() { std::this_thread::sleep_for(milliseconds(50)); }

TEST(FrameSignalThreads, AnsweredAtOnceFromTheState) {
  const Watchdog watchdog("waits answered from the state", std::chrono::seconds(kWatchdogMs / 1000));
  FrameSignal signal;
  uint64_t latest = 99;
  EXPECT_EQ(signal.Wait(0, FrameSignal::kInfinite, &latest), FrameWait::kNoMoreFrames) << "a new filter is stopped";
  EXPECT_EQ(latest, 0u);
  signal.Resume();
  EXPECT_EQ(signal.Wait(0, 0, &latest), FrameWait::kTimedOut);
  signal.Publish(2);
  EXPECT_EQ(signal.Wait(1, FrameSignal::kInfinite, &latest), FrameWait::kFrame);
  EXPECT_EQ(latest, 2u);
  signal.Publish(1);  // older numbers never go back
  EXPECT_EQ(signal.Wait(1, 0, &latest), FrameWait::kFrame);
  EXPECT_EQ(latest, 2u);
  signal.EndStream();
  EXPECT_EQ(signal.Wait(0, 0, &latest), FrameWait::kFrame) << "a frame held wins over the end";
  EXPECT_EQ(signal.Wait(2, FrameSignal::kInfinite, &latest), FrameWait::kNoMoreFrames);
  EXPECT_EQ(latest, 2u);
}

TEST(FrameSignalThreads, ATimeOutReturnsAfterItsTime) {
  FrameSignal signal;
  signal.Resume();
  const auto start = std::chrono::steady_clock::now();
  uint64_t latest = 99;
  EXPECT_EQ(signal.Wait(0, 30, &latest), FrameWait::kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(29));
  EXPECT_EQ(latest, 0u);
}

// A frame published while a waiter has looked and found nothing but is not yet
// asleep: the waiter is held at that moment until the publisher is through or,
// when publishing has to wait for the waiter's lock, a while longer. Either way
// the waiter must wake for the frame instead of sleeping out its time.
TEST(FrameSignalThreads, AFramePublishedBetweenAWaitersLookAndItsSleepWakesIt) {
  const auto signal = std::make_shared<FrameSignal>();
  signal->Resume();
  std::promise<void> atSeam, published;
  std::shared_future<void> publishedFuture = published.get_future().share();
  bool held = false;
  signal->SetBeforeSleepForTesting([&] {
    if (held) return;
    held = true;
    atSeam.set_value();
    publishedFuture.wait_for(milliseconds(300));
  });
  std::future<WaitResult> waiter = WaitAsync(signal, 0, FrameSignal::kInfinite);
  ASSERT_EQ(atSeam.get_future().wait_for(milliseconds(kWatchdogMs)), std::future_status::ready);
  signal->Publish(1);
  published.set_value();
  const std::future_status woken = waiter.wait_for(milliseconds(kWatchdogMs / 2));
  signal->EndStream();  // lets a stranded waiter go
  EXPECT_EQ(woken, std::future_status::ready) << "the waiter slept through the frame";
  const WaitResult result = waiter.get();
  EXPECT_EQ(result.answer, FrameWait::kFrame);
  EXPECT_EQ(result.latest, 1u);
}

// A waiter that looks just after the publisher has let go of the lock finds the
// frame already stored, and never sleeps through it.
TEST(FrameSignalThreads, AWaiterLookingRightAfterAPublicationSeesItsFrame) {
  const auto signal = std::make_shared<FrameSignal>();
  signal->Resume();
  std::promise<void> asleep;
  std::future<void> asleepFuture = asleep.get_future();
  bool slept = false;
  signal->SetBeforeSleepForTesting([&] {
    if (slept) return;
    slept = true;
    asleep.set_value();
  });
  std::future<WaitResult> waiter;
  signal->SetAfterPublishLockForTesting([&] {
    waiter = WaitAsync(signal, 0, FrameSignal::kInfinite);
    // Time for the waiter to look, and to fall asleep where it found no frame.
    asleepFuture.wait_for(milliseconds(300));
  });
  signal->Publish(1);
  signal->SetAfterPublishLockForTesting(nullptr);
  const std::future_status woken = waiter.wait_for(milliseconds(kWatchdogMs / 2));
  signal->EndStream();  // lets a stranded waiter go
  EXPECT_EQ(woken, std::future_status::ready) << "the waiter slept through the frame";
  const WaitResult result = waiter.get();
  EXPECT_EQ(result.answer, FrameWait::kFrame);
  EXPECT_EQ(result.latest, 1u);
}

// Each way a sleeping waiter is woken, with several waiters asleep at once.
TEST(FrameSignalThreads, EverySleeperWakesOnAFrameOnAnEndAndOnAnEndThatCameAndWent) {
  enum class Wake { kFrame, kEnd, kEndThenResume };
  for (Wake wake : {Wake::kFrame, Wake::kEnd, Wake::kEndThenResume}) {
    const auto signal = std::make_shared<FrameSignal>();
    signal->Resume();
    signal->Publish(5);
    std::vector<std::future<WaitResult>> waiters;
    for (int i = 0; i < 4; ++i)
      waiters.push_back(WaitAsync(signal, 5, i % 2 ? FrameSignal::kInfinite : 2 * kWatchdogMs));
    LetItSleep();
    switch (wake) {
      case Wake::kFrame: signal->Publish(6); break;
      case Wake::kEnd: signal->EndStream(); break;
      case Wake::kEndThenResume:
        signal->EndStream();
        signal->Resume();
        break;
    }
    for (auto& waiter : waiters) {
      ASSERT_EQ(waiter.wait_for(milliseconds(kWatchdogMs)), std::future_status::ready) << "a waiter was left asleep";
      const WaitResult result = waiter.get();
      EXPECT_EQ(result.answer, wake == Wake::kFrame ? FrameWait::kFrame : FrameWait::kNoMoreFrames);
      EXPECT_EQ(result.latest, wake == Wake::kFrame ? 6u : 5u);
    }
  }
}

// A fast publisher, waiters that each follow every frame they can, and stream
// ends and restarts in between: every answer is consistent with what was
// published, and no waiter is ever stranded.
TEST(FrameSignalThreads, WaitersFollowAFastPublisherThroughEndsAndRestarts) {
  const Watchdog watchdog("waiters following a fast publisher", std::chrono::seconds(kWatchdogMs / 1000));
  constexpr uint64_t kFrames = 20000;
  FrameSignal signal;
  signal.Resume();
  std::atomic<bool> publishing{true};
  std::atomic<int> wrongAnswers{0};
  std::vector<std::thread> waiters;
  for (int w = 0; w < 4; ++w) {
    waiters.emplace_back([&] {
      uint64_t seen = 0;
      while (publishing.load()) {
        uint64_t latest = 0;
        const FrameWait answer = signal.Wait(seen, 5, &latest);
        if (latest < seen || (answer == FrameWait::kFrame) != (latest > seen)) ++wrongAnswers;
        seen = latest;
      }
    });
  }
  std::thread ender([&] {
    while (publishing.load()) {
      signal.EndStream();
      std::this_thread::yield();
      signal.Resume();
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  for (uint64_t n = 1; n <= kFrames; ++n) signal.Publish(n);
  // A last frame and a final end: a waiter that is asleep now must come back.
  signal.EndStream();
  publishing = false;
  ender.join();
  signal.EndStream();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(wrongAnswers.load(), 0);
  uint64_t latest = 0;
  EXPECT_EQ(signal.Wait(kFrames, FrameSignal::kInfinite, &latest), FrameWait::kNoMoreFrames);
  EXPECT_EQ(latest, kFrames);
}

}  // namespace
