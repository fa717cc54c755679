// A deadline for a test step that could hang: when the step does not finish in
// time, the test program says which step hung and ends with a failure, instead
// of hanging CTest until its timeout. The limits are generous (tens of seconds):
// a loaded machine makes a step slow, never makes it miss the deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
 public:
  Watchdog(std::string step, std::chrono::seconds limit);
  ~Watchdog();  // the step is done
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  static constexpr std::chrono::seconds kGraphStep{60};

 private:
  std::mutex m_lock;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_thread;
};
