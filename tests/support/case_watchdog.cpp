#include "case_watchdog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "watchdog.h"

namespace {

class CaseWatchdog final : public testing::EmptyTestEventListener {
 public:
  explicit CaseWatchdog(std::chrono::seconds limit) : m_limit(limit) {}

  void OnTestStart(const testing::TestInfo&) override {
    m_watchdog = std::make_unique<Watchdog>("the whole case", m_limit);
  }
  void OnTestEnd(const testing::TestInfo&) override { m_watchdog.reset(); }

 private:
  const std::chrono::seconds m_limit;
  std::unique_ptr<Watchdog> m_watchdog;
};

}  // namespace

bool WatchEveryCase(std::chrono::seconds limit) {
  // GoogleTest owns and deletes what it is given.
  testing::UnitTest::GetInstance()->listeners().Append(new CaseWatchdog(limit));
  return true;
}
