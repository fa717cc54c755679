// The capture buffer's queue, one call at a time: which block each frame goes
// to, which frame a lock or a copy gets, what a lock keeps and what it lets go.
// A writer that waits for room where it should not is a hang here: each such
// step has a watchdog.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "capture_buffer.h"
#include "guarded_block_memory.h"
#include "media_types.h"
#include "stamped_frames.h"
#include "video_type.h"
#include "watchdog.h"

namespace {

constexpr auto kLimit = std::chrono::seconds(30);

// Writes frame n and returns the block it went to, found through a lock (LATEST
// mode gives the latest frame) that is let go at once.
const uint8_t* WriteAndFind(CaptureBuffer& buffer, int64_t n) {
  if (!WriteStamped(buffer, n)) return nullptr;
  const Locked locked = Lock(buffer, buffer.LastSequence() - 1);
  if (locked.result != FrameLockResult::kLocked || locked.frame.times.start != n) return nullptr;
  buffer.UnlockFrame(locked.frame.sequence);
  return locked.data;
}

class CaptureQueueRules : public testing::Test {
 protected:
  void Size() { ASSERT_EQ(S_OK, m_buffer.EnsureFor(m_type.get(), kCaptureRgb32)); }
  void Grow() {
    VideoType larger(MEDIASUBTYPE_RGB32, kStampedWidth * 4, kStampedHeight * 4, 32);
    ASSERT_EQ(S_OK, m_buffer.EnsureFor(larger.get(), kCaptureRgb32));
  }

