#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sstream>
#include <vector>

#include "bt601_forms.h"
#include "converters.h"
#include "form_words.h"
#include "guarded_buffer.h"
#include "rgb32_form_checks.h"

namespace {

enum class Layout { kYuy2, kUyvy, kYv12 };

// A YV12 form called on a tight frame as the packed forms are: the source stride
// is the luma pitch, the chroma rows are half of it, and the V plane follows the
// `height` luma rows.
template <Yv12Rgb32Converter kForm>
void TightYv12(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height, int32_t destinationStride,
               int32_t sourceStride) {
  const size_t rows = height > 0 ? static_cast<size_t>(height) : 0;  // no plane for no rows
  const uint8_t* v = source + static_cast<size_t>(sourceStride) * rows;
  const uint8_t* u = v + static_cast<size_t>(sourceStride / 2) * (rows / 2);
  kForm(destination, source, u, v, width, height, destinationStride, sourceStride, sourceStride / 2, &kBt601Limited);
}

struct YuvForm {
  const char* name;
  Layout layout;
  Rgb32Converter convert;
  bool needsAvx2;
};

const YuvForm kForms[] = {
    {"Yuy2ToRgb32", Layout::kYuy2, Bt601<Yuy2ToRgb32>, false},
    {"Yuy2ToRgb32Sse2", Layout::kYuy2, Bt601<Yuy2ToRgb32Sse2>, false},
    {"Yuy2ToRgb32Avx2", Layout::kYuy2, Bt601<Yuy2ToRgb32Avx2>, true},
    {"UyvyToRgb32", Layout::kUyvy, Bt601<UyvyToRgb32>, false},
    {"UyvyToRgb32Sse2", Layout::kUyvy, Bt601<UyvyToRgb32Sse2>, false},
    {"UyvyToRgb32Avx2", Layout::kUyvy, Bt601<UyvyToRgb32Avx2>, true},
    {"Yv12ToRgb32", Layout::kYv12, TightYv12<Yv12ToRgb32>, false},
    {"Yv12ToRgb32Sse2", Layout::kYv12, TightYv12<Yv12ToRgb32Sse2>, false},
    {"Yv12ToRgb32Avx2", Layout::kYv12, TightYv12<Yv12ToRgb32Avx2>, true},
};

bool Runs(const YuvForm& form) { return ProcessorRuns(form.needsAvx2, form.name); }

struct FormPair {
  Layout layout;
  Rgb32Converter plain;
  Rgb32Converter simd;
  const char* name;
  bool needsAvx2;
};

const FormPair kFormPairs[] = {
    {Layout::kYuy2, Bt601<Yuy2ToRgb32>, Bt601<Yuy2ToRgb32Sse2>, "Yuy2ToRgb32Sse2", false},
    {Layout::kUyvy, Bt601<UyvyToRgb32>, Bt601<UyvyToRgb32Sse2>, "UyvyToRgb32Sse2", false},
    {Layout::kYv12, TightYv12<Yv12ToRgb32>, TightYv12<Yv12ToRgb32Sse2>, "Yv12ToRgb32Sse2", false},
    {Layout::kYuy2, Bt601<Yuy2ToRgb32>, Bt601<Yuy2ToRgb32Avx2>, "Yuy2ToRgb32Avx2", true},
    {Layout::kUyvy, Bt601<UyvyToRgb32>, Bt601<UyvyToRgb32Avx2>, "UyvyToRgb32Avx2", true},
    {Layout::kYv12, TightYv12<Yv12ToRgb32>, TightYv12<Yv12ToRgb32Avx2>, "Yv12ToRgb32Avx2", true}};

struct Bgr {
  uint8_t blue, green, red;
};

uint8_t ShiftAndClamp(int32_t sum) {
  const int32_t value = sum >> 8;
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The integer colour equations, written out once more as the tests' oracle.
Bgr Expected(int32_t luma, int32_t cb, int32_t cr) {
  const int32_t y = luma - 16, u = cb - 128, v = cr - 128;
  return {ShiftAndClamp(298 * y + 516 * u + 128), ShiftAndClamp(298 * y - 100 * u - 208 * v + 128),
          ShiftAndClamp(298 * y + 409 * v + 128)};
}

bool SameColour(const uint8_t* pixel, Bgr expected) {
  return pixel[0] == expected.blue && pixel[1] == expected.green && pixel[2] == expected.red;
}

std::string Describe(const uint8_t* pixel) {
  std::ostringstream out;
  out << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
  return out.str();
}

// Source row pitch (packed: bytes; YV12: the luma pitch) for `padding` extra bytes.
int32_t SourceStride(Layout layout, int32_t width, int32_t padding) {
  return (layout == Layout::kYv12 ? width : 2 * width) + padding;
}

// Bytes up to the last one the converter may read.
size_t SourceBytes(Layout layout, int32_t width, int32_t height, int32_t stride) {
  if (layout != Layout::kYv12) return FrameBytes(height, stride, 2 * static_cast<size_t>(width));
  const size_t pitch = static_cast<size_t>(stride / 2), chromaRows = static_cast<size_t>(height / 2);
  const size_t luma = static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (chromaRows == 0) return luma;
  // An odd width's last column is read too where the chroma rows are long enough.
  const size_t samples = pitch > static_cast<size_t>(width / 2) ? static_cast<size_t>(width + 1) / 2 : width / 2;
  return luma + pitch * chromaRows + (chromaRows - 1) * pitch + samples;
}

// A frame of one colour, tight strides.
std::vector<uint8_t> UniformSource(Layout layout, int32_t width, int32_t height, uint8_t y, uint8_t u, uint8_t v) {
  std::vector<uint8_t> source(SourceBytes(layout, width, height, SourceStride(layout, width, 0)));
  if (layout == Layout::kYv12) {
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaBytes = static_cast<size_t>(width / 2) * (height / 2);
    std::memset(source.data(), y, lumaBytes);
    std::memset(source.data() + lumaBytes, v, chromaBytes);
    std::memset(source.data() + lumaBytes + chromaBytes, u, chromaBytes);
    return source;
  }
  const uint8_t yuy2[4] = {y, u, y, v}, uyvy[4] = {u, y, v, y};
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = layout == Layout::kYuy2 ? yuy2[i % 4] : uyvy[i % 4];
  }
  return source;
}

struct WorkedValue {
  uint8_t y, u, v;
  Bgr expected;
};

TEST(YuvToRgb32, WorkedValuesInEveryFormAndWidth) {
  const WorkedValue kValues[] = {
      {16, 128, 128, {0, 0, 0}},        {235, 128, 128, {255, 255, 255}}, {126, 128, 128, {128, 128, 128}},
      {100, 90, 200, {21, 54, 213}},    {0, 128, 128, {0, 0, 0}},         {255, 128, 128, {255, 255, 255}},
      {255, 255, 255, {255, 125, 255}}, {0, 0, 0, {0, 135, 0}},
  };
  for (const YuvForm& form : kForms) {
    if (!Runs(form)) continue;
    for (int32_t width : {2, 4, 34, 64}) {  // below and across the SIMD step
      for (const WorkedValue& value : kValues) {
        const std::vector<uint8_t> source = UniformSource(form.layout, width, 2, value.y, value.u, value.v);
        std::vector<uint8_t> destination(static_cast<size_t>(width) * 2 * 4, 0x77);
        form.convert(destination.data(), source.data(), width, 2, width * 4, SourceStride(form.layout, width, 0));
        for (int32_t pixel = 0; pixel < width * 2; ++pixel) {
          const uint8_t* out = &destination[4 * static_cast<size_t>(pixel)];
          ASSERT_TRUE(SameColour(out, value.expected))
              << form.name << " width " << width << " YUV " << int(value.y) << " " << int(value.u) << " "
              << int(value.v) << " pixel " << pixel << " gave " << Describe(out);
          ASSERT_EQ(out[3], 0xFF) << form.name << " left the fourth byte";
        }
      }
    }
  }
}

TEST(YuvToRgb32, TrailingPixelTakesItsOneChromaByteAsBothUAndV) {
  for (const YuvForm& form : kForms) {
    if (!Runs(form)) continue;
    if (form.layout == Layout::kYv12) continue;
    for (int32_t width : {1, 3, 19, 35}) {
      // Pairs of Y 100, U 90, V 200, then the trailing luma 60 with chroma 180.
      std::vector<uint8_t> source(2 * static_cast<size_t>(width));
      const uint8_t yuy2[4] = {100, 90, 100, 200}, uyvy[4] = {90, 100, 200, 100};
      for (size_t i = 0; i < source.size() - 2; ++i) {
        source[i] = form.layout == Layout::kYuy2 ? yuy2[i % 4] : uyvy[i % 4];
      }
      const size_t last = source.size() - 2;
      source[last] = form.layout == Layout::kYuy2 ? 60 : 180;
      source[last + 1] = form.layout == Layout::kYuy2 ? 180 : 60;
      std::vector<uint8_t> destination(4 * static_cast<size_t>(width), 0x33);
      form.convert(destination.data(), source.data(), width, 1, width * 4, width * 2);
      for (int32_t pixel = 0; pixel + 1 < width; ++pixel) {
        const uint8_t* out = &destination[4 * static_cast<size_t>(pixel)];
        EXPECT_TRUE(SameColour(out, {21, 54, 213}))
            << form.name << " width " << width << " pixel " << pixel << " " << Describe(out);
      }
      const uint8_t* trailing = &destination[4 * static_cast<size_t>(width - 1)];
      EXPECT_TRUE(SameColour(trailing, {156, 0, 134}))
          << form.name << " width " << width << " trailing " << Describe(trailing);
      EXPECT_EQ(trailing[3], 0xFF) << form.name;
    }
  }
}

TEST(YuvToRgb32, Yv12BlocksShareChromaAndTheVPlaneFollowsTheLumaPlane) {
  for (const YuvForm& form : kForms) {
    if (!Runs(form)) continue;
    if (form.layout != Layout::kYv12) continue;
    for (int32_t width : {4, 5, 36, 37}) {
      const int32_t height = 5;  // odd: the last row has no chroma and stays unwritten
      std::vector<uint8_t> source(SourceBytes(Layout::kYv12, width, height, width));
      FillRandomBytes(source.data(), source.size(), static_cast<uint32_t>(width));
      const uint8_t* vPlane = source.data() + static_cast<size_t>(width) * height;
      const uint8_t* uPlane = vPlane + static_cast<size_t>(width / 2) * (height / 2);
      std::vector<uint8_t> destination(4 * static_cast<size_t>(width) * height);
      FillRandomBytes(destination.data(), destination.size(), 99);
      const std::vector<uint8_t> before = destination;
      form.convert(destination.data(), source.data(), width, height, width * 4, width);
      for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
          const size_t at = 4 * (static_cast<size_t>(row) * width + column);
          const uint8_t* out = &destination[at];
          if (row >= height / 2 * 2 || column >= width / 2 * 2) {
            EXPECT_EQ(std::memcmp(out, &before[at], 4), 0)
                << form.name << " wrote pixel " << row << "," << column << " with no chroma";
            continue;
          }
          const size_t chroma = static_cast<size_t>(row / 2) * (width / 2) + column / 2;
          const Bgr expected =
              Expected(source[static_cast<size_t>(row) * width + column], uPlane[chroma], vPlane[chroma]);
          EXPECT_TRUE(SameColour(out, expected))
              << form.name << " width " << width << " pixel " << row << "," << column << " gave " << Describe(out);
          EXPECT_EQ(out[3], 0xFF) << form.name << " left the fourth byte";
        }
      }
    }
  }
}

