#include "frame_signal.h"

#include <chrono>

void FrameSignal::Publish(uint64_t sequence) {
  // One publisher (the streaming thread), so the test and the store cannot race.
  if (sequence <= m_latest.load(std::memory_order_relaxed)) return;
  {
    // Stored under the lock so that a waiter between its look and its sleep
    // cannot miss the wake-up.
    std::lock_guard<std::mutex> hold(m_state);
    m_latest.store(sequence, std::memory_order_release);
  }
  m_changed.notify_all();
}

void FrameSignal::EndStream() {
  {
    std::lock_guard<std::mutex> hold(m_state);
    m_ended = true;
    ++m_endings;
  }
  m_changed.notify_all();
}

void FrameSignal::Resume() {
  std::lock_guard<std::mutex> hold(m_state);
  m_ended = false;
}

FrameWait FrameSignal::Wait(uint64_t after, uint32_t timeoutMs, uint64_t* latest) {
  *latest = m_latest.load(std::memory_order_acquire);
  if (*latest > after) return FrameWait::kFrame;

  std::unique_lock<std::mutex> hold(m_state);
  const uint64_t endings = m_endings;
  const auto settled = [&] {
    return m_latest.load(std::memory_order_relaxed) > after || m_ended || m_endings != endings;
  };
  bool ended = true;
  if (timeoutMs == kInfinite) {
    m_changed.wait(hold, settled);
  } else {
    ended = m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), settled);
  }
  *latest = m_latest.load(std::memory_order_relaxed);
  if (*latest > after) return FrameWait::kFrame;
  return ended ? FrameWait::kNoMoreFrames : FrameWait::kTimedOut;
}
