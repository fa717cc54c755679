#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "converters.h"
#include "form_words.h"
#include "guarded_buffer.h"
#include "rgb32_form_checks.h"

namespace {

struct RgbForm {
  const char* name;
  int32_t sourcePixelBytes;
  Rgb32Converter convert;
  RowConverter row;  // null for the 32-bit copy
  bool green6;
};

const RgbForm kForms[] = {
    {"Rgb32ToRgb32", 4, Rgb32ToRgb32, nullptr, false},
    {"Rgb32ToRgb32Sse2", 4, Rgb32ToRgb32Sse2, nullptr, false},
    {"Rgb24ToRgb32", 3, Rgb24ToRgb32, Rgb24ToRgb32Row, false},
    {"Rgb24ToRgb32Sse2", 3, Rgb24ToRgb32Sse2, Rgb24ToRgb32Row, false},
    {"Rgb555ToRgb32", 2, Rgb555ToRgb32, Rgb555ToRgb32Row, false},
    {"Rgb555ToRgb32Sse2", 2, Rgb555ToRgb32Sse2, Rgb555ToRgb32Row, false},
    {"Rgb565ToRgb32", 2, Rgb565ToRgb32, Rgb565ToRgb32Row, true},
    {"Rgb565ToRgb32Sse2", 2, Rgb565ToRgb32Sse2, Rgb565ToRgb32Row, true},
    {"Rgb32ToRgb32Avx2", 4, Rgb32ToRgb32Avx2, nullptr, false},
    {"Rgb24ToRgb32Avx2", 3, Rgb24ToRgb32Avx2, Rgb24ToRgb32Row, false},
    {"Rgb555ToRgb32Avx2", 2, Rgb555ToRgb32Avx2, Rgb555ToRgb32Row, false},
    {"Rgb565ToRgb32Avx2", 2, Rgb565ToRgb32Avx2, Rgb565ToRgb32Row, true},
};

// Each SIMD form beside its plain form.
struct FormPair {
  const char* name;
  int32_t sourcePixelBytes;
  Rgb32Converter plain;
  Rgb32Converter simd;
};

const FormPair kFormPairs[] = {{"Rgb32ToRgb32Sse2", 4, Rgb32ToRgb32, Rgb32ToRgb32Sse2},
                               {"Rgb24ToRgb32Sse2", 3, Rgb24ToRgb32, Rgb24ToRgb32Sse2},
                               {"Rgb555ToRgb32Sse2", 2, Rgb555ToRgb32, Rgb555ToRgb32Sse2},
                               {"Rgb565ToRgb32Sse2", 2, Rgb565ToRgb32, Rgb565ToRgb32Sse2},
                               {"Rgb32ToRgb32Avx2", 4, Rgb32ToRgb32, Rgb32ToRgb32Avx2},
                               {"Rgb24ToRgb32Avx2", 3, Rgb24ToRgb32, Rgb24ToRgb32Avx2},
                               {"Rgb555ToRgb32Avx2", 2, Rgb555ToRgb32, Rgb555ToRgb32Avx2},
                               {"Rgb565ToRgb32Avx2", 2, Rgb565ToRgb32, Rgb565ToRgb32Avx2}};

// The channel widening of the 16-bit layouts, as the tests' oracle.
std::vector<uint8_t> Expected16(uint16_t word, bool green6) {
  if (green6) {
    return {uint8_t((word & 0x1F) << 3), uint8_t(((word >> 5) & 0x3F) << 2), uint8_t((word >> 11) << 3), 0xFF};
  }
  return {uint8_t((word & 0x1F) << 3), uint8_t(((word >> 5) & 0x1F) << 3), uint8_t(((word >> 10) & 0x1F) << 3), 0xFF};
}

// A frame of `width` x 1 whose every pixel is `pixel`; every form in each width,
// below and across the SIMD step.
void ExpectEveryPixel(const RgbForm& form, const std::vector<uint8_t>& pixel, const std::vector<uint8_t>& expected) {
  for (int32_t width : {1, 2, 3, 4, 5, 6, 7, 16, 17, 33, 47}) {
    std::vector<uint8_t> source;
    for (int32_t i = 0; i < width; ++i) source.insert(source.end(), pixel.begin(), pixel.end());
    std::vector<uint8_t> destination(4 * static_cast<size_t>(width), 0x42);
    form.convert(destination.data(), source.data(), width, 1, 4 * width, static_cast<int32_t>(source.size()));
    for (int32_t i = 0; i < width; ++i) {
      const std::vector<uint8_t> out(&destination[4 * i], &destination[4 * i] + 4);
      ASSERT_EQ(out, expected) << form.name << " width " << width << " pixel " << i;
    }
  }
}

TEST(RgbToRgb32, TwentyFourBitPixelsGainAnOpaqueFourthByte) {
  for (const RgbForm& form : kForms) {
    if (form.sourcePixelBytes == 3 && ProcessorRunsForm(form.name))
      ExpectEveryPixel(form, {0x10, 0x20, 0x01}, {0x10, 0x20, 0x01, 0xFF});
  }
}

TEST(RgbToRgb32, SixteenBitWordsWidenByPlainShifts) {
  struct Case {
    uint16_t word;
    std::vector<uint8_t> rgb555, rgb565;
  };
  const Case kCases[] = {
      {0x7FFF, {0xF8, 0xF8, 0xF8, 0xFF}, {0xF8, 0xFC, 0x78, 0xFF}},
      {0xFFFF, {0xF8, 0xF8, 0xF8, 0xFF}, {0xF8, 0xFC, 0xF8, 0xFF}},
      {0x001F, {0xF8, 0x00, 0x00, 0xFF}, {0xF8, 0x00, 0x00, 0xFF}},
      {0x7C00, {0x00, 0x00, 0xF8, 0xFF}, {0x00, 0x80, 0x78, 0xFF}},
      {0x8000, {0x00, 0x00, 0x00, 0xFF}, {0x00, 0x00, 0x80, 0xFF}},
      {0x07E0, {0x00, 0xF8, 0x08, 0xFF}, {0x00, 0xFC, 0x00, 0xFF}},
      {0xF800, {0x00, 0x00, 0xF0, 0xFF}, {0x00, 0x00, 0xF8, 0xFF}},
      {0x0421, {0x08, 0x08, 0x08, 0xFF}, {0x08, 0x84, 0x00, 0xFF}},
  };
  for (const Case& c : kCases) {
    const std::vector<uint8_t> pixel = {uint8_t(c.word & 0xFF), uint8_t(c.word >> 8)};
    for (const RgbForm& form : kForms) {
      if (form.sourcePixelBytes != 2 || !ProcessorRunsForm(form.name)) continue;
      SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << c.word);
      ExpectEveryPixel(form, pixel, form.green6 ? c.rgb565 : c.rgb555);
    }
  }
}

