// Every input layout into every capture format, in every form, against what the
// tests expect of it: byte moves of their own for the planar layouts, the colour
// equations for YUV into RGB and for RGB into YUV (the integer weights of the
// frame's colour record), and the RGB32 route of long standing (tested on its
// own) for what RGB input gives in BGR24.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "colour_constants.h"
#include "conversion_dispatch.h"
#include "form_words.h"
#include "fourcc_subtypes.h"
#include "guarded_block_memory.h"
#include "guarded_buffer.h"
#include "media_types.h"
#include "video_type.h"

namespace {

constexpr uint8_t kMarker = 0xEE;  // what the capture held before the frame

enum class Kind { kYv12, kI420, kNv12, kGrey, kYuy2, kUyvy, kRgb };

struct Input {
  const char* name;
  const GUID* subtype;
  uint16_t bits;
  Kind kind;
};

const Input kInputs[] = {
    {"YV12", &MEDIASUBTYPE_YV12, 12, Kind::kYv12},    {"I420", &kSubtypeI420, 12, Kind::kI420},
    {"IYUV", &MEDIASUBTYPE_IYUV, 12, Kind::kI420},    {"NV12", &MEDIASUBTYPE_NV12, 12, Kind::kNv12},
    {"Y800", &kSubtypeY800, 8, Kind::kGrey},          {"Y8", &kSubtypeY8, 8, Kind::kGrey},
    {"GREY", &kSubtypeGrey, 8, Kind::kGrey},          {"YUY2", &MEDIASUBTYPE_YUY2, 16, Kind::kYuy2},
    {"UYVY", &MEDIASUBTYPE_UYVY, 16, Kind::kUyvy},    {"HDYC", &kSubtypeHdyc, 16, Kind::kUyvy},
    {"RGB32", &MEDIASUBTYPE_RGB32, 32, Kind::kRgb},   {"RGB24", &MEDIASUBTYPE_RGB24, 24, Kind::kRgb},
    {"RGB565", &MEDIASUBTYPE_RGB565, 16, Kind::kRgb}, {"RGB555", &MEDIASUBTYPE_RGB555, 16, Kind::kRgb},
};

const int32_t kFormats[] = {kCaptureYuv420, kCaptureI420, kCaptureNv12, kCaptureGray8, kCaptureRgb32, kCaptureBgr24};

// Odd sizes, a frame wider than the routes' row scratch and one that is not a
// multiple of it.
const struct { int32_t width, height; } kSizes[] = {{2, 2}, {3, 4}, {7, 5}, {33, 9}, {640, 4}, {1029, 3}};

int32_t RoundTo4(int64_t bytes) { return static_cast<int32_t>((bytes + 3) / 4 * 4); }

bool IsPlanarKind(Kind kind) { return kind == Kind::kYv12 || kind == Kind::kI420 || kind == Kind::kNv12; }

// Where a sample's planes lie, by the layouts decoders use.
struct SampleLayout {
  int32_t lumaStride, chromaStride, chromaRows;
  uint32_t uOffset, vOffset, bytes;
};

SampleLayout LayoutOf(Kind kind, int32_t width, int32_t height, bool padded, uint32_t statedBytes) {
  SampleLayout l{};
  const int32_t halfUp = (width + 1) / 2;
  l.chromaRows = (height + 1) / 2;
  if (kind == Kind::kGrey || !IsPlanarKind(kind)) {
    l.lumaStride = static_cast<int32_t>(statedBytes / static_cast<uint32_t>(height));
    l.bytes = statedBytes;
    return l;
  }
  l.lumaStride = padded ? RoundTo4(width) : width;
  const uint32_t luma = static_cast<uint32_t>(l.lumaStride * height);
  if (kind == Kind::kNv12) {
    l.chromaStride = padded ? RoundTo4(2 * halfUp) : 2 * (width / 2);
    l.uOffset = l.vOffset = luma;
    l.bytes = luma + static_cast<uint32_t>(l.chromaStride * l.chromaRows);
    return l;
  }
  l.chromaStride = padded ? RoundTo4(halfUp) : width / 2;
  const uint32_t chroma = static_cast<uint32_t>(l.chromaStride * l.chromaRows);
  l.vOffset = kind == Kind::kYv12 ? luma : luma + chroma;
  l.uOffset = kind == Kind::kYv12 ? luma + chroma : luma;
  l.bytes = luma + 2 * chroma;
  return l;
}

// The frame's planes as a 4:2:0 capture holds them; -1 where the route leaves a
// byte as it was.
struct Planes {
  int32_t width = 0, lumaRows = 0, chromaRows = 0;
  std::vector<int> y, u, v;
};

// The frame's pixels as 32-bit RGB; -1 where the route leaves a pixel as it was.
struct Pixels {
  std::vector<int> bgra;
};

uint8_t ShiftAndClamp(int32_t sum) {
  const int32_t value = sum >> 8;
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

void PutColour(std::vector<int>& bgra, size_t pixel, int32_t luma, int32_t cb, int32_t cr) {
  const int32_t y = luma - 16, u = cb - 128, v = cr - 128;
  bgra[4 * pixel] = ShiftAndClamp(298 * y + 516 * u + 128);
  bgra[4 * pixel + 1] = ShiftAndClamp(298 * y - 100 * u - 208 * v + 128);
  bgra[4 * pixel + 2] = ShiftAndClamp(298 * y + 409 * v + 128);
  bgra[4 * pixel + 3] = 0xFF;
}

struct Frame {
  const Input& input;
  int32_t width, height, evenHeight;
  SampleLayout layout;
  const uint8_t* data;
  bool padded;

  uint8_t Luma(int32_t row, int32_t column) const {
    if (input.kind == Kind::kYuy2 || input.kind == Kind::kUyvy) {
      const size_t at = static_cast<size_t>(row) * layout.lumaStride + 2 * static_cast<size_t>(column);
      return data[at + (input.kind == Kind::kUyvy ? 1 : 0)];
    }
    return data[static_cast<size_t>(row) * layout.lumaStride + column];
  }
  // The chroma sample of 4:2:0 chroma row `row`, pair `pair`.
  uint8_t Chroma(bool isU, int32_t row, int32_t pair) const {
    if (input.kind == Kind::kGrey) return 128;
    if (input.kind == Kind::kNv12)
      return data[layout.uOffset + static_cast<size_t>(row) * layout.chromaStride + 2 * pair + (isU ? 0 : 1)];
    return data[(isU ? layout.uOffset : layout.vOffset) + static_cast<size_t>(row) * layout.chromaStride + pair];
  }
  bool LastColumnHasChroma() const {
    if (input.kind == Kind::kGrey) return true;
    const int32_t samples = (input.kind == Kind::kNv12 ? 2 : 1) * (width / 2 + 1);
    return IsPlanarKind(input.kind) && layout.chromaStride >= samples;
  }
  // RGB's picture row `row` (bottom-up in memory, an odd height's last row in
  // memory dropped), each channel widened to 8 bits by shifting alone.
  struct Rgb {
    int32_t red, green, blue;
  };
  Rgb RgbAt(int32_t row, int32_t column) const {
    const size_t bytes = input.bits == 16 ? 2 : input.bits / 8;
    const uint8_t* pixel =
        data + static_cast<size_t>(evenHeight - 1 - row) * layout.lumaStride + bytes * static_cast<size_t>(column);
    if (input.bits != 16) return {pixel[2], pixel[1], pixel[0]};
    const int32_t word = pixel[0] | pixel[1] << 8;
    if (input.subtype == &MEDIASUBTYPE_RGB565) {
      return {(word >> 11 & 0x1F) << 3, (word >> 5 & 0x3F) << 2, (word & 0x1F) << 3};
    }
    return {(word >> 10 & 0x1F) << 3, (word >> 5 & 0x1F) << 3, (word & 0x1F) << 3};
  }
  // The chroma of a packed row's pair, or of its trailing odd pixel (both alike).
  uint8_t PackedChroma(bool isU, int32_t row, int32_t pair) const {
    const size_t at = static_cast<size_t>(row) * layout.lumaStride + 4 * static_cast<size_t>(pair);
    const bool uyvy = input.kind == Kind::kUyvy;
    if (2 * pair + 1 == width) return data[at + (uyvy ? 0 : 1)];
    return data[at + (uyvy ? (isU ? 0 : 2) : (isU ? 1 : 3))];
  }
};

// `wholeFrame`: every luma row; `packedPlanes`: the chroma planes of such a frame hold
// the height's half, truncated, each (only a tight frame copied in its own plane
// order keeps its chroma planes' last row of an odd height).
Planes ExpectedPlanes(const Frame& f, bool wholeFrame, bool packedPlanes) {
  Planes p;
  p.width = f.width;
  p.lumaRows = wholeFrame ? f.height : f.evenHeight;
  p.chromaRows = wholeFrame && !packedPlanes ? (f.height + 1) / 2 : f.height / 2;
  const int32_t pairs = f.width / 2;
  p.y.assign(static_cast<size_t>(f.width) * p.lumaRows, kMarker);
  p.u.assign(static_cast<size_t>(pairs) * p.chromaRows, kMarker);
  p.v = p.u;
  const bool packed = f.input.kind == Kind::kYuy2 || f.input.kind == Kind::kUyvy;
  // The 4:2:2 to 4:2:0 converters write the luma of whole pairs only.
  const int32_t lumaColumns = packed ? 2 * pairs : f.width;
  for (int32_t r = 0; r < p.lumaRows; ++r) {
    for (int32_t c = 0; c < lumaColumns; ++c) p.y[static_cast<size_t>(r) * f.width + c] = f.Luma(r, c);
  }
  for (int32_t r = 0; r < p.chromaRows; ++r) {
    for (int32_t j = 0; j < pairs; ++j) {
      const size_t at = static_cast<size_t>(r) * pairs + j;
      if (packed) {
        p.u[at] = (f.PackedChroma(true, 2 * r, j) + f.PackedChroma(true, 2 * r + 1, j) + 1) >> 1;
        p.v[at] = (f.PackedChroma(false, 2 * r, j) + f.PackedChroma(false, 2 * r + 1, j) + 1) >> 1;
      } else {
        p.u[at] = f.Chroma(true, r, j);
        p.v[at] = f.Chroma(false, r, j);
      }
    }
  }
  return p;
}

// `blackLastColumn`: an odd width's last column, where the chroma rows hold no
// sample of its own (a tight frame's), is black in BGR24 and left as it was in
// RGB32; a decoder's rows of ceil(w / 2) samples, and luma alone, colour it.
Pixels ExpectedPixels(const Frame& f, bool blackLastColumn) {
  Pixels out;
  out.bgra.assign(static_cast<size_t>(f.width) * f.evenHeight * 4, kMarker);
  for (int32_t r = 0; r < f.evenHeight; ++r) {
    for (int32_t c = 0; c < f.width; ++c) {
      const size_t pixel = static_cast<size_t>(r) * f.width + c;
      if (f.input.kind == Kind::kYuy2 || f.input.kind == Kind::kUyvy) {
        PutColour(out.bgra, pixel, f.Luma(r, c), f.PackedChroma(true, r, c / 2), f.PackedChroma(false, r, c / 2));
      } else if (c < f.width / 2 * 2 || f.LastColumnHasChroma()) {
        PutColour(out.bgra, pixel, f.Luma(r, c), f.Chroma(true, r / 2, c / 2), f.Chroma(false, r / 2, c / 2));
      } else if (blackLastColumn) {
        for (int k = 0; k < 3; ++k) out.bgra[4 * pixel + k] = 0;
      }
    }
  }
  return out;
}

// The capture of `format` from planes, in the order the format keeps them.
std::vector<int> Lay(const Planes& p, int32_t format) {
  std::vector<int> bytes(p.y);
  if (format == kCaptureGray8) return bytes;
  if (format == kCaptureNv12) {
    for (size_t i = 0; i < p.u.size(); ++i) {
      bytes.push_back(p.u[i]);
      bytes.push_back(p.v[i]);
    }
    return bytes;
  }
  const std::vector<int>& first = format == kCaptureI420 ? p.u : p.v;
  const std::vector<int>& second = format == kCaptureI420 ? p.v : p.u;
  bytes.insert(bytes.end(), first.begin(), first.end());
  bytes.insert(bytes.end(), second.begin(), second.end());
  return bytes;
}

std::vector<int> Lay(const Pixels& p, int32_t format) {
  if (format == kCaptureRgb32) return p.bgra;
  std::vector<int> bytes;
  for (size_t i = 0; i < p.bgra.size(); i += 4) bytes.insert(bytes.end(), &p.bgra[i], &p.bgra[i] + 3);
  return bytes;
}

std::vector<int> ToInts(const std::vector<uint8_t>& bytes) { return std::vector<int>(bytes.begin(), bytes.end()); }

struct Capture {
  CapturedFrame record;
  std::vector<uint8_t> bytes;
};

Capture CaptureOf(VideoType& type, const GuardedBuffer& sample, int32_t format, const FormWords& words,
                  const ColourChoice& application = ColourChoice{}) {
  CaptureBuffer buffer;
  EXPECT_EQ(buffer.EnsureFor(type.get(), format), S_OK);
  buffer.WriteFrame(0, CapturedFrame{}, [](uint8_t* block, uint32_t size) { std::memset(block, kMarker, size); });
  EXPECT_EQ(ConvertFrame(type.get(), sample.data(), static_cast<uint32_t>(sample.size()), format, words.features,
                         words.extensions, buffer, SampleTimes{}, SampleArrival{}, application),
            S_OK);
  Capture capture;
  uint32_t size = 0;
  buffer.DescribeFrame(&capture.record, &size);
  const uint8_t* block = buffer.Address();
  if (block != nullptr) capture.bytes.assign(block, block + capture.record.frameBytes);
  return capture;
}

// RGB input in 4:2:0 and luma alone: every column's luma, an odd width's last
// too, truncated as the weights sum it; each whole 2 x 2 block's chroma from its
// channel sums, the mean of four and the weights' scale of 256 in one shift.
Planes PlanesFromRgb(const Frame& f, const RgbToYuvConstants& k) {
  Planes p;
  p.width = f.width;
  p.lumaRows = f.evenHeight;
  p.chromaRows = f.evenHeight / 2;
  const int32_t pairs = f.width / 2;
  for (int32_t r = 0; r < p.lumaRows; ++r) {
    for (int32_t c = 0; c < f.width; ++c) {
      const Frame::Rgb x = f.RgbAt(r, c);
      p.y.push_back(((k.lumaRed * x.red + k.lumaGreen * x.green + k.lumaBlue * x.blue) >> 8) + k.lumaOffset);
    }
  }
  for (int32_t r = 0; r < p.chromaRows; ++r) {
    for (int32_t j = 0; j < pairs; ++j) {
      Frame::Rgb sum{0, 0, 0};
      for (const auto& at : {std::pair{2 * r, 2 * j}, {2 * r, 2 * j + 1}, {2 * r + 1, 2 * j}, {2 * r + 1, 2 * j + 1}}) {
        const Frame::Rgb x = f.RgbAt(at.first, at.second);
        sum = {sum.red + x.red, sum.green + x.green, sum.blue + x.blue};
      }
      p.u.push_back(((k.uRed * sum.red + k.uGreen * sum.green + k.uBlue * sum.blue) >> 10) + 128);
      p.v.push_back(((k.vRed * sum.red + k.vGreen * sum.green + k.vBlue * sum.blue) >> 10) + 128);
    }
  }
  return p;
}

struct Expected {
  std::vector<int> bytes;
  int32_t rows, stride, chromaStride;
  uint32_t uOffset, vOffset;
};

// `colours`: those the routes of long standing that RGB input is checked
// against are told to convert with.
Expected ExpectedCaptureOf(const Frame& f, VideoType& type, const GuardedBuffer& sample, int32_t format,
                           const ColourChoice& colours = ColourChoice{}) {
  const int32_t w = f.width, h2 = f.evenHeight;
  const bool wholeFrame = (f.input.kind == Kind::kYv12 || f.input.kind == Kind::kI420) &&
                          (format == kCaptureYuv420 || format == kCaptureI420);
  Expected e{};
  e.rows = wholeFrame ? f.height : h2;
  const bool rgbFormat = format == kCaptureRgb32 || format == kCaptureBgr24;
  if (rgbFormat) {
    e.stride = w * (format == kCaptureRgb32 ? 4 : 3);
    if (f.input.subtype == &kSubtypeHdyc) {
      // UYVY's bytes in BT.709: what the UYVY route gives when told so.
      VideoType uyvy(MEDIASUBTYPE_UYVY, w, f.height, 16);
      e.bytes =
          ToInts(CaptureOf(uyvy, sample, format, FormWords{0, 0}, ColourChoice{kColourMatrixBt709, kColourRangeLimited})
                     .bytes);
    } else if (f.input.kind == Kind::kRgb) {
      const Capture rgb32 = CaptureOf(type, sample, kCaptureRgb32, FormWords{0, 0}, colours);
      Pixels p;
      p.bgra.assign(rgb32.bytes.begin(), rgb32.bytes.end());
      e.bytes = Lay(p, format);
    } else {
      e.bytes = Lay(ExpectedPixels(f, format == kCaptureBgr24), format);
    }
    return e;
  }
  e.stride = w;
  Planes planes;
  if (f.input.kind == Kind::kRgb) {
    // The colours the route decides for the frame, as its record says.
    const CapturedFrame record = CaptureOf(type, sample, format, FormWords{0, 0}, colours).record;
    planes = PlanesFromRgb(f, ColourConstantsOf(record.matrix, record.range).toYuv);
  } else {
    planes = ExpectedPlanes(f, wholeFrame, f.padded || (f.input.kind == Kind::kI420) != (format == kCaptureI420));
  }
  if (f.input.kind == Kind::kYuy2 || f.input.kind == Kind::kUyvy) {
    if (format == kCaptureGray8) {  // the luma alone: every column
      for (int32_t r = 0; r < h2; ++r) {
        for (int32_t c = 0; c < w; ++c) planes.y[static_cast<size_t>(r) * w + c] = f.Luma(r, c);
      }
    }
  }
  e.bytes = Lay(planes, format);
  const uint32_t luma = static_cast<uint32_t>(w * e.rows);
  const uint32_t chroma = static_cast<uint32_t>((w / 2) * planes.chromaRows);
  if (format == kCaptureNv12) {
    e.chromaStride = 2 * (w / 2);
    e.uOffset = luma;
  } else if (format != kCaptureGray8) {
    e.chromaStride = w / 2;
    e.vOffset = format == kCaptureI420 ? luma + chroma : luma;
    e.uOffset = format == kCaptureI420 ? luma : luma + chroma;
  }
  // The whole-frame copy ends where the capture's size does, w * h * 3 / 2: past
  // the planes when the width is odd, where what it holds is left open.
  if (wholeFrame) e.bytes.resize(static_cast<size_t>(w) * f.height * 3 / 2, -1);
  return e;
}

std::string Where(const Input& input, int32_t format, int32_t width, int32_t height, bool padded,
                  const FormWords& words) {
  return std::string(input.name) + " into " + std::to_string(format) + " at " + std::to_string(width) + "x" +
         std::to_string(height) + (padded ? " padded" : "") + " form " + std::to_string(words.features) + "/" +
         std::to_string(words.extensions);
}

// Frames of several megabytes take kernels of their own (streaming stores where
// a row's or a row pair's destinations are aligned, reads asked for ahead, or
// 24-bit rows whose lines are fetched ahead): packed 4:2:2 into both 4:2:0
// layouts, each kind of YUV input into BGR24, RGB32 into the added layouts and
// RGB24 and RGB565 into luma and NV12 at such sizes, an odd width among them.
TEST(FormatRoutes, LargeFramesInEveryForm) {
  const std::vector<FormWords> forms = FormWordsOfThisProcessor();
  const struct {
    const Input& input;
    std::vector<int32_t> formats;
  } cases[] = {{kInputs[7], {kCaptureNv12, kCaptureI420, kCaptureBgr24}},
               {kInputs[8], {kCaptureNv12, kCaptureI420}},
               {kInputs[0], {kCaptureBgr24}},
               {kInputs[1], {kCaptureBgr24}},
               {kInputs[3], {kCaptureBgr24}},
               {kInputs[4], {kCaptureBgr24}},
               {kInputs[10], {kCaptureGray8, kCaptureNv12, kCaptureBgr24}},
               {kInputs[11], {kCaptureGray8, kCaptureNv12}},
               {kInputs[12], {kCaptureGray8, kCaptureNv12}}};
  for (const auto& testCase : cases) {
    const Input& input = testCase.input;
    for (const auto& size : {std::pair<int32_t, int32_t>{1920, 1088}, {1937, 1102}}) {
      VideoType type(*input.subtype, size.first, size.second, input.bits);
      const SampleLayout layout = LayoutOf(input.kind, size.first, size.second, false, type.header().biSizeImage);
      GuardedBuffer sample(layout.bytes);
      sample.FillRandom(static_cast<uint32_t>(size.first));
      const Frame frame{input, size.first, size.second, size.second & ~1, layout, sample.data(), false};
      for (int32_t format : testCase.formats) {
        // The reference's colours, not those the rule gives a picture this large.
        const ColourChoice bt601{kColourMatrixBt601, kColourRangeLimited};
        const Expected expected = ExpectedCaptureOf(frame, type, sample, format, bt601);
        for (const FormWords& words : forms) {
          const std::string where = Where(input, format, size.first, size.second, false, words);
          const Capture got = CaptureOf(type, sample, format, words, bt601);
          ASSERT_EQ(got.bytes.size(), expected.bytes.size()) << where;
          for (size_t i = 0; i < got.bytes.size(); ++i) {
            if (expected.bytes[i] < 0) continue;
            ASSERT_EQ(got.bytes[i], expected.bytes[i]) << where << " byte " << i;
          }
        }
      }
    }
  }
}

TEST(FormatRoutes, EveryInputIntoEveryFormatInEveryForm) {
  ScopedBlockMemory guardedBlocks;  // every capture block ends at a guard page
  const std::vector<FormWords> forms = FormWordsOfThisProcessor();
  for (const Input& input : kInputs) {
    for (const auto& size : kSizes) {
      for (bool padded : {false, true}) {
        if (padded && !IsPlanarKind(input.kind) && input.kind != Kind::kGrey) continue;
        VideoType type(*input.subtype, size.width, size.height, input.bits);
        if (input.kind == Kind::kGrey) {
          type.header().biSizeImage = static_cast<uint32_t>((padded ? RoundTo4(size.width) : size.width) * size.height);
        } else if (IsPlanarKind(input.kind)) {
          type.header().biSizeImage = LayoutOf(input.kind, size.width, size.height, padded, 0).bytes;
        }
        const SampleLayout layout = LayoutOf(input.kind, size.width, size.height, padded, type.header().biSizeImage);
        // The sample ends at a guard page. The whole-frame copy of tight YV12 and
        // I420 reads the capture's own size, which an odd width makes larger.
        const bool copied = input.kind == Kind::kYv12 || input.kind == Kind::kI420;
        const uint32_t ownSize = static_cast<uint32_t>(size.width * size.height * 3 / 2);
        GuardedBuffer sample(copied && !padded ? std::max(layout.bytes, ownSize) : layout.bytes);
        sample.FillRandom(static_cast<uint32_t>(size.width * 131 + size.height) + static_cast<uint32_t>(input.kind));
        const Frame frame{input, size.width, size.height, size.height & ~1, layout, sample.data(), padded};
        for (int32_t format : kFormats) {
          const Expected expected = ExpectedCaptureOf(frame, type, sample, format);
          for (const FormWords& words : forms) {
            const std::string where = Where(input, format, size.width, size.height, padded, words);
            const Capture got = CaptureOf(type, sample, format, words);
            ASSERT_EQ(got.record.captureFormat, format) << where;
            EXPECT_EQ(got.record.rows, expected.rows) << where;
            EXPECT_EQ(got.record.stride, expected.stride) << where;
            EXPECT_EQ(got.record.chromaStride, expected.chromaStride) << where;
            EXPECT_EQ(got.record.uOffset, expected.uOffset) << where;
            EXPECT_EQ(got.record.vOffset, expected.vOffset) << where;
            ASSERT_EQ(got.bytes.size(), expected.bytes.size()) << where;
            for (size_t i = 0; i < got.bytes.size(); ++i) {
              if (expected.bytes[i] < 0) continue;
              ASSERT_EQ(got.bytes[i], expected.bytes[i]) << where << " byte " << i;
            }
            ASSERT_TRUE(sample.CanaryIntact()) << where;
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// A tight frame of odd height whose sample ends with its capture size lacks
// the last chroma row of its second plane: copied into the other plane order,
// where that plane comes first and is read whole, it is skipped, not overread.
TEST(FormatRoutes, ATightPlanarFrameTooShortForTheOtherPlaneOrderIsSkipped) {
  const struct {
    const GUID* subtype;
    int32_t format;
    bool captured;
  } cases[] = {{&MEDIASUBTYPE_YV12, kCaptureI420, false},
               {&kSubtypeI420, kCaptureYuv420, false},
               {&MEDIASUBTYPE_YV12, kCaptureYuv420, true},
               {&kSubtypeI420, kCaptureI420, true}};
  for (const auto& c : cases) {
    VideoType type(*c.subtype, 2, 3, 12);
    type.header().biSizeImage = 9;  // 2 x 3 x 3 / 2: the last U or V row is missing
    GuardedBuffer sample(9);
    sample.FillRandom(3);
    CaptureBuffer buffer;
    ASSERT_EQ(buffer.EnsureFor(type.get(), c.format), S_OK);
    ASSERT_EQ(ConvertFrame(type.get(), sample.data(), 9, c.format, 0, 0, buffer), S_OK);
    EXPECT_EQ(buffer.LastSequence() != 0, c.captured) << c.format;
  }
}

}  // namespace
