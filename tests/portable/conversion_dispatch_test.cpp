#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conversion_dispatch.h"
#include "converters.h"
#include "form_words.h"
#include "guarded_buffer.h"
#include "media_types.h"
#include "upper_ymm_state.h"
#include "video_type.h"

namespace {

uint32_t FrameBytes(const VideoType& type) { return type.get()->lSampleSize; }

// Sizes the buffer for `type` and fills it with a marker, as a previous frame would.
void PrepareBuffer(CaptureBuffer& buffer, const VideoType& type, int32_t format) {
  ASSERT_EQ(buffer.EnsureFor(type.get(), format), S_OK);
  buffer.WriteFrame(0, CapturedFrame{}, [](uint8_t* block, uint32_t size) { std::memset(block, 0xEE, size); });
}

bool BufferHolds(CaptureBuffer& buffer, uint8_t value) {
  const uint8_t* block = buffer.Address();
  for (uint32_t i = 0; i < buffer.Size(); ++i) {
    if (block[i] != value) return false;
  }
  return true;
}

TEST(ConvertFrame, NullTypeOrDataIsAPointerError) {
  CaptureBuffer buffer;
  VideoType type(MEDIASUBTYPE_YV12, 8, 4, 12);
  uint8_t data[48] = {};
  EXPECT_EQ(ConvertFrame(nullptr, data, 48, kCaptureYuv420, 0, 0, buffer), E_POINTER);
  EXPECT_EQ(ConvertFrame(type.get(), nullptr, 48, kCaptureYuv420, 0, 0, buffer), E_POINTER);
}

TEST(ConvertFrame, Yv12IntoPlanarIsACopyInEveryForm) {
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    // Frames below and above the size where the AVX2 copy turns to the string copy.
    for (int32_t width : {64, 2048}) {
      VideoType type(MEDIASUBTYPE_YV12, width, 6, 12);
      CaptureBuffer buffer;
      PrepareBuffer(buffer, type, kCaptureYuv420);
      GuardedBuffer sample(static_cast<size_t>(width) * 6 * 3 / 2);
      sample.FillRandom(words.features + words.extensions + width);
      EXPECT_EQ(ConvertFrame(type.get(), sample.data(), static_cast<uint32_t>(sample.size()), kCaptureYuv420,
                             words.features, words.extensions, buffer),
                S_OK);
      EXPECT_EQ(std::memcmp(buffer.Address(), sample.data(), sample.size()), 0)
          << words.features << "/" << words.extensions << " width " << width;
    }
  }
}

TEST(ConvertFrame, Yv12CopyMovesOnlyTheFrameIntoALargerBuffer) {
  VideoType large(MEDIASUBTYPE_YV12, 16, 8, 12), frame(MEDIASUBTYPE_YV12, 8, 4, 12);
  CaptureBuffer buffer;
  PrepareBuffer(buffer, large, kCaptureYuv420);
  GuardedBuffer sample(48);  // the sample holds exactly one 8 x 4 frame
  sample.Fill(0x11);
  EXPECT_EQ(ConvertFrame(frame.get(), sample.data(), 48, kCaptureYuv420, kCpuSse2, 0, buffer), S_OK);
  const uint8_t* block = buffer.Address();
  for (uint32_t i = 0; i < buffer.Size(); ++i) ASSERT_EQ(block[i], i < 48 ? 0x11 : 0xEE) << i;
}

// A lone row has no row pair to convert, but the YV12 copy needs none: it moves
// the frame's own bytes.
TEST(ConvertFrame, OnlyTheYv12CopyTakesAFrameOfOneRow) {
  struct Case {
    const GUID* subtype;
    uint16_t bits;
    int32_t format;
    bool copied;
  };
  const Case cases[] = {
      {&MEDIASUBTYPE_YV12, 12, kCaptureYuv420, true},
      {&MEDIASUBTYPE_YV12, 12, kCaptureRgb32, false},
      {&MEDIASUBTYPE_YUY2, 16, kCaptureYuv420, false},
      {&MEDIASUBTYPE_RGB32, 32, kCaptureRgb32, false},
  };
  for (const Case& c : cases) {
    VideoType type(*c.subtype, 8, 1, c.bits);
    CaptureBuffer buffer;
    PrepareBuffer(buffer, type, kCaptureRgb32);
    GuardedBuffer sample(FrameBytes(type));
    sample.Fill(0x21);
    EXPECT_EQ(ConvertFrame(type.get(), sample.data(), FrameBytes(type), c.format, kCpuSse2, 0, buffer), S_OK);
    const uint8_t* block = buffer.Address();
    for (uint32_t i = 0; i < buffer.Size(); ++i) {
      ASSERT_EQ(block[i], c.copied && i < 12 ? 0x21 : 0xEE) << c.bits << " bits, format " << c.format << ", byte " << i;
    }
  }
}

