#include "watchdog.h"

#include <cstdio>
#include <cstdlib>

Watchdog::Watchdog(std::string step, std::chrono::seconds limit)
    : m_thread([this, step = std::move(step), limit] {
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_done.wait_for(hold, limit, [this] { return m_finished; })) return;
        std::fprintf(stderr, "FAILED: \"%s\" did not finish within %lld s: a deadlock or a lost wake-up\n",
                     step.c_str(), static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
      }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_finished = true;
  }
  m_done.notify_all();
  m_thread.join();
}