// Decoders give an odd width's last column a chroma sample of its own: chroma
// rows of ceil(w / 2) samples, padded to words. That column is then converted
// with it, in every form; the tight frame's stays unwritten (above).
TEST(YuvToRgb32, Yv12LastColumnOfAnOddWidthTakesItsOwnChromaWhereTheRowsHoldIt) {
  for (const Yv12Rgb32Converter form : {Yv12ToRgb32, Yv12ToRgb32Sse2, Yv12ToRgb32Avx2}) {
    const bool avx2 = form == Yv12ToRgb32Avx2;
    if (!ProcessorRuns(avx2, "Yv12ToRgb32Avx2")) continue;
    for (int32_t width : {1, 5, 17, 37, 853}) {
      const int32_t height = 4, lumaStride = (width + 3) / 4 * 4, chromaStride = ((width + 1) / 2 + 3) / 4 * 4;
      const size_t lumaBytes = static_cast<size_t>(lumaStride) * height;
      const size_t chromaBytes = static_cast<size_t>(chromaStride) * (height / 2);
      GuardedBuffer source(lumaBytes + 2 * chromaBytes);
      source.FillRandom(static_cast<uint32_t>(width));
      const uint8_t* v = source.data() + lumaBytes;
      const uint8_t* u = v + chromaBytes;
      std::vector<uint8_t> destination(4 * static_cast<size_t>(width) * height);
      form(destination.data(), source.data(), u, v, width, height, width * 4, lumaStride, chromaStride, &kBt601Limited);
      for (int32_t row = 0; row < height; ++row) {
        const int32_t column = width - 1;
        const size_t chroma = static_cast<size_t>(row / 2) * chromaStride + column / 2;
        const uint8_t* out = &destination[4 * (static_cast<size_t>(row) * width + column)];
        EXPECT_TRUE(SameColour(
            out, Expected(source.data()[static_cast<size_t>(row) * lumaStride + column], u[chroma], v[chroma])))
            << "width " << width << " row " << row << " gave " << Describe(out) << (avx2 ? " (AVX2)" : "");
        EXPECT_EQ(out[3], 0xFF) << "width " << width << " row " << row;
      }
    }
  }
}

