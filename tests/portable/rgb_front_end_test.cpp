// The RGB front end and its workers: plane layout, orientation and row limits,
// agreement with the planar 32-bit converter, and every worker form against its
// plain form on random frames that end at guard pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bt601_forms.h"
#include "converters.h"
#include "form_words.h"
#include "fpu_state.h"
#include "guarded_buffer.h"

namespace {

// The front end with the forms one pair of words selects: every form must hand
// the x87 registers back empty, as MMX registers left in use turn the caller's
// floating point into NaNs.
void ConvertFrontEnd(const FormWords& words, const uint8_t* source, uint32_t sourceWidth, int32_t sourceHeight,
                     int32_t sourceStride, uint8_t* destination, uint32_t destinationWidth, int32_t destinationHeight,
                     int32_t lumaStride, uint32_t variant) {
  RgbToYuv420(source, sourceWidth, sourceHeight, sourceStride, destination, destinationWidth, destinationHeight,
              lumaStride, variant, words.features, words.extensions, &kBt601Limited);
  EXPECT_TRUE(MmxStateEmpty()) << "words " << words.features << "/" << words.extensions
                               << " leave the MMX state in use";
}

size_t RowsBytes(uint32_t rowBytes, uint32_t rows, int32_t stride) {
  return rows == 0 ? 0 : static_cast<size_t>(rows - 1) * stride + rowBytes;
}

// The front end's whole destination: luma, V and U planes for an even height.
size_t CaptureBytes(int32_t lumaStride, int32_t height) {
  const int32_t even = height & ~1;
  return static_cast<size_t>(lumaStride) * even + 2 * static_cast<size_t>(even / 2) * (lumaStride / 2);
}

void ExpectSameBytes(const GuardedBuffer& actual, const GuardedBuffer& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  ASSERT_TRUE(actual.CanaryIntact()) << what;
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual.data()[i], expected.data()[i]) << what << " differs at byte " << i;
  }
}

// A 32-bit frame whose pixels are all one colour: red gives luma 81, U 90, V 239.
constexpr uint8_t kRed[4] = {0, 0, 255, 0x40};
constexpr int kRedLuma = 81, kRedU = 90, kRedV = 239;

void FillPixels(GuardedBuffer& buffer, const uint8_t* pixel, uint32_t bytesPerPixel) {
  for (size_t i = 0; i + bytesPerPixel <= buffer.size(); i += bytesPerPixel) {
    std::memcpy(buffer.data() + i, pixel, bytesPerPixel);
  }
}

void ExpectRange(const GuardedBuffer& buffer, size_t begin, size_t end, int expected, const char* what) {
  for (size_t i = begin; i < end; ++i) ASSERT_EQ(buffer.data()[i], expected) << what << " at byte " << i;
}

// Width 17, height 4, luma stride 17: V at 68, U at 84, 8 chroma samples a row,
// luma column 16 its own pixel's.
TEST(RgbFrontEndLayout, OddWidth32BitLaysOutThePlanesAfterTheLuma) {
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    GuardedBuffer source(17 * 4 * 4);
    FillPixels(source, kRed, 4);
    GuardedBuffer capture(CaptureBytes(17, 4));
    ASSERT_EQ(capture.size(), 100u);
    capture.Fill(0xEE);
    ConvertFrontEnd(words, source.data(), 17, 4, 17 * 4, capture.data(), 17, 4, 17, kRgbVariant32);
    for (uint32_t row = 0; row < 4; ++row) {
      ExpectRange(capture, row * 17, row * 17 + 17, kRedLuma, "luma");
    }
    ExpectRange(capture, 68, 84, kRedV, "V plane");
    ExpectRange(capture, 84, 100, kRedU, "U plane");
  }
}

// A destination height of 5 is taken as 4: the V plane starts at 4 luma rows and
// nothing after the three planes of four rows is written.
TEST(RgbFrontEndLayout, OddDestinationHeightLosesItsLastRow) {
  const uint32_t width = 20;
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    GuardedBuffer source(width * 4 * 6);
    FillPixels(source, kRed, 4);
    const size_t planes = CaptureBytes(width, 4);
    GuardedBuffer capture(width * 5 + 2 * 2 * (width / 2) + 8);
    capture.Fill(0xEE);
    ConvertFrontEnd(words, source.data(), width, 6, width * 4, capture.data(), width, 5, width, kRgbVariant32);
    ExpectRange(capture, 0, 4 * width, kRedLuma, "luma");
    ExpectRange(capture, 4 * width, 5 * width, kRedV, "V plane");
    ExpectRange(capture, 5 * width, planes, kRedU, "U plane");
    ExpectRange(capture, planes, capture.size(), 0xEE, "after the planes");
  }
}

