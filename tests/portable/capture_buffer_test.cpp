#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "capture_buffer.h"
#include "converters.h"
#include "form_words.h"
#include "guarded_block_memory.h"
#include "media_types.h"
#include "upper_ymm_state.h"
#include "video_type.h"

namespace {

TEST(CaptureBuffer, GrowsAndNeverShrinks) {
  CaptureBuffer buffer;
  EXPECT_EQ(buffer.Address(), nullptr);
  VideoType large(MEDIASUBTYPE_YUY2, 8, 4, 16), small(MEDIASUBTYPE_YUY2, 4, 2, 16);
  EXPECT_EQ(buffer.EnsureFor(large.get(), kCaptureYuv420), S_OK);
  EXPECT_EQ(buffer.Size(), 48u);
  uint8_t* first = buffer.Address();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(buffer.EnsureFor(small.get(), kCaptureYuv420), S_OK);
  EXPECT_EQ(buffer.Size(), 48u);
  EXPECT_EQ(buffer.Address(), first);
  EXPECT_EQ(buffer.EnsureFor(large.get(), kCaptureRgb32), S_OK);
  EXPECT_EQ(buffer.Size(), 128u);
}

TEST(CaptureBuffer, ANewBlockIsZeroFilledIncludingItsSlackAndLineAligned) {
  CaptureBuffer buffer;
  VideoType type(MEDIASUBTYPE_RGB32, 9, 5, 32);
  ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureYuv420), S_OK);
  ASSERT_EQ(buffer.Size(), 67u);
  const uint8_t* block = buffer.Address();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << "large frames may be stored with streaming stores";
  for (uint32_t i = 0; i < 67 + 3; ++i) ASSERT_EQ(block[i], 0) << i;
}

// And no frame: a record of one would describe bytes that are gone.
TEST(CaptureBuffer, AFrameThatCannotBeCapturedLeavesNoBlock) {
  for (int32_t height : {-480, 65536}) {
    CaptureBuffer buffer;
    VideoType good(MEDIASUBTYPE_RGB32, 8, 4, 32), bad(MEDIASUBTYPE_RGB32, 65536, height, 32);
    ASSERT_EQ(buffer.EnsureFor(good.get(), kCaptureRgb32), S_OK);
    CapturedFrame written;
    written.frameBytes = 128;
    ASSERT_TRUE(buffer.WriteFrame(128, written, [](uint8_t*, uint32_t) {}));
    EXPECT_EQ(buffer.EnsureFor(bad.get(), kCaptureRgb32), E_FAIL) << height;
    EXPECT_EQ(buffer.Address(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
    CapturedFrame held;
    uint32_t size = 99;
    buffer.DescribeFrame(&held, &size);
    EXPECT_EQ(held.sequence, 0u) << "a frame without a block";
    EXPECT_EQ(size, 0u);
  }
}

TEST(CaptureBuffer, ATypeWithoutACompleteVideoBlockChangesNothing) {
  CaptureBuffer buffer;
  VideoType good(MEDIASUBTYPE_RGB32, 8, 4, 32);
  ASSERT_EQ(buffer.EnsureFor(good.get(), kCaptureRgb32), S_OK);
  VideoType shortBlock(MEDIASUBTYPE_RGB32, 64, 64, 32);
  shortBlock.TruncateFormat(sizeof(VIDEOINFOHEADER) - 1);
  VideoType noBlock(MEDIASUBTYPE_RGB32, 64, 64, 32);
  noBlock.TruncateFormat(0);
  EXPECT_EQ(buffer.EnsureFor(shortBlock.get(), kCaptureRgb32), S_OK);
  EXPECT_EQ(buffer.EnsureFor(noBlock.get(), kCaptureRgb32), S_OK);
  EXPECT_EQ(buffer.EnsureFor(nullptr, kCaptureRgb32), S_OK);
  EXPECT_EQ(buffer.Size(), 128u);
}

TEST(CaptureBuffer, CopyToRefusesWithoutABlockOrDestination) {
  CaptureBuffer buffer;
  uint8_t destination[128];
  uint32_t count = 99;
  EXPECT_EQ(buffer.CopyTo(destination, &count, 0, 0), E_FAIL);
  EXPECT_EQ(count, 0u);
  VideoType type(MEDIASUBTYPE_YUY2, 8, 4, 16);
  ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureYuv420), S_OK);
  count = 99;
  EXPECT_EQ(buffer.CopyTo(nullptr, &count, 0, 0), E_FAIL);
  EXPECT_EQ(count, 0u);
}

