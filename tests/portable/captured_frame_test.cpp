// What the capture buffer records with each frame it is given, and the copy of
// exactly that frame: layout, counts, times, subtype and sequence, for every
// route shape and a capture-format switch on a buffer sized for the larger one.
#include <gtest/gtest.h>

#include <vector>

#include "capture_buffer.h"
#include "conversion_dispatch.h"
#include "cpu_features.h"
#include "form_words.h"
#include "guarded_buffer.h"
#include "media_types.h"
#include "video_type.h"

namespace {

struct RecordCase {
  const char* name;
  const GUID* subtype;
  uint16_t bitCount;
  int32_t width, height;
  int32_t format;
  int32_t rows, stride, chromaStride;
  uint32_t vOffset, uOffset, frameBytes;
};

const RecordCase kRecordCases[] = {
    {"Rgb24ToRgb32OddHeight", &MEDIASUBTYPE_RGB24, 24, 6, 5, kCaptureRgb32, 4, 24, 0, 0, 0, 96},
    {"Yuy2ToRgb32", &MEDIASUBTYPE_YUY2, 16, 8, 4, kCaptureRgb32, 4, 32, 0, 0, 0, 128},
    {"Yuy2ToPlanarOddHeight", &MEDIASUBTYPE_YUY2, 16, 8, 5, kCaptureYuv420, 4, 8, 4, 32, 40, 48},
    {"Rgb32ToPlanarOddWidth", &MEDIASUBTYPE_RGB32, 32, 7, 4, kCaptureYuv420, 4, 7, 3, 28, 34, 40},
    {"Yv12CopiedWhole", &MEDIASUBTYPE_YV12, 12, 8, 4, kCaptureYuv420, 4, 8, 4, 32, 40, 48},
    {"Yv12OddHeightCopiedWhole", &MEDIASUBTYPE_YV12, 12, 8, 5, kCaptureYuv420, 5, 8, 4, 40, 52, 60},
    {"Yv12OfOneRowCopiedWhole", &MEDIASUBTYPE_YV12, 12, 8, 1, kCaptureYuv420, 1, 8, 4, 8, 12, 12},
};

class CapturedFrameRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(CapturedFrameRecord, DescribesTheFrameAndCopiesExactlyItsBytes) {
  const RecordCase& c = GetParam();
  VideoType type(*c.subtype, c.width, c.height, c.bitCount);
  GuardedBuffer source(type.get()->lSampleSize);
  source.FillRandom(7);
  CaptureBuffer buffer;
  ASSERT_EQ(ConvertFrame(type.get(), source.data(), static_cast<uint32_t>(source.size()), c.format, kCpuSse2, 0, buffer,
                         SampleTimes{400000, 800000}),
            S_OK);

  CapturedFrame frame;
  uint32_t bufferSize = 0;
  buffer.DescribeFrame(&frame, &bufferSize);
  EXPECT_EQ(frame.sequence, 1u);
  EXPECT_EQ(frame.captureFormat, c.format);
  EXPECT_EQ(frame.width, c.width);
  EXPECT_EQ(frame.rows, c.rows);
  EXPECT_EQ(frame.stride, c.stride);
  EXPECT_EQ(frame.chromaStride, c.chromaStride);
  EXPECT_EQ(frame.vOffset, c.vOffset);
  EXPECT_EQ(frame.uOffset, c.uOffset);
  EXPECT_EQ(frame.frameBytes, c.frameBytes);
  EXPECT_EQ(frame.times.start, 400000);
  EXPECT_EQ(frame.times.stop, 800000);
  EXPECT_TRUE(IsEqualGUID(frame.inputSubtype, *c.subtype));
  EXPECT_EQ(bufferSize, buffer.Size());
  EXPECT_GE(bufferSize, c.frameBytes);