TEST(ConvertFrame, FramesThatCannotBeReadAreSkippedWithoutTouchingAnything) {
  struct Case {
    const char* what;
    int32_t width, height;
    int32_t sampleShortBy;
    uint32_t formatBytes;  // 0: complete
    bool zeroHeightInBlock;
  };
  const Case cases[] = {
      {"sample one byte short", 8, 4, 1, 0, false},
      {"format block one byte short", 8, 4, 0, sizeof(VIDEOINFOHEADER) - 1, false},
      {"no format block", 8, 4, 0, 1, false},
      {"height 0", 8, 4, 0, 0, true},
  };
  const GUID* subtypes[] = {&MEDIASUBTYPE_YV12,  &MEDIASUBTYPE_YUY2,   &MEDIASUBTYPE_UYVY,  &MEDIASUBTYPE_RGB32,
                            &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555};
  const uint16_t bits[] = {12, 16, 16, 32, 24, 16, 16};
  for (const Case& c : cases) {
    for (size_t s = 0; s < 7; ++s) {
      for (int32_t format : {kCaptureYuv420, kCaptureRgb32}) {
        VideoType type(*subtypes[s], c.width, c.height, bits[s]);
        CaptureBuffer buffer;
        PrepareBuffer(buffer, type, kCaptureRgb32);  // large enough for either format
        const uint32_t length = FrameBytes(type) - c.sampleShortBy;
        GuardedBuffer sample(length);
        sample.Fill(0x40);
        if (c.zeroHeightInBlock) type.header().biHeight = 0;
        if (c.formatBytes == 1) type.TruncateFormat(0);
        else if (c.formatBytes != 0) type.TruncateFormat(c.formatBytes);
        EXPECT_EQ(ConvertFrame(type.get(), sample.data(), length, format, kCpuSse2, 0, buffer), S_OK);
        EXPECT_TRUE(BufferHolds(buffer, 0xEE)) << c.what << ", row " << s << ", format " << format;
      }
    }
  }
}

TEST(ConvertFrame, UnknownSubtypeOrCaptureFormatWritesNothing) {
  VideoType nullSubtype(GUID_NULL, 8, 4, 32), rgb(MEDIASUBTYPE_RGB32, 8, 4, 32);
  CaptureBuffer buffer;
  PrepareBuffer(buffer, rgb, kCaptureRgb32);
  std::vector<uint8_t> sample(128, 0x40);
  EXPECT_EQ(ConvertFrame(nullSubtype.get(), sample.data(), 128, kCaptureRgb32, 0, 0, buffer), S_OK);
  EXPECT_EQ(ConvertFrame(rgb.get(), sample.data(), 128, 5, 0, 0, buffer), S_OK);
  EXPECT_TRUE(BufferHolds(buffer, 0xEE));
}

TEST(ConvertFrame, TheBufferGrowsWhenTheCaptureFormatOutgrowsIt) {
  VideoType type(MEDIASUBTYPE_RGB32, 8, 4, 32);
  CaptureBuffer buffer;
  ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureYuv420), S_OK);
  ASSERT_EQ(buffer.Size(), 48u);
  std::vector<uint8_t> sample(128, 0x40);
  EXPECT_EQ(ConvertFrame(type.get(), sample.data(), 128, kCaptureRgb32, 0, 0, buffer), S_OK);
  ASSERT_EQ(buffer.Size(), 128u);
  EXPECT_TRUE(BufferHolds(buffer, 0x40));  // RGB32 is copied row by row, fourth byte included
}