TEST(RgbFrontEndLayout, UnknownVariantsWriteNothing) {
  for (const uint32_t variant : {2u, 3u, 0xFFFFFFFFu}) {
    for (const FormWords& words : FormWordsOfThisProcessor()) {
      GuardedBuffer source(16 * 4 * 4);
      source.FillRandom(1);
      GuardedBuffer capture(CaptureBytes(16, 4));
      capture.Fill(0xEE);
      ConvertFrontEnd(words, source.data(), 16, 4, 16 * 4, capture.data(), 16, 4, 16, variant);
      ExpectRange(capture, 0, capture.size(), 0xEE, "capture");
    }
  }
}

// Tiny frames write nothing: destination below 2 rows, source of -1, 0 or 1 rows,
// width 0. (A width of 1 is a last column alone: its luma, and no chroma.)
TEST(RgbFrontEndLayout, TooSmallFramesWriteNothing) {
  const struct {
    uint32_t width;
    int32_t sourceHeight, destinationHeight;
  } cases[] = {{16, 4, 1}, {16, 4, 0}, {16, -1, 4}, {16, 0, 4}, {16, 1, 4}, {0, 4, 4}};
  for (const auto& frame : cases) {
    for (const uint32_t variant : {kRgbVariant24, kRgbVariant32}) {
      for (const FormWords& words : FormWordsOfThisProcessor()) {
        GuardedBuffer source(16 * 4 * 4);
        source.FillRandom(2);
        GuardedBuffer capture(CaptureBytes(16, 4));
        capture.Fill(0xEE);
        ConvertFrontEnd(words, source.data(), frame.width, frame.sourceHeight, 16 * 4, capture.data(), frame.width,
                        frame.destinationHeight, 16, variant);
        ExpectRange(capture, 0, capture.size(), 0xEE, "capture");
      }
    }
  }
}

// Each source row one level of grey, so every luma row tells its source row.
struct CGreyRows {
  explicit CGreyRows(uint32_t rows) : source(kWidth * 4 * rows) {
    for (uint32_t row = 0; row < rows; ++row) {
      const uint8_t level = static_cast<uint8_t>(20 + 30 * row);
      for (uint32_t i = 0; i < kWidth; ++i) {
        const uint8_t bytes[4] = {level, level, level, 0};
        std::memcpy(source.data() + (row * kWidth + i) * 4, bytes, 4);
      }
    }
  }

  // The luma that the row at `memoryRow` gives, from a reference conversion of that row alone.
  uint8_t LumaOfRow(uint32_t memoryRow) const {
    uint8_t luma[2 * kWidth], u[kWidth / 2], v[kWidth / 2];
    const uint8_t* row = source.data() + memoryRow * kWidth * 4;
    Rgb32ToYuv420(luma, u, v, kWidth, kWidth / 2, row, 0, kWidth, 2, &kBt601Limited);
    return luma[0];
  }

  static constexpr uint32_t kWidth = 16;
  GuardedBuffer source;
};

TEST(RgbFrontEndOrientation, BottomUpSourceTallerThanTheDestinationGivesItsLowestRows) {
  CGreyRows frame(8);
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    GuardedBuffer capture(CaptureBytes(CGreyRows::kWidth, 4));
    ConvertFrontEnd(words, frame.source.data(), CGreyRows::kWidth, 8, CGreyRows::kWidth * 4, capture.data(),
                    CGreyRows::kWidth, 4, CGreyRows::kWidth, kRgbVariant32);
    for (uint32_t lumaRow = 0; lumaRow < 4; ++lumaRow) {
      ExpectRange(capture, lumaRow * CGreyRows::kWidth, (lumaRow + 1) * CGreyRows::kWidth, frame.LumaOfRow(3 - lumaRow),
                  ("luma row " + std::to_string(lumaRow)).c_str());
    }
  }
}

TEST(RgbFrontEndOrientation, TopDownSourceKeepsItsRowOrder) {
  CGreyRows frame(4);
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    GuardedBuffer capture(CaptureBytes(CGreyRows::kWidth, 4));
    ConvertFrontEnd(words, frame.source.data(), CGreyRows::kWidth, -4, CGreyRows::kWidth * 4, capture.data(),
                    CGreyRows::kWidth, 4, CGreyRows::kWidth, kRgbVariant32);
    for (uint32_t lumaRow = 0; lumaRow < 4; ++lumaRow) {
      ExpectRange(capture, lumaRow * CGreyRows::kWidth, (lumaRow + 1) * CGreyRows::kWidth, frame.LumaOfRow(lumaRow),
                  ("luma row " + std::to_string(lumaRow)).c_str());
    }
  }
}

