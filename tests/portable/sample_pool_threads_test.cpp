// Takers waiting for a buffer while others return theirs and the graph commits
// and decommits: every wait ends with the right answer, no buffer ever has two
// holders. Run under ThreadSanitizer too; every wait that could hang has a bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "sample_pool.h"
#include "watchdog.h"

namespace {

using std::chrono::milliseconds;
constexpr std::chrono::seconds kWatchdog{60};

struct TakeResult {
  PoolAnswer answer;
  size_t slot;
};

std::shared_ptr<SamplePool> CommittedPool(int32_t buffers, int32_t bytes) {
  auto pool = std::make_shared<SamplePool>();
  PoolLayout request;
  request.buffers = buffers;
  request.bufferBytes = bytes;
  request.align = 1;
  PoolLayout granted;
  EXPECT_EQ(pool->SetLayout(request, &granted), PoolAnswer::kOk);
  EXPECT_EQ(pool->Commit(), PoolAnswer::kOk);
  return pool;
}

// A waiting taker on a thread of its own that shares the pool: one never woken
// is left behind, and the test fails at its watchdog instead of hanging.
std::future<TakeResult> TakeAsync(const std::shared_ptr<SamplePool>& pool) {
  auto promise = std::make_shared<std::promise<TakeResult>>();
  std::future<TakeResult> result = promise->get_future();
  std::thread([promise, pool] {
    TakeResult taken{PoolAnswer::kOk, 0};
    uint8_t* buffer = nullptr;
    int32_t bytes = 0;
    taken.answer = pool->Take(true, &taken.slot, &buffer, &bytes);
    promise->set_value(taken);
  }).detach();
  return result;
}

// Long enough for a taker to be asleep; one that is not yet is answered from
// the state all the same.
void LetItSleep() { std::this_thread::sleep_for(milliseconds(50)); }

TakeResult Await(std::future<TakeResult>& result) {
  result.wait();
  return result.get();
}

TEST(SamplePoolThreads, AWaitingTakerGetsTheBufferReturned) {
  const Watchdog watchdog("a taker waiting for a returned buffer", kWatchdog);
  const std::shared_ptr<SamplePool> pool = CommittedPool(1, 64);
  size_t held = 0;
  uint8_t* buffer = nullptr;
  int32_t bytes = 0;
  ASSERT_EQ(pool->Take(false, &held, &buffer, &bytes), PoolAnswer::kOk);
  std::future<TakeResult> waiting = TakeAsync(pool);
  LetItSleep();
  EXPECT_EQ(waiting.wait_for(milliseconds(0)), std::future_status::timeout) << "taken while none was free";
  ASSERT_TRUE(pool->Give(held));
  const TakeResult taken = Await(waiting);
  EXPECT_EQ(taken.answer, PoolAnswer::kOk);
  EXPECT_EQ(taken.slot, held);
  EXPECT_EQ(pool->Held(), 1u);
}

TEST(SamplePoolThreads, ADecommitWakesEveryWaitingTaker) {
  const Watchdog watchdog("takers waiting through a decommit", kWatchdog);
  const std::shared_ptr<SamplePool> pool = CommittedPool(1, 64);
  size_t held = 0;
  uint8_t* buffer = nullptr;
  int32_t bytes = 0;
  ASSERT_EQ(pool->Take(false, &held, &buffer, &bytes), PoolAnswer::kOk);
  std::vector<std::future<TakeResult>> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(TakeAsync(pool));
  LetItSleep();
  pool->Decommit();
  for (std::future<TakeResult>& result : waiting) EXPECT_EQ(Await(result).answer, PoolAnswer::kNotCommitted);
  EXPECT_TRUE(pool->HasBlock()) << "one buffer is still held";
  ASSERT_TRUE(pool->Give(held));
  EXPECT_FALSE(pool->HasBlock());
}

// Takers that wait and takers that would not, returning at once, while the
// graph decommits and commits again: each buffer has one holder at a time, and
// every taker ends when the pool is last decommitted.
TEST(SamplePoolThreads, ManyTakersNeverShareABuffer) {
  const Watchdog watchdog("many takers and a committing graph", kWatchdog);
  constexpr int kTakers = 8;
  constexpr int kTurns = 20000;
  constexpr int32_t kBuffers = 3;
  constexpr int32_t kBytes = 16;
  const std::shared_ptr<SamplePool> pool = CommittedPool(kBuffers, kBytes);
  std::atomic<int> holders[kBuffers] = {};
  std::atomic<int> shared{0}, turns{0};
  std::atomic<bool> ending{false};

  std::vector<std::thread> takers;
  for (int t = 0; t < kTakers; ++t) {
    takers.emplace_back([&, t] {
      const bool wait = t % 2 == 0;
      for (int turn = 0; turn < kTurns && !ending.load(); ++turn) {
        size_t slot = 0;
        uint8_t* buffer = nullptr;
        int32_t bytes = 0;
        if (pool->Take(wait, &slot, &buffer, &bytes) != PoolAnswer::kOk) continue;
        if (holders[slot].fetch_add(1) != 0) ++shared;
        // Written and read back by its one holder: a second holder is a data
        // race that ThreadSanitizer reports, and a changed byte here.
        for (int32_t b = 0; b < bytes; ++b) buffer[b] = static_cast<uint8_t>(t);
        for (int32_t b = 0; b < bytes; ++b)
          if (buffer[b] != static_cast<uint8_t>(t)) ++shared;
        holders[slot].fetch_sub(1);
        ++turns;
        EXPECT_TRUE(pool->Give(slot));
      }
    });
  }
  std::thread graph([&] {
    for (int cycle = 0; cycle < 200 && turns.load() < kTakers * kTurns / 2; ++cycle) {
      std::this_thread::sleep_for(milliseconds(1));
      pool->Decommit();
      EXPECT_EQ(pool->Commit(), PoolAnswer::kOk);
    }
  });
  graph.join();
  ending.store(true);
  pool->Decommit();
  for (std::thread& taker : takers) taker.join();
  EXPECT_EQ(shared.load(), 0);
  EXPECT_GT(turns.load(), 0);
  EXPECT_EQ(pool->Held(), 0u);
  EXPECT_FALSE(pool->HasBlock());
}

}  // namespace