  // One byte short copies nothing; exactly enough ends at the guard page.
  GuardedBuffer shortDestination(c.frameBytes - 1);
  shortDestination.Fill(0x5A);
  CapturedFrame seen;
  EXPECT_EQ(buffer.CopyFrameTo(shortDestination.data(), c.frameBytes - 1, 0, 0, &seen, &bufferSize),
            FrameCopy::kTooSmall);
  EXPECT_EQ(seen.frameBytes, c.frameBytes);
  EXPECT_EQ(seen.sequence, 1u);
  EXPECT_EQ(std::vector<uint8_t>(shortDestination.data(), shortDestination.data() + shortDestination.size()),
            std::vector<uint8_t>(shortDestination.size(), 0x5A));
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    GuardedBuffer destination(c.frameBytes);
    ASSERT_EQ(
        buffer.CopyFrameTo(destination.data(), c.frameBytes, words.features, words.extensions, &seen, &bufferSize),
        FrameCopy::kCopied);
    EXPECT_EQ(std::vector<uint8_t>(destination.data(), destination.data() + c.frameBytes),
              std::vector<uint8_t>(buffer.Address(), buffer.Address() + c.frameBytes))
        << words.features << "/" << words.extensions;
    EXPECT_TRUE(destination.CanaryIntact());
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, CapturedFrameRecord, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

TEST(CapturedFrameSequence, NoneBeforeTheFirstFrameThenOnePerFrameWritten) {
  CaptureBuffer buffer;
  CapturedFrame frame;
  uint32_t bufferSize = 99;
  uint8_t destination[128];
  EXPECT_EQ(buffer.CopyFrameTo(destination, sizeof(destination), 0, 0, &frame, &bufferSize), FrameCopy::kNoFrame);
  EXPECT_EQ(frame.sequence, 0u);
  EXPECT_EQ(bufferSize, 0u);
  EXPECT_EQ(buffer.LastSequence(), 0u);

  // A sized buffer without a frame still holds none.
  VideoType type(MEDIASUBTYPE_YUY2, 8, 4, 16);
  ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureRgb32), S_OK);
  EXPECT_EQ(buffer.CopyFrameTo(destination, sizeof(destination), 0, 0, &frame, &bufferSize), FrameCopy::kNoFrame);
  EXPECT_EQ(bufferSize, 128u);

  std::vector<uint8_t> source(64, 0x80);
  for (uint64_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(ConvertFrame(type.get(), source.data(), 64, kCaptureRgb32, 0, 0, buffer), S_OK);
    EXPECT_EQ(buffer.LastSequence(), n);
  }
  // A frame too short for its type is not captured and gets no number.
  ASSERT_EQ(ConvertFrame(type.get(), source.data(), 63, kCaptureRgb32, 0, 0, buffer), S_OK);
  EXPECT_EQ(buffer.LastSequence(), 3u);
  buffer.DescribeFrame(&frame, &bufferSize);
  EXPECT_EQ(frame.sequence, 3u);
}

// Switched to planar on a buffer sized for 32-bit RGB: the frame is the smaller
// one and only its bytes are copied; the buffer keeps its size.
TEST(CapturedFrameSequence, FormatSwitchRecordsTheNewFrameInTheLargerBuffer) {
  CaptureBuffer buffer;
  VideoType type(MEDIASUBTYPE_YUY2, 8, 4, 16);
  std::vector<uint8_t> source(64, 0x40);
  ASSERT_EQ(ConvertFrame(type.get(), source.data(), 64, kCaptureRgb32, 0, 0, buffer), S_OK);
  ASSERT_EQ(ConvertFrame(type.get(), source.data(), 64, kCaptureYuv420, 0, 0, buffer), S_OK);
  GuardedBuffer destination(48);
  CapturedFrame frame;
  uint32_t bufferSize = 0;
  ASSERT_EQ(buffer.CopyFrameTo(destination.data(), 48, 0, 0, &frame, &bufferSize), FrameCopy::kCopied);
  EXPECT_EQ(frame.sequence, 2u);
  EXPECT_EQ(frame.captureFormat, kCaptureYuv420);
  EXPECT_EQ(frame.frameBytes, 48u);
  EXPECT_EQ(bufferSize, 128u);
}

// A new type sizes the buffer before its first frame: the frame held moves into
// the larger block with its record, so readers still get it whole.
TEST(CapturedFrameSequence, GrowingTheBufferKeepsTheFrameHeld) {
  CaptureBuffer buffer;
  VideoType small(MEDIASUBTYPE_YUY2, 8, 4, 16), large(MEDIASUBTYPE_YUY2, 16, 8, 16);
  std::vector<uint8_t> source(64);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 3);
  ASSERT_EQ(ConvertFrame(small.get(), source.data(), 64, kCaptureYuv420, 0, 0, buffer), S_OK);
  const std::vector<uint8_t> before(buffer.Address(), buffer.Address() + 48);
  ASSERT_EQ(buffer.EnsureFor(large.get(), kCaptureRgb32), S_OK);
  ASSERT_EQ(buffer.Size(), 512u);
  GuardedBuffer destination(48);
  CapturedFrame frame;
  uint32_t bufferSize = 0;
  ASSERT_EQ(buffer.CopyFrameTo(destination.data(), 48, 0, 0, &frame, &bufferSize), FrameCopy::kCopied);
  EXPECT_EQ(frame.sequence, 1u);
  EXPECT_EQ(frame.width, 8);
  EXPECT_EQ(bufferSize, 512u);
  EXPECT_EQ(std::vector<uint8_t>(destination.data(), destination.data() + 48), before);
}

}  // namespace
