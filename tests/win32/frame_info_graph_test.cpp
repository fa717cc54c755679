// IFrameCapture2's record and copy in a running graph: test source -> filter ->
// Null Renderer. The sequence numbers, the layout and counts of each capture
// format and of a format switch, the sample's times and subtype, and copies that
// take exactly one frame's bytes or nothing.
#include <gtest/gtest.h>

#include <vector>

#include "capture_graph_fixture.h"
#include "expected_capture.h"
#include "media_types.h"
#include "video_type.h"

namespace {

constexpr HRESULT kInsufficientBuffer = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

FrameCaptureInfo EmptyRecord() {
  FrameCaptureInfo info = {};
  info.size = sizeof(info);
  return info;
}

class FrameInfoGraphTest : public CaptureGraphTest {
 protected:
  void TearDown() override {
    m_capture2.Reset();
    CaptureGraphTest::TearDown();
  }

  void Start(const CMediaType& type) {
    ASSERT_NO_FATAL_FAILURE(ConnectSource(type, TestAllocator::kGuarded));
    ASSERT_EQ(S_OK, m_capture->QueryInterface(IID_IFrameCapture2, reinterpret_cast<void**>(m_capture2.GetAddressOf())));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
  }

  HRESULT Send(const std::vector<uint8_t>& frame, REFERENCE_TIME start, bool timed = true) {
    TestSample sample;
    sample.data = frame.data();
    sample.length = static_cast<long>(frame.size());
    sample.start = start;
    sample.stop = start + 400000;
    sample.hasStart = sample.hasStop = timed;
    return m_source->OutputPin()->Send(sample);
  }

  ULONGLONG Sequence() {
    FrameCaptureInfo info = EmptyRecord();
    EXPECT_TRUE(SUCCEEDED(m_capture2->GetFrameInfo(&info)));
    return info.sequence;
  }

  ComPtr<IFrameCapture2> m_capture2;
};

TEST_F(FrameInfoGraphTest, SequenceCountsTimeStampedFramesOnly) {
  VideoType type(MEDIASUBTYPE_YUY2, 8, 4, 16);
  ASSERT_NO_FATAL_FAILURE(Start(CMediaType(*type.get())));
  FrameCaptureInfo info = EmptyRecord();
  info.sequence = 77;
  EXPECT_EQ(S_FALSE, m_capture2->GetFrameInfo(&info));
  EXPECT_EQ(0u, info.sequence);
  EXPECT_EQ(0u, info.frameBytes);
  EXPECT_EQ(128u, info.bufferBytes) << "the connection sized the buffer";
  std::vector<uint8_t> destination(128, 0x5A);
  info = EmptyRecord();
  EXPECT_EQ(S_FALSE, m_capture2->CopyFrameEx(destination.data(), 128, &info));
  EXPECT_EQ(0u, info.sequence);
  EXPECT_EQ(std::vector<uint8_t>(128, 0x5A), destination) << "nothing is copied before the first frame";

  const std::vector<uint8_t> frame(64, 0x80);
  for (ULONGLONG n = 1; n <= 3; ++n) {
    ASSERT_EQ(S_OK, Send(frame, static_cast<REFERENCE_TIME>(n)));
    EXPECT_EQ(n, Sequence());
  }
  ASSERT_EQ(S_OK, Send(frame, 9, false));
  EXPECT_EQ(3u, Sequence()) << "a sample without times is not a captured frame";
  ASSERT_EQ(S_OK, Send(std::vector<uint8_t>(63, 0x80), 10));
  EXPECT_EQ(3u, Sequence()) << "a frame too short for its type is not captured";
}

struct LayoutCase {
  const char* name;
  const GUID* subtype;
  uint16_t bitCount;
  int32_t width, height;
  LONG format;
  LONG rows, stride, chromaStride;
  ULONG vOffset, uOffset, frameBytes;
};

class FrameInfoLayout : public FrameInfoGraphTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(FrameInfoLayout, RecordAndCopyDescribeExactlyTheFrame) {
  const LayoutCase& c = GetParam();
  ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(c.format));
  VideoType video(*c.subtype, c.width, c.height, c.bitCount);
  const CMediaType type(*video.get());
  ASSERT_NO_FATAL_FAILURE(Start(type));
  std::vector<uint8_t> frame(type.lSampleSize);
  FillRandomBytes(frame.data(), frame.size(), 31);
  ASSERT_EQ(S_OK, Send(frame, 1200000));
  const std::vector<uint8_t> expected =
      ExpectedCapture(type, frame.data(), static_cast<uint32_t>(frame.size()), c.format);
  ASSERT_GE(expected.size(), c.frameBytes);