TEST(CaptureBuffer, CopyToCopiesTheWholeBufferInEveryForm) {
  CaptureBuffer buffer;
  VideoType type(MEDIASUBTYPE_YUY2, 8, 4, 16);
  ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureYuv420), S_OK);
  buffer.WriteFrame(48, CapturedFrame{}, [](uint8_t* block, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
  });
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    uint8_t destination[64] = {};
    uint32_t count = 0;
    EXPECT_EQ(buffer.CopyTo(destination, &count, words.features, words.extensions), S_OK);
    EXPECT_EQ(count, 48u);
    EXPECT_EQ(std::memcmp(destination, buffer.Address(), 48), 0) << words.features << "/" << words.extensions;
    EXPECT_EQ(destination[48], 0) << "copied past the frame";
  }
}

// Only the AVX2 copy clears the upper halves of the YMM registers on its way out.
TEST(CaptureBuffer, CopyToTakesTheAvx2CopyExactlyWhenTheExtensionWordHasAvx2) {
  if (!UpperYmmStateObservable()) GTEST_SKIP() << "this processor has no AVX2 or cannot report the YMM state";
  CaptureBuffer buffer;
  VideoType type(MEDIASUBTYPE_YUY2, 32, 8, 16);  // 1024 bytes as RGB32: whole AVX2 blocks, no string copy
  ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureRgb32), S_OK);
  std::vector<uint8_t> destination(buffer.Size());
  for (uint32_t extensions : {0u, kCpuExtAvx2}) {
    uint32_t count = 0;
    DirtyUpperYmm();
    ASSERT_EQ(buffer.CopyTo(destination.data(), &count, kCpuMmx | kCpuSse2, extensions), S_OK);
    EXPECT_EQ(UpperYmmInUse(), extensions == 0) << "extensions " << extensions;
  }
}

// Applications keep the block's address: a replaced block is retired, and its
// pages are revoked only when the buffer goes (a freed block faults here).
TEST(CaptureBuffer, AReplacedBlockStaysReadableUntilTheBufferGoes) {
  ScopedBlockMemory memory;
  {
    std::atomic<int32_t> changed{0};
    CaptureBuffer buffer(&changed);
    VideoType type(MEDIASUBTYPE_YUY2, 8, 4, 16);
    ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureYuv420), S_OK);
    EXPECT_EQ(changed.load(), 0) << "a first block replaces nothing anyone holds";
    buffer.WriteFrame(48, CapturedFrame{}, [](uint8_t* block, uint32_t size) { std::memset(block, 0x11, size); });
    const uint8_t* first = buffer.Address();

    ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureRgb32), S_OK);
    EXPECT_EQ(changed.exchange(0), 1);
    EXPECT_NE(buffer.Address(), first);
    for (uint32_t i = 0; i < 48; ++i) ASSERT_EQ(first[i], 0x11) << i;

    VideoType topDown(MEDIASUBTYPE_RGB32, 8, -4, 32);
    const uint8_t* second = buffer.Address();
    EXPECT_EQ(buffer.EnsureFor(topDown.get(), kCaptureRgb32), E_FAIL);
    EXPECT_EQ(changed.exchange(0), 1) << "losing the block is a change too";
    EXPECT_EQ(buffer.Address(), nullptr);
    EXPECT_EQ(second[127], 0);
    EXPECT_EQ(memory.Memory().BlocksInUse(), 2u);
  }
  EXPECT_EQ(memory.Memory().BlocksInUse(), 0u) << "the buffer frees what it retired";
}

