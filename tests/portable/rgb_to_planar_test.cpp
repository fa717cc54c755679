// The RGB to planar 4:2:0 converters: colour values, geometry, and every SIMD form
// against its plain form on random frames that end at guard pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bt601_forms.h"
#include "converters.h"
#include "form_words.h"
#include "fpu_state.h"
#include "guarded_buffer.h"
#include "rgb_to_planar_kernels.h"

namespace {

struct CPlanarForm {
  const char* name;
  PlanarConverter convert;
  PlanarConverter plain;
  uint32_t bytesPerPixel;
};

const CPlanarForm kRgb32Forms[] = {
    {"Rgb32ToYuv420", Bt601<Rgb32ToYuv420>, Bt601<Rgb32ToYuv420>, 4},
    {"Rgb32ToYuv420Mmx", Bt601<Rgb32ToYuv420Mmx>, Bt601<Rgb32ToYuv420>, 4},
    {"Rgb32ToYuv420Sse2", Bt601<Rgb32ToYuv420Sse2>, Bt601<Rgb32ToYuv420>, 4},
    {"Rgb32ToYuv420Avx2", Bt601<Rgb32ToYuv420Avx2>, Bt601<Rgb32ToYuv420>, 4},
};

const CPlanarForm kSimdForms[] = {
    {"Rgb32ToYuv420Mmx", Bt601<Rgb32ToYuv420Mmx>, Bt601<Rgb32ToYuv420>, 4},
    {"Rgb32ToYuv420Sse2", Bt601<Rgb32ToYuv420Sse2>, Bt601<Rgb32ToYuv420>, 4},
    {"Rgb555ToYuv420Sse2", Bt601<Rgb555ToYuv420Sse2>, Bt601<Rgb555ToYuv420>, 2},
    {"Rgb565ToYuv420Sse2", Bt601<Rgb565ToYuv420Sse2>, Bt601<Rgb565ToYuv420>, 2},
    {"Rgb32ToYuv420Avx2", Bt601<Rgb32ToYuv420Avx2>, Bt601<Rgb32ToYuv420>, 4},
    {"Rgb555ToYuv420Avx2", Bt601<Rgb555ToYuv420Avx2>, Bt601<Rgb555ToYuv420>, 2},
    {"Rgb565ToYuv420Avx2", Bt601<Rgb565ToYuv420Avx2>, Bt601<Rgb565ToYuv420>, 2},
};

bool IsRgb32(const CPlanarForm& form) { return form.bytesPerPixel == 4; }

size_t PlaneBytes(uint32_t rowBytes, uint32_t rows, int32_t stride) {
  return rows == 0 ? 0 : static_cast<size_t>(rows - 1) * stride + rowBytes;
}

uint32_t Magnitude(int32_t height) { return height < 0 ? 0u - static_cast<uint32_t>(height) : height; }

// Three planes, each in its own guarded block, pre-filled with known bytes.
struct CPlanes {
  CPlanes(uint32_t width, uint32_t rows, int32_t lumaStrideIn, int32_t chromaStrideIn, uint32_t seed)
      : lumaStride(lumaStrideIn),
        chromaStride(chromaStrideIn),
        luma(PlaneBytes(width, rows, lumaStrideIn)),
        u(PlaneBytes(width / 2, rows / 2, chromaStrideIn)),
        v(PlaneBytes(width / 2, rows / 2, chromaStrideIn)) {
    luma.FillRandom(seed);
    u.FillRandom(seed + 1);
    v.FillRandom(seed + 2);
  }

  // Every form, the MMX one above all, must hand the x87 registers back empty:
  // MMX registers left in use turn the caller's floating point into NaNs.
  void Convert(const char* name, PlanarConverter convert, const uint8_t* source, int32_t sourceStride, uint32_t width,
               int32_t height) {
    convert(luma.data(), u.data(), v.data(), lumaStride, chromaStride, source, sourceStride, width, height);
    EXPECT_TRUE(MmxStateEmpty()) << name << " or its plain form leaves the MMX state in use";
  }

  int32_t lumaStride;
  int32_t chromaStride;
  GuardedBuffer luma, u, v;
};

// Only the first `columns` bytes of the first `rows` rows may differ from the fill.
void ExpectOnlyWritten(const GuardedBuffer& plane, uint32_t seed, uint32_t columns, uint32_t rows, int32_t stride,
                       const char* what) {
  ASSERT_TRUE(plane.CanaryIntact()) << what;
  std::vector<uint8_t> fill(plane.size());
  FillRandomBytes(fill.data(), fill.size(), seed);
  for (size_t offset = 0; offset < plane.size(); ++offset) {
    const size_t row = offset / stride, column = offset % stride;
    if (row < rows && column < columns) continue;
    ASSERT_EQ(plane.data()[offset], fill[offset]) << what << " byte " << offset << " was written";
  }
}

void ExpectSamePlane(const GuardedBuffer& actual, const GuardedBuffer& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual.data()[i], expected.data()[i]) << what << " differs at byte " << i;
  }
}