TEST(RgbToRgb32, ThirtyTwoBitPixelsPassUnchangedWithTheirFourthByte) {
  for (const RgbForm& form : kForms) {
    if (form.sourcePixelBytes != 4 || !ProcessorRunsForm(form.name)) continue;
    ExpectEveryPixel(form, {0x12, 0x34, 0x56, 0x00}, {0x12, 0x34, 0x56, 0x00});
    ExpectEveryPixel(form, {0xFE, 0x01, 0x80, 0x7F}, {0xFE, 0x01, 0x80, 0x7F});
  }
}

// Row converters over counts around their leading pixels and groups, every
// pixel different, source and destination ending at guard pages.
TEST(RgbToRgb32, RowConvertersMakeEveryPixelFromItsOwnBytesWithinTheRow) {
  for (uint32_t count = 0; count <= 41; ++count) {
    {
      GuardedBuffer source(3 * count), destination(4 * count);
      source.FillRandom(count);
      Rgb24ToRgb32Row(destination.data(), source.data(), count);
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* in = source.data() + 3 * i;
        const std::vector<uint8_t> out(destination.data() + 4 * i, destination.data() + 4 * i + 4);
        ASSERT_EQ(out, (std::vector<uint8_t>{in[0], in[1], in[2], 0xFF})) << "24-bit count " << count << " pixel " << i;
      }
      EXPECT_TRUE(destination.CanaryIntact());
    }
    for (bool green6 : {false, true}) {
      GuardedBuffer source(2 * count), destination(4 * count);
      source.FillRandom(count + 100);
      (green6 ? Rgb565ToRgb32Row : Rgb555ToRgb32Row)(destination.data(), source.data(), count);
      for (uint32_t i = 0; i < count; ++i) {
        const uint16_t word = static_cast<uint16_t>(source.data()[2 * i] | source.data()[2 * i + 1] << 8);
        const std::vector<uint8_t> out(destination.data() + 4 * i, destination.data() + 4 * i + 4);
        ASSERT_EQ(out, Expected16(word, green6)) << (green6 ? "565" : "555") << " count " << count << " pixel " << i;
      }
      EXPECT_TRUE(destination.CanaryIntact());
    }
  }
}