// The planar 32-bit converter over the same pixels, read in the same direction,
// into a capture laid out as the front end lays it out.
void ConvertWithPlanar32(const uint8_t* source, uint32_t width, int32_t bitmapHeight, int32_t stride,
                         uint8_t* capture) {
  const int32_t rows = bitmapHeight < 0 ? -bitmapHeight : bitmapHeight;
  uint8_t* v = capture + static_cast<size_t>(width) * rows;
  uint8_t* u = v + static_cast<size_t>(rows / 2) * (width / 2);
  // A bottom-up bitmap starts at its last row in memory: the planar converters' negative height.
  Rgb32ToYuv420(capture, u, v, width, width / 2, source, stride, width, -bitmapHeight, &kBt601Limited);
}

TEST(RgbFrontEndAgreement, Variant32GivesThePlanarConverterBytesForEvenWidths) {
  for (const uint32_t width : {2u, 16u, 22u, 640u}) {
    for (const int32_t height : {6, -6}) {
      const int32_t stride = width * 4 + 4;
      GuardedBuffer source(RowsBytes(width * 4, 6, stride));
      source.FillRandom(width);
      GuardedBuffer expected(CaptureBytes(width, 6));
      expected.Fill(0xEE);
      ConvertWithPlanar32(source.data(), width, height, stride, expected.data());
      for (const FormWords& words : FormWordsOfThisProcessor()) {
        GuardedBuffer capture(CaptureBytes(width, 6));
        capture.Fill(0xEE);
        ConvertFrontEnd(words, source.data(), width, height, stride, capture.data(), width, 6, width, kRgbVariant32);
        ExpectSameBytes(capture, expected,
                        "width " + std::to_string(width) + " height " + std::to_string(height) + " words " +
                            std::to_string(words.features) + "/" + std::to_string(words.extensions));
      }
    }
  }
}

// Width 22: two steps of eight and three single pairs. The 24-bit pixels, widened
// to 32 bits with noise in the fourth byte, must give the planar converter's bytes.
TEST(RgbFrontEndAgreement, Variant24GivesTheColourArithmeticToEveryPixel) {
  const uint32_t width = 22, rows = 4;
  GuardedBuffer source24(width * 3 * rows);
  source24.FillRandom(3);
  GuardedBuffer source32(width * 4 * rows);
  source32.FillRandom(4);
  for (uint32_t pixel = 0; pixel < width * rows; ++pixel) {
    std::memcpy(source32.data() + 4 * pixel, source24.data() + 3 * pixel, 3);
  }
  GuardedBuffer expected(CaptureBytes(width, rows));
  ConvertWithPlanar32(source32.data(), width, rows, width * 4, expected.data());
  for (const FormWords& words : FormWordsOfThisProcessor()) {
    GuardedBuffer capture(CaptureBytes(width, rows));
    ConvertFrontEnd(words, source24.data(), width, rows, width * 3, capture.data(), width, rows, width, kRgbVariant24);
    ExpectSameBytes(capture, expected,
                    "words " + std::to_string(words.features) + "/" + std::to_string(words.extensions));
  }
}

// Every feature word gives the same capture, over the widths that split
// differently into steps, both orientations and a destination narrower or wider
// than the source.
TEST(RgbFrontEndAgreement, EveryFeatureWordGivesTheSameBytes) {
  uint32_t seed = 50;
  for (const uint32_t variant : {kRgbVariant24, kRgbVariant32}) {
    const uint32_t bytesPerPixel = variant == kRgbVariant24 ? 3 : 4;
    for (const uint32_t width : {7u, 17u, 33u, 47u, 641u}) {
      for (const int32_t sourceHeight : {7, -7, 4}) {
        for (const uint32_t destinationWidth : {width, width - 3, width + 5}) {
          const uint32_t sourceRows = sourceHeight < 0 ? -sourceHeight : sourceHeight;
          const int32_t stride = width * bytesPerPixel + 2;
          GuardedBuffer source(RowsBytes(width * bytesPerPixel, sourceRows, stride));
          source.FillRandom(++seed);
          const int32_t lumaStride = destinationWidth + 1;
          GuardedBuffer expected(CaptureBytes(lumaStride, 6));
          expected.Fill(0xEE);
          ConvertFrontEnd({0, 0}, source.data(), width, sourceHeight, stride, expected.data(), destinationWidth, 6,
                          lumaStride, variant);
          for (const FormWords& words : FormWordsOfThisProcessor()) {
            GuardedBuffer capture(CaptureBytes(lumaStride, 6));
            capture.Fill(0xEE);
            ConvertFrontEnd(words, source.data(), width, sourceHeight, stride, capture.data(), destinationWidth, 6,
                            lumaStride, variant);
            ExpectSameBytes(capture, expected,
                            "variant " + std::to_string(variant) + " width " + std::to_string(width) + " to " +
                                std::to_string(destinationWidth) + " height " + std::to_string(sourceHeight) +
                                " words " + std::to_string(words.features) + "/" + std::to_string(words.extensions));
          }
        }
      }
    }
  }
}