void ExpectPlaneValue(const uint8_t* plane, uint32_t columns, uint32_t rows, int32_t stride, int expected,
                      const std::string& what) {
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint32_t column = 0; column < columns; ++column) {
      ASSERT_EQ(plane[row * stride + column], expected) << what << " row " << row << " column " << column;
    }
  }
}

// Wide enough that each SIMD form converts whole steps and its plain tail.
constexpr uint32_t kBlockTestWidth = 18;

struct CColourCase {
  uint8_t red, green, blue;
  int luma, u, v;
};

const CColourCase kColourTable[] = {
    {0, 0, 0, 16, 128, 128},  {255, 255, 255, 235, 128, 128}, {255, 0, 0, 81, 90, 239},
    {0, 255, 0, 144, 54, 34}, {0, 0, 255, 40, 239, 110},      {100, 100, 100, 101, 128, 128},
};

TEST(RgbToPlanarColour, OneColour32BitFramesGiveTheTableValuesWhateverTheAlpha) {
  const uint32_t width = kBlockTestWidth, rows = 2;
  for (const CPlanarForm& form : kRgb32Forms) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (const CColourCase& colour : kColourTable) {
      for (const uint8_t alpha : {0x00, 0x7F, 0xFF}) {
        const std::string what = std::string(form.name) + " colour " + std::to_string(colour.red) + "," +
                                 std::to_string(colour.green) + "," + std::to_string(colour.blue) + " alpha " +
                                 std::to_string(alpha);
        GuardedBuffer source(width * 4 * rows);
        for (uint32_t pixel = 0; pixel < width * rows; ++pixel) {
          const uint8_t bytes[4] = {colour.blue, colour.green, colour.red, alpha};
          std::memcpy(source.data() + 4 * pixel, bytes, 4);
        }
        CPlanes planes(width, rows, width, width / 2, 1);
        planes.Convert(form.name, form.convert, source.data(), width * 4, width, 2);
        ExpectPlaneValue(planes.luma.data(), width, rows, width, colour.luma, what + " Y");
        ExpectPlaneValue(planes.u.data(), width / 2, 1, width / 2, colour.u, what + " U");
        ExpectPlaneValue(planes.v.data(), width / 2, 1, width / 2, colour.v, what + " V");
      }
    }
  }
}

struct C16BitColourCase {
  const char* name;
  PlanarConverter convert;
  uint16_t word;
  int luma, u, v;
};

const C16BitColourCase k16BitColourTable[] = {
    {"Rgb555ToYuv420 bit 15 clear", Bt601<Rgb555ToYuv420>, 0x7FFF, 229, 128, 128},
    {"Rgb555ToYuv420 bit 15 set", Bt601<Rgb555ToYuv420>, 0xFFFF, 229, 128, 128},
    {"Rgb555ToYuv420Sse2 bit 15 clear", Bt601<Rgb555ToYuv420Sse2>, 0x7FFF, 229, 128, 128},
    {"Rgb555ToYuv420Sse2 bit 15 set", Bt601<Rgb555ToYuv420Sse2>, 0xFFFF, 229, 128, 128},
    {"Rgb555ToYuv420Avx2", Bt601<Rgb555ToYuv420Avx2>, 0x7FFF, 229, 128, 128},
    {"Rgb555ToYuv420Avx2", Bt601<Rgb555ToYuv420Avx2>, 0xFFFF, 229, 128, 128},
    {"Rgb565ToYuv420 all bits", Bt601<Rgb565ToYuv420>, 0xFFFF, 231, 126, 126},
    {"Rgb565ToYuv420 red only", Bt601<Rgb565ToYuv420>, 0xF800, 79, 91, 236},
    {"Rgb565ToYuv420Sse2 all bits", Bt601<Rgb565ToYuv420Sse2>, 0xFFFF, 231, 126, 126},
    {"Rgb565ToYuv420Sse2 red only", Bt601<Rgb565ToYuv420Sse2>, 0xF800, 79, 91, 236},
    {"Rgb565ToYuv420Avx2", Bt601<Rgb565ToYuv420Avx2>, 0xFFFF, 231, 126, 126},
    {"Rgb565ToYuv420Avx2", Bt601<Rgb565ToYuv420Avx2>, 0xF800, 79, 91, 236},
};

