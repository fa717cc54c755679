#include "watchdog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The case that armed the watchdog, named in its message: the program ends
// before GoogleTest could name it.
std::string CurrentCase() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  return test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : std::string("no case");
}

}  // namespace

Watchdog::Watchdog(std::string step, std::chrono::seconds limit)
    : m_thread([this, step = std::move(step), limit, testCase = CurrentCase()] {
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_done.wait_for(hold, limit, [this] { return m_finished; })) return;
        std::fprintf(stderr, "FAILED: %s: \"%s\" did not finish within %lld s: a deadlock or a lost wake-up\n",
                     testCase.c_str(), step.c_str(), static_cast<long long>(limit.count()));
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