  ScopedBlockMemory m_memory;  // outlives the buffer
  VideoType m_type{MEDIASUBTYPE_RGB32, kStampedWidth, kStampedHeight, 32};
  CaptureBuffer m_buffer;
};

// A queue set before the first sizing gets all its blocks then: once memory
// runs out, the frames it promised still have room.
TEST_F(CaptureQueueRules, AQueueSetBeforeTheFirstSizingGetsEveryBlockThen) {
  ASSERT_EQ(S_OK, m_buffer.SetQueue(3, QueueMode::kEvery));
  ASSERT_NO_FATAL_FAILURE(Size());
  EXPECT_EQ(3u, m_memory.Memory().BlocksInUse());
  m_memory.Memory().SetRefusing(true);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(WriteStamped(m_buffer, n)) << n;
  for (int n = 1; n <= 3; ++n) {
    const Locked locked = Lock(m_buffer, n - 1);
    ASSERT_EQ(FrameLockResult::kLocked, locked.result) << n;
    EXPECT_EQ(n, locked.frame.times.start);
    EXPECT_TRUE(HoldsStamp(locked.data, n)) << n;
    EXPECT_TRUE(m_buffer.UnlockFrame(locked.frame.sequence));
  }
}

// A frame left behind in a retired block nobody reads is gone with it: it takes
// none of the queue's room.
TEST_F(CaptureQueueRules, AGrowthLeavesNoUnreadFrameBehind) {
  ASSERT_NO_FATAL_FAILURE(Size());
  ASSERT_EQ(S_OK, m_buffer.SetQueue(2, QueueMode::kEvery));
  ASSERT_TRUE(WriteStamped(m_buffer, 1));
  ASSERT_NO_FATAL_FAILURE(Grow());
  Watchdog watchdog("a frame after a growth into a queue of 2 holding 1", kLimit);
  EXPECT_TRUE(WriteStamped(m_buffer, 2));
  for (int n = 1; n <= 2; ++n) {
    const Locked locked = Lock(m_buffer, n - 1);
    ASSERT_EQ(FrameLockResult::kLocked, locked.result) << n;
    EXPECT_EQ(n, locked.frame.times.start);
    EXPECT_TRUE(m_buffer.UnlockFrame(locked.frame.sequence));
  }
}

// LATEST mode keeps the newest frames: each frame takes the block of the oldest,
// an empty block first, so a queue of N holds the N newest.
TEST_F(CaptureQueueRules, LatestModeOverwritesTheOldestFrame) {
  constexpr int kQueue = 3;
  ASSERT_NO_FATAL_FAILURE(Size());
  ASSERT_EQ(S_OK, m_buffer.SetQueue(kQueue, QueueMode::kLatest));
  std::vector<const uint8_t*> blocks;
  for (int n = 1; n <= 3 * kQueue; ++n) {
    blocks.push_back(WriteAndFind(m_buffer, n));
    ASSERT_NE(nullptr, blocks.back()) << n;
  }
  EXPECT_EQ(static_cast<size_t>(kQueue), std::set<const uint8_t*>(blocks.begin(), blocks.begin() + kQueue).size())
      << "an empty block waited";
  for (size_t i = kQueue; i < blocks.size(); ++i) EXPECT_EQ(blocks[i - kQueue], blocks[i]) << "frame " << i + 1;
  for (int n = 2 * kQueue + 1; n <= 3 * kQueue; ++n) EXPECT_TRUE(HoldsStamp(blocks[n - 1], n)) << n;
}

// With a queue, a copy of the whole block is of the latest frame's block.
TEST_F(CaptureQueueRules, CopyToCopiesTheLatestFrameOfAQueue) {
  for (const QueueMode mode : {QueueMode::kLatest, QueueMode::kEvery}) {
    SCOPED_TRACE(mode == QueueMode::kLatest ? "LATEST" : "EVERY");
    CaptureBuffer buffer;
    ASSERT_EQ(S_OK, buffer.SetQueue(3, mode));
    ASSERT_EQ(S_OK, buffer.EnsureFor(m_type.get(), kCaptureRgb32));
    for (int n = 1; n <= 3; ++n) {
      ASSERT_TRUE(WriteStamped(buffer, n));
      std::vector<uint8_t> copy(kStampedBytes);
      uint32_t count = 0;
      ASSERT_EQ(S_OK, buffer.CopyTo(copy.data(), &count, 0, 0));
      EXPECT_EQ(kStampedBytes, count);
      EXPECT_TRUE(HoldsStamp(copy.data(), n)) << n;
      EXPECT_TRUE(HoldsStamp(buffer.Address(), n)) << n;
    }
  }
}

// LATEST mode: a frame no newer than `after` is the caller's already.
TEST_F(CaptureQueueRules, LatestModeLocksOnlyAFrameNewerThanAfter) {
  ASSERT_NO_FATAL_FAILURE(Size());
  ASSERT_EQ(S_OK, m_buffer.SetQueue(2, QueueMode::kLatest));
  EXPECT_EQ(FrameLockResult::kNoFrame, Lock(m_buffer, 0).result) << "none yet";
  ASSERT_TRUE(WriteStamped(m_buffer, 1));
  const Locked first = Lock(m_buffer, 0);
  ASSERT_EQ(FrameLockResult::kLocked, first.result);
  EXPECT_TRUE(m_buffer.UnlockFrame(first.frame.sequence));
  const Locked again = Lock(m_buffer, first.frame.sequence);
  EXPECT_EQ(FrameLockResult::kNoFrame, again.result) << "locked frame " << again.frame.sequence << " again";
  EXPECT_EQ(first.frame.sequence, again.latest);
  ASSERT_TRUE(WriteStamped(m_buffer, 2));
  EXPECT_EQ(FrameLockResult::kLocked, Lock(m_buffer, first.frame.sequence).result);
}

// EVERY mode: a lock after frame n tells that the caller has every frame up to
// n, so their blocks take new frames without a wait, even when no newer frame
// can be locked.
TEST_F(CaptureQueueRules, EveryModeReleasesTheFramesUpToAfter) {
  ASSERT_NO_FATAL_FAILURE(Size());
  ASSERT_EQ(S_OK, m_buffer.SetQueue(2, QueueMode::kEvery));
  ASSERT_TRUE(WriteStamped(m_buffer, 1));
  ASSERT_TRUE(WriteStamped(m_buffer, 2));
  EXPECT_EQ(FrameLockResult::kNoFrame, Lock(m_buffer, 2).result);
  Watchdog watchdog("frames into a queue whose frames the caller had", kLimit);
  EXPECT_TRUE(WriteStamped(m_buffer, 3));
  EXPECT_TRUE(WriteStamped(m_buffer, 4));
}

// A frame locked while the blocks grow stays where it is, in a retired block,
// and is still the oldest frame not released: the next lock after an older
// frame gets it, not a newer one.
TEST_F(CaptureQueueRules, EveryModeLocksAFrameLeftInARetiredBlock) {
  ASSERT_NO_FATAL_FAILURE(Size());
  ASSERT_EQ(S_OK, m_buffer.SetQueue(3, QueueMode::kEvery));
  for (int n = 1; n <= 2; ++n) ASSERT_TRUE(WriteStamped(m_buffer, n));
  const Locked held = Lock(m_buffer, 0);
  ASSERT_EQ(FrameLockResult::kLocked, held.result);
  ASSERT_NO_FATAL_FAILURE(Grow());
  const Locked next = Lock(m_buffer, 0);
  ASSERT_EQ(FrameLockResult::kLocked, next.result);
  EXPECT_EQ(1, next.frame.times.start) << "the frame in the retired block was skipped";
  EXPECT_EQ(held.data, next.data);
  EXPECT_TRUE(m_buffer.UnlockFrame(held.frame.sequence));
  EXPECT_TRUE(m_buffer.UnlockFrame(next.frame.sequence));
  const Locked second = Lock(m_buffer, 1);
  ASSERT_EQ(FrameLockResult::kLocked, second.result);
  EXPECT_EQ(2, second.frame.times.start);
  EXPECT_TRUE(m_buffer.UnlockFrame(second.frame.sequence));
}

// A copy pins frame 1 while a reader takes frame 2 after it, so frame 1 stays
// unread behind a frame that is released: the next frame takes the released
// block, and frame 1 is still there for a reader that has not had it.
TEST_F(CaptureQueueRules, EveryModeNeverOverwritesAnUnreadFrameBehindAReleasedOne) {
  ASSERT_NO_FATAL_FAILURE(Size());
  ASSERT_EQ(S_OK, m_buffer.SetQueue(2, QueueMode::kEvery));
  ASSERT_TRUE(WriteStamped(m_buffer, 1));
  bool once = false;
  m_buffer.SetDuringCopyForTesting([&] {
    if (once) return;
    once = true;
    ASSERT_TRUE(WriteStamped(m_buffer, 2));
    const Locked second = Lock(m_buffer, 1);
    ASSERT_EQ(FrameLockResult::kLocked, second.result);
    EXPECT_EQ(2, second.frame.times.start);
    EXPECT_TRUE(m_buffer.UnlockFrame(second.frame.sequence));
  });
  std::vector<uint8_t> copy(kStampedBytes);
  CapturedFrame copied;
  uint32_t bufferSize = 0;
  ASSERT_EQ(FrameCopy::kCopied, m_buffer.CopyFrameTo(copy.data(), kStampedBytes, 0, 0, &copied, &bufferSize));
  m_buffer.SetDuringCopyForTesting(nullptr);
  ASSERT_EQ(2u, m_buffer.LastSequence());
  Watchdog watchdog("a frame beside an unread one", kLimit);
  ASSERT_TRUE(WriteStamped(m_buffer, 3));
  const Locked first = Lock(m_buffer, 0);
  ASSERT_EQ(FrameLockResult::kLocked, first.result);
  EXPECT_EQ(1, first.frame.times.start) << "frame 1 was overwritten before it was read";
  EXPECT_TRUE(HoldsStamp(first.data, first.frame.times.start));
  EXPECT_TRUE(m_buffer.UnlockFrame(first.frame.sequence));
}

// Two callers lock one frame; one lets it go. The other still holds it: its
// block is made read-only, so a frame written into it faults.
TEST_F(CaptureQueueRules, AFrameStaysLockedUntilItsLastLockEnds) {
  for (const QueueMode mode : {QueueMode::kLatest, QueueMode::kEvery}) {
    SCOPED_TRACE(mode == QueueMode::kLatest ? "LATEST" : "EVERY");
    CaptureBuffer buffer;
    ASSERT_EQ(S_OK, buffer.SetQueue(2, mode));
    ASSERT_EQ(S_OK, buffer.EnsureFor(m_type.get(), kCaptureRgb32));
    ASSERT_TRUE(WriteStamped(buffer, 1));
    const Locked first = Lock(buffer, 0), second = Lock(buffer, 0);
    ASSERT_EQ(FrameLockResult::kLocked, first.result);
    ASSERT_EQ(FrameLockResult::kLocked, second.result);
    ASSERT_EQ(first.data, second.data);
    EXPECT_TRUE(buffer.UnlockFrame(second.frame.sequence));
    m_memory.Memory().SetReadOnly(first.data, true);
    {
      Watchdog watchdog("frames beside a frame still locked", kLimit);
      for (int n = 2; n <= 4; ++n) {
        ASSERT_TRUE(WriteStamped(buffer, n)) << n;
        if (mode == QueueMode::kEvery) {
          const Locked taken = Lock(buffer, first.frame.sequence);
          ASSERT_EQ(FrameLockResult::kLocked, taken.result);
          EXPECT_TRUE(buffer.UnlockFrame(taken.frame.sequence));
        }
      }
    }
    m_memory.Memory().SetReadOnly(first.data, false);
    EXPECT_TRUE(HoldsStamp(first.data, 1));
    EXPECT_TRUE(buffer.UnlockFrame(first.frame.sequence));
  }
}

}  // namespace
