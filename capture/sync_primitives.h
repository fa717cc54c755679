// The lock and the condition variable the capture core's threads wait with.
//
// In the Windows builds they are the system's slim reader/writer lock and
// condition variable. The C++ runtime's own (winpthreads, linked statically)
// waits on kernel semaphores and events: every wake-up is a system call for the
// waker, and under Wine a round trip to the server, which the streaming thread
// would pay at each frame a reader waits for. Elsewhere they are the standard
// ones, which ThreadSanitizer understands.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#ifdef _WIN32

#include <windows.h>

class SyncMutex {
 public:
  SyncMutex() = default;
  SyncMutex(const SyncMutex&) = delete;
  SyncMutex& operator=(const SyncMutex&) = delete;
  void lock() { AcquireSRWLockExclusive(&m_lock); }
  void unlock() { ReleaseSRWLockExclusive(&m_lock); }
  PSRWLOCK native() { return &m_lock; }

 private:
  SRWLOCK m_lock = SRWLOCK_INIT;
};

class SyncCondition {
 public:
  SyncCondition() = default;
  SyncCondition(const SyncCondition&) = delete;
  SyncCondition& operator=(const SyncCondition&) = delete;

  void wait(std::unique_lock<SyncMutex>& hold) { SleepConditionVariableSRW(&m_changed, Native(hold), INFINITE, 0); }
  template <typename Predicate>
  void wait(std::unique_lock<SyncMutex>& hold, Predicate settled) {
    while (!settled()) wait(hold);
  }
  // A time-out is reported only once `deadline` has passed: the system's may
  // end a little early.
  std::cv_status wait_until(std::unique_lock<SyncMutex>& hold, std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return std::cv_status::timeout;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const DWORD timeout = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
    if (SleepConditionVariableSRW(&m_changed, Native(hold), timeout, 0)) return std::cv_status::no_timeout;
    return std::chrono::steady_clock::now() >= deadline ? std::cv_status::timeout : std::cv_status::no_timeout;
  }
  void notify_one() { WakeConditionVariable(&m_changed); }
  void notify_all() { WakeAllConditionVariable(&m_changed); }

 private:
  static PSRWLOCK Native(std::unique_lock<SyncMutex>& hold) { return hold.mutex()->native(); }
  CONDITION_VARIABLE m_changed = CONDITION_VARIABLE_INIT;
};

#else

using SyncMutex = std::mutex;
using SyncCondition = std::condition_variable;

#endif
