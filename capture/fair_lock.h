// A lock granted in the order it was asked for. The capture buffer is wanted by
// a streaming thread once per frame and by application threads that may poll it
// in a tight loop; with an ordinary mutex (unfair on Windows) the pollers could
// keep the streaming thread out indefinitely. In arrival order, nobody waits for
// more than the holders already queued ahead of it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class FairLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> hold(m_state);
    const uint32_t ticket = m_nextTicket++;
    m_turn.wait(hold, [&] { return m_nowServing == ticket; });
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> hold(m_state);
      ++m_nowServing;
    }
    m_turn.notify_all();
  }

 private:
  std::mutex m_state;
  std::condition_variable m_turn;
  uint32_t m_nextTicket = 0;
  uint32_t m_nowServing = 0;
};
