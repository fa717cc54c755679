// The capture buffer's queue: frames locked in place, EVERY mode's waiting
// writer and LATEST mode's writer that never waits, with a streaming thread and
// application threads at once. Run under ThreadSanitizer too. Locked blocks are
// made read-only where the point is that nothing writes them: a write faults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "capture_buffer.h"
#include "frame_signal.h"
#include "guarded_block_memory.h"
#include "media_types.h"
#include "stamped_frames.h"
#include "video_type.h"
#include "watchdog.h"

namespace {

// Every frame carries its number twice, as its start time and as a stamp in its bytes, so
// comparing the two shows a lost, reordered or half-written frame. Tests write with WriteStamped,
// take a block with Lock, passing the sequence of the last frame they had, and end the lock with
// UnlockFrame, passing the sequence Lock returned. That sequence then serves as the next lock's
// starting point. Waits and refusals follow from how many blocks hold unread or locked frames, so
// the order of writes, locks and unlocks is what each test is about.
constexpr int32_t kWidth = kStampedWidth, kHeight = kStampedHeight;
constexpr uint32_t kFrameBytes = kStampedBytes;
constexpr auto kLimit = std::chrono::seconds(60);

class CaptureQueueTest : public testing::Test {
 protected:
  // Sizing alone leaves one block in LATEST mode; tests that need another queue call SetQueue
  // afterwards.
  void SetUp() override { ASSERT_EQ(S_OK, m_buffer.EnsureFor(m_type.get(), kCaptureRgb32)); }