TEST(RgbToPlanarColour, OneColour16BitFramesGiveTheTableValues) {
  const uint32_t width = kBlockTestWidth, rows = 2;
  for (const C16BitColourCase& colour : k16BitColourTable) {
    if (!ProcessorRunsForm(colour.name)) continue;
    const std::string what = std::string(colour.name) + " word " + std::to_string(colour.word);
    GuardedBuffer source(width * 2 * rows);
    for (uint32_t pixel = 0; pixel < width * rows; ++pixel) {
      source.data()[2 * pixel] = static_cast<uint8_t>(colour.word);
      source.data()[2 * pixel + 1] = static_cast<uint8_t>(colour.word >> 8);
    }
    CPlanes planes(width, rows, width, width / 2, 2);
    planes.Convert(colour.name, colour.convert, source.data(), width * 2, width, 2);
    ExpectPlaneValue(planes.luma.data(), width, rows, width, colour.luma, what + " Y");
    ExpectPlaneValue(planes.u.data(), width / 2, 1, width / 2, colour.u, what + " U");
    ExpectPlaneValue(planes.v.data(), width / 2, 1, width / 2, colour.v, what + " V");
  }
}

// Every pixel grey, each of its own level: the chroma coefficients sum to zero.
TEST(RgbToPlanarColour, GreyPixelsGiveNeutralChroma) {
  const uint32_t width = 256, rows = 2;
  std::vector<uint8_t> levels(width * rows);
  FillRandomBytes(levels.data(), levels.size(), 3);
  GuardedBuffer rgb32(width * 4 * rows), rgb555(width * 2 * rows);
  for (uint32_t pixel = 0; pixel < width * rows; ++pixel) {
    const uint8_t level = levels[pixel];
    const uint8_t bytes[4] = {level, level, level, static_cast<uint8_t>(~level)};
    std::memcpy(rgb32.data() + 4 * pixel, bytes, 4);
    const uint16_t five = level >> 3;
    const uint16_t word = static_cast<uint16_t>((five << 10) | (five << 5) | five);
    rgb555.data()[2 * pixel] = static_cast<uint8_t>(word);
    rgb555.data()[2 * pixel + 1] = static_cast<uint8_t>(word >> 8);
  }
  const struct {
    const char* name;
    PlanarConverter convert;
    const GuardedBuffer& source;
    int32_t stride;
  } cases[] = {
      {"Rgb32ToYuv420", Bt601<Rgb32ToYuv420>, rgb32, 4 * width},
      {"Rgb32ToYuv420Mmx", Bt601<Rgb32ToYuv420Mmx>, rgb32, 4 * width},
      {"Rgb32ToYuv420Sse2", Bt601<Rgb32ToYuv420Sse2>, rgb32, 4 * width},
      {"Rgb555ToYuv420", Bt601<Rgb555ToYuv420>, rgb555, 2 * width},
      {"Rgb555ToYuv420Sse2", Bt601<Rgb555ToYuv420Sse2>, rgb555, 2 * width},
      {"Rgb32ToYuv420Avx2", Bt601<Rgb32ToYuv420Avx2>, rgb32, 4 * width},
      {"Rgb555ToYuv420Avx2", Bt601<Rgb555ToYuv420Avx2>, rgb555, 2 * width},
  };
  for (const auto& grey : cases) {
    if (!ProcessorRunsForm(grey.name)) continue;
    CPlanes planes(width, rows, width, width / 2, 4);
    planes.Convert(grey.name, grey.convert, grey.source.data(), grey.stride, width, 2);
    ExpectPlaneValue(planes.u.data(), width / 2, 1, width / 2, 128, std::string(grey.name) + " U");
    ExpectPlaneValue(planes.v.data(), width / 2, 1, width / 2, 128, std::string(grey.name) + " V");
  }
}

// Random pixels, then the same with the ignored bits changed.
TEST(RgbToPlanarColour, IgnoredBitsNeverChangeTheOutput) {
  const uint32_t width = 38, rows = 4;
  const struct {
    const char* name;
    PlanarConverter convert;
    uint32_t bytesPerPixel;
    uint32_t ignoredByte;  // byte of each pixel holding ignored bits
    uint8_t ignoredMask;
  } cases[] = {
      {"Rgb32ToYuv420", Bt601<Rgb32ToYuv420>, 4, 3, 0xFF},
      {"Rgb32ToYuv420Mmx", Bt601<Rgb32ToYuv420Mmx>, 4, 3, 0xFF},
      {"Rgb32ToYuv420Sse2", Bt601<Rgb32ToYuv420Sse2>, 4, 3, 0xFF},
      {"Rgb555ToYuv420", Bt601<Rgb555ToYuv420>, 2, 1, 0x80},
      {"Rgb555ToYuv420Sse2", Bt601<Rgb555ToYuv420Sse2>, 2, 1, 0x80},
      {"Rgb32ToYuv420Avx2", Bt601<Rgb32ToYuv420Avx2>, 4, 3, 0xFF},
      {"Rgb555ToYuv420Avx2", Bt601<Rgb555ToYuv420Avx2>, 2, 1, 0x80},
  };
  for (const auto& form : cases) {
    if (!ProcessorRunsForm(form.name)) continue;
    const int32_t stride = width * form.bytesPerPixel;
    GuardedBuffer source(stride * rows);
    source.FillRandom(5);
    CPlanes first(width, rows, width, width / 2, 6), second(width, rows, width, width / 2, 6);
    first.Convert(form.name, form.convert, source.data(), stride, width, -4);
    for (uint32_t pixel = 0; pixel < width * rows; ++pixel) {
      source.data()[pixel * form.bytesPerPixel + form.ignoredByte] ^= form.ignoredMask;
    }
    second.Convert(form.name, form.convert, source.data(), stride, width, -4);
    ExpectSamePlane(second.luma, first.luma, form.name);
    ExpectSamePlane(second.u, first.u, form.name);
    ExpectSamePlane(second.v, first.v, form.name);
  }
}

