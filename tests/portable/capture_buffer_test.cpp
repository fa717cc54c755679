#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture_buffer.h"
#include "converters.h"
#include "form_words.h"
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

TEST(CaptureBuffer, AFrameThatCannotBeCapturedLeavesNoBlock) {
  for (int32_t height : {-480, 65536}) {
    CaptureBuffer buffer;
    VideoType good(MEDIASUBTYPE_RGB32, 8, 4, 32), bad(MEDIASUBTYPE_RGB32, 65536, height, 32);
    ASSERT_EQ(buffer.EnsureFor(good.get(), kCaptureRgb32), S_OK);
    EXPECT_EQ(buffer.EnsureFor(bad.get(), kCaptureRgb32), E_FAIL) << height;
    EXPECT_EQ(buffer.Address(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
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
  buffer.WriteFrame(48, [](uint8_t* block, uint32_t size) {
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

}  // namespace
