// YV12 and NV12 into RGB, every form of the kernels that read NV12's pairs or
// write 24-bit pixels: NV12 into 32-bit pixels as the plain YV12 form gives the
// same frame with its pairs split into two planes; 24-bit pixels as the first
// three bytes of the plain 32-bit form's; every other byte as it was, in every
// colour record. The source ends where the last chroma row's read ends and the
// destination after the last pixel written, both at a page that faults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour_constants.h"
#include "converters.h"
#include "form_words.h"
#include "guarded_buffer.h"

namespace {

struct Case {
  int32_t width, height;
  int32_t lumaPadding;
  int32_t chromaSamplesPadding;  // samples after a row's w / 2: 1 or more give an odd width's last column its own
  int32_t destinationPadding;
  size_t sourceShift;  // bytes the frame starts past a page's start, misaligning every row
};

// Widths around the SIMD steps (8 and 16 pairs) and the 1024-pair chroma chunks.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  uint32_t variant = 0;
  for (int32_t width :
       {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 66, 97, 640, 641, 2047, 2048, 2049, 2050, 2080, 4097}) {
    for (int32_t height : {1, 2, 3, 6}) {
      for (int32_t chromaSamplesPadding : {0, 1, 3}) {
        ++variant;
        cases.push_back({width, height, static_cast<int32_t>(variant % 3) * 5, chromaSamplesPadding,
                         static_cast<int32_t>(variant % 2) * 7, variant % 5});
      }
    }
  }
  return cases;
}

std::string Describe(const Case& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + ", luma padding " + std::to_string(c.lumaPadding) +
         ", chroma padding " + std::to_string(c.chromaSamplesPadding) + ", destination padding " +
         std::to_string(c.destinationPadding) + ", shift " + std::to_string(c.sourceShift);
}

enum class Layout { kYv12, kNv12 };

// The planes of a frame: YV12's V then U plane after the luma, or NV12's one
// plane of pairs; a sample is one byte of a plane or one pair.
struct Frame {
  Layout layout;
  int32_t lumaStride, chromaStride;
  size_t lumaBytes, chromaPlaneBytes;
  size_t sourceBytes;  // up to the last chroma byte a form may read
};

Frame FrameOf(Layout layout, const Case& c) {
  const int32_t sampleBytes = layout == Layout::kNv12 ? 2 : 1;
  const int32_t samples = c.width / 2 + c.chromaSamplesPadding;
  Frame f = {layout, c.width + c.lumaPadding, sampleBytes * samples, 0, 0, 0};
  f.lumaBytes = static_cast<size_t>(f.lumaStride) * static_cast<size_t>(c.height);
  f.chromaPlaneBytes = static_cast<size_t>(f.chromaStride) * static_cast<size_t>(c.height / 2);
  const size_t planes = layout == Layout::kNv12 ? 1 : 2;
  // The last plane's last row is read up to its last sample a pixel takes.
  const bool lastColumnHasChroma = c.width % 2 != 0 && c.chromaSamplesPadding >= 1;
  const size_t lastRowRead = static_cast<size_t>(sampleBytes) * (c.width / 2 + (lastColumnHasChroma ? 1 : 0));
  f.sourceBytes = f.lumaBytes + planes * f.chromaPlaneBytes -
                  (f.chromaPlaneBytes == 0 ? 0 : static_cast<size_t>(f.chromaStride) - lastRowRead);
  return f;
}

// One form of either layout, called on a frame as FrameOf lays it out.
struct Form {
  const char* name;
  Layout layout;
  Yv12Rgb32Converter yv12;
  Nv12Rgb32Converter nv12;
  int32_t bytesPerPixel;