  FrameCaptureInfo info = EmptyRecord();
  ASSERT_EQ(S_OK, m_capture2->GetFrameInfo(&info));
  EXPECT_EQ(sizeof(FrameCaptureInfo), info.size);
  EXPECT_EQ(c.format, info.format);
  EXPECT_EQ(c.width, info.width);
  EXPECT_EQ(c.rows, info.height);
  EXPECT_EQ(c.stride, info.stride);
  EXPECT_EQ(c.chromaStride, info.chromaStride);
  EXPECT_EQ(c.vOffset, info.vOffset);
  EXPECT_EQ(c.uOffset, info.uOffset);
  EXPECT_EQ(c.frameBytes, info.frameBytes);
  EXPECT_EQ(expected.size(), info.bufferBytes);
  EXPECT_EQ(1u, info.sequence);
  EXPECT_EQ(1200000, info.startTime);
  EXPECT_EQ(1600000, info.stopTime);
  EXPECT_TRUE(IsEqualGUID(*c.subtype, info.inputSubtype));

  // One byte short: nothing copied, the record says what is needed.
  GuardedBuffer tooSmall(c.frameBytes - 1);
  tooSmall.Fill(0x5A);
  info = EmptyRecord();
  EXPECT_EQ(kInsufficientBuffer, m_capture2->CopyFrameEx(tooSmall.data(), c.frameBytes - 1, &info));
  EXPECT_EQ(c.frameBytes, info.frameBytes);
  EXPECT_EQ(1u, info.sequence);
  for (size_t i = 0; i < tooSmall.size(); ++i) ASSERT_EQ(0x5A, tooSmall.data()[i]) << "byte " << i;
  // Exactly enough: the copy ends at the guard page.
  GuardedBuffer exact(c.frameBytes);
  info = EmptyRecord();
  ASSERT_EQ(S_OK, m_capture2->CopyFrameEx(exact.data(), c.frameBytes, &info));
  EXPECT_EQ(c.frameBytes, info.frameBytes);
  EXPECT_EQ(1200000, info.startTime);
  EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.begin() + c.frameBytes),
            std::vector<uint8_t>(exact.data(), exact.data() + c.frameBytes));
  EXPECT_TRUE(exact.CanaryIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Graph, FrameInfoLayout,
    testing::Values(LayoutCase{"Yuy2ToRgb32", &MEDIASUBTYPE_YUY2, 16, 8, 4, kCaptureRgb32, 4, 32, 0, 0, 0, 128},
                    LayoutCase{"Rgb24OddHeightToRgb32", &MEDIASUBTYPE_RGB24, 24, 6, 5, kCaptureRgb32, 4, 24, 0, 0, 0,
                               96},
                    LayoutCase{"UyvyToPlanar", &MEDIASUBTYPE_UYVY, 16, 8, 6, kCaptureYuv420, 6, 8, 4, 48, 60, 72},
                    LayoutCase{"Yv12ToPlanar", &MEDIASUBTYPE_YV12, 12, 8, 4, kCaptureYuv420, 4, 8, 4, 32, 40, 48},
                    LayoutCase{"Rgb565ToPlanar", &MEDIASUBTYPE_RGB565, 16, 8, 4, kCaptureYuv420, 4, 8, 4, 32, 40, 48}),
    [](const testing::TestParamInfo<LayoutCase>& testCase) { return std::string(testCase.param.name); });

