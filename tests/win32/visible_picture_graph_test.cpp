// The visible picture of each frame in a running graph: a source that states its
// row stride as biWidth and its picture in rcSource, as decoders do, through the
// filter to a Null Renderer. The whole bitmap is captured; the record says which
// part of it is picture, and a record of the first version's size is filled as
// before.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture_graph_fixture.h"
#include "expected_capture.h"
#include "media_types.h"
#include "video_type.h"

namespace {

struct VisibleCase {
  const char* name;
  const GUID* subtype;
  uint16_t bitCount;
  bool videoInfo2;
  int32_t bitmapWidth, bitmapHeight;
  RECT source;
  LONG format;
  LONG rows;
  LONG left, top, right, bottom;
};

class VisiblePicture : public CaptureGraphTest, public testing::WithParamInterface<VisibleCase> {
 protected:
  void TearDown() override {
    m_capture2.Reset();
    CaptureGraphTest::TearDown();
  }
  ComPtr<IFrameCapture2> m_capture2;
};

TEST_P(VisiblePicture, IsTheSourceRectangleOfTheWholeBitmapCaptured) {
  const VisibleCase& c = GetParam();
  ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(c.format));
  VideoType video(*c.subtype, c.bitmapWidth, c.bitmapHeight, c.bitCount, c.videoInfo2);
  video.sourceRectangle() = c.source;
  const CMediaType type(*video.get());
  ASSERT_NO_FATAL_FAILURE(ConnectSource(type, TestAllocator::kGuarded));
  ASSERT_EQ(S_OK, m_capture->QueryInterface(IID_IFrameCapture2, reinterpret_cast<void**>(m_capture2.GetAddressOf())));
  ASSERT_TRUE(RunGraph(m_graph.Get()));
  std::vector<uint8_t> frame(type.lSampleSize);
  FillRandomBytes(frame.data(), frame.size(), 77);
  TestSample sample;
  sample.data = frame.data();
  sample.length = static_cast<long>(frame.size());
  sample.start = 0;
  sample.stop = 400000;
  ASSERT_EQ(S_OK, m_source->OutputPin()->Send(sample));

  const std::vector<uint8_t> expected =
      ExpectedCapture(type, frame.data(), static_cast<uint32_t>(frame.size()), c.format);
  std::vector<uint8_t> copy(expected.size());
  FrameCaptureInfo info = {};
  info.size = sizeof(info);
  ASSERT_EQ(S_OK, m_capture2->CopyFrameEx(copy.data(), static_cast<ULONG>(copy.size()), &info));
  EXPECT_EQ(static_cast<ULONG>(FRAME_CAPTURE_INFO_SIZE_V3), info.size);
  EXPECT_EQ(c.bitmapWidth, info.width) << "the whole bitmap is captured";
  EXPECT_EQ(c.rows, info.height);
  EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.begin() + info.frameBytes),
            std::vector<uint8_t>(copy.begin(), copy.begin() + info.frameBytes));
  EXPECT_EQ(c.left, info.visibleLeft);
  EXPECT_EQ(c.top, info.visibleTop);
  EXPECT_EQ(c.right, info.visibleRight);
  EXPECT_EQ(c.bottom, info.visibleBottom);

  // The first version's record ends before the rectangle, which is left as it was.
  FrameCaptureInfo first;
  memset(&first, 0xCC, sizeof(first));
  first.size = FRAME_CAPTURE_INFO_SIZE_V1;
  ASSERT_EQ(S_OK, m_capture2->GetFrameInfo(&first));
  EXPECT_EQ(static_cast<ULONG>(FRAME_CAPTURE_INFO_SIZE_V1), first.size);
  EXPECT_EQ(info.sequence, first.sequence);
  EXPECT_EQ(info.frameBytes, first.frameBytes);
  const uint8_t* rest = reinterpret_cast<const uint8_t*>(&first) + FRAME_CAPTURE_INFO_SIZE_V1;
  for (size_t i = 0; i < sizeof(first) - FRAME_CAPTURE_INFO_SIZE_V1; ++i) {
    ASSERT_EQ(0xCC, rest[i]) << "written past a first-version record at byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Graph, VisiblePicture,
    testing::Values(
        // 64-byte rows holding a 54-wide picture, as 864-byte rows hold an 854-wide one.
        VisibleCase{"Yv12PaddedRowsPlanar",
                    &MEDIASUBTYPE_YV12,
                    12,
                    false,
                    64,
                    30,
                    {0, 0, 54, 30},
                    kCaptureYuv420,
                    30,
                    0,
                    0,
                    54,
                    30},
        VisibleCase{"Yv12PaddedRowsRgb32",
                    &MEDIASUBTYPE_YV12,
                    12,
                    false,
                    64,
                    30,
                    {0, 0, 54, 30},
                    kCaptureRgb32,
                    30,
                    0,
                    0,
                    54,
                    30},
        // Rows of a 16-row bitmap holding a 12-row picture, as 1088 hold 1080.
        VisibleCase{"Yuy2PaddedHeightVideoInfo2",
                    &MEDIASUBTYPE_YUY2,
                    16,
                    true,
                    32,
                    16,
                    {0, 0, 32, 12},
                    kCaptureYuv420,
                    16,
                    0,
                    0,
                    32,
                    12},
        VisibleCase{"Rgb24InnerOddRowsCut",
                    &MEDIASUBTYPE_RGB24,
                    24,
                    false,
                    24,
                    7,
                    {2, 1, 20, 7},
                    kCaptureRgb32,
                    6,
                    2,
                    1,
                    20,
                    6},
        VisibleCase{
            "UnsetIsTheWholeFrame", &MEDIASUBTYPE_UYVY, 16, false, 24, 8, {0, 0, 0, 0}, kCaptureRgb32, 8, 0, 0, 24, 8},
        VisibleCase{"OutsideTheBitmapIsTheWholeFrame",
                    &MEDIASUBTYPE_YV12,
                    12,
                    false,
                    32,
                    8,
                    {0, 0, 33, 8},
                    kCaptureYuv420,
                    8,
                    0,
                    0,
                    32,
                    8}),
    [](const testing::TestParamInfo<VisibleCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