TEST(RgbToRgb32, FramesAreTurnedUpsideDown) {
  for (const RgbForm& form : kForms) {
    if (!ProcessorRunsForm(form.name)) continue;
    const int32_t width = 21, height = 5, sourceStride = width * form.sourcePixelBytes;
    std::vector<uint8_t> source(static_cast<size_t>(sourceStride) * height);
    FillRandomBytes(source.data(), source.size(), 7);
    std::vector<uint8_t> destination(4 * static_cast<size_t>(width) * height);
    form.convert(destination.data(), source.data(), width, height, 4 * width, sourceStride);
    for (int32_t row = 0; row < height; ++row) {
      std::vector<uint8_t> expected(4 * static_cast<size_t>(width));
      const uint8_t* in = source.data() + static_cast<size_t>(row) * sourceStride;
      if (form.row) {
        form.row(expected.data(), in, width);
      } else {
        std::memcpy(expected.data(), in, expected.size());
      }
      const uint8_t* out = destination.data() + 4 * static_cast<size_t>(height - 1 - row) * width;
      EXPECT_EQ(std::memcmp(out, expected.data(), expected.size()), 0)
          << form.name << ": source row " << row << " is not destination row " << height - 1 - row;
    }
  }
}

TEST(RgbToRgb32, StridePaddingKeepsItsValues) {
  for (const RgbForm& form : kForms) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (int32_t width : {5, 16, 37}) {
      const int32_t height = 3, destinationStride = 4 * width + 11;
      const int32_t sourceStride = width * form.sourcePixelBytes + 5;
      std::vector<uint8_t> source(static_cast<size_t>(sourceStride) * height);
      FillRandomBytes(source.data(), source.size(), 8);
      std::vector<uint8_t> destination(static_cast<size_t>(destinationStride) * height);
      FillRandomBytes(destination.data(), destination.size(), 9);
      const std::vector<uint8_t> before = destination;
      form.convert(destination.data(), source.data(), width, height, destinationStride, sourceStride);
      for (size_t i = 0; i < destination.size(); ++i) {
        if (i % static_cast<size_t>(destinationStride) < 4 * static_cast<size_t>(width)) continue;
        ASSERT_EQ(destination[i], before[i]) << form.name << " width " << width << " byte " << i;
      }
    }
  }
}

TEST(RgbToRgb32, NothingIsWrittenForEmptyOrNegativeSizes) {
  for (const RgbForm& form : kForms) {
    if (ProcessorRunsForm(form.name)) ExpectNothingWrittenForEmptyOrNegativeSizes(form.name, form.convert);
  }
}

void ExpectSimdGivesThePlainBytes(const std::vector<FrameCase>& grid) {
  for (const FormPair& pair : kFormPairs) {
    if (!ProcessorRunsForm(pair.name)) continue;
    uint32_t seed = 1;
    for (const FrameCase& c : grid) {
      const int32_t sourceStride = pair.sourcePixelBytes * c.width + c.sourcePadding;
      const size_t sourceBytes =
          FrameBytes(c.height, sourceStride, static_cast<size_t>(pair.sourcePixelBytes) * c.width);
      ExpectSameBytes(pair.name, pair.plain, pair.simd, c, sourceStride, sourceBytes, seed += 2);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(RgbToRgb32, SimdFormsGiveThePlainBytesOnEveryLayout) { ExpectSimdGivesThePlainBytes(FrameCaseGrid()); }

// Frames of more than 4 MiB take another store path in the SIMD forms; rows on a
// 32-byte boundary (width 1920), rows on 16 and 32 in turn and on neither (1917,
// 1916 shifted by 16) and none (shifted by 3) are all written with the plain bytes.
TEST(RgbToRgb32, SimdFormsGiveThePlainBytesOnLargeFrames) {
  ExpectSimdGivesThePlainBytes(
      {{1920, 548, 0, 0, 0, 0}, {1917, 550, 1, 0, 0, 0}, {1916, 550, 0, 0, 0, 16}, {1920, 548, 0, 0, 1, 3}});
}

// One row holding every 16-bit word: each SIMD form widens every field value
// beside every other as the plain form does.
TEST(RgbToRgb32, SimdFormsWidenEvery16BitWordAsThePlainForm) {
  const int32_t width = 65536;
  GuardedBuffer source(2 * static_cast<size_t>(width));
  for (int32_t word = 0; word < width; ++word) {
    source.data()[2 * word] = static_cast<uint8_t>(word);
    source.data()[2 * word + 1] = static_cast<uint8_t>(word >> 8);
  }
  for (const FormPair& pair : kFormPairs) {
    if (pair.sourcePixelBytes != 2 || !ProcessorRunsForm(pair.name)) continue;
    std::vector<uint8_t> expected(4 * static_cast<size_t>(width));
    GuardedBuffer actual(expected.size());
    actual.Fill(0x42);
    pair.plain(expected.data(), source.data(), width, 1, 4 * width, 2 * width);
    pair.simd(actual.data(), source.data(), width, 1, 4 * width, 2 * width);
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.data());
    ASSERT_EQ(mismatch.first, expected.end())
        << pair.name << ": word " << (mismatch.first - expected.begin()) / 4 << " differs";
  }
}

}  // namespace