TEST(YuvToRgb32, SourceRowsLandInTheSameDestinationRows) {
  for (const YuvForm& form : kForms) {
    if (!Runs(form)) continue;
    const int32_t width = 20, height = 4;
    const int32_t stride = SourceStride(form.layout, width, 0);
    std::vector<uint8_t> source = UniformSource(form.layout, width, height, 0, 128, 128);
    for (int32_t row = 0; row < height; ++row) {
      uint8_t* line = source.data() + static_cast<size_t>(row) * stride;
      for (int32_t x = 0; x < width; ++x) {
        line[form.layout == Layout::kYv12   ? x
             : form.layout == Layout::kYuy2 ? 2 * x
                                            : 2 * x + 1] = static_cast<uint8_t>(40 + 50 * row);
      }
    }
    std::vector<uint8_t> destination(4 * static_cast<size_t>(width) * height);
    form.convert(destination.data(), source.data(), width, height, width * 4, stride);
    for (int32_t row = 0; row < height; ++row) {
      const Bgr expected = Expected(40 + 50 * row, 128, 128);
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* out = &destination[4 * (static_cast<size_t>(row) * width + x)];
        ASSERT_TRUE(SameColour(out, expected)) << form.name << " row " << row << " x " << x;
      }
    }
  }
}

TEST(YuvToRgb32, NothingIsWrittenForEmptyOrNegativeSizes) {
  for (const YuvForm& form : kForms) {
    if (Runs(form)) ExpectNothingWrittenForEmptyOrNegativeSizes(form.name, form.convert);
  }
}