// The block that held a planar frame (and grows, keeping it, for the larger RGB32
// frame) must not show its old bytes through the fourth byte of a YUV source's
// pixels: a reader that takes the frame as BGRA would see them as alpha.
TEST(ConvertFrame, ASwitchFromPlanarLeavesYuvFramesOpaque) {
  struct Source {
    const GUID* subtype;
    uint16_t bits;
  };
  const Source sources[] = {{&MEDIASUBTYPE_YUY2, 16}, {&MEDIASUBTYPE_UYVY, 16}, {&MEDIASUBTYPE_YV12, 12}};
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    for (const Source& source : sources) {
      VideoType type(*source.subtype, 40, 6, source.bits);  // past one AVX2 step, with a rest
      CaptureBuffer buffer;
      ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureYuv420), S_OK);
      GuardedBuffer planar(FrameBytes(type));
      planar.Fill(0x10);
      ASSERT_EQ(ConvertFrame(type.get(), planar.data(), FrameBytes(type), kCaptureYuv420, words.features,
                             words.extensions, buffer),
                S_OK);
      GuardedBuffer sample(FrameBytes(type));
      sample.FillRandom(words.features + words.extensions);
      ASSERT_EQ(ConvertFrame(type.get(), sample.data(), FrameBytes(type), kCaptureRgb32, words.features,
                             words.extensions, buffer),
                S_OK);
      ASSERT_EQ(buffer.Size(), 40u * 6 * 4);
      for (uint32_t i = 3; i < buffer.Size(); i += 4) {
        ASSERT_EQ(buffer.Address()[i], 0xFF)
            << source.bits << " bits, words " << words.features << "/" << words.extensions << ", pixel " << i / 4;
      }
    }
  }
}

TEST(ConvertFrame, WithoutABufferTheFrameGetsOne) {
  VideoType type(MEDIASUBTYPE_RGB32, 8, 4, 32);
  CaptureBuffer buffer;
  std::vector<uint8_t> sample(128, 0x40);
  EXPECT_EQ(ConvertFrame(type.get(), sample.data(), 128, kCaptureRgb32, 0, 0, buffer), S_OK);
  EXPECT_EQ(buffer.Size(), 128u);
}

TEST(ConvertFrame, AMissingImageSizeMeansRowsPaddedToWords) {
  VideoType type(MEDIASUBTYPE_RGB24, 3, 2, 24);  // rows of 9 bytes padded to 12
  type.header().biSizeImage = 0;
  CaptureBuffer buffer;
  GuardedBuffer sample(12 + 9);
  sample.Fill(0);
  for (int i = 0; i < 9; ++i) sample.data()[12 + i] = 0x80;  // the top row of the picture
  EXPECT_EQ(ConvertFrame(type.get(), sample.data(), 21, kCaptureRgb32, 0, 0, buffer), S_OK);
  ASSERT_EQ(buffer.Size(), 24u);
  const uint8_t* top = buffer.Address();
  EXPECT_EQ(top[0], 0x80);
  EXPECT_EQ(top[12], 0x00);
}

// Every route leaves the top row of the picture first: a bright top row over
// dark rows, bottom-up for RGB and top-down for YUV. An odd height drops the last
// row in memory, which the sample does not even hold here.
struct Route {
  const GUID* subtype;
  uint16_t bits;
  bool bottomUp;
};
const Route kRoutes[] = {
    {&MEDIASUBTYPE_YUY2, 16, false}, {&MEDIASUBTYPE_YUYV, 16, false},  {&MEDIASUBTYPE_UYVY, 16, false},
    {&MEDIASUBTYPE_YV12, 12, false}, {&MEDIASUBTYPE_RGB32, 32, true},  {&MEDIASUBTYPE_ARGB32, 32, true},
    {&MEDIASUBTYPE_RGB24, 24, true}, {&MEDIASUBTYPE_RGB565, 16, true}, {&MEDIASUBTYPE_RGB555, 16, true},
};

void PaintRow(const Route& route, uint8_t* row, int32_t width, bool bright) {
  if (route.bits == 16 && route.bottomUp) {
    const uint16_t word = bright ? 0xFFFF : 0x0000;
    for (int32_t x = 0; x < width; ++x) std::memcpy(row + 2 * x, &word, 2);
  } else if (route.bottomUp) {
    std::memset(row, bright ? 0xFF : 0x00, static_cast<size_t>(width) * route.bits / 8);
  } else {
    // YUY2 luma at even bytes, UYVY at odd bytes: neutral chroma 128 with luma 235 or 16.
    const bool lumaFirst = route.subtype != &MEDIASUBTYPE_UYVY;
    for (int32_t i = 0; i < 2 * width; ++i) {
      const bool luma = (i % 2 == 0) == lumaFirst;
      row[i] = luma ? (bright ? 235 : 16) : 128;
    }
  }
}