// Rows of one colour each; a black and a white row show which row lands where.
void FillRow32(uint8_t* row, uint32_t width, uint8_t level) {
  for (uint32_t i = 0; i < width; ++i) {
    const uint8_t bytes[4] = {level, level, level, 0};
    std::memcpy(row + 4 * i, bytes, 4);
  }
}

void FillRow16(uint8_t* row, uint32_t width, uint16_t word) {
  for (uint32_t i = 0; i < width; ++i) {
    row[2 * i] = static_cast<uint8_t>(word);
    row[2 * i + 1] = static_cast<uint8_t>(word >> 8);
  }
}

TEST(RgbToPlanarGeometry, NegativeHeightMakesTheRowAtTheHigherAddressTheTop) {
  const uint32_t width = kBlockTestWidth;
  for (const CPlanarForm& form : kRgb32Forms) {
    if (!ProcessorRunsForm(form.name)) continue;
    GuardedBuffer source(width * 4 * 2);
    FillRow32(source.data(), width, 0);                // black: luma 16
    FillRow32(source.data() + width * 4, width, 255);  // white: luma 235
    CPlanes down(width, 2, width, width / 2, 7), up(width, 2, width, width / 2, 7);
    up.Convert(form.name, form.convert, source.data(), width * 4, width, -2);
    down.Convert(form.name, form.convert, source.data(), width * 4, width, 2);
    ExpectPlaneValue(up.luma.data(), width, 1, width, 235, std::string(form.name) + " -2 row 0");
    ExpectPlaneValue(down.luma.data(), width, 1, width, 16, std::string(form.name) + " +2 row 0");
  }
}

// Width 37: 37 luma columns and 18 chroma samples per row, the last column's
// luma its own pixel's (a column of another colour); each row pair starts two
// source strides after the last, whatever the padding holds.
TEST(RgbToPlanarGeometry, OddWidthGivesTheLastColumnItsLumaAndRowPairsFollowTheStride) {
  const struct {
    const char* name;
    PlanarConverter convert;
    uint16_t bright, dark;
    int brightLuma, darkLuma;
  } cases[] = {
      {"Rgb555ToYuv420", Bt601<Rgb555ToYuv420>, 0x7FFF, 0x0000, 229, 16},
      {"Rgb555ToYuv420Sse2", Bt601<Rgb555ToYuv420Sse2>, 0x7FFF, 0x0000, 229, 16},
      {"Rgb565ToYuv420", Bt601<Rgb565ToYuv420>, 0xFFFF, 0xF800, 231, 79},
      {"Rgb565ToYuv420Sse2", Bt601<Rgb565ToYuv420Sse2>, 0xFFFF, 0xF800, 231, 79},
      {"Rgb555ToYuv420Avx2", Bt601<Rgb555ToYuv420Avx2>, 0x7FFF, 0x0000, 229, 16},
      {"Rgb565ToYuv420Avx2", Bt601<Rgb565ToYuv420Avx2>, 0xFFFF, 0xF800, 231, 79},
  };
  const uint32_t width = 37, rows = 4;
  const int32_t sourceStride = width * 2 + 6, lumaStride = 40, chromaStride = 20;
  for (const auto& form : cases) {
    if (!ProcessorRunsForm(form.name)) continue;
    GuardedBuffer source(PlaneBytes(width * 2, rows, sourceStride));
    source.FillRandom(8);  // the padding holds noise
    const uint16_t rowWords[rows] = {form.bright, form.dark, form.dark, form.bright};
    for (uint32_t row = 0; row < rows; ++row) {
      FillRow16(source.data() + row * sourceStride, width - 1, rowWords[row]);
      // The last column in the other colour of its row.
      FillRow16(source.data() + row * sourceStride + 2 * (width - 1), 1,
                rowWords[row] == form.bright ? form.dark : form.bright);
    }
    CPlanes planes(width, rows, lumaStride, chromaStride, 9);
    planes.Convert(form.name, form.convert, source.data(), sourceStride, width, rows);
    for (uint32_t row = 0; row < rows; ++row) {
      const bool bright = rowWords[row] == form.bright;
      const std::string what = std::string(form.name) + " luma row " + std::to_string(row);
      ExpectPlaneValue(planes.luma.data() + row * lumaStride, width - 1, 1, lumaStride,
                       bright ? form.brightLuma : form.darkLuma, what);
      ExpectPlaneValue(planes.luma.data() + row * lumaStride + width - 1, 1, 1, lumaStride,
                       bright ? form.darkLuma : form.brightLuma, what + " last column");
    }
    ExpectOnlyWritten(planes.luma, 9, width, rows, lumaStride, form.name);
    ExpectOnlyWritten(planes.u, 10, width / 2, rows / 2, chromaStride, form.name);
    ExpectOnlyWritten(planes.v, 11, width / 2, rows / 2, chromaStride, form.name);
  }
}