TEST(YuvToRgb32, FourthBytesAreOpaqueAndStridePaddingKeepsItsValues) {
  for (const YuvForm& form : kForms) {
    if (!Runs(form)) continue;
    for (int32_t width : {7, 37, 40}) {
      const int32_t height = 4, destinationStride = 4 * width + 9;
      const int32_t sourceStride = SourceStride(form.layout, width, 6);
      std::vector<uint8_t> source(SourceBytes(form.layout, width, height, sourceStride));
      FillRandomBytes(source.data(), source.size(), 5);
      std::vector<uint8_t> destination(static_cast<size_t>(destinationStride) * height);
      FillRandomBytes(destination.data(), destination.size(), 6);
      const std::vector<uint8_t> before = destination;
      form.convert(destination.data(), source.data(), width, height, destinationStride, sourceStride);
      // Padded chroma rows hold an odd width's last chroma sample.
      const int32_t written = form.layout == Layout::kYv12 && sourceStride / 2 <= width / 2 ? width / 2 * 2 : width;
      for (size_t i = 0; i < destination.size(); ++i) {
        const size_t column = i % static_cast<size_t>(destinationStride);
        if (column >= 4 * static_cast<size_t>(written)) {
          ASSERT_EQ(destination[i], before[i]) << form.name << " width " << width << " byte " << i;
        } else if (column % 4 == 3) {
          ASSERT_EQ(destination[i], 0xFF) << form.name << " width " << width << " byte " << i;
        }
      }
    }
  }
}