TEST(ConvertFrame, EveryRouteLeavesTheTopRowFirst) {
  for (const Route& route : kRoutes) {
    for (int32_t width : {6, 7}) {
      for (int32_t height : {4, 5}) {
        for (int32_t format : {kCaptureYuv420, kCaptureRgb32}) {
          for (const FormWords& words : FormWordsOfThisProcessor()) {
            if (route.subtype == &MEDIASUBTYPE_YV12 && (format == kCaptureYuv420 || width % 2 || height % 2)) continue;
            VideoType type(*route.subtype, width, height, route.bits);
            // YV12 here lies tight (the padded layout has a test of its own).
            if (route.subtype == &MEDIASUBTYPE_YV12) type.header().biSizeImage = width * height * 3 / 2;
            const int32_t evenHeight = height & ~1;
            const int32_t stride = type.get()->lSampleSize / height;
            std::vector<uint8_t> frame(type.get()->lSampleSize, 0);
            if (route.subtype == &MEDIASUBTYPE_YV12) {
              std::memset(frame.data(), 16, width * height);
              std::memset(frame.data(), 235, width);
              std::memset(frame.data() + width * height, 128, width * height / 2);
            } else {
              for (int32_t r = 0; r < height; ++r) {
                const int32_t pictureRow = route.bottomUp ? height - 1 - r : r;
                // With an odd height the converted picture starts one row lower.
                const int32_t topConverted = route.bottomUp ? (height - evenHeight) : 0;
                PaintRow(route, frame.data() + r * stride, width, pictureRow == topConverted);
              }
            }
            // The sample ends where the converted rows end: reading the dropped row faults.
            const uint32_t length =
                route.bottomUp || route.subtype == &MEDIASUBTYPE_YV12
                    ? (route.subtype == &MEDIASUBTYPE_YV12 ? type.header().biSizeImage
                                                           : (evenHeight - 1) * stride + width * route.bits / 8)
                    : (evenHeight - 1) * stride + width * 2;
            GuardedBuffer sample(length);
            std::memcpy(sample.data(), frame.data(), length);
            CaptureBuffer buffer;
            ASSERT_EQ(ConvertFrame(type.get(), sample.data(), length, format, words.features, words.extensions, buffer),
                      S_OK);
            ASSERT_GE(buffer.Size(), 1u);
            const uint8_t* block = buffer.Address();
            const int32_t pixelBytes = format == kCaptureRgb32 ? 4 : 1;
            const uint8_t first = block[0];
            const uint8_t last = block[(evenHeight - 1) * width * pixelBytes];
            EXPECT_GT(first, 200) << route.bits << " bits, " << width << "x" << height << " format " << format;
            EXPECT_LT(last, 40) << route.bits << " bits, " << width << "x" << height << " format " << format;
          }
        }
      }
    }
  }
}

