// IFrameCapture4 as an application sees it: the matrix and range it fixes, the
// codes it refuses, and the frames converted with them, from the next frame on
// and across a reconnection with another type.
#include <gtest/gtest.h>

#include <vector>

#include "colour_constants.h"
#include "converters.h"
#include "filter_fake_harness.h"
#include "filter_fake_media_sample.h"
#include "guarded_buffer.h"
#include "video_type.h"

namespace {

using Microsoft::WRL::ComPtr;

// A failed query is recorded with EXPECT because ASSERT can only be used in functions that return
// void.
ComPtr<IFrameCapture4> ColoursOf(CFilterHarness& harness) {
  ComPtr<IFrameCapture4> colours;
  EXPECT_EQ(S_OK,
            harness.Capture()->QueryInterface(IID_IFrameCapture4, reinterpret_cast<void**>(colours.GetAddressOf())));
  return colours;
}

// Each case starts from a pair set beforehand, so a refusal can be seen to leave it alone. {0, 3}
// and {4, 0} join an accepted code with a refused one: both must be checked before either is
// stored.
TEST(FrameColorimetry, CodesAndRefusalsAndNothingChangedByARefusal) {
  struct Case {
    LONG matrix, range;
    HRESULT expected;
  };
  const Case cases[] = {{0, 0, S_OK},          {1, 1, S_OK},         {2, 2, S_OK},          {3, 0, S_OK},
                        {0, 2, S_OK},          {4, 0, E_INVALIDARG}, {-1, 0, E_INVALIDARG}, {0, 3, E_INVALIDARG},
                        {0, -1, E_INVALIDARG}, {2, 3, E_INVALIDARG}, {9, 1, E_INVALIDARG}};
  for (const Case& c : cases) {
    CFilterHarness harness;
    ComPtr<IFrameCapture4> colours = ColoursOf(harness);
    ASSERT_EQ(S_OK, colours->SetColorimetry(FRAME_CAPTURE_MATRIX_BT2020, FRAME_CAPTURE_RANGE_LIMITED));
    EXPECT_EQ(c.expected, colours->SetColorimetry(c.matrix, c.range)) << c.matrix << ", " << c.range;
    // No code in the table is -5, so a value left unwritten would show.
    LONG matrix = -5, range = -5;
    ASSERT_EQ(S_OK, colours->GetColorimetry(&matrix, &range));
    // An accepted pair reads back as given, a refused one as BT.2020 and limited. LONG{} gives
    // both branches of the conditional the same type.
    EXPECT_EQ(c.expected == S_OK ? c.matrix : LONG{FRAME_CAPTURE_MATRIX_BT2020}, matrix) << c.matrix << ", " << c.range;
    EXPECT_EQ(c.expected == S_OK ? c.range : LONG{FRAME_CAPTURE_RANGE_LIMITED}, range) << c.matrix << ", " << c.range;
  }
}

// With one pointer null the other value must stay untouched, so both still hold -5 until the call
// with two valid pointers.
TEST(FrameColorimetry, StartsAtAutoAndRefusesNullPointers) {
  CFilterHarness harness;
  ComPtr<IFrameCapture4> colours = ColoursOf(harness);
  LONG matrix = -5, range = -5;
  EXPECT_EQ(E_POINTER, colours->GetColorimetry(nullptr, &range));
  EXPECT_EQ(E_POINTER, colours->GetColorimetry(&matrix, nullptr));
  EXPECT_EQ(-5, range);
  EXPECT_EQ(-5, matrix);
  ASSERT_EQ(S_OK, colours->GetColorimetry(&matrix, &range));
  EXPECT_EQ(FRAME_CAPTURE_MATRIX_AUTO, matrix);
  EXPECT_EQ(FRAME_CAPTURE_RANGE_AUTO, range);
}

// A frame is 16 * 4 * 2 = 128 bytes as YUY2 and 16 * 4 * 4 = 256 bytes as 32-bit RGB.
constexpr int32_t kWidth = 16, kHeight = 4;

// One YUY2 frame through the filter, and what it captured as 32-bit RGB.
std::vector<BYTE> CaptureFrame(CFilterHarness& harness, const GuardedBuffer& frame) {
  CFakeMediaSample in, out;
  const LONG bytes = kWidth * kHeight * 2;
  in.m_script = {const_cast<BYTE*>(frame.data()), S_OK, bytes, bytes, S_OK, 1, 2, S_OK, S_FALSE, S_FALSE};
  EXPECT_EQ(S_OK, harness.Filter()->Transform(&in, &out));
  return harness.CopiedFrame();
}

// The expected pixels come from calling the converter directly with the named constants. The tests
// therefore check which matrix and range the filter picks, not the arithmetic of the conversion.
std::vector<BYTE> Converted(const GuardedBuffer& frame, uint32_t matrix, uint32_t range) {
  std::vector<BYTE> pixels(kWidth * kHeight * 4);
  Yuy2ToRgb32(pixels.data(), frame.data(), kWidth, kHeight, kWidth * 4, kWidth * 2, &ColourConstantsOf(matrix, range));
  return pixels;
}

TEST(FrameColorimetry, HoldsFromTheNextFrameOnAndAcrossAReconnection) {
  CFilterHarness harness;
  ComPtr<IFrameCapture4> colours = ColoursOf(harness);
  VideoType type(MEDIASUBTYPE_YUY2, kWidth, kHeight, 16);
  ASSERT_EQ(S_OK, harness.ConnectInput(*type.get()));
  GuardedBuffer frame(kWidth * kHeight * 2);
  frame.FillRandom(3);
  EXPECT_EQ(Converted(frame, kColourMatrixBt601, kColourRangeLimited), CaptureFrame(harness, frame));

  // Set while connected, with no new connection before the next frame, so the filter must take up
  // the change between frames.
  ASSERT_EQ(S_OK, colours->SetColorimetry(FRAME_CAPTURE_MATRIX_BT709, FRAME_CAPTURE_RANGE_FULL));
  EXPECT_EQ(Converted(frame, kColourMatrixBt709, kColourRangeFull), CaptureFrame(harness, frame));

  ASSERT_EQ(S_OK, harness.DisconnectInput());
  // The last argument gives this type a VIDEOINFOHEADER2, so the reconnection brings a different
  // format block, and the application's choice must outlast it.
  VideoType other(MEDIASUBTYPE_YUY2, kWidth, kHeight, 16, true);
  ASSERT_EQ(S_OK, harness.ConnectInput(*other.get()));
  EXPECT_EQ(Converted(frame, kColourMatrixBt709, kColourRangeFull), CaptureFrame(harness, frame));

  // Matrix and range are resolved apart: auto returns the matrix to BT.601 while the range stays
  // full as asked.
  ASSERT_EQ(S_OK, colours->SetColorimetry(FRAME_CAPTURE_MATRIX_AUTO, FRAME_CAPTURE_RANGE_FULL));
  EXPECT_EQ(Converted(frame, kColourMatrixBt601, kColourRangeFull), CaptureFrame(harness, frame));
}

// A type of the tests' own stating each matrix and range in its VIDEOINFOHEADER2
// (the extended-format bits of dwControlFlags): the filter converts with what it
// states, and the application's choice goes over it.
TEST(FrameColorimetry, TheTypesStatementAndTheApplicationOverIt) {
  // Transfer matrix codes 4 and 5 both lead to BT.2020. The pair 0, 0 states neither value and
  // gives BT.601 with limited range.
  const struct {
    DWORD transferMatrix, nominalRange;  // the extended format's codes
    uint32_t matrix, range;              // what the frame is converted with
  } cases[] = {{2, 2, kColourMatrixBt601, kColourRangeLimited},  {2, 1, kColourMatrixBt601, kColourRangeFull},
               {1, 2, kColourMatrixBt709, kColourRangeLimited},  {1, 1, kColourMatrixBt709, kColourRangeFull},
               {4, 2, kColourMatrixBt2020, kColourRangeLimited}, {5, 1, kColourMatrixBt2020, kColourRangeFull},
               {0, 0, kColourMatrixBt601, kColourRangeLimited}};
  GuardedBuffer frame(kWidth * kHeight * 2);
  frame.FillRandom(5);
  for (const auto& c : cases) {
    CFilterHarness harness;
    VideoType type(MEDIASUBTYPE_YUY2, kWidth, kHeight, 16, true);
    // The flag marks the colour bits as present; the range goes in from bit 12 and the matrix from
    // bit 15. For {1, 2} that is 0x2000 | 0x8000 = 0xA000 besides the flag. It is written before
    // ConnectInput, which hands the type to the filter.
    reinterpret_cast<VIDEOINFOHEADER2*>(type.get()->pbFormat)->dwControlFlags =
        AMCONTROL_COLORINFO_PRESENT | c.nominalRange << 12 | c.transferMatrix << 15;
    ASSERT_EQ(S_OK, harness.ConnectInput(*type.get()));
    EXPECT_EQ(Converted(frame, c.matrix, c.range), CaptureFrame(harness, frame))
        << "matrix " << c.transferMatrix << ", range " << c.nominalRange;
    // Only the matrix is fixed and the range is left at auto, so the type's range must still hold:
    // {4, 1} would turn from BT.2020 full to BT.709 full.
    ASSERT_EQ(S_OK, ColoursOf(harness)->SetColorimetry(FRAME_CAPTURE_MATRIX_BT709, FRAME_CAPTURE_RANGE_AUTO));
    EXPECT_EQ(Converted(frame, kColourMatrixBt709, c.range), CaptureFrame(harness, frame))
        << "BT.709 over matrix " << c.transferMatrix << ", range " << c.nominalRange;
  }
}

}  // namespace
