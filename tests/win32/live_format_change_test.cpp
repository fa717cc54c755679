// New media types proposed by the connected upstream pin while the graph runs:
// accepted changes resize the upstream allocator when its buffers are too small,
// become the connection type, grow the capture buffer and raise the
// format-changed flag; refused ones change nothing. Frames sent afterwards are captured with the geometry in force.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture_graph_fixture.h"
#include "expected_capture.h"
#include "media_types.h"
#include "video_type.h"

namespace {

CMediaType Rgb32Type(int32_t width, int32_t height) {
  VideoType type(MEDIASUBTYPE_RGB32, width, height, 32);
  return CMediaType(*type.get());
}

std::vector<uint8_t> RandomFrame(const CMediaType& type, uint32_t seed) {
  std::vector<uint8_t> frame(type.lSampleSize);
  FillRandomBytes(frame.data(), frame.size(), seed);
  return frame;
}

class LiveFormatChangeTest : public CaptureGraphTest {
 protected:
  void StartWith(const CMediaType& type) {
    ASSERT_NO_FATAL_FAILURE(ConnectSource(type, TestAllocator::kGuarded));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    LONG changed = -1;
    ASSERT_EQ(S_OK, m_capture->GetFormatChanged(&changed));
    ASSERT_EQ(0, changed);
  }

  // Sends a new random frame of `type` and checks that the capture's first bytes
  // hold it as converted for `type`; the buffer may be larger than the frame.
  void ExpectFrameCapturedAs(const CMediaType& type, uint32_t seed) {
    const std::vector<uint8_t> frame = RandomFrame(type, seed);
    ASSERT_EQ(S_OK, SendFrame(frame));
    ExpectCapturedAs(type, frame);
    EXPECT_TRUE(m_source->OutputPin()->GuardedAllocator()->CanariesIntact());
  }

  void ExpectConnectionType(const CMediaType& type) {
    CMediaType connected;
    ASSERT_TRUE(InputConnectionType(&connected));
    EXPECT_TRUE(connected == type);
  }

  long UpstreamBufferSize() {
    ALLOCATOR_PROPERTIES properties{};
    EXPECT_EQ(S_OK, m_source->OutputPin()->AllocatorProperties(&properties));
    return properties.cbBuffer;
  }

  LONG FormatChanged() {
    LONG changed = -1;
    EXPECT_EQ(S_OK, m_capture->GetFormatChanged(&changed));
    return changed;
  }
};

TEST_F(LiveFormatChangeTest, LargerFrameResizesEverything) {
  const CMediaType small = Rgb32Type(4, 2);
  const CMediaType large = Rgb32Type(8, 4);
  ASSERT_EQ(128u, large.lSampleSize);
  StartWith(small);
  ExpectFrameCapturedAs(small, 1);

  ASSERT_EQ(S_OK, m_source->OutputPin()->ProposeType(large));
  EXPECT_EQ(128, UpstreamBufferSize());
  ExpectConnectionType(large);
  EXPECT_GE(CopyCapture().size(), 128u);
  EXPECT_EQ(1, FormatChanged());
  EXPECT_EQ(0, FormatChanged()) << "the flag is cleared by reading it";
  ExpectFrameCapturedAs(large, 2);
}

// Upstream buffers that hold the smaller frame already serve it as they are.
TEST_F(LiveFormatChangeTest, SmallerFrameKeepsTheLargerBuffers) {
  const CMediaType large = Rgb32Type(8, 4);
  const CMediaType small = Rgb32Type(4, 2);
  StartWith(large);
  ASSERT_EQ(S_OK, m_source->OutputPin()->ProposeType(small));
  EXPECT_EQ(128, UpstreamBufferSize());
  ExpectConnectionType(small);
  EXPECT_EQ(128u, CopyCapture().size());
  EXPECT_EQ(1, FormatChanged());
  ExpectFrameCapturedAs(small, 3);
}

struct RefusedChange {
  const char* name;
  CMediaType (*proposed)();
  LONG restrictionIndex;
  HRESULT expected;
};

CMediaType VariableSizeSamples() {
  CMediaType type = Rgb32Type(8, 4);
  type.bFixedSizeSamples = FALSE;
  return type;
}

CMediaType Rgb24Frame() {
  VideoType type(MEDIASUBTYPE_RGB24, 8, 4, 24);
  return CMediaType(*type.get());
}

CMediaType SameAsConnected() { return Rgb32Type(4, 2); }

const RefusedChange kRefusedChanges[] = {
    {"VariableSizeSamples", VariableSizeSamples, kNoInputRestriction, E_UNEXPECTED},
    {"SubtypeOutsideTheRestriction", Rgb24Frame, 6 /* RGB32 only */, E_FAIL},
    {"EqualType", SameAsConnected, kNoInputRestriction, VFW_E_ALREADY_CONNECTED},
};

class RefusedChangeTest : public LiveFormatChangeTest, public testing::WithParamInterface<RefusedChange> {};

TEST_P(RefusedChangeTest, ChangesNothing) {
  const CMediaType connected = Rgb32Type(4, 2);
  StartWith(connected);
  ASSERT_EQ(S_OK, m_capture->SetInputSubtypeIndex(GetParam().restrictionIndex));
  const long bufferBefore = UpstreamBufferSize();

  EXPECT_EQ(GetParam().expected, m_source->OutputPin()->ProposeType(GetParam().proposed()));
  ExpectConnectionType(connected);
  EXPECT_EQ(bufferBefore, UpstreamBufferSize());
  EXPECT_EQ(0, FormatChanged());
  ExpectFrameCapturedAs(connected, 4);
}

INSTANTIATE_TEST_SUITE_P(Proposals, RefusedChangeTest, testing::ValuesIn(kRefusedChanges),
                         [](const testing::TestParamInfo<RefusedChange>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(LiveFormatChangeTest, AnotherPinIsRefused) {
  const CMediaType connected = Rgb32Type(4, 2);
  StartWith(connected);
  ComPtr<CTestSourceFilter> other(new CTestSourceFilter(Rgb32Type(8, 4), TestAllocator::kOwn));
  const CMediaType proposed = Rgb32Type(8, 4);
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_input->ReceiveConnection(other->OutputPin(), &proposed));
  ExpectConnectionType(connected);
  EXPECT_EQ(0, FormatChanged());
  ExpectFrameCapturedAs(connected, 5);
}

}  // namespace