// The routes with an AVX2 form take it exactly when the extension word has AVX2:
// only an AVX2 form clears the upper halves of the YMM registers on its way out.
TEST(ConvertFrame, TheAvx2FormsRunExactlyWhenTheExtensionWordHasAvx2) {
  if (!UpperYmmStateObservable()) GTEST_SKIP() << "this processor has no AVX2 or cannot report the YMM state";
  struct Avx2Route {
    const GUID* subtype;
    uint16_t bits;
    int32_t format;
    int32_t width = 64;  // odd: the RGB front end's 32-bit worker
  };
  const Avx2Route routes[] = {
      {&MEDIASUBTYPE_YUY2, 16, kCaptureRgb32},    {&MEDIASUBTYPE_YUYV, 16, kCaptureRgb32},
      {&MEDIASUBTYPE_UYVY, 16, kCaptureRgb32},    {&MEDIASUBTYPE_YV12, 12, kCaptureRgb32},
      {&MEDIASUBTYPE_YUY2, 16, kCaptureYuv420},   {&MEDIASUBTYPE_UYVY, 16, kCaptureYuv420},
      {&MEDIASUBTYPE_YV12, 12, kCaptureYuv420},   {&MEDIASUBTYPE_RGB32, 32, kCaptureRgb32},
      {&MEDIASUBTYPE_ARGB32, 32, kCaptureRgb32},  {&MEDIASUBTYPE_RGB24, 24, kCaptureRgb32},
      {&MEDIASUBTYPE_RGB555, 16, kCaptureRgb32},  {&MEDIASUBTYPE_RGB565, 16, kCaptureRgb32},
      {&MEDIASUBTYPE_RGB32, 32, kCaptureYuv420},  {&MEDIASUBTYPE_RGB32, 32, kCaptureYuv420, 63},
      {&MEDIASUBTYPE_RGB24, 24, kCaptureYuv420},  {&MEDIASUBTYPE_RGB555, 16, kCaptureYuv420},
      {&MEDIASUBTYPE_RGB565, 16, kCaptureYuv420},
  };
  for (const Avx2Route& route : routes) {
    for (uint32_t extensions : {0u, kCpuExtAvx2}) {
      // 64 x 4: whole AVX2 steps, and a YV12 copy below the size of the string copy.
      VideoType type(*route.subtype, route.width, 4, route.bits);
      CaptureBuffer buffer;
      PrepareBuffer(buffer, type, route.format);  // nothing to allocate on the way
      GuardedBuffer sample(FrameBytes(type));
      sample.FillRandom(7);
      DirtyUpperYmm();
      ASSERT_EQ(ConvertFrame(type.get(), sample.data(), FrameBytes(type), route.format, kCpuMmx | kCpuSse2, extensions,
                             buffer),
                S_OK);
      EXPECT_EQ(UpperYmmInUse(), extensions == 0) << route.bits << " bits, width " << route.width << " into format "
                                                  << route.format << ", extensions " << extensions;
    }
  }
}

}  // namespace

// A tight YV12 frame of odd height has chroma rows for its last luma row too: its
// V plane starts after all h luma rows and its U plane after ceil(h / 2) V rows.
// Its picture in RGB32 is that of the even-height frame made of its first rows,
// read from a sample of exactly w x h x 3 / 2 bytes, as the frame's image size
// usually states (the U plane's last row, not converted, may lie beyond it).
TEST(ConvertFrame, Yv12OfOddHeightIsReadWhereItsPlanesLie) {
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    for (int32_t width : {6, 7, 64, 70}) {
      for (int32_t height : {3, 5, 9}) {
        const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height), half = w / 2;
        const size_t even = h & ~size_t{1}, chromaRows = (h + 1) / 2;
        const uint32_t length = static_cast<uint32_t>(w * h * 3 / 2);
        VideoType odd(MEDIASUBTYPE_YV12, width, height, 12);
        odd.header().biSizeImage = length;
        GuardedBuffer sample(length);  // reading past it faults
        sample.FillRandom(static_cast<uint32_t>(width * 16 + height) + words.extensions);
        const uint8_t* vPlane = sample.data() + w * h;
        const uint8_t* uPlane = vPlane + half * chromaRows;

        std::vector<uint8_t> firstRows(w * even * 3 / 2);
        std::memcpy(firstRows.data(), sample.data(), w * even);
        std::memcpy(&firstRows[w * even], vPlane, half * even / 2);
        std::memcpy(&firstRows[w * even + half * even / 2], uPlane, half * even / 2);
        VideoType evenType(MEDIASUBTYPE_YV12, width, static_cast<int32_t>(even), 12);
        evenType.header().biSizeImage = static_cast<uint32_t>(firstRows.size());

        CaptureBuffer actual, expected;
        PrepareBuffer(actual, odd, kCaptureRgb32);
        PrepareBuffer(expected, odd, kCaptureRgb32);
        ASSERT_EQ(
            ConvertFrame(odd.get(), sample.data(), length, kCaptureRgb32, words.features, words.extensions, actual),
            S_OK);
        ASSERT_EQ(ConvertFrame(evenType.get(), firstRows.data(), static_cast<uint32_t>(firstRows.size()), kCaptureRgb32,
                               0, 0, expected),
                  S_OK);
        EXPECT_EQ(std::memcmp(actual.Address(), expected.Address(), 4 * w * even), 0)
            << width << "x" << height << " words " << words.features << "/" << words.extensions;
      }
    }
  }
}

