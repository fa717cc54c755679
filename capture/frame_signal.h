// Tells application threads that wait for a frame when one has been captured,
// and when none can come any more (stop, flush, end of stream, disconnection),
// so that no waiter is left waiting for ever. The streaming thread only
// publishes a number: it never waits here, and a waiter holds the lock only
// while it looks at the state, never while it sleeps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

enum class FrameWait { kFrame, kTimedOut, kNoMoreFrames };

class FrameSignal {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;

  // A frame with `sequence` has been captured; older numbers are ignored.
  void Publish(uint64_t sequence);
  // No frame can come until Resume; every waiter returns at once.
  void EndStream();
  // Frames can come again. A new signal starts ended: a new filter is stopped.
  void Resume();

  // Until a frame newer than `after` is published (kFrame), `timeoutMs` passes
  // (kTimedOut) or the stream is, or becomes, ended (kNoMoreFrames); a frame
  // wins over both. `latest` gets the latest sequence in every case.
  FrameWait Wait(uint64_t after, uint32_t timeoutMs, uint64_t* latest);

  // Test seam: runs on a waiter's thread, with the lock held, each time the
  // waiter has looked at the state, found nothing to answer and is about to
  // sleep; a test may hold a waiter there to race it with a change.
  void SetBeforeSleepForTesting(std::function<void()> hook);

 private:
  std::atomic<uint64_t> m_latest{0};
  std::mutex m_state;
  std::condition_variable m_changed;
  bool m_ended = true;
  uint64_t m_endings = 0;  // tells a waiter that an end came and went while it slept
  std::function<void()> m_beforeSleep;
};
