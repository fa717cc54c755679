// A broken upstream filter in a running graph, streaming from buffers that end at
// a guard page: short samples, samples without a data pointer, and types whose
// format blocks or frame sizes cannot describe a frame. Nothing may fault; every
// call answers with its code, and the next good frame is captured.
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

class BadUpstreamTest : public CaptureGraphTest {
 protected:
  void StartGood(long bufferSize = 0) {
    ASSERT_NO_FATAL_FAILURE(ConnectSource(m_good, TestAllocator::kGuarded, bufferSize));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
  }

  std::vector<uint8_t> GoodFrame(uint32_t seed) {
    std::vector<uint8_t> frame(m_good.lSampleSize);
    FillRandomBytes(frame.data(), frame.size(), seed);
    return frame;
  }

  // A good frame sent now is captured exactly.
  void ExpectGoodFrameCaptured(uint32_t seed) {
    const std::vector<uint8_t> frame = GoodFrame(seed);
    ASSERT_EQ(S_OK, SendFrame(frame));
    const std::vector<uint8_t> expected =
        ExpectedCapture(m_good, frame.data(), static_cast<uint32_t>(frame.size()), kCaptureRgb32);
    EXPECT_EQ(expected, CopyCapture());
  }

  void ExpectCanariesIntact() { EXPECT_TRUE(m_source->OutputPin()->GuardedAllocator()->CanariesIntact()); }

  const CMediaType m_good = Rgb32Type(8, 4);
};

TEST_F(BadUpstreamTest, SampleShorterThanItsFrameIsSkipped) {
  // Buffers of half a frame, ending at the guard page: reading the frame faults.
  const long half = static_cast<long>(m_good.lSampleSize / 2);
  StartGood(half);
  const std::vector<uint8_t> before = CopyCapture();
  ASSERT_FALSE(before.empty());
  const std::vector<uint8_t> shortFrame(static_cast<size_t>(half), 0x5A);
  EXPECT_EQ(S_OK, SendFrame(shortFrame));
  EXPECT_EQ(before, CopyCapture()) << "a short sample changed the capture";

  // A frame that fits the buffers it arrives in is captured again.
  const CMediaType fits = Rgb32Type(4, 2);
  ASSERT_EQ(S_OK, m_source->OutputPin()->ProposeType(fits));
  std::vector<uint8_t> frame(fits.lSampleSize);
  FillRandomBytes(frame.data(), frame.size(), 7);
  ASSERT_EQ(S_OK, SendFrame(frame));
  const std::vector<uint8_t> expected =
      ExpectedCapture(fits, frame.data(), static_cast<uint32_t>(frame.size()), kCaptureRgb32);
  const std::vector<uint8_t> captured = CopyCapture();
  ASSERT_GE(captured.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), captured.begin()));
  ExpectCanariesIntact();
}

TEST_F(BadUpstreamTest, SampleWithoutDataPointerIsRefused) {
  StartGood();
  ExpectGoodFrameCaptured(1);
  const std::vector<uint8_t> before = CopyCapture();
  EXPECT_EQ(E_POINTER, SendFrame(GoodFrame(2), /*pointerFails=*/true));
  EXPECT_EQ(before, CopyCapture());
  // The error went upstream and no further: the stream goes on with the next frame.
  ExpectGoodFrameCaptured(3);
  ExpectCanariesIntact();
}

// Bad types reach the filter as live changes of a good connection.
struct BadType {
  const char* name;
  CMediaType (*make)();
  HRESULT proposeResult;
  bool framesReadable;  // an accepted type that still describes frames the filter can read
};

CMediaType ShortFormatBlock() {
  VideoType type(MEDIASUBTYPE_RGB32, 8, 4, 32);
  type.TruncateFormat(60);  // the bitmap header would end at 88
  return CMediaType(*type.get());
}

CMediaType MissingFormatBlock() {
  VideoType type(MEDIASUBTYPE_RGB32, 8, 4, 32);
  type.TruncateFormat(0);
  return CMediaType(*type.get());
}

CMediaType ZeroHeight() { return Rgb32Type(8, 0); }

CMediaType ZeroImageSize() {
  VideoType type(MEDIASUBTYPE_RGB32, 8, 4, 32);
  type.header().biSizeImage = 0;
  type.get()->lSampleSize = 0;
  return CMediaType(*type.get());
}

CMediaType NegativeHeight() { return Rgb32Type(8, -4); }

// 65536 x 16384 x 4 is 2^32: wrapped to 32 bits the capture would need no bytes.
CMediaType SizeWrapsToZero() {
  VideoType type(MEDIASUBTYPE_RGB32, 65536, 16384, 32);
  type.header().biSizeImage = 128;
  type.get()->lSampleSize = 128;
  return CMediaType(*type.get());
}

CMediaType SizeOverflowsSigned() {
  VideoType type(MEDIASUBTYPE_RGB32, 40000, 40000, 32);
  type.header().biSizeImage = 128;
  type.get()->lSampleSize = 128;
  return CMediaType(*type.get());
}

const BadType kBadTypes[] = {
    {"ShortFormatBlock", ShortFormatBlock, E_UNEXPECTED, false},
    {"MissingFormatBlock", MissingFormatBlock, E_UNEXPECTED, false},
    {"ZeroHeight", ZeroHeight, S_OK, false},
    // Allowed for uncompressed RGB: the rows lie as in any bitmap.
    {"ZeroImageSize", ZeroImageSize, S_OK, true},
    {"NegativeHeight", NegativeHeight, E_FAIL, false},
    {"SizeWrapsToZero", SizeWrapsToZero, E_FAIL, false},
    {"SizeOverflowsSigned", SizeOverflowsSigned, E_FAIL, false},
};

class BadTypeTest : public BadUpstreamTest, public testing::WithParamInterface<BadType> {};

TEST_P(BadTypeTest, NothingFaultsAndTheNextGoodFrameIsCaptured) {
  StartGood();
  ExpectGoodFrameCaptured(1);
  const std::vector<uint8_t> before = CopyCapture();
  const CMediaType bad = GetParam().make();
  ASSERT_EQ(GetParam().proposeResult, m_source->OutputPin()->ProposeType(bad));

  if (GetParam().proposeResult == S_OK) {
    // The upstream buffers hold what the type describes, and no more.
    ALLOCATOR_PROPERTIES properties{};
    ASSERT_EQ(S_OK, m_source->OutputPin()->AllocatorProperties(&properties));
    std::vector<uint8_t> data(static_cast<size_t>(properties.cbBuffer), 0x5A);
    EXPECT_EQ(S_OK, SendFrame(data));
    if (GetParam().framesReadable) {
      EXPECT_EQ(ExpectedCapture(bad, data.data(), static_cast<uint32_t>(data.size()), kCaptureRgb32), CopyCapture());
    } else {
      EXPECT_EQ(before, CopyCapture()) << "a frame that cannot be read changed the capture";
    }
    ASSERT_EQ(S_OK, m_source->OutputPin()->ProposeType(m_good));
  } else {
    CMediaType connected;
    ASSERT_TRUE(InputConnectionType(&connected));
    EXPECT_TRUE(connected == m_good);
  }
  ExpectGoodFrameCaptured(2);
  ExpectCanariesIntact();
}

INSTANTIATE_TEST_SUITE_P(Types, BadTypeTest, testing::ValuesIn(kBadTypes),
                         [](const testing::TestParamInfo<BadType>& param) { return std::string(param.param.name); });

}  // namespace