// ---- YV12 with every plane's rows padded to 32-bit words, as decoders lay it out ----

// Of an odd height, the luma plane has the height's rows or, as the platform's
// decoders give it, one more.
enum class LumaRows { kHeight, kEven };

struct PaddedYv12 {
  int32_t width, height;
  uint32_t lumaStride, chromaStride, chromaRows, lumaRows;
  uint32_t VOffset() const { return lumaStride * lumaRows; }
  uint32_t UOffset() const { return VOffset() + chromaStride * chromaRows; }
  uint32_t Bytes() const { return UOffset() + chromaStride * chromaRows; }
};

PaddedYv12 PaddedLayout(int32_t width, int32_t height, LumaRows lumaRows = LumaRows::kHeight) {
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  return {width,           height,
          (w + 3) / 4 * 4, ((w + 1) / 2 + 3) / 4 * 4,
          (h + 1) / 2,     lumaRows == LumaRows::kEven ? (h + 1) / 2 * 2 : h};
}

// The frame laid out tight at the even width that its chroma rows serve (one
// column more for an odd width, whose padded rows hold it): every luma row, then
// V and U of half the height rounded up, in rows of half that width.
std::vector<uint8_t> TightForRgb32(const PaddedYv12& p, const uint8_t* padded) {
  const size_t half = (static_cast<size_t>(p.width) + 1) / 2, w = 2 * half, h = static_cast<size_t>(p.height);
  std::vector<uint8_t> tight(w * h + 2 * half * p.chromaRows);
  for (size_t r = 0; r < h; ++r) std::memcpy(&tight[r * w], padded + r * p.lumaStride, w);
  for (size_t i = 0; i < p.chromaRows; ++i) {
    std::memcpy(&tight[w * h + i * half], padded + p.VOffset() + i * p.chromaStride, half);
    std::memcpy(&tight[w * h + (p.chromaRows + i) * half], padded + p.UOffset() + i * p.chromaStride, half);
  }
  return tight;
}

const int32_t kPaddedWidths[] = {426, 854, 642, 1366, 1, 5, 9, 427, 12, 16, 640};