// Each new block is at least twice the one it replaces: growing a row at a time
// retires fewer bytes in all than the block in use holds.
TEST(CaptureBuffer, RetiredBlocksStaySmallerThanTheBlockInUse) {
  ScopedBlockMemory memory;
  std::vector<size_t> allocated;
  memory.Memory().SetBeforeAllocate([&](size_t bytes) { allocated.push_back(bytes); });
  CaptureBuffer buffer;
  for (int32_t height = 2; height <= 200; height += 2) {
    VideoType type(MEDIASUBTYPE_RGB32, 64, height, 32);
    ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureRgb32), S_OK);
    ASSERT_EQ(buffer.Size(), 64u * height * 4);
  }
  ASSERT_GE(allocated.size(), 2u);
  size_t retired = 0;
  for (size_t i = 0; i + 1 < allocated.size(); ++i) retired += allocated[i];
  EXPECT_LT(retired, allocated.back());
  EXPECT_LE(allocated.size(), 8u);
}

// The flag tells an application to ask for the address again: it must find the
// new block then, so the flag rises only once that block is in place. A size that
// grows within the block's room changes the count a copy delivers: flagged too.
TEST(CaptureBuffer, TheFlagRisesOnlyOnceTheNewBlockIsInPlace) {
  ScopedBlockMemory memory;
  std::atomic<int32_t> changed{0};
  CaptureBuffer buffer(&changed);
  VideoType small(MEDIASUBTYPE_RGB32, 4, 4, 32), larger(MEDIASUBTYPE_RGB32, 4, 6, 32),
      withinRoom(MEDIASUBTYPE_RGB32, 4, 8, 32);
  ASSERT_EQ(buffer.EnsureFor(small.get(), kCaptureRgb32), S_OK);
  int allocations = 0;
  memory.Memory().SetBeforeAllocate([&](size_t) {
    ++allocations;
    EXPECT_EQ(changed.load(), 0) << "raised before the new block exists";
  });
  ASSERT_EQ(buffer.EnsureFor(larger.get(), kCaptureRgb32), S_OK);
  EXPECT_EQ(allocations, 1);
  EXPECT_EQ(changed.exchange(0), 1);
  const uint8_t* block = buffer.Address();
  ASSERT_EQ(buffer.EnsureFor(withinRoom.get(), kCaptureRgb32), S_OK);
  EXPECT_EQ(allocations, 1) << "twice 64 bytes hold 128";
  EXPECT_EQ(buffer.Address(), block);
  EXPECT_EQ(buffer.Size(), 128u);
  EXPECT_EQ(changed.exchange(0), 1);
  for (uint32_t i = 96; i < 128 + 3; ++i) ASSERT_EQ(block[i], 0) << "never written, so still zero: " << i;
  ASSERT_EQ(buffer.EnsureFor(small.get(), kCaptureRgb32), S_OK);
  EXPECT_EQ(changed.load(), 0) << "a smaller frame changes nothing";
}

// A block that has to go with none to take its place is a change as much as a
// new block is, whether a new type or a larger frame asked for the block.
TEST(CaptureBuffer, TheFlagRisesWhenTheBlockIsLostForWantOfMemory) {
  enum class Asker { kNewType, kLargerFrame };
  for (Asker asker : {Asker::kNewType, Asker::kLargerFrame}) {
    SCOPED_TRACE(asker == Asker::kNewType ? "a new type" : "a larger frame");
    ScopedBlockMemory memory;
    std::atomic<int32_t> changed{0};
    CaptureBuffer buffer(&changed);
    VideoType small(MEDIASUBTYPE_RGB32, 4, 4, 32), large(MEDIASUBTYPE_RGB32, 64, 64, 32);
    ASSERT_EQ(buffer.EnsureFor(small.get(), kCaptureRgb32), S_OK);
    memory.Memory().SetRefusing(true);
    if (asker == Asker::kNewType) {
      EXPECT_EQ(buffer.EnsureFor(large.get(), kCaptureRgb32), E_FAIL);
    } else {
      bool wrote = false;
      EXPECT_FALSE(buffer.WriteFrame(64 * 64 * 4, CapturedFrame{}, [&](uint8_t*, uint32_t) { wrote = true; }));
      EXPECT_FALSE(wrote);
    }
    EXPECT_EQ(buffer.Address(), nullptr);
    EXPECT_EQ(changed.load(), 1) << "the block handed out is gone";
  }
}

}  // namespace