// ---- The workers themselves ----

struct CWorkerForm {
  const char* name;
  Bt601RowsConverter convert;
  Bt601RowsConverter plain;
  uint32_t bytesPerPixel;
};

const CWorkerForm kSimdWorkers[] = {
    {"Rgb24ToYuv420Mmx", Bt601<Rgb24ToYuv420Mmx>, Bt601<Rgb24ToYuv420>, 3},
    {"Rgb24ToYuv420Sse2", Bt601<Rgb24ToYuv420Sse2>, Bt601<Rgb24ToYuv420>, 3},
    {"Rgb32ToYuv420AnyWidthMmx", Bt601<Rgb32ToYuv420AnyWidthMmx>, Bt601<Rgb32ToYuv420AnyWidth>, 4},
    {"Rgb32ToYuv420AnyWidthSse2", Bt601<Rgb32ToYuv420AnyWidthSse2>, Bt601<Rgb32ToYuv420AnyWidth>, 4},
    {"Rgb24ToYuv420Avx2", Bt601<Rgb24ToYuv420Avx2>, Bt601<Rgb24ToYuv420>, 3},
    {"Rgb32ToYuv420AnyWidthAvx2", Bt601<Rgb32ToYuv420AnyWidthAvx2>, Bt601<Rgb32ToYuv420AnyWidth>, 4},
};

// Luma, U and V planes of one worker call, each ending at a guard page.
struct CWorkerPlanes {
  CWorkerPlanes(uint32_t width, uint32_t rows, int32_t lumaStrideIn, uint32_t seed)
      : lumaStride(lumaStrideIn),
        luma(RowsBytes(width, rows, lumaStrideIn)),
        u(RowsBytes(width / 2, rows / 2, lumaStrideIn / 2)),
        v(RowsBytes(width / 2, rows / 2, lumaStrideIn / 2)) {
    luma.FillRandom(seed);
    u.FillRandom(seed + 1);
    v.FillRandom(seed + 2);
  }

  int32_t lumaStride;
  GuardedBuffer luma, u, v;
};

// Random rows read in either direction; the source's last row in memory ends at
// the guard page, so a load past its last pixel faults.
void ExpectWorkerMatchesPlain(const CWorkerForm& form, uint32_t width, uint32_t rows, bool upward, uint32_t padding,
                              uint32_t seed, bool saturated = false) {
  const uint32_t sourceWidth = width + padding;  // the worker takes the narrower width
  const int32_t stride = sourceWidth * form.bytesPerPixel + padding;
  GuardedBuffer source(RowsBytes(sourceWidth * form.bytesPerPixel, rows, stride));
  source.FillRandom(seed);
  // Every byte 0 or 255: sums and chroma reach the ends of their ranges.
  if (saturated) {
    for (size_t i = 0; i < source.size(); ++i) source.data()[i] = source.data()[i] & 0x80 ? 0xFF : 0x00;
  }
  const uint8_t* firstRow = source.data();
  int32_t step = stride;
  if (upward && rows != 0) {
    firstRow += static_cast<size_t>(rows - 1) * stride;
    step = -stride;
  }
  const int32_t lumaStride = width + 2 * padding;
  CWorkerPlanes plain(width, rows, lumaStride, seed + 10), simd(width, rows, lumaStride, seed + 10);
  form.plain(plain.luma.data(), plain.u.data(), plain.v.data(), firstRow, rows, sourceWidth, width, lumaStride, step);
  form.convert(simd.luma.data(), simd.u.data(), simd.v.data(), firstRow, rows, sourceWidth, width, lumaStride, step);
  // MMX registers left in use would turn the caller's floating point into NaNs.
  EXPECT_TRUE(MmxStateEmpty()) << form.name << " leaves the MMX state in use";
  const std::string what = std::string(form.name) + " width " + std::to_string(width) + " rows " +
                           std::to_string(rows) + (upward ? " upward" : " downward") + " padding " +
                           std::to_string(padding);
  ExpectSameBytes(simd.luma, plain.luma, what + " Y");
  ExpectSameBytes(simd.u, plain.u, what + " U");
  ExpectSameBytes(simd.v, plain.v, what + " V");
  ASSERT_TRUE(source.CanaryIntact()) << what;
}

