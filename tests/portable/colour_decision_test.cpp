// Which matrix and range a frame gets: the type's statement over the subtype's
// convention over the picture's size, the application over all; and the
// dispatch converting and recording a frame with what was decided.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture_buffer.h"
#include "colour_constants.h"
#include "colour_decision.h"
#include "conversion_dispatch.h"
#include "converters.h"
#include "frame_geometry.h"
#include "media_types.h"
#include "video_type.h"

namespace {

// The extended colour format bits of dwControlFlags.
constexpr DWORD kPresent = AMCONTROL_COLORINFO_PRESENT;
// The matrix field starts at bit 15 and the range field at bit 12, so a statement of each can be
// OR-ed together without overlap: a range value up to 7 stays below bit 15. Both carry the flag,
// without which the bits count for nothing.
constexpr DWORD StatedMatrix(DWORD value) { return kPresent | value << 15; }
constexpr DWORD StatedRange(DWORD value) { return kPresent | value << 12; }
constexpr DWORD kStated601 = StatedMatrix(2), kStated709 = StatedMatrix(1);
constexpr DWORD kStatedFull = StatedRange(1), kStatedLimited = StatedRange(2);

// Video subtypes made from a four-character code differ only in Data1, so the rest is taken from
// the YUY2 subtype. The first character goes in the lowest byte: "HDYC" gives 0x43594448. The
// array parameter accepts only a literal of four characters and its terminator.
GUID FourCcSubtype(const char (&code)[5]) {
  GUID subtype = MEDIASUBTYPE_YUY2;
  subtype.Data1 = static_cast<uint32_t>(static_cast<uint8_t>(code[0])) | static_cast<uint32_t>(code[1]) << 8 |
                  static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
  return subtype;
}

// One input to DecideColour and the choice it must return. An application of {} leaves both matrix
// and range to be decided, and kAuto in one field leaves just that one.
struct DecisionCase {
  const char* name;
  bool hdyc;  // the subtype with a convention of its own, else UYVY
  bool videoInfo2;
  // Read by TypeOf only when videoInfo2 is set; the plain header has no such field.
  DWORD controlFlags;  // of the VIDEOINFOHEADER2
  int32_t width, height;
  ColourChoice application;
  ColourChoice expected;
};

constexpr uint32_t k601 = kColourMatrixBt601, k709 = kColourMatrixBt709, k2020 = kColourMatrixBt2020;
constexpr uint32_t kLimited = kColourRangeLimited, kFull = kColourRangeFull, kAuto = kColourAuto;

// Each source is tested at its edge and against the one it beats. On size, 1279 x 576 is still
// BT.601, while 1280 columns or 577 rows alone are enough for BT.709. Matrix and range are decided
// separately: a full range stated at 1280 x 720 leaves the matrix to the size. With no usable
// range statement the result is limited.
const DecisionCase kCases[] = {
    {"unlabelled SD", false, false, 0, 720, 576, {}, {k601, kLimited}},
    {"1279 columns", false, false, 0, 1279, 576, {}, {k601, kLimited}},
    {"1280 columns", false, false, 0, 1280, 480, {}, {k709, kLimited}},
    {"577 rows", false, false, 0, 720, 577, {}, {k709, kLimited}},
    {"unlabelled VIDEOINFOHEADER2", false, true, 0, 1920, 1080, {}, {k709, kLimited}},
    {"stated BT.601 on HD", false, true, kStated601, 1920, 1080, {}, {k601, kLimited}},
    {"stated BT.709 full on SD", false, true, kStated709 | kStatedFull, 640, 480, {}, {k709, kFull}},
    {"stated BT.2020 (10-bit)", false, true, StatedMatrix(4), 640, 480, {}, {k2020, kLimited}},
    {"stated BT.2020 (12-bit)", false, true, StatedMatrix(5), 3840, 2160, {}, {k2020, kLimited}},
    {"stated limited on SD", false, true, kStatedLimited, 640, 480, {}, {k601, kLimited}},
    {"range only: matrix by size", false, true, kStatedFull, 1280, 720, {}, {k709, kFull}},
    {"SMPTE 240M falls through", false, true, StatedMatrix(3), 640, 480, {}, {k601, kLimited}},
    {"48-208 falls through", false, true, StatedRange(3), 640, 480, {}, {k601, kLimited}},
    {"bits without the flag are not a statement",
     false,
     true,
     (2u << 15) | (1u << 12),
     1920,
     1080,
     {},
     {k709, kLimited}},
    {"HDYC is BT.709 at any size", true, false, 0, 720, 480, {}, {k709, kLimited}},
    {"the type over the subtype", true, true, kStated601 | kStatedFull, 720, 480, {}, {k601, kFull}},
    {"the application over the type",
     false,
     true,
     kStated709 | kStatedLimited,
     1920,
     1080,
     {k2020, kFull},
     {k2020, kFull}},
    {"the application's matrix only", false, true, kStatedFull, 1920, 1080, {k601, kAuto}, {k601, kFull}},
    {"the application's range only", true, false, 0, 720, 480, {kAuto, kFull}, {k709, kFull}},
};

// The flags are written only into a VIDEOINFOHEADER2. In a VIDEOINFOHEADER the same offset falls
// inside bmiHeader, so the write would spoil the picture's description.
VideoType TypeOf(const DecisionCase& c) {
  VideoType type(c.hdyc ? FourCcSubtype("HDYC") : MEDIASUBTYPE_UYVY, c.width, c.height, 16, c.videoInfo2);
  if (c.videoInfo2) reinterpret_cast<VIDEOINFOHEADER2*>(type.get()->pbFormat)->dwControlFlags = c.controlFlags;
  return type;
}

TEST(DecideColour, TypeOverSubtypeOverSizeAndTheApplicationOverAll) {
  for (const DecisionCase& c : kCases) {
    VideoType type = TypeOf(c);
    // The size is passed beside the type, so the caller says which width and height the size rule
    // judges.
    const ColourChoice decided = DecideColour(*type.get(), c.width, c.height, c.application);
    EXPECT_EQ(decided.matrix, c.expected.matrix) << c.name;
    EXPECT_EQ(decided.range, c.expected.range) << c.name;
  }
}

// The cut falls at bmiHeader, which comes after dwControlFlags, so the flags set here lie within
// the bytes that remain. The length of the block must therefore rule the statement out: were the
// flags still read, the result would be BT.709 full instead of what 640 x 480 gives.
TEST(DecideColour, AShortFormatBlockStatesNothing) {
  VideoType type(MEDIASUBTYPE_UYVY, 640, 480, 16, true);
  reinterpret_cast<VIDEOINFOHEADER2*>(type.get()->pbFormat)->dwControlFlags = kStated709 | kStatedFull;
  type.TruncateFormat(offsetof(VIDEOINFOHEADER2, bmiHeader));
  const ColourChoice decided = DecideColour(*type.get(), 640, 480, {});
  EXPECT_EQ(decided.matrix, k601);
  EXPECT_EQ(decided.range, kLimited);
}

// The first argument is the matrix and the second the range. 3 and 2 are the highest codes taken;
// 4, 3 and -1 are the nearest values outside.
TEST(IsColourChoice, TakesTheCodesAndAutoOnly) {
  EXPECT_TRUE(IsColourChoice(0, 0));
  EXPECT_TRUE(IsColourChoice(3, 2));
  EXPECT_FALSE(IsColourChoice(4, 0));
  EXPECT_FALSE(IsColourChoice(0, 3));
  EXPECT_FALSE(IsColourChoice(-1, 0));
  EXPECT_FALSE(IsColourChoice(0, -1));
}

// ---- The dispatch ----

constexpr int32_t kWidth = 48, kHeight = 4;

// The step of 37 is odd, so the values go through all 256 bytes before repeating, and the 384
// bytes of the sample hold each of them at least once.
std::vector<uint8_t> Yuy2Sample() {
  std::vector<uint8_t> sample(kWidth * kHeight * 2);
  for (size_t i = 0; i < sample.size(); ++i) sample[i] = static_cast<uint8_t>(i * 37 + 11);
  return sample;
}

// Sends one sample through the dispatch and returns the frame's description, with its picture in
// `bytes`. The capability is fixed at kCpuSse2, so the route doesn't depend on the machine running
// the test.
CapturedFrame Capture(const VideoType& type, const std::vector<uint8_t>& sample, int32_t format,
                      const ColourChoice& application, std::vector<uint8_t>* bytes) {
  CaptureBuffer buffer;
  // The buffer has to be sized for this type and format before ConvertFrame writes to it.
  EXPECT_EQ(buffer.EnsureFor(type.get(), format), S_OK);
  EXPECT_EQ(ConvertFrame(type.get(), sample.data(), static_cast<uint32_t>(sample.size()), format, kCpuSse2, 0, buffer,
                         SampleTimes{}, SampleArrival{}, application),
            S_OK);
  CapturedFrame frame;
  uint32_t size = 0;
  buffer.DescribeFrame(&frame, &size);
  // Copied out because the buffer is local and ends with this call; frameBytes, filled in by
  // DescribeFrame, gives the length.
  bytes->assign(buffer.Address(), buffer.Address() + frame.frameBytes);
  return frame;
}

TEST(ConvertFrameColour, ConvertsAndRecordsWhatWasDecided) {
  const std::vector<uint8_t> sample = Yuy2Sample();
  VideoType type(MEDIASUBTYPE_YUY2, kWidth, kHeight, 16, true);
  reinterpret_cast<VIDEOINFOHEADER2*>(type.get()->pbFormat)->dwControlFlags = kStated709 | kStatedFull;
  const struct {
    const char* name;
    ColourChoice application;
    ColourChoice expected;
  } cases[] = {{"stated", {}, {k709, kFull}}, {"overridden", {k2020, kLimited}, {k2020, kLimited}}};
  for (const auto& c : cases) {
    std::vector<uint8_t> captured;
    const CapturedFrame frame = Capture(type, sample, kCaptureRgb32, c.application, &captured);
    EXPECT_EQ(frame.matrix, c.expected.matrix) << c.name;
    EXPECT_EQ(frame.range, c.expected.range) << c.name;
    std::vector<uint8_t> expected(kWidth * kHeight * 4);
    // The expected picture comes from the plain converter, called directly with the expected
    // constants. Equal bytes show that the conversion used the same colours the frame records, and
    // not only that the record is right.
    Yuy2ToRgb32(expected.data(), sample.data(), kWidth, kHeight, kWidth * 4, kWidth * 2,
                &ColourConstantsOf(c.expected.matrix, c.expected.range));
    EXPECT_EQ(captured, expected) << c.name;
  }
}

// The size rule takes the picture's own size: 576 rows are SD, 578 HD, and a
// picture within a wider bitmap is as wide as its rcSource says.
TEST(ConvertFrameColour, TheSizeRuleTakesThePicturesSize) {
  // An all-zero source rectangle stands for the whole bitmap, so 1280 x 576 is BT.709 without one,
  // but BT.601 when the rectangle narrows the picture to 1278 columns.
  const struct {
    int32_t width, height;
    RECT source;
    uint32_t matrix;
  } cases[] = {{720, 576, {0, 0, 0, 0}, k601},
               {720, 578, {0, 0, 0, 0}, k709},
               {1280, 576, {0, 0, 1278, 576}, k601},
               {1280, 576, {0, 0, 0, 0}, k709}};
  for (const auto& c : cases) {
    VideoType type(MEDIASUBTYPE_YUY2, c.width, c.height, 16);
    type.sourceRectangle() = c.source;
    // Only the recorded matrix is checked, so a uniform sample of the right length is enough.
    const std::vector<uint8_t> sample(static_cast<size_t>(c.width) * c.height * 2, 128);
    std::vector<uint8_t> captured;
    EXPECT_EQ(Capture(type, sample, kCaptureRgb32, {}, &captured).matrix, c.matrix)
        << c.width << " x " << c.height << ", picture " << c.source.right << " x " << c.source.bottom;
  }
}

// A 4:2:0 capture of YUV input keeps the samples and records the source's colours.
TEST(ConvertFrameColour, YuvCapturedAsPlanarKeepsItsSamplesAndRecordsTheSourcesColours) {
  const std::vector<uint8_t> sample = Yuy2Sample();
  VideoType type(MEDIASUBTYPE_YUY2, kWidth, kHeight, 16, true);
  std::vector<uint8_t> unlabelled, stated;
  // Captured before the flags are set on the same type, so the two captures differ only in the
  // statement. A conversion that recoloured the samples would make their bytes differ.
  Capture(type, sample, kCaptureYuv420, {}, &unlabelled);
  reinterpret_cast<VIDEOINFOHEADER2*>(type.get()->pbFormat)->dwControlFlags = kStated709 | kStatedFull;
  const CapturedFrame frame = Capture(type, sample, kCaptureYuv420, {}, &stated);
  EXPECT_EQ(frame.matrix, k709);
  EXPECT_EQ(frame.range, kFull);
  EXPECT_EQ(stated, unlabelled);
}

// RGB captured as 4:2:0 writes its planes in the decided colours.
TEST(ConvertFrameColour, RgbCapturedAsPlanarWritesTheDecidedColours) {
  VideoType type(MEDIASUBTYPE_RGB32, kWidth, kHeight, 32, true);
  // Only the matrix is stated, so the range expected below is the limited default.
  reinterpret_cast<VIDEOINFOHEADER2*>(type.get()->pbFormat)->dwControlFlags = kStated709;
  std::vector<uint8_t> sample(kWidth * kHeight * 4);
  for (size_t i = 0; i < sample.size(); ++i) sample[i] = static_cast<uint8_t>(i * 53 + 7);
  std::vector<uint8_t> captured;
  const CapturedFrame frame = Capture(type, sample, kCaptureYuv420, {}, &captured);
  EXPECT_EQ(frame.matrix, k709);
  EXPECT_EQ(frame.range, kLimited);
  const PlanarLayout planes = PlanarLayoutOf(kWidth, kHeight);
  std::vector<uint8_t> expected(captured.size());
  // The height is negative because the RGB sample is stored bottom-up while the planes are written
  // from the top row down. The plane offsets and strides come from PlanarLayoutOf, so both
  // pictures are compared in the same layout.
  Rgb32ToYuv420(expected.data(), expected.data() + planes.uOffset, expected.data() + planes.vOffset, planes.lumaStride,
                planes.chromaStride, sample.data(), kWidth * 4, kWidth, -kHeight, &ColourConstantsOf(k709, kLimited));
  EXPECT_EQ(captured, expected);
}

}  // namespace
