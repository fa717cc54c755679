// NV12 into 32-bit RGB, every form: the bytes the plain YV12 form gives for the
// same frame with its U, V pairs split into two planes, in every colour record.
// The source ends where the last chroma row's read ends and the destination
// after the last pixel written, both at a page that faults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour_constants.h"
#include "converters.h"
#include "form_words.h"
#include "guarded_buffer.h"

namespace {

struct Nv12Form {
  const char* name;
  Nv12Rgb32Converter convert;
};

const Nv12Form kNv12Forms[] = {
    {"Nv12ToRgb32", Nv12ToRgb32}, {"Nv12ToRgb32Sse2", Nv12ToRgb32Sse2}, {"Nv12ToRgb32Avx2", Nv12ToRgb32Avx2}};

struct Nv12Case {
  int32_t width, height;
  int32_t lumaPadding;
  int32_t chromaPadding;  // bytes after a row's w / 2 pairs: 2 or more give an odd width's last column a pair
  int32_t destinationPadding;
  size_t sourceShift;  // bytes the frame starts past a page's start, misaligning every row
};

// Widths around every step (8 and 16 pairs) and the kernels' 1024-pair chroma
// chunks, odd and even heights, tight and padded rows.
std::vector<Nv12Case> Nv12Cases() {
  std::vector<Nv12Case> cases;
  uint32_t variant = 0;
  for (int32_t width :
       {1, 2, 3, 15, 16, 17, 31, 32, 33, 34, 47, 48, 63, 64, 65, 66, 95, 97, 641, 2047, 2048, 2049, 2050, 2082, 4097}) {
    for (int32_t height : {1, 2, 3, 6}) {
      for (int32_t chromaPadding : {0, 1, 2, 5}) {
        ++variant;
        cases.push_back({width, height, static_cast<int32_t>(variant % 3) * 7, chromaPadding,
                         static_cast<int32_t>(variant % 2) * 12, variant % 5});
      }
    }
  }
  return cases;
}

std::string Describe(const Nv12Case& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + ", luma padding " + std::to_string(c.lumaPadding) +
         ", chroma padding " + std::to_string(c.chromaPadding) + ", destination padding " +
         std::to_string(c.destinationPadding) + ", shift " + std::to_string(c.sourceShift);
}

struct ColourRecord {
  std::string name;
  const ColourConstants* constants;
};

std::vector<ColourRecord> EveryColourRecord() {
  std::vector<ColourRecord> records;
  for (uint32_t matrix : {kColourMatrixBt601, kColourMatrixBt709, kColourMatrixBt2020}) {
    for (uint32_t range : {kColourRangeLimited, kColourRangeFull}) {
      records.push_back(
          {"matrix " + std::to_string(matrix) + ", range " + std::to_string(range), &ColourConstantsOf(matrix, range)});
    }
  }
  return records;
}

struct Nv12Frame {
  int32_t lumaStride, chromaStride, destinationStride;
  size_t lumaBytes;
  size_t sourceBytes;       // up to the last chroma byte a form may read
  size_t destinationBytes;  // up to the last pixel a form may write
};

Nv12Frame FrameOf(const Nv12Case& c) {
  Nv12Frame f;
  const int32_t pairs = c.width / 2;
  f.lumaStride = c.width + c.lumaPadding;
  f.chromaStride = 2 * pairs + c.chromaPadding;
  f.destinationStride = 4 * c.width + c.destinationPadding;
  f.lumaBytes = static_cast<size_t>(f.lumaStride) * static_cast<size_t>(c.height);
  const size_t chromaRows = static_cast<size_t>(c.height / 2);
  const bool lastColumnHasChroma = c.width % 2 != 0 && f.chromaStride >= 2 * (pairs + 1);
  const size_t lastRowBytes = 2 * static_cast<size_t>(pairs + (lastColumnHasChroma ? 1 : 0));
  f.sourceBytes = f.lumaBytes + (chromaRows == 0 ? 0 : (chromaRows - 1) * f.chromaStride + lastRowBytes);
  f.destinationBytes = static_cast<size_t>(f.destinationStride) * static_cast<size_t>(c.height - 1) + 4 * c.width;
  return f;
}

// The tests' reference: the frame's chroma rows split into a U and a V plane of
// chromaStride / 2 samples a row, through the plain YV12 form.
std::vector<uint8_t> ReferenceOf(const Nv12Case& c, const Nv12Frame& f, const uint8_t* source,
                                 const ColourConstants* colour, uint8_t fill) {
  const size_t rows = static_cast<size_t>(c.height / 2), samples = static_cast<size_t>(f.chromaStride / 2);
  std::vector<uint8_t> u(rows * samples + 1), v(rows * samples + 1);
  const uint8_t* uv = source + f.lumaBytes;
  for (size_t row = 0; row < rows; ++row) {
    const size_t readable = row + 1 < rows ? samples : (f.sourceBytes - f.lumaBytes - row * f.chromaStride) / 2;
    for (size_t s = 0; s < readable; ++s) {
      u[row * samples + s] = uv[row * f.chromaStride + 2 * s];
      v[row * samples + s] = uv[row * f.chromaStride + 2 * s + 1];
    }
  }
  std::vector<uint8_t> out(f.destinationBytes, fill);
  Yv12ToRgb32(out.data(), source, u.data(), v.data(), c.width, c.height, f.destinationStride, f.lumaStride,
              static_cast<int32_t>(samples), colour);
  return out;
}

TEST(Nv12ToRgb32, EveryFormGivesThePlainYv12BytesOfTheSplitFrame) {
  const std::vector<ColourRecord> colours = EveryColourRecord();
  constexpr uint8_t kFill = 0x5A;  // where no pixel is written
  for (const Nv12Form& form : kNv12Forms) {
    if (!ProcessorRunsForm(form.name)) continue;
    uint32_t seed = 11;
    size_t colourIndex = 0;
    for (const Nv12Case& c : Nv12Cases()) {
      const Nv12Frame f = FrameOf(c);
      GuardedBuffer source(f.sourceBytes + c.sourceShift);
      source.FillRandom(seed++);
      const uint8_t* frame = source.data() + c.sourceShift;
      const ColourConstants* colour = colours[colourIndex++ % colours.size()].constants;
      const std::vector<uint8_t> expected = ReferenceOf(c, f, frame, colour, kFill);
      GuardedBuffer out(f.destinationBytes);
      out.Fill(kFill);
      form.convert(out.data(), frame, frame + f.lumaBytes, c.width, c.height, f.destinationStride, f.lumaStride,
                   f.chromaStride, colour);
      ASSERT_TRUE(out.CanaryIntact()) << form.name << ", " << Describe(c);
      ASSERT_EQ(0, std::memcmp(out.data(), expected.data(), expected.size())) << form.name << ", " << Describe(c);
      // The reference walks the rows as the forms do: that an odd width's last
      // column is written exactly where its rows hold a pair is checked apart.
      if (c.width % 2 != 0 && c.height >= 2) {
        const bool hasPair = c.chromaPadding >= 2;
        const uint8_t fourth = out.data()[4 * static_cast<size_t>(c.width) - 1];
        ASSERT_EQ(hasPair ? 0xFF : kFill, fourth) << form.name << ", " << Describe(c);
      }
    }
  }
}

// Each colour record in each form on one frame whose pixels take every U and V.
TEST(Nv12ToRgb32, EveryColourRecordInEveryForm) {
  const Nv12Case c = {512, 2, 0, 0, 0, 0};
  const Nv12Frame f = FrameOf(c);
  GuardedBuffer source(f.sourceBytes);
  for (size_t i = 0; i < f.lumaBytes; ++i) source.data()[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < f.sourceBytes - f.lumaBytes; ++i) source.data()[f.lumaBytes + i] = static_cast<uint8_t>(i);
  for (const ColourRecord& record : EveryColourRecord()) {
    const ColourConstants* colour = record.constants;
    const std::vector<uint8_t> expected = ReferenceOf(c, f, source.data(), colour, 0);
    for (const Nv12Form& form : kNv12Forms) {
      if (!ProcessorRunsForm(form.name)) continue;
      std::vector<uint8_t> out(f.destinationBytes, 0);
      form.convert(out.data(), source.data(), source.data() + f.lumaBytes, c.width, c.height, f.destinationStride,
                   f.lumaStride, f.chromaStride, colour);
      EXPECT_EQ(out, expected) << form.name << ", " << record.name;
    }
  }
}

}  // namespace
