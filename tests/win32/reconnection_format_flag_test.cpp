// The format-changed flag across a reconnection of the input while the graph is
// stopped: the type a reconnection adopts raises the flag, once the buffer is
// sized for it, whenever it differs from the type of the last captured frame,
// also when its frame fits the block as it is; the same type raises nothing.
// Test source -> filter -> Null Renderer, without a clock.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "capture_graph_fixture.h"
#include "frame_geometry.h"
#include "media_types.h"
#include "video_type.h"

namespace {

CMediaType VideoMediaType(const GUID& subtype, int32_t width, int32_t height, uint16_t bits) {
  VideoType type(subtype, width, height, bits);
  return CMediaType(*type.get());
}

struct Reconnection {
  const char* name;
  CMediaType first;
  CMediaType second;
  LONG flag;  // what GetFormatChanged reads right after the reconnection
};

void PrintTo(const Reconnection& row, std::ostream* out) { *out << row.name; }

class ReconnectionFormatFlagTest : public CaptureGraphTest, public testing::WithParamInterface<Reconnection> {
 protected:
  LONG FormatChanged() {
    LONG changed = -1;
    EXPECT_EQ(S_OK, m_capture->GetFormatChanged(&changed));
    return changed;
  }

  void SendAndStop(const CMediaType& type) {
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    ASSERT_EQ(S_OK, SendFrame(std::vector<uint8_t>(type.lSampleSize, 0x40)));
    ASSERT_TRUE(StopGraph(m_graph.Get()));
  }

  void Reconnect(const CMediaType& type) {
    ComPtr<IPin> sourcePin = FilterPin(m_source.Get(), PINDIR_OUTPUT);
    ASSERT_EQ(S_OK, m_graph->Disconnect(sourcePin.Get()));
    ASSERT_EQ(S_OK, m_graph->Disconnect(m_input.Get()));
    m_source->SetOffered(type);
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_source.Get(), m_filter.Get(), &type));
  }

  // Width, rows and subtype of the latest frame, as IFrameCapture2 records it.
  FrameCaptureInfo LatestFrame() {
    ComPtr<IFrameCapture2> capture2;
    EXPECT_EQ(S_OK, m_capture.As(&capture2));
    FrameCaptureInfo info = {};
    info.size = sizeof(info);
    EXPECT_EQ(S_OK, capture2->GetFrameInfo(&info));
    return info;
  }
};

TEST_P(ReconnectionFormatFlagTest, RaisesTheFlagOnlyForAnotherType) {
  const Reconnection& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(ConnectSource(row.first, TestAllocator::kGuarded));
  ASSERT_NO_FATAL_FAILURE(SendAndStop(row.first));
  ASSERT_EQ(0, FormatChanged());

  ASSERT_NO_FATAL_FAILURE(Reconnect(row.second));
  EXPECT_EQ(row.flag, FormatChanged()) << "before the first frame of the new type";
  EXPECT_EQ(0, FormatChanged()) << "read once";

  ASSERT_NO_FATAL_FAILURE(SendAndStop(row.second));
  EXPECT_EQ(0, FormatChanged()) << "a frame of the adopted type changes nothing";
  const FrameCaptureInfo info = LatestFrame();
  const BITMAPINFOHEADER* header = VideoBitmapHeader(row.second);
  ASSERT_NE(nullptr, header);
  EXPECT_EQ(header->biWidth, info.width);
  EXPECT_EQ(header->biHeight, info.height);
  EXPECT_TRUE(IsEqualGUID(row.second.subtype, info.inputSubtype));

  // Back to the same type once more: nothing new to learn.
  ASSERT_NO_FATAL_FAILURE(Reconnect(row.second));
  EXPECT_EQ(0, FormatChanged());
}

INSTANTIATE_TEST_SUITE_P(
    Graph, ReconnectionFormatFlagTest,
    testing::Values(Reconnection{"SmallerFrame", VideoMediaType(MEDIASUBTYPE_RGB32, 16, 8, 32),
                                 VideoMediaType(MEDIASUBTYPE_RGB32, 8, 4, 32), 1},
                    Reconnection{"SameSizeOtherSubtype", VideoMediaType(MEDIASUBTYPE_YUY2, 16, 8, 16),
                                 VideoMediaType(MEDIASUBTYPE_UYVY, 16, 8, 16), 1},
                    Reconnection{"LargerFrame", VideoMediaType(MEDIASUBTYPE_RGB32, 8, 4, 32),
                                 VideoMediaType(MEDIASUBTYPE_RGB32, 16, 8, 32), 1},
                    Reconnection{"SameType", VideoMediaType(MEDIASUBTYPE_RGB32, 8, 4, 32),
                                 VideoMediaType(MEDIASUBTYPE_RGB32, 8, 4, 32), 0}),
    [](const testing::TestParamInfo<Reconnection>& testCase) { return std::string(testCase.param.name); });

// A sample of a new type that gives no frame (its buffer is too small for the
// type) changes the input type but not the type of the last captured frame: a
// reconnection back to that frame's type has nothing new to tell.
TEST_F(ReconnectionFormatFlagTest, ASampleThatGaveNoFrameLeavesTheCapturedTypeAsItWas) {
  const CMediaType small = VideoMediaType(MEDIASUBTYPE_RGB32, 8, 4, 32);
  const CMediaType large = VideoMediaType(MEDIASUBTYPE_RGB32, 16, 8, 32);
  ASSERT_NO_FATAL_FAILURE(ConnectSource(small, TestAllocator::kGuarded));
  ASSERT_TRUE(RunGraph(m_graph.Get()));
  ASSERT_EQ(S_OK, SendFrame(std::vector<uint8_t>(small.lSampleSize, 0x40)));
  const std::vector<uint8_t> bytes(small.lSampleSize, 0x50);
  TestSample sample;
  sample.data = bytes.data();
  sample.length = static_cast<long>(bytes.size());
  sample.mediaType = &large;
  ASSERT_EQ(S_OK, m_source->OutputPin()->Send(sample));
  EXPECT_EQ(1, FormatChanged()) << "the attached type was adopted";
  EXPECT_EQ(1u, LatestFrame().sequence) << "the sample gave a frame";
  ASSERT_TRUE(StopGraph(m_graph.Get()));

  ASSERT_NO_FATAL_FAILURE(Reconnect(small));
  EXPECT_EQ(0, FormatChanged()) << "the type of the last captured frame again";
}

// A first connection has no earlier frame to differ from.
TEST_F(CaptureGraphTest, FirstConnectionRaisesNothing) {
  ASSERT_NO_FATAL_FAILURE(ConnectSource(VideoMediaType(MEDIASUBTYPE_RGB32, 8, 4, 32), TestAllocator::kGuarded));
  LONG changed = -1;
  EXPECT_EQ(S_OK, m_capture->GetFormatChanged(&changed));
  EXPECT_EQ(0, changed);
}

}  // namespace