  void Convert(uint8_t* destination, const uint8_t* source, const Case& c, const Frame& f, int32_t destinationStride,
               const ColourConstants* colour) const {
    const uint8_t* chroma = source + f.lumaBytes;
    if (layout == Layout::kNv12) {
      nv12(destination, source, chroma, c.width, c.height, destinationStride, f.lumaStride, f.chromaStride, colour);
    } else {
      yv12(destination, source, chroma + f.chromaPlaneBytes, chroma, c.width, c.height, destinationStride, f.lumaStride,
           f.chromaStride, colour);
    }
  }
};

const Form kPlain32[] = {{"Yv12ToRgb32", Layout::kYv12, Yv12ToRgb32, nullptr, 4},
                         {"Nv12ToRgb32", Layout::kNv12, nullptr, Nv12ToRgb32, 4}};
const Form kNv12Forms32[] = {{"Nv12ToRgb32", Layout::kNv12, nullptr, Nv12ToRgb32, 4},
                             {"Nv12ToRgb32Sse2", Layout::kNv12, nullptr, Nv12ToRgb32Sse2, 4},
                             {"Nv12ToRgb32Avx2", Layout::kNv12, nullptr, Nv12ToRgb32Avx2, 4}};
const Form kForms24[] = {{"Yv12ToRgb24", Layout::kYv12, Yv12ToRgb24, nullptr, 3},
                         {"Yv12ToRgb24Avx2", Layout::kYv12, Yv12ToRgb24Avx2, nullptr, 3},
                         {"Nv12ToRgb24", Layout::kNv12, nullptr, Nv12ToRgb24, 3},
                         {"Nv12ToRgb24Avx2", Layout::kNv12, nullptr, Nv12ToRgb24Avx2, 3}};

std::vector<const ColourConstants*> EveryColourRecord() {
  std::vector<const ColourConstants*> records;
  for (uint32_t matrix : {kColourMatrixBt601, kColourMatrixBt709, kColourMatrixBt2020}) {
    for (uint32_t range : {kColourRangeLimited, kColourRangeFull}) records.push_back(&ColourConstantsOf(matrix, range));
  }
  return records;
}

constexpr uint8_t kFill = 0x5A;  // where no pixel is written; never a written fourth byte

// The same frame as YV12: the luma rows as they are, each chroma row's pairs
// split into a V and a U plane, as much of the last row as the frame holds.
std::vector<uint8_t> SplitNv12(const Case& c, const Frame& nv12, const uint8_t* source) {
  const Frame yv12 = FrameOf(Layout::kYv12, c);
  std::vector<uint8_t> split(yv12.sourceBytes);
  std::memcpy(split.data(), source, nv12.lumaBytes);
  uint8_t* v = split.data() + yv12.lumaBytes;
  uint8_t* u = v + yv12.chromaPlaneBytes;
  const size_t rows = static_cast<size_t>(c.height / 2), samples = static_cast<size_t>(yv12.chromaStride);
  for (size_t row = 0; row < rows; ++row) {
    const size_t held = row + 1 < rows ? samples : (nv12.sourceBytes - nv12.lumaBytes - row * nv12.chromaStride) / 2;
    const uint8_t* pairs = source + nv12.lumaBytes + row * nv12.chromaStride;
    for (size_t s = 0; s < held; ++s) {
      u[row * samples + s] = pairs[2 * s];
      v[row * samples + s] = pairs[2 * s + 1];
    }
  }
  return split;
}

