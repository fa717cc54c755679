// The two clocks a frame's arrival is told by: the performance counter, which an
// application can read beside it, and the stream time of the graph's reference
// clock while the filter runs.
#pragma once

#include <cstdint>

#include "streams.h"

// QueryPerformanceCounter's time in 100 ns units.
int64_t PerformanceCounterTime();

// The filter's reference clock and its run's start time, kept for the streaming
// thread, which must not take the filter lock: Stop holds that lock while it
// waits for the streaming thread.
class CStreamClock {
 public:
  CStreamClock() = default;
  ~CStreamClock();
  CStreamClock(const CStreamClock&) = delete;
  CStreamClock& operator=(const CStreamClock&) = delete;

  // Each called under the filter lock, as the filter's own state changes.
  void SetClock(IReferenceClock* clock);
  void Run(REFERENCE_TIME start);
  void Halt();

  // The stream time now; false without a clock, or while the filter is not
  // running (paused stream time stands still, and stopped there is none).
  bool Now(REFERENCE_TIME* streamTime);

 private:
  CCritSec m_lock;
  IReferenceClock* m_clock = nullptr;  // one reference of our own
  REFERENCE_TIME m_start = 0;
  bool m_running = false;
};
