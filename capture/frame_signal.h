// Tells application threads that wait for a frame when one has been captured,
// and when none can come any more (stop, flush, end of stream, disconnection),
// so that no waiter is left waiting for ever. The streaming thread only
// publishes a number: it never waits here, and a waiter holds the lock only
// while it looks at the state, never while it sleeps.
//
// A frame costs the streaming thread one wake-up however many threads wait: it
// wakes one sleeper, and that one wakes the others on its own thread. Waking
// every waiter from the streaming thread costs it a wake-up per waiter, and
// the woken threads take the processors it runs on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "sync_primitives.h"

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
  // Test seam: runs on the publisher's thread each time Publish has let go of
  // the lock, before it wakes anyone; a test may start a waiter there. Set it
  // before anything publishes.
  void SetAfterPublishLockForTesting(std::function<void()> hook);

 private:
  std::atomic<uint64_t> m_latest{0};
  SyncMutex m_state;
  SyncCondition m_changed;
  bool m_ended = true;
  uint64_t m_endings = 0;     // tells a waiter that an end came and went while it slept
  uint32_t m_sleepers = 0;    // waiters asleep, or woken and not yet back under the lock
  bool m_wakeOthers = false;  // a frame woke one sleeper: the first back wakes the rest
  std::function<void()> m_beforeSleep;
  std::function<void()> m_afterPublishLock;
};