TEST(RgbFrontEndWorkers, EverySimdWorkerGivesThePlainBytes) {
  std::vector<uint32_t> widths;
  for (uint32_t width = 0; width <= 70; ++width) widths.push_back(width);
  const uint32_t wideWidths[] = {637, 640, 1918, 1920};
  uint32_t seed = 1000;
  for (const CWorkerForm& form : kSimdWorkers) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (const uint32_t width : widths) {
      for (const uint32_t rows : {0u, 1u, 2u, 5u, 6u}) {
        for (const bool upward : {false, true}) {
          ExpectWorkerMatchesPlain(form, width, rows, upward, (width + rows) % 3, ++seed);
          if (HasFatalFailure()) return;
        }
      }
    }
    for (const uint32_t width : wideWidths) {
      for (const bool upward : {false, true}) {
        ExpectWorkerMatchesPlain(form, width, 3, upward, 1, ++seed);
        ExpectWorkerMatchesPlain(form, width, 2, upward, 0, ++seed);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(RgbFrontEndWorkers, SaturatedChannelsGiveThePlainBytes) {
  uint32_t seed = 3000;
  for (const CWorkerForm& form : kSimdWorkers) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (const uint32_t width : {16u, 37u, 640u}) {
      ExpectWorkerMatchesPlain(form, width, 6, false, 0, ++seed, true);
      if (HasFatalFailure()) return;
    }
  }
}

// Frames of 2 MiB of planes or more take another store path; padding 0 keeps
// every row pair's destinations 16-byte aligned, padding 3 none of them.
TEST(RgbFrontEndWorkers, LargeFramesGiveThePlainBytes) {
  uint32_t seed = 4000;
  for (const CWorkerForm& form : kSimdWorkers) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (const uint32_t padding : {0u, 3u}) {
      ExpectWorkerMatchesPlain(form, 1920, 1100, true, padding, ++seed);
      if (HasFatalFailure()) return;
    }
  }
}

// Plain and SIMD workers write only the columns of the narrower width (chroma
// for its whole pairs) and the rows of whole row pairs.
TEST(RgbFrontEndWorkers, WorkersWriteOnlyTheColumnsOfTheNarrowerWidth) {
  const uint32_t sourceWidth = 40, destinationWidth = 37, rows = 5;
  const int32_t lumaStride = 41;
  for (const CWorkerForm& form : kSimdWorkers) {
    if (!ProcessorRunsForm(form.name)) continue;
    for (Bt601RowsConverter convert : {form.plain, form.convert}) {
      GuardedBuffer source(RowsBytes(sourceWidth * form.bytesPerPixel, rows, sourceWidth * form.bytesPerPixel));
      source.FillRandom(9);
      CWorkerPlanes planes(destinationWidth, rows, lumaStride, 20);
      convert(planes.luma.data(), planes.u.data(), planes.v.data(), source.data(), rows, sourceWidth, destinationWidth,
              lumaStride, sourceWidth * form.bytesPerPixel);
      const struct {
        const GuardedBuffer& plane;
        uint32_t seed, columns, rows;
        int32_t stride;
      } planeChecks[] = {{planes.luma, 20, destinationWidth, 4, lumaStride},
                         {planes.u, 21, 18, 2, lumaStride / 2},
                         {planes.v, 22, 18, 2, lumaStride / 2}};
      for (const auto& check : planeChecks) {
        std::vector<uint8_t> fill(check.plane.size());
        FillRandomBytes(fill.data(), fill.size(), check.seed);
        for (size_t offset = 0; offset < fill.size(); ++offset) {
          if (offset / check.stride < check.rows && offset % check.stride < check.columns) continue;
          ASSERT_EQ(check.plane.data()[offset], fill[offset]) << form.name << " wrote byte " << offset;
        }
      }
    }
  }
}

}  // namespace