// An odd height leaves its last row unread: the source ends where that row would start.
TEST(RgbToPlanarGeometry, OddHeightNeverReadsTheLastRow) {
  const uint32_t width = 40;
  for (const CPlanarForm& form : kSimdForms) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (PlanarConverter convert : {form.plain, form.convert}) {
      const int32_t stride = width * form.bytesPerPixel;
      GuardedBuffer source(stride * 2);
      source.FillRandom(12);
      CPlanes planes(width, 3, width, width / 2, 13);
      planes.Convert(form.name, convert, source.data(), stride, width, 3);
      ExpectOnlyWritten(planes.luma, 13, width, 2, width, form.name);
    }
  }
}

const uint32_t kWideWidths[] = {637, 640, 1918, 1920};

std::vector<uint32_t> EquivalenceWidths() {
  std::vector<uint32_t> widths;
  for (uint32_t width = 0; width <= 70; ++width) widths.push_back(width);
  widths.insert(widths.end(), std::begin(kWideWidths), std::end(kWideWidths));
  return widths;
}

// Every byte 0 or 255: sums and chroma reach the ends of their ranges.
void Saturate(GuardedBuffer& buffer) {
  for (size_t i = 0; i < buffer.size(); ++i) buffer.data()[i] = buffer.data()[i] & 0x80 ? 0xFF : 0x00;
}

// Plain and SIMD output of one random frame, planes and source at guard pages.
void ExpectSimdMatchesPlain(const CPlanarForm& form, uint32_t width, int32_t height, uint32_t padding, uint32_t seed,
                            bool saturated = false) {
  const uint32_t rows = Magnitude(height);
  const int32_t sourceStride = width * form.bytesPerPixel + padding;
  const int32_t lumaStride = width + padding, chromaStride = width / 2 + padding;
  GuardedBuffer source(PlaneBytes(width * form.bytesPerPixel, rows, sourceStride));
  source.FillRandom(seed);
  if (saturated) Saturate(source);
  CPlanes plain(width, rows, lumaStride, chromaStride, seed + 10);
  CPlanes simd(width, rows, lumaStride, chromaStride, seed + 10);
  plain.Convert(form.name, form.plain, source.data(), sourceStride, width, height);
  simd.Convert(form.name, form.convert, source.data(), sourceStride, width, height);
  const std::string what = std::string(form.name) + " width " + std::to_string(width) + " height " +
                           std::to_string(height) + " padding " + std::to_string(padding);
  ExpectSamePlane(simd.luma, plain.luma, (what + " Y").c_str());
  ExpectSamePlane(simd.u, plain.u, (what + " U").c_str());
  ExpectSamePlane(simd.v, plain.v, (what + " V").c_str());
  const uint32_t rowPairs = rows / 2;
  ExpectOnlyWritten(simd.luma, seed + 10, width, 2 * rowPairs, lumaStride, what.c_str());
  ExpectOnlyWritten(simd.u, seed + 11, width / 2, rowPairs, chromaStride, what.c_str());
  ExpectOnlyWritten(simd.v, seed + 12, width / 2, rowPairs, chromaStride, what.c_str());
}