  // Members are destroyed in reverse order, so declaring this first keeps the memory until
  // m_buffer has gone.
  ScopedBlockMemory m_memory;  // outlives the buffer
  VideoType m_type{MEDIASUBTYPE_RGB32, kWidth, kHeight, 32};
  CaptureBuffer m_buffer;
};

TEST_F(CaptureQueueTest, EveryModeHandsASlowConsumerEachFrameInOrder) {
  constexpr int kFrames = 3000;
  ASSERT_EQ(S_OK, m_buffer.SetQueue(3, QueueMode::kEvery));
  FrameSignal signal;
  signal.Resume();
  Watchdog watchdog("every frame to a slow consumer", kLimit);
  std::thread streaming([&] {
    for (int n = 1; n <= kFrames; ++n) {
      // EXPECT rather than ASSERT: a return from the thread here would skip EndStream and leave
      // the consumer in its endless wait.
      EXPECT_TRUE(WriteStamped(m_buffer, n)) << n;
      signal.Publish(m_buffer.LastSequence());
    }
    signal.EndStream();
  });
  uint64_t after = 0;
  int64_t expected = 1;
  int wrong = 0;
  for (;;) {
    const Locked locked = Lock(m_buffer, after);
    if (locked.result == FrameLockResult::kNoFrame) {
      // Nothing to lock up to the sequence the lock saw: only a newer frame can
      // change that. A later look at the sequence could take in frames that
      // filled the queue meanwhile, and wait for one the writer waits to write.
      uint64_t latest = 0;
      // Say the lock saw sequence 5 and the writer then filled the queue with 6, 7 and 8. Waiting
      // for anything past 5 returns at once, while waiting past 8 would never end, as the writer
      // needs room before it can write 9.
      if (signal.Wait(std::max(after, locked.latest), FrameSignal::kInfinite, &latest) == FrameWait::kNoMoreFrames) {
        break;
      }
      continue;
    }
    ASSERT_EQ(FrameLockResult::kLocked, locked.result);
    // Counted, not asserted, so the loop goes on releasing blocks and the writer can finish.
    if (locked.frame.times.start != expected || !HoldsStamp(locked.data, expected)) ++wrong;
    // Slow: the streaming thread meets a full queue again and again.
    if (expected % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    after = locked.frame.sequence;
    // The unlock makes room for the waiting writer, so the block must not be read after it.
    EXPECT_TRUE(m_buffer.UnlockFrame(after));
    ++expected;
  }
  streaming.join();
  // It starts at 1 and rises once per locked frame, so 3000 frames leave it at 3001.
  EXPECT_EQ(kFrames + 1, expected) << "frames lost";
  EXPECT_EQ(0, wrong);
}

TEST_F(CaptureQueueTest, EndWritesEndsAWriterWaitingForRoom) {
  ASSERT_EQ(S_OK, m_buffer.SetQueue(1, QueueMode::kEvery));
  ASSERT_TRUE(WriteStamped(m_buffer, 1));
  Watchdog watchdog("a writer waiting in EVERY mode", kLimit);
  // -1 while the write has not returned, then 1 if the frame was captured and 0 if it was refused.
  std::atomic<int> written{-1};
  std::thread streaming([&] { written = WriteStamped(m_buffer, 2) ? 1 : 0; });
  // Gives the thread time to reach its wait. If it starts later than this, the checks still hold,
  // because ended writes stay ended until ResumeWrites.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(-1, written.load()) << "the queue is full: the writer waits";
  m_buffer.EndWrites();
  streaming.join();
  EXPECT_EQ(0, written.load()) << "the frame that waited is not captured";
  EXPECT_FALSE(WriteStamped(m_buffer, 3)) << "still full, still ended";
  // From here a full queue makes a writer wait again, so frame 1 has to be released before frame 4
  // is written on this same thread.
  m_buffer.ResumeWrites();
  // A release makes room again.
  const Locked first = Lock(m_buffer, 0);
  ASSERT_EQ(FrameLockResult::kLocked, first.result);
  EXPECT_TRUE(HoldsStamp(first.data, 1));
  ASSERT_TRUE(m_buffer.UnlockFrame(first.frame.sequence));
  EXPECT_TRUE(WriteStamped(m_buffer, 4));
}

TEST_F(CaptureQueueTest, LatestModeNeverWaitsAndNeverWritesALockedFrame) {
  for (const uint32_t frames : {1u, 2u}) {
    SCOPED_TRACE(frames);
    ASSERT_EQ(S_OK, m_buffer.SetQueue(frames, QueueMode::kLatest));
    std::vector<Locked> locks;
    // The second round starts with frames left from the first, so locks must ask for something
    // newer than those.
    uint64_t after = m_buffer.LastSequence();
    Watchdog watchdog("writes past locked frames", kLimit);
    for (uint32_t l = 0; l < frames; ++l) {
      const int64_t stamp = 100 + l;
      ASSERT_TRUE(WriteStamped(m_buffer, stamp));
      locks.push_back(Lock(m_buffer, after));
      ASSERT_EQ(FrameLockResult::kLocked, locks.back().result);
      after = locks.back().frame.sequence;
      m_memory.Memory().SetReadOnly(locks.back().data, true);
      // With a queue of 1 its only frame is locked here, yet all 200 writes must succeed, each in
      // a block other than the read-only ones.
      for (int n = 0; n < 200; ++n) ASSERT_TRUE(WriteStamped(m_buffer, n));
    }
    // Frames newer than 0 exist, so the refusal comes from the number of locks and not from a lack
    // of frames.
    EXPECT_EQ(FrameLockResult::kLimit, Lock(m_buffer, 0).result) << "as many locks as the queue holds frames";
    for (uint32_t l = 0; l < frames; ++l) {
      EXPECT_TRUE(HoldsStamp(locks[l].data, 100 + l));
      // Writable again before the unlock, since an unlocked block may take the next frame.
      m_memory.Memory().SetReadOnly(locks[l].data, false);
      EXPECT_TRUE(m_buffer.UnlockFrame(locks[l].frame.sequence));
      EXPECT_FALSE(m_buffer.UnlockFrame(locks[l].frame.sequence)) << "twice";
    }
  }
  EXPECT_FALSE(m_buffer.UnlockFrame(m_buffer.LastSequence() + 1)) << "never locked";
}

// Covers a caller that keeps the pointer from Address. Frame 2 goes elsewhere while the lock
// lasts, and must be in the held block once the lock has ended and Address has returned.
TEST_F(CaptureQueueTest, TheHeldBlockCatchesUpOnceALockOnItEnds) {
  ASSERT_TRUE(WriteStamped(m_buffer, 1));
  uint8_t* const held = m_buffer.Address();
  const Locked locked = Lock(m_buffer, 0);
  ASSERT_EQ(held, locked.data);
  ASSERT_TRUE(WriteStamped(m_buffer, 2));
  EXPECT_TRUE(HoldsStamp(held, 1)) << "locked: not written";
  ASSERT_TRUE(m_buffer.UnlockFrame(locked.frame.sequence));
  EXPECT_EQ(held, m_buffer.Address());
  EXPECT_TRUE(HoldsStamp(held, 2)) << "the held address has the latest frame again";
  // The spare block made while the lock held it takes no frame from it.
  for (int n = 3; n <= 6; ++n) {
    ASSERT_TRUE(WriteStamped(m_buffer, n));
    EXPECT_TRUE(HoldsStamp(held, n)) << n;
  }
}

TEST_F(CaptureQueueTest, ALockedFrameOutlivesAGrowthAndEveryModeReleasesWhatTheCallerHas) {
  ASSERT_EQ(S_OK, m_buffer.SetQueue(4, QueueMode::kEvery));
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(WriteStamped(m_buffer, n));
  const Locked second = Lock(m_buffer, 1);  // frame 1 is released
  ASSERT_EQ(FrameLockResult::kLocked, second.result);
  EXPECT_EQ(2, second.frame.times.start);
  VideoType larger(MEDIASUBTYPE_RGB32, kWidth * 4, kHeight * 4, 32);
  // Frame 2 is locked, so its block has to stay at the address the caller holds. Frame 3 is not,
  // so it moves to a larger block.
  ASSERT_EQ(S_OK, m_buffer.EnsureFor(larger.get(), kCaptureRgb32));
  EXPECT_TRUE(HoldsStamp(second.data, 2)) << "the retired block is kept";
  const Locked third = Lock(m_buffer, second.frame.sequence);
  ASSERT_EQ(FrameLockResult::kLocked, third.result);
  EXPECT_EQ(3, third.frame.times.start) << "the frame moved with its record";
  EXPECT_TRUE(HoldsStamp(third.data, 3));
  EXPECT_TRUE(m_buffer.UnlockFrame(second.frame.sequence));
  EXPECT_TRUE(m_buffer.UnlockFrame(third.frame.sequence));
  EXPECT_EQ(FrameLockResult::kNoFrame, Lock(m_buffer, third.frame.sequence).result);
}

TEST_F(CaptureQueueTest, AQueueOutOfBoundsChangesNothing) {
  EXPECT_EQ(E_INVALIDARG, m_buffer.SetQueue(0, QueueMode::kEvery));
  EXPECT_EQ(E_INVALIDARG, m_buffer.SetQueue(CaptureBuffer::kMaxQueueFrames + 1, QueueMode::kEvery));
  // Still one block in LATEST mode: a second frame never waits.
  ASSERT_TRUE(WriteStamped(m_buffer, 1));
  // Had a refused call still switched to EVERY mode, unread frame 1 could fill the queue and this
  // write would wait.
  ASSERT_TRUE(WriteStamped(m_buffer, 2));
  EXPECT_EQ(S_OK, m_buffer.SetQueue(CaptureBuffer::kMaxQueueFrames, QueueMode::kLatest));
}

TEST_F(CaptureQueueTest, CopiesDuringLocksAndWritesHoldOneFrame) {
  constexpr int kFrames = 2000;
  ASSERT_EQ(S_OK, m_buffer.SetQueue(2, QueueMode::kLatest));
  std::atomic<bool> streaming{true};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  // Reader 0 checks frames in place under a lock; readers 1 and 2 check their own copies.
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      std::vector<uint8_t> copy(kFrameBytes);
      uint64_t after = 0;
      while (streaming.load()) {
        if (r == 0) {
          const Locked locked = Lock(m_buffer, after);
          if (locked.result != FrameLockResult::kLocked) continue;
          // The start time comes from the record and the stamp from the block, so a mismatch means
          // the two belong to different frames. It has to be checked before the unlock.
          if (!HoldsStamp(locked.data, locked.frame.times.start)) ++torn;
          after = locked.frame.sequence;
          m_buffer.UnlockFrame(after);
          continue;
        }
        CapturedFrame frame;
        uint32_t bufferSize = 0;
        if (m_buffer.CopyFrameTo(copy.data(), kFrameBytes, 0, 0, &frame, &bufferSize) != FrameCopy::kCopied) continue;
        if (!HoldsStamp(copy.data(), frame.times.start)) ++torn;
      }
    });
  }
  for (int n = 1; n <= kFrames; ++n) ASSERT_TRUE(WriteStamped(m_buffer, n));
  streaming = false;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(0, torn.load());
}

}  // namespace