// Switched to planar while connected in 32-bit RGB: the next frame is the
// smaller one, in the buffer sized for the larger; back to RGB, the larger again.
TEST_F(FrameInfoGraphTest, FormatSwitchGivesTheNewFramesOwnCount) {
  VideoType video(MEDIASUBTYPE_YUY2, 8, 4, 16);
  const CMediaType type(*video.get());
  ASSERT_NO_FATAL_FAILURE(Start(type));
  std::vector<uint8_t> frame(64);
  FillRandomBytes(frame.data(), frame.size(), 5);
  const struct {
    LONG format;
    ULONG frameBytes;
  } steps[] = {{kCaptureRgb32, 128}, {kCaptureYuv420, 48}, {kCaptureRgb32, 128}};
  ULONGLONG sequence = 0;
  for (const auto& step : steps) {
    ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(step.format));
    ASSERT_EQ(S_OK, Send(frame, static_cast<REFERENCE_TIME>(++sequence)));
    const std::vector<uint8_t> expected = ExpectedCapture(type, frame.data(), 64, step.format);
    GuardedBuffer exact(step.frameBytes);
    FrameCaptureInfo info = EmptyRecord();
    ASSERT_EQ(S_OK, m_capture2->CopyFrameEx(exact.data(), step.frameBytes, &info));
    EXPECT_EQ(step.format, info.format);
    EXPECT_EQ(step.frameBytes, info.frameBytes);
    EXPECT_EQ(128u, info.bufferBytes);
    EXPECT_EQ(sequence, info.sequence);
    // Converters from YUV leave the fourth byte of a 32-bit pixel as it was:
    // after a switch it holds what the planar frame left there.
    for (ULONG i = 0; i < step.frameBytes; ++i) {
      if (step.format == kCaptureRgb32 && i % 4 == 3) continue;
      ASSERT_EQ(expected[i], exact.data()[i]) << "byte " << i << " in format " << step.format;
    }
  }
  // IFrameCapture is as it was: the whole buffer.
  EXPECT_EQ(128u, CopyCapture().size());
}

// The checks in their order, the size query, and a record that is longer than
// this version knows.
TEST_F(FrameInfoGraphTest, ArgumentsAreCheckedInOrder) {
  VideoType video(MEDIASUBTYPE_YUY2, 8, 4, 16);
  ASSERT_NO_FATAL_FAILURE(Start(CMediaType(*video.get())));
  ASSERT_EQ(S_OK, Send(std::vector<uint8_t>(64, 0x10), 1));
  BYTE destination[128];
  FrameCaptureInfo shortRecord = EmptyRecord();
  shortRecord.size = FRAME_CAPTURE_INFO_SIZE_V1 - 1;
  EXPECT_EQ(E_POINTER, m_capture2->GetFrameInfo(nullptr));
  EXPECT_EQ(E_INVALIDARG, m_capture2->GetFrameInfo(&shortRecord));
  EXPECT_EQ(0u, shortRecord.sequence) << "a refused record is not written";
  EXPECT_EQ(E_POINTER, m_capture2->CopyFrameEx(destination, 128, nullptr));
  EXPECT_EQ(E_POINTER, m_capture2->CopyFrameEx(nullptr, 128, &shortRecord));
  EXPECT_EQ(E_INVALIDARG, m_capture2->CopyFrameEx(destination, 128, &shortRecord));
  EXPECT_EQ(E_POINTER, m_capture2->WaitForFrame(0, 0, nullptr));

  FrameCaptureInfo query = EmptyRecord();
  EXPECT_EQ(kInsufficientBuffer, m_capture2->CopyFrameEx(nullptr, 0, &query));
  EXPECT_EQ(128u, query.frameBytes);

  struct Longer {
    FrameCaptureInfo info;
    BYTE later[16];
  } longer;
  memset(&longer, 0xCC, sizeof(longer));
  longer.info.size = sizeof(longer);
  ASSERT_EQ(S_OK, m_capture2->GetFrameInfo(&longer.info));
  EXPECT_EQ(sizeof(FrameCaptureInfo), longer.info.size) << "the bytes filled";
  EXPECT_EQ(1u, longer.info.sequence);
  for (BYTE b : longer.later) EXPECT_EQ(0xCC, b) << "written past the record this version knows";
}

}  // namespace