TEST(PlanarToRgb, Nv12FormsGiveThePlainYv12BytesOfTheSplitFrame) {
  const std::vector<const ColourConstants*> colours = EveryColourRecord();
  for (const Form& form : kNv12Forms32) {
    if (!ProcessorRunsForm(form.name)) continue;
    uint32_t seed = 11;
    size_t colourIndex = 0;
    for (const Case& c : Cases()) {
      const Frame f = FrameOf(Layout::kNv12, c);
      const int32_t destinationStride = 4 * c.width + c.destinationPadding;
      GuardedBuffer source(f.sourceBytes + c.sourceShift);
      source.FillRandom(seed++);
      const uint8_t* frame = source.data() + c.sourceShift;
      const ColourConstants* colour = colours[colourIndex++ % colours.size()];
      const size_t bytes = static_cast<size_t>(destinationStride) * static_cast<size_t>(c.height - 1) + 4 * c.width;
      std::vector<uint8_t> expected(bytes, kFill);
      kPlain32[0].Convert(expected.data(), SplitNv12(c, f, frame).data(), c, FrameOf(Layout::kYv12, c),
                          destinationStride, colour);
      GuardedBuffer out(bytes);
      out.Fill(kFill);
      form.Convert(out.data(), frame, c, f, destinationStride, colour);
      ASSERT_TRUE(out.CanaryIntact()) << form.name << ", " << Describe(c);
      ASSERT_EQ(0, std::memcmp(out.data(), expected.data(), bytes)) << form.name << ", " << Describe(c);
      // The reference walks the rows as the forms do: that an odd width's last
      // column is written exactly where its rows hold a pair is checked apart.
      if (c.width % 2 != 0 && c.height >= 2) {
        const uint8_t fourth = out.data()[4 * static_cast<size_t>(c.width) - 1];
        ASSERT_EQ(c.chromaSamplesPadding >= 1 ? 0xFF : kFill, fourth) << form.name << ", " << Describe(c);
      }
    }
  }
}

// The tests' reference: the plain 32-bit form's pixels cut to three bytes, the
// pixels it leaves unwritten (fourth byte still `fill`) left as `fill`.
std::vector<uint8_t> ReferenceOf(const Form& plain32, const Case& c, const Frame& f, const uint8_t* source,
                                 int32_t destinationStride, const ColourConstants* colour, uint8_t fill) {
  const int32_t stride32 = 4 * c.width;
  std::vector<uint8_t> rgb32(static_cast<size_t>(stride32) * static_cast<size_t>(c.height), fill);
  plain32.Convert(rgb32.data(), source, c, f, stride32, colour);
  std::vector<uint8_t> out(static_cast<size_t>(destinationStride) * static_cast<size_t>(c.height - 1) + 3 * c.width,
                           fill);
  for (int32_t row = 0; row < c.height; ++row) {
    for (int32_t x = 0; x < c.width; ++x) {
      const uint8_t* pixel = rgb32.data() + static_cast<size_t>(row) * stride32 + 4 * static_cast<size_t>(x);
      if (pixel[3] == fill) continue;
      std::memcpy(out.data() + static_cast<size_t>(row) * destinationStride + 3 * static_cast<size_t>(x), pixel, 3);
    }
  }
  return out;
}

TEST(PlanarToRgb, Rgb24FormsGiveThePlainRgb32PixelsFirstThreeBytes) {
  const std::vector<const ColourConstants*> colours = EveryColourRecord();
  for (const Form& form : kForms24) {
    if (!ProcessorRunsForm(form.name)) continue;
    const Form& plain32 = kPlain32[form.layout == Layout::kNv12 ? 1 : 0];
    uint32_t seed = 5;
    size_t colourIndex = 0;
    for (const Case& c : Cases()) {
      const Frame f = FrameOf(form.layout, c);
      const int32_t destinationStride = 3 * c.width + c.destinationPadding;
      GuardedBuffer source(f.sourceBytes + c.sourceShift);
      source.FillRandom(seed++);
      const uint8_t* frame = source.data() + c.sourceShift;
      const ColourConstants* colour = colours[colourIndex++ % colours.size()];
      const std::vector<uint8_t> expected = ReferenceOf(plain32, c, f, frame, destinationStride, colour, kFill);
      GuardedBuffer out(expected.size());
      out.Fill(kFill);
      form.Convert(out.data(), frame, c, f, destinationStride, colour);
      ASSERT_TRUE(out.CanaryIntact()) << form.name << ", " << Describe(c);
      ASSERT_EQ(0, std::memcmp(out.data(), expected.data(), expected.size())) << form.name << ", " << Describe(c);
    }
  }
}

}  // namespace
