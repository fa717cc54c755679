#include "frame_signal.h"

#include <chrono>
#include <utility>

void FrameSignal::Publish(uint64_t sequence) {
  // One publisher (the streaming thread), so the test and the store cannot race.
  if (sequence <= m_latest.load(std::memory_order_relaxed)) return;
  bool sleepers = false;
  {
    // Stored under the lock so that a waiter between its look and its sleep
    // cannot miss the wake-up.
    std::lock_guard<SyncMutex> hold(m_state);
    m_latest.store(sequence, std::memory_order_release);
    sleepers = m_sleepers != 0;
    m_wakeOthers = m_wakeOthers || sleepers;
  }
  if (m_afterPublishLock) m_afterPublishLock();
  if (sleepers) m_changed.notify_one();
}

void FrameSignal::EndStream() {
  {
    std::lock_guard<SyncMutex> hold(m_state);
    m_ended = true;
    ++m_endings;
  }
  m_changed.notify_all();
}

void FrameSignal::Resume() {
  std::lock_guard<SyncMutex> hold(m_state);
  m_ended = false;
}

FrameWait FrameSignal::Wait(uint64_t after, uint32_t timeoutMs, uint64_t* latest) {
  *latest = m_latest.load(std::memory_order_acquire);
  if (*latest > after) return FrameWait::kFrame;

  std::unique_lock<SyncMutex> hold(m_state);
  const uint64_t endings = m_endings;
  const auto settled = [&] {
    return m_latest.load(std::memory_order_relaxed) > after || m_ended || m_endings != endings;
  };
  // The look and the sleep are one step under the lock: a change made under it
  // comes either before the look or after the sleep has begun.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ended = true;
  while (!settled()) {
    if (m_beforeSleep) m_beforeSleep();
    ++m_sleepers;
    const bool timedOut = timeoutMs == kInfinite ? (m_changed.wait(hold), false)
                                                 : m_changed.wait_until(hold, deadline) == std::cv_status::timeout;
    --m_sleepers;
    // Whoever is back first, for whatever reason, wakes the others for the
    // frame: the one the streaming thread woke may not be back yet.
    if (m_wakeOthers) {
      m_wakeOthers = false;
      if (m_sleepers != 0) {
        hold.unlock();
        m_changed.notify_all();
        hold.lock();
      }
    }
    if (timedOut) {
      ended = settled();
      break;
    }
  }
  *latest = m_latest.load(std::memory_order_relaxed);
  if (*latest > after) return FrameWait::kFrame;
  return ended ? FrameWait::kNoMoreFrames : FrameWait::kTimedOut;
}

void FrameSignal::SetAfterPublishLockForTesting(std::function<void()> hook) { m_afterPublishLock = std::move(hook); }

void FrameSignal::SetBeforeSleepForTesting(std::function<void()> hook) {
  std::lock_guard<SyncMutex> hold(m_state);
  m_beforeSleep = std::move(hook);
}
