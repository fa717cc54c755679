// The pool under an allocator: the answers it gives in each state and their
// order, the layout it grants, and that a buffer is held by one holder at most.
// Its blocks come from guarded memory, so a buffer laid out past its block
// faults and a block freed too early is seen.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "guarded_block_memory.h"
#include "sample_pool.h"

namespace {

// Walks a SamplePool on a single thread through sizing, committing, taking, giving back and
// decommitting, and checks the answer to each step. The working order is SetLayout, Commit, Take,
// Give, Decommit, and the tests leave it on purpose to reach the refusals. Takes go through
// TakeNow, which does not wait, so an exhausted pool answers kTimedOut instead of blocking the
// test. Where a ScopedBlockMemory is used it is declared before the pool, so it is destroyed after
// it.
PoolLayout Layout(int32_t buffers, int32_t bytes, int32_t align, int32_t prefix) {
  PoolLayout layout;
  layout.buffers = buffers;
  layout.bufferBytes = bytes;
  layout.align = align;
  layout.prefix = prefix;
  return layout;
}

struct Taken {
  size_t slot;
  uint8_t* buffer;
  int32_t bytes;
};

// The expectation is non-fatal because the fatal ASSERT form needs a function returning void. The
// slot starts at SIZE_MAX, so one that Take leaves unset cannot be mistaken for slot 0.
Taken TakeNow(SamplePool& pool, PoolAnswer expected = PoolAnswer::kOk) {
  Taken taken = {SIZE_MAX, nullptr, 0};
  EXPECT_EQ(pool.Take(false, &taken.slot, &taken.buffer, &taken.bytes), expected);
  return taken;
}

TEST(SamplePool, LayoutAnswersInTheirOrder) {
  struct Case {
    const char* what;
    PoolLayout request;
    bool committed;  // a good layout committed before the request
    bool held;       // ... and one buffer still held after a decommit
    PoolAnswer answer;
  };
  // Each row fixes which check wins. 0x7fffffff rounded up to a multiple of 256 is 0x80000000, one
  // more than int32_t holds, hence kInvalid. Alignment 3 is no power of two, yet both rows using
  // it expect the answer for the pool's state, which shows the state is checked first.
  const Case cases[] = {
      {"alignment zero", Layout(1, 16, 0, 0), false, false, PoolAnswer::kBadAlign},
      {"alignment not a power of two", Layout(1, 16, 12, 0), false, false, PoolAnswer::kBadAlign},
      {"negative buffers", Layout(-1, 16, 1, 0), false, false, PoolAnswer::kInvalid},
      {"negative size", Layout(1, -16, 1, 0), false, false, PoolAnswer::kInvalid},
      {"negative prefix", Layout(1, 16, 1, -1), false, false, PoolAnswer::kInvalid},
      {"size rounded past 31 bits", Layout(1, 0x7fffffff, 256, 0), false, false, PoolAnswer::kInvalid},
      {"committed, before the alignment", Layout(1, 16, 3, 0), true, false, PoolAnswer::kCommitted},
      {"held, before the alignment", Layout(1, 16, 3, 0), true, true, PoolAnswer::kOutstanding},
      {"no buffers is a layout", Layout(0, 0, 1, 0), false, false, PoolAnswer::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SamplePool pool;
    PoolLayout granted;
    if (c.committed) {
      ASSERT_EQ(pool.SetLayout(Layout(2, 16, 1, 0), &granted), PoolAnswer::kOk);
      ASSERT_EQ(pool.Commit(), PoolAnswer::kOk);
      if (c.held) {
        // Taken before the decommit, since afterwards Take answers kNotCommitted, and not given
        // back, so the request below finds a buffer outstanding.
        TakeNow(pool);
        pool.Decommit();
      }
    }
    const PoolLayout before = pool.Layout();
    // In the committed rows granted already holds the good layout, so it is overwritten with
    // values no accepted layout can have; a refusal that wrote to it would show.
    granted = Layout(-5, -5, -5, -5);
    EXPECT_EQ(pool.SetLayout(c.request, &granted), c.answer);
    if (c.answer != PoolAnswer::kOk) {
      EXPECT_EQ(granted.buffers, -5) << "a refused layout grants nothing";
      EXPECT_EQ(pool.Layout().bufferBytes, before.bufferBytes);
      EXPECT_EQ(pool.Layout().buffers, before.buffers);
    }
  }
}

TEST(SamplePool, GrantsWholeAlignmentsAndKeepsThePrefix) {
  struct Case {
    PoolLayout request;
    int32_t grantedBytes;
  };
  // Only the size is rounded, up to a multiple of the alignment: 100 at 16 becomes 112, and 7 at 2
  // becomes 8. The prefix is not counted in it: 64 at 64 with prefix 8 still grants 64, although
  // aligned buffers must then start at least 128 apart to leave room for the next prefix.
  const Case cases[] = {
      {Layout(3, 100, 1, 0), 100},   {Layout(3, 100, 16, 0), 112}, {Layout(2, 64, 64, 8), 64},
      {Layout(4, 1, 4096, 3), 4096}, {Layout(1, 7, 2, 5), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.request.buffers << "x" << c.request.bufferBytes << " align " << c.request.align
                                    << " prefix " << c.request.prefix);
    ScopedBlockMemory memory;
    SamplePool pool;
    PoolLayout granted;
    ASSERT_EQ(pool.SetLayout(c.request, &granted), PoolAnswer::kOk);
    EXPECT_EQ(granted.buffers, c.request.buffers);
    EXPECT_EQ(granted.bufferBytes, c.grantedBytes);
    EXPECT_EQ(granted.align, c.request.align);
    EXPECT_EQ(granted.prefix, c.request.prefix);
    EXPECT_EQ(pool.Layout().bufferBytes, c.grantedBytes);
    ASSERT_EQ(pool.Commit(), PoolAnswer::kOk);

    // Every buffer aligned, and its prefix and bytes its own: each is filled
    // whole with its own mark, and every mark is intact after all are written.
    std::vector<Taken> all;
    // All buffers are held at once, so any overlap between neighbours can be seen.
    for (int32_t i = 0; i < c.request.buffers; ++i) all.push_back(TakeNow(pool));
    for (size_t i = 0; i < all.size(); ++i) {
      // The alignment is that of the buffer itself; the prefix lies directly before it and may
      // start unaligned.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(all[i].buffer) % static_cast<uintptr_t>(c.request.align), 0u);
      EXPECT_EQ(all[i].bytes, c.grantedBytes);
      // Marks start at 1, so memory that merely happens to be zero does not pass for a written
      // buffer.
      std::memset(all[i].buffer - c.request.prefix, static_cast<int>(i + 1), c.request.prefix + all[i].bytes);
    }
    for (size_t i = 0; i < all.size(); ++i) {
      const uint8_t* const first = all[i].buffer - c.request.prefix;
      for (int32_t b = 0; b < c.request.prefix + all[i].bytes; ++b) ASSERT_EQ(first[b], i + 1) << "buffer " << i;
    }
    for (const Taken& t : all) EXPECT_TRUE(pool.Give(t.slot));
  }
}

TEST(SamplePool, CommitNeedsASizeAndTakingNeedsACommit) {
  SamplePool pool;
  PoolLayout granted;
  EXPECT_EQ(pool.Commit(), PoolAnswer::kSizeNotSet) << "never sized";
  // SetLayout accepts a layout without buffers or without bytes; it is Commit that refuses to work
  // with one.
  ASSERT_EQ(pool.SetLayout(Layout(0, 16, 1, 0), &granted), PoolAnswer::kOk);
  EXPECT_EQ(pool.Commit(), PoolAnswer::kSizeNotSet) << "no buffers";
  ASSERT_EQ(pool.SetLayout(Layout(2, 0, 1, 0), &granted), PoolAnswer::kOk);
  EXPECT_EQ(pool.Commit(), PoolAnswer::kSizeNotSet) << "buffers of no bytes";
  ASSERT_EQ(pool.SetLayout(Layout(2, 16, 1, 0), &granted), PoolAnswer::kOk);
  TakeNow(pool, PoolAnswer::kNotCommitted);
  EXPECT_EQ(pool.Commit(), PoolAnswer::kOk);
  EXPECT_EQ(pool.Commit(), PoolAnswer::kOk) << "a second commit changes nothing";
  TakeNow(pool);
  pool.Decommit();
  // Repeating the decommit while a buffer is still held leaves the pool decommitted, as the next
  // take confirms.
  pool.Decommit();
  TakeNow(pool, PoolAnswer::kNotCommitted);
}

TEST(SamplePool, NoBufferIsHandedOutTwice) {
  ScopedBlockMemory memory;
  SamplePool pool;
  PoolLayout granted;
  ASSERT_EQ(pool.SetLayout(Layout(3, 32, 1, 0), &granted), PoolAnswer::kOk);
  ASSERT_EQ(pool.Commit(), PoolAnswer::kOk);
  std::set<size_t> slots;
  std::set<uint8_t*> buffers;
  std::vector<Taken> all;
  for (int i = 0; i < 3; ++i) {
    all.push_back(TakeNow(pool));
    slots.insert(all.back().slot);
    buffers.insert(all.back().buffer);
  }
  EXPECT_EQ(slots.size(), 3u);
  EXPECT_EQ(buffers.size(), 3u);
  EXPECT_EQ(pool.Held(), 3u);
  TakeNow(pool, PoolAnswer::kTimedOut);

  // A second return of one buffer, or a return of one never taken, frees nothing.
  EXPECT_TRUE(pool.Give(all[1].slot));
  EXPECT_FALSE(pool.Give(all[1].slot));
  EXPECT_FALSE(pool.Give(99));
  // Exactly one buffer is free here, so the slot must be the one returned above. The take after it
  // times out; it would succeed if either refused Give had added a free buffer.
  const Taken again = TakeNow(pool);
  EXPECT_EQ(again.slot, all[1].slot);
  TakeNow(pool, PoolAnswer::kTimedOut);
  EXPECT_EQ(pool.Held(), 3u);
}

TEST(SamplePool, HeldBuffersOutliveTheDecommit) {
  ScopedBlockMemory memory;
  SamplePool pool;
  PoolLayout granted;
  ASSERT_EQ(pool.SetLayout(Layout(3, 4096, 1, 0), &granted), PoolAnswer::kOk);
  ASSERT_EQ(pool.Commit(), PoolAnswer::kOk);
  const Taken first = TakeNow(pool);
  const Taken second = TakeNow(pool);
  pool.Decommit();
  // The same request is accepted at the end of the test, once nothing is held.
  EXPECT_EQ(pool.SetLayout(Layout(1, 16, 1, 0), &granted), PoolAnswer::kOutstanding);
  // The holders may still write their buffers: the block stays.
  std::memset(first.buffer, 1, static_cast<size_t>(first.bytes));
  std::memset(second.buffer, 2, static_cast<size_t>(second.bytes));
  EXPECT_TRUE(pool.Give(first.slot));
  EXPECT_TRUE(pool.HasBlock());
  EXPECT_EQ(memory.Memory().BlocksInUse(), 1u);

  // A commit before the last comes back takes the block up again as it was.
  ASSERT_EQ(pool.Commit(), PoolAnswer::kOk);
  const Taken third = TakeNow(pool);
  // The second buffer stayed with its holder across the decommit and the new commit, so the pool
  // may only hand out one of the other two.
  EXPECT_NE(third.slot, second.slot);
  // Two buffers are out at this point, the second and the third, so the block has to survive the
  // first of the two returns below.
  pool.Decommit();
  EXPECT_TRUE(pool.Give(third.slot));
  EXPECT_TRUE(pool.HasBlock());
  EXPECT_TRUE(pool.Give(second.slot));
  EXPECT_FALSE(pool.HasBlock()) << "the last return ends the decommit";
  EXPECT_EQ(memory.Memory().BlocksInUse(), 0u);
  EXPECT_EQ(pool.SetLayout(Layout(1, 16, 1, 0), &granted), PoolAnswer::kOk);
}

TEST(SamplePool, ARefusedBlockLeavesThePoolUncommitted) {
  ScopedBlockMemory memory;
  SamplePool pool;
  PoolLayout granted;
  ASSERT_EQ(pool.SetLayout(Layout(2, 64, 1, 0), &granted), PoolAnswer::kOk);
  memory.Memory().SetRefusing(true);
  EXPECT_EQ(pool.Commit(), PoolAnswer::kOutOfMemory);
  TakeNow(pool, PoolAnswer::kNotCommitted);
  memory.Memory().SetRefusing(false);
  // No new SetLayout is needed: the layout outlives the failed commit, and trying again is enough.
  EXPECT_EQ(pool.Commit(), PoolAnswer::kOk);
  TakeNow(pool);
  pool.Decommit();

  // More than the process can address is memory it cannot have, on any build.
  SamplePool huge;
  // Rounding 0x7fffffff up to a multiple of 1 << 30 gives 0x80000000, past int32_t, so the layout
  // itself is refused.
  ASSERT_EQ(huge.SetLayout(Layout(0x7fffffff, 0x7fffffff, 1 << 30, 0x7fffffff), &granted), PoolAnswer::kInvalid);
  // 0x40000000 is already a multiple of 1 << 30, so each field fits and the layout is granted.
  // Only the total is impossible: about 3.2e9 bytes per buffer with its prefix, times 2.1e9
  // buffers, is some 6.9e18 bytes, and Commit is where that is found out.
  ASSERT_EQ(huge.SetLayout(Layout(0x7fffffff, 0x40000000, 1 << 30, 0x7fffffff), &granted), PoolAnswer::kOk);
  EXPECT_EQ(huge.Commit(), PoolAnswer::kOutOfMemory);
}

}  // namespace