TEST(RgbToPlanarForms, EverySimdFormGivesThePlainBytes) {
  const int32_t narrowHeights[] = {6, -6, 5, -3, 0, 1, 2};
  const int32_t wideHeights[] = {4, -3};
  uint32_t seed = 100;
  for (const CPlanarForm& form : kSimdForms) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (const uint32_t width : EquivalenceWidths()) {
      if (IsRgb32(form) && width % 2 != 0) continue;
      const bool wide = width > 70;
      const int32_t* heights = wide ? wideHeights : narrowHeights;
      const size_t count = wide ? std::size(wideHeights) : std::size(narrowHeights);
      for (size_t i = 0; i < count; ++i) {
        for (const uint32_t padding : {0u, 3u}) {
          ExpectSimdMatchesPlain(form, width, heights[i], padding, ++seed);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(RgbToPlanarForms, SaturatedChannelsGiveThePlainBytes) {
  uint32_t seed = 500;
  for (const CPlanarForm& form : kSimdForms) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (const uint32_t width : {16u, 34u, 640u}) {
      ExpectSimdMatchesPlain(form, width, 6, 0, ++seed, true);
      if (HasFatalFailure()) return;
    }
  }
}

// Each row holds every 16-bit word once, the lower row in another order, so each
// field takes every value beside every other and the blocks mix them.
TEST(RgbToPlanarForms, Every16BitWordGivesThePlainBytes) {
  const uint32_t width = 65536;
  GuardedBuffer source(width * 2 * 2);
  for (uint32_t column = 0; column < width; ++column) {
    const uint32_t words[2] = {column, (column * 40503u + 7u) & 0xFFFFu};
    for (uint32_t row = 0; row < 2; ++row) {
      source.data()[(row * width + column) * 2] = static_cast<uint8_t>(words[row]);
      source.data()[(row * width + column) * 2 + 1] = static_cast<uint8_t>(words[row] >> 8);
    }
  }
  for (const CPlanarForm& form : kSimdForms) {
    if (IsRgb32(form) || !ProcessorRunsForm(form.name)) continue;
    CPlanes plain(width, 2, width, width / 2, 30), simd(width, 2, width, width / 2, 30);
    plain.Convert(form.name, form.plain, source.data(), width * 2, width, 2);
    simd.Convert(form.name, form.convert, source.data(), width * 2, width, 2);
    ExpectSamePlane(simd.luma, plain.luma, (std::string(form.name) + " Y").c_str());
    ExpectSamePlane(simd.u, plain.u, (std::string(form.name) + " U").c_str());
    ExpectSamePlane(simd.v, plain.v, (std::string(form.name) + " V").c_str());
  }
}

// Frames of 2 MiB of planes or more take another store path: row pairs whose
// destinations are all 16-byte aligned (padding 0 and 16) and those that are not
// (3), widths that end on a whole double step and on a single one (1918).
TEST(RgbToPlanarForms, LargeFramesGiveThePlainBytes) {
  uint32_t seed = 700;
  for (const CPlanarForm& form : kSimdForms) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (const uint32_t width : {1920u, 1918u}) {
      for (const uint32_t padding : {0u, 3u, 16u}) {
        ExpectSimdMatchesPlain(form, width, 1100, padding, ++seed);
        if (HasFatalFailure()) return;
      }
      ExpectSimdMatchesPlain(form, width, -1101, 16, ++seed);
      if (HasFatalFailure()) return;
    }
  }
}

// Odd source and plane addresses: every block ends at a page, so an odd size
// starts it at an odd address. An even row count, an even width and a padding of
// one byte give odd sizes for the source and all three planes.
TEST(RgbToPlanarForms, OddAddressesGiveThePlainBytes) {
  for (const CPlanarForm& form : kSimdForms) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (const uint32_t width : {34u, 64u, 66u}) {
      for (const int32_t height : {-4, 4}) {
        const uint32_t rows = Magnitude(height);
        ASSERT_EQ(PlaneBytes(width * form.bytesPerPixel, rows, width * form.bytesPerPixel + 1) % 2, 1u);
        ASSERT_EQ(PlaneBytes(width, rows, width + 1) % 2, 1u);
        ASSERT_EQ(PlaneBytes(width / 2, rows / 2, width / 2 + 1) % 2, 1u);
        ExpectSimdMatchesPlain(form, width, height, 1, 7);
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace

namespace {

// The luma row kernels of the luma-only capture: every form gives the luma the
// row-pair kernels give, for every matrix and range, at every width, from odd
// and aligned addresses, the source row and the luma row each ending at a guard
// page.
TEST(RgbLumaRows, EveryFormGivesTheRowPairLumaInEveryColour) {
  const struct {
    const char* name;
    RgbLumaRowKernel kernel;
    bool needsAvx2;
    RgbRowPairKernel rowPair;  // the plain kernel of the layout
    uint32_t bytesPerPixel;
  } forms[] = {{"Rgb32LumaRow", Rgb32LumaRow, false, Rgb32RowPair, 4},
               {"Rgb32LumaRowSse2", Rgb32LumaRowSse2, false, Rgb32RowPair, 4},
               {"Rgb32LumaRowAvx2", Rgb32LumaRowAvx2, true, Rgb32RowPair, 4},
               {"Rgb32LumaRowAvx2LargeFrame", Rgb32LumaRowAvx2LargeFrame, true, Rgb32RowPair, 4},
               {"Rgb24LumaRow", Rgb24LumaRow, false, Rgb24RowPair, 3},
               {"Rgb24LumaRowSse2", Rgb24LumaRowSse2, false, Rgb24RowPair, 3},
               {"Rgb24LumaRowAvx2", Rgb24LumaRowAvx2, true, Rgb24RowPair, 3},
               {"Rgb555LumaRow", Rgb555LumaRow, false, Rgb555RowPair, 2},
               {"Rgb555LumaRowSse2", Rgb555LumaRowSse2, false, Rgb555RowPair, 2},
               {"Rgb565LumaRow", Rgb565LumaRow, false, Rgb565RowPair, 2},
               {"Rgb565LumaRowSse2", Rgb565LumaRowSse2, false, Rgb565RowPair, 2}};
  std::vector<uint32_t> widths = EquivalenceWidths();
  for (const uint32_t width : {95u, 96u, 97u, 127u, 129u}) widths.push_back(width);
  uint32_t seed = 900;
  for (const uint32_t matrix : {kColourMatrixBt601, kColourMatrixBt709, kColourMatrixBt2020}) {
    for (const uint32_t range : {kColourRangeLimited, kColourRangeFull}) {
      const ColourConstants* colour = &ColourConstantsOf(matrix, range);
      for (const uint32_t width : widths) {
        for (const uint32_t skew : {0u, 1u}) {  // a block's start moves off alignment
          for (const auto& form : forms) {
            if (!ProcessorRuns(form.needsAvx2, form.name)) continue;
            const uint32_t bytes = form.bytesPerPixel;
            GuardedBuffer source(width * bytes + skew);
            source.FillRandom(++seed);
            if (seed % 4 == 0) Saturate(source);
            const uint8_t* row = source.data() + skew;
            std::vector<uint8_t> expected(width + 1), chroma(width + 1);
            form.rowPair(row, row, expected.data(), chroma.data(), chroma.data(), chroma.data(), width / 2, colour);
            if (width % 2 != 0) {  // the pair kernel's luma of a last pixel alone
              std::vector<uint8_t> last(2 * bytes);
              std::memcpy(last.data(), row + bytes * (width - 1), bytes);
              std::memcpy(last.data() + bytes, row + bytes * (width - 1), bytes);
              uint8_t pair[2];
              form.rowPair(last.data(), last.data(), pair, chroma.data(), chroma.data(), chroma.data(), 1, colour);
              expected[width - 1] = pair[0];
            }
            GuardedBuffer luma(width + skew);
            luma.Fill(0xEE);
            form.kernel(luma.data() + skew, row, width, colour);
            for (uint32_t i = 0; i < width; ++i) {
              ASSERT_EQ(luma.data()[skew + i], expected[i])
                  << form.name << " matrix " << matrix << " range " << range << " width " << width << " skew " << skew
                  << " column " << i;
            }
            if (skew != 0) {
              ASSERT_EQ(luma.data()[0], 0xEE) << form.name << " wrote before its row";
            }
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// The 24-bit rows worker in the planar converters' parameters: chroma rows half
// a luma stride apart, a negative height read from the row at the highest address.
void Rgb24ToYuv420Planar(uint8_t* luma, uint8_t* u, uint8_t* v, int32_t lumaStride, int32_t chromaStride,
                         const uint8_t* source, int32_t sourceStride, uint32_t width, int32_t height,
                         const ColourConstants* colour) {
  ASSERT_EQ(chromaStride, lumaStride / 2);
  const uint32_t rows = Magnitude(height);
  const uint8_t* firstRow = height < 0 && rows > 0 ? source + static_cast<ptrdiff_t>(rows - 1) * sourceStride : source;
  Rgb24ToYuv420(luma, u, v, firstRow, rows, width, width, lumaStride, height < 0 ? -sourceStride : sourceStride,
                colour);
}

// The NV12 converters of every RGB layout: every form's luma and interleaved
// chroma against the plain planar form's planes, in a BT.709 record (the NV12
// kernels take their weights from it as the planar ones do), at every width, odd
// ones with their last column's luma, and at frame sizes whose large-frame kernel
// streams (padding 0 and 16) or does not (3), each plane ending at a guard page
// and nothing written beside its rows.
TEST(RgbToNv12Forms, EveryFormGivesThePlanarPlainBytesInterleaved) {
  const struct {
    const char* name;
    RgbPlanarConverter convert;
    RgbPlanarConverter planar;
    uint32_t bytesPerPixel;
  } forms[] = {
      {"Rgb32ToNv12", Rgb32ToNv12, Rgb32ToYuv420, 4},
      {"Rgb32ToNv12Sse2", Rgb32ToNv12Sse2, Rgb32ToYuv420, 4},
      {"Rgb32ToNv12Avx2", Rgb32ToNv12Avx2, Rgb32ToYuv420, 4},
      {"Rgb24ToNv12", Rgb24ToNv12, Rgb24ToYuv420Planar, 3},
      {"Rgb24ToNv12Sse2", Rgb24ToNv12Sse2, Rgb24ToYuv420Planar, 3},
      {"Rgb24ToNv12Avx2", Rgb24ToNv12Avx2, Rgb24ToYuv420Planar, 3},
      {"Rgb555ToNv12", Rgb555ToNv12, Rgb555ToYuv420, 2},
      {"Rgb555ToNv12Sse2", Rgb555ToNv12Sse2, Rgb555ToYuv420, 2},
      {"Rgb555ToNv12Avx2", Rgb555ToNv12Avx2, Rgb555ToYuv420, 2},
      {"Rgb565ToNv12", Rgb565ToNv12, Rgb565ToYuv420, 2},
      {"Rgb565ToNv12Sse2", Rgb565ToNv12Sse2, Rgb565ToYuv420, 2},
      {"Rgb565ToNv12Avx2", Rgb565ToNv12Avx2, Rgb565ToYuv420, 2},
  };
  struct Shape {
    uint32_t width;
    int32_t height;
    uint32_t padding;
  };
  std::vector<Shape> shapes;
  for (const uint32_t width : EquivalenceWidths()) {
    for (const int32_t height : {4, -3}) {
      for (const uint32_t padding : {0u, 3u}) shapes.push_back({width, height, padding});
    }
  }
  for (const uint32_t padding : {0u, 3u, 16u}) shapes.push_back({1920, -1100, padding});
  shapes.push_back({1921, 1101, 16});
  const ColourConstants* colour = &ColourConstantsOf(kColourMatrixBt709, kColourRangeLimited);
  uint32_t seed = 1200;
  for (const Shape& shape : shapes) {
    for (const auto& form : forms) {
      if (!ProcessorRunsForm(form.name)) continue;
      const uint32_t rows = Magnitude(shape.height), pairs = shape.width / 2;
      const int32_t sourceStride = static_cast<int32_t>(shape.width * form.bytesPerPixel + shape.padding);
      const int32_t lumaStride = static_cast<int32_t>(shape.width + shape.padding);
      const int32_t uvStride = static_cast<int32_t>(2 * pairs + shape.padding);
      // The reference's own strides: even, as the rows worker wants them.
      const int32_t planarStride = static_cast<int32_t>(2 * pairs + 2);
      GuardedBuffer source(PlaneBytes(shape.width * form.bytesPerPixel, rows, sourceStride));
      source.FillRandom(++seed);
      CPlanes planar(shape.width, rows, planarStride, planarStride / 2, seed);
      form.planar(planar.luma.data(), planar.u.data(), planar.v.data(), planarStride, planarStride / 2, source.data(),
                  sourceStride, shape.width, shape.height, colour);
      const std::string what = std::string(form.name) + " width " + std::to_string(shape.width) + " height " +
                               std::to_string(shape.height) + " padding " + std::to_string(shape.padding);
      GuardedBuffer luma(PlaneBytes(shape.width, rows, lumaStride)), uv(PlaneBytes(2 * pairs, rows / 2, uvStride));
      luma.FillRandom(seed + 1);
      uv.FillRandom(seed + 2);
      form.convert(luma.data(), uv.data(), uv.data(), lumaStride, uvStride, source.data(), sourceStride, shape.width,
                   shape.height, colour);
      ExpectOnlyWritten(luma, seed + 1, shape.width, rows & ~1u, lumaStride, what.c_str());
      ExpectOnlyWritten(uv, seed + 2, 2 * pairs, rows / 2, uvStride, what.c_str());
      for (uint32_t row = 0; row < (rows & ~1u); ++row) {
        for (uint32_t column = 0; column < shape.width; ++column) {
          ASSERT_EQ(luma.data()[row * lumaStride + column], planar.luma.data()[row * planarStride + column])
              << what << " luma row " << row << " column " << column;
        }
      }
      for (uint32_t row = 0; row < rows / 2; ++row) {
        for (uint32_t pair = 0; pair < pairs; ++pair) {
          const size_t at = static_cast<size_t>(row) * (planarStride / 2) + pair;
          ASSERT_EQ(uv.data()[row * uvStride + 2 * pair], planar.u.data()[at])
              << what << " U row " << row << " pair " << pair;
          ASSERT_EQ(uv.data()[row * uvStride + 2 * pair + 1], planar.v.data()[at])
              << what << " V row " << row << " pair " << pair;
        }
      }
    }
  }
}

}  // namespace