// Every Y, U, V triple through each form's arithmetic. Packed frames: one frame per
// U, one row per V, the row's luma bytes running 0 to 255.
TEST(YuvToRgb32, EveryTripleMatchesTheEquationsInPackedForms) {
  const int32_t width = 256, height = 256;
  std::vector<uint8_t> source(2 * width * height), destination(4 * width * height);
  for (const YuvForm& form : kForms) {
    if (!Runs(form)) continue;
    if (form.layout == Layout::kYv12) continue;
    size_t mismatches = 0;
    std::string first;
    for (int32_t u = 0; u < 256; ++u) {
      for (int32_t v = 0; v < 256; ++v) {
        for (int32_t k = 0; k < width / 2; ++k) {
          uint8_t* group = &source[static_cast<size_t>(v) * 2 * width + 4 * k];
          const uint8_t y0 = static_cast<uint8_t>(2 * k), y1 = static_cast<uint8_t>(2 * k + 1);
          const uint8_t cb = static_cast<uint8_t>(u), cr = static_cast<uint8_t>(v);
          const uint8_t yuy2[4] = {y0, cb, y1, cr}, uyvy[4] = {cb, y0, cr, y1};
          std::memcpy(group, form.layout == Layout::kYuy2 ? yuy2 : uyvy, 4);
        }
      }
      form.convert(destination.data(), source.data(), width, height, 4 * width, 2 * width);
      for (int32_t v = 0; v < 256; ++v) {
        for (int32_t y = 0; y < 256; ++y) {
          const uint8_t* out = &destination[4 * (static_cast<size_t>(v) * width + y)];
          if (SameColour(out, Expected(y, u, v))) continue;
          if (mismatches++ == 0) {
            first = "Y " + std::to_string(y) + " U " + std::to_string(u) + " V " + std::to_string(v) + " gave " +
                    Describe(out);
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0u) << form.name << ", first: " << first;
  }
}

// YV12: chroma row i carries U = i and column j carries V = j; frame k gives the
// four pixels of each block the luma values 4k to 4k + 3.
TEST(YuvToRgb32, EveryTripleMatchesTheEquationsInYv12Forms) {
  const int32_t width = 512, height = 512;
  const size_t lumaBytes = static_cast<size_t>(width) * height;
  const size_t chromaBytes = lumaBytes / 4;
  std::vector<uint8_t> source(lumaBytes + 2 * chromaBytes), destination(4 * lumaBytes);
  for (int32_t i = 0; i < 256; ++i) {
    for (int32_t j = 0; j < 256; ++j) {
      source[lumaBytes + static_cast<size_t>(i) * 256 + j] = static_cast<uint8_t>(j);  // V
      source[lumaBytes + chromaBytes + static_cast<size_t>(i) * 256 + j] = static_cast<uint8_t>(i);
    }
  }
  for (const YuvForm& form : kForms) {
    if (!Runs(form)) continue;
    if (form.layout != Layout::kYv12) continue;
    size_t mismatches = 0;
    std::string first;
    for (int32_t k = 0; k < 64; ++k) {
      for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
          source[static_cast<size_t>(row) * width + column] = static_cast<uint8_t>(4 * k + 2 * (row % 2) + column % 2);
        }
      }
      form.convert(destination.data(), source.data(), width, height, 4 * width, width);
      for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
          const int32_t y = 4 * k + 2 * (row % 2) + column % 2;
          const uint8_t* out = &destination[4 * (static_cast<size_t>(row) * width + column)];
          if (SameColour(out, Expected(y, row / 2, column / 2))) continue;
          if (mismatches++ == 0) {
            first = "Y " + std::to_string(y) + " U " + std::to_string(row / 2) + " V " + std::to_string(column / 2) +
                    " gave " + Describe(out);
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0u) << form.name << ", first: " << first;
  }
}

TEST(YuvToRgb32, SimdFormsGiveThePlainBytesOnEveryLayout) {
  const std::vector<FrameCase> grid = FrameCaseGrid();
  for (const FormPair& pair : kFormPairs) {
    if (!ProcessorRuns(pair.needsAvx2, pair.name)) continue;
    uint32_t seed = 1;
    for (const FrameCase& c : grid) {
      const int32_t sourceStride = SourceStride(pair.layout, c.width, c.sourcePadding);
      ExpectSameBytes(pair.name, pair.plain, pair.simd, c, sourceStride,
                      SourceBytes(pair.layout, c.width, c.height, sourceStride), seed += 2);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