// 4:2:0: the capture holds the planes in its own layout (rows of the width, chroma
// rows of half of it, V where the record says, then U, as many rows of each as
// the height's half), every byte of the frame written. RGB32: the picture of the
// same frame laid out tight.
TEST(ConvertFrame, Yv12WithPaddedPlanesIsReadInThatLayoutByEveryRoute) {
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    for (int32_t width : kPaddedWidths) {
      for (const auto& [height, lumaRows] :
           {std::pair{4, LumaRows::kHeight}, std::pair{5, LumaRows::kHeight}, std::pair{5, LumaRows::kEven}}) {
        const PaddedYv12 p = PaddedLayout(width, height, lumaRows);
        VideoType type(MEDIASUBTYPE_YV12, width, height, 12);
        type.header().biSizeImage = p.Bytes();
        GuardedBuffer sample(p.Bytes());  // reading past the frame faults
        sample.FillRandom(static_cast<uint32_t>(width * 8 + height) + words.extensions);
        const std::string name = std::to_string(width) + "x" + std::to_string(height) + " of " +
                                 std::to_string(p.lumaRows) + " luma rows, words " + std::to_string(words.features) +
                                 "/" + std::to_string(words.extensions);

        CaptureBuffer planar;
        PrepareBuffer(planar, type, kCaptureRgb32);  // larger than the frame: stale bytes around it
        ASSERT_EQ(ConvertFrame(type.get(), sample.data(), p.Bytes(), kCaptureYuv420, words.features, words.extensions,
                               planar),
                  S_OK);
        CapturedFrame record;
        uint32_t bufferSize = 0;
        planar.DescribeFrame(&record, &bufferSize);
        const uint32_t w = static_cast<uint32_t>(width), half = w / 2;
        ASSERT_EQ(record.stride, width) << name;
        ASSERT_EQ(record.chromaStride, width / 2) << name;
        ASSERT_EQ(record.vOffset, w * height) << name;
        ASSERT_EQ(record.uOffset - record.vOffset, half * (height / 2)) << name;
        ASSERT_EQ(record.frameBytes, w * height * 3 / 2) << name;
        const uint8_t* block = planar.Address();
        for (uint32_t i = 0; i < record.vOffset; ++i) {
          ASSERT_EQ(block[i], sample.data()[i / w * p.lumaStride + i % w]) << name << " luma byte " << i;
        }
        const uint32_t planeStarts[2] = {record.vOffset, record.uOffset};
        const uint32_t planeEnds[2] = {record.uOffset, record.frameBytes};
        const uint32_t sourcePlanes[2] = {p.VOffset(), p.UOffset()};
        for (int plane = 0; plane < 2; ++plane) {
          for (uint32_t i = 0; i < planeEnds[plane] - planeStarts[plane]; ++i) {
            const uint32_t row = half == 0 ? p.chromaRows : i / half;
            const uint8_t expected = row < static_cast<uint32_t>(height / 2)
                                         ? sample.data()[sourcePlanes[plane] + row * p.chromaStride + i % half]
                                         : 0;
            ASSERT_EQ(block[planeStarts[plane] + i], expected) << name << " plane " << plane << " byte " << i;
          }
        }

        // An odd width's last column is converted too: the padded chroma rows hold
        // its sample.
        const int32_t evenWidth = (width + 1) / 2 * 2;
        VideoType tightType(MEDIASUBTYPE_YV12, evenWidth, height, 12);
        tightType.header().biSizeImage = static_cast<uint32_t>(evenWidth * height * 3 / 2);
        CaptureBuffer rgb, tightRgb;
        PrepareBuffer(rgb, type, kCaptureRgb32);
        PrepareBuffer(tightRgb, tightType, kCaptureRgb32);
        ASSERT_EQ(
            ConvertFrame(type.get(), sample.data(), p.Bytes(), kCaptureRgb32, words.features, words.extensions, rgb),
            S_OK);
        const std::vector<uint8_t> tight = TightForRgb32(p, sample.data());
        ASSERT_EQ(ConvertFrame(tightType.get(), tight.data(), static_cast<uint32_t>(tight.size()), kCaptureRgb32, 0, 0,
                               tightRgb),
                  S_OK);
        for (int32_t row = 0; row < height / 2 * 2; ++row) {
          ASSERT_EQ(std::memcmp(rgb.Address() + 4 * w * row, tightRgb.Address() + 4 * evenWidth * row, 4 * w), 0)
              << name << " row " << row;
        }
      }
    }
  }
}

// Only the exact size of the padded layout says the frame has it: any other size
// keeps the tight layout, whose copy is the sample's first bytes. A sample short
// of the padded frame is skipped.
TEST(ConvertFrame, Yv12PlanesArePaddedOnlyAtExactlyTheirSize) {
  for (int32_t width : kPaddedWidths) {
    const int32_t height = 4;
    const PaddedYv12 p = PaddedLayout(width, height);
    const uint32_t tightBytes = static_cast<uint32_t>(width) * height * 3 / 2;
    if (p.Bytes() == tightBytes) continue;  // the two layouts are one
    for (uint32_t stated : {p.Bytes() + 4, p.Bytes() - 1, 0u}) {
      VideoType type(MEDIASUBTYPE_YV12, width, height, 12);
      type.header().biSizeImage = stated;
      GuardedBuffer sample(p.Bytes());
      sample.FillRandom(static_cast<uint32_t>(width));
      CaptureBuffer buffer;
      PrepareBuffer(buffer, type, kCaptureYuv420);
      ASSERT_EQ(ConvertFrame(type.get(), sample.data(), p.Bytes(), kCaptureYuv420, 0, 0, buffer), S_OK);
      EXPECT_EQ(std::memcmp(buffer.Address(), sample.data(), tightBytes), 0) << width << " stating " << stated;
    }
    VideoType type(MEDIASUBTYPE_YV12, width, height, 12);
    type.header().biSizeImage = p.Bytes();
    GuardedBuffer sample(p.Bytes() - 1);
    sample.FillRandom(1);
    for (int32_t format : {kCaptureYuv420, kCaptureRgb32}) {
      CaptureBuffer buffer;
      PrepareBuffer(buffer, type, kCaptureRgb32);
      ASSERT_EQ(ConvertFrame(type.get(), sample.data(), p.Bytes() - 1, format, 0, 0, buffer), S_OK);
      EXPECT_TRUE(BufferHolds(buffer, 0xEE)) << width << " in format " << format << ": a short frame was read";
    }
  }
}
