// Large frames take the converters' streaming stores, and a streaming store
// faults on a destination that is not aligned to its width. Every route with a
// large-frame path is run on a large frame with its source, and each of its
// destination planes in turn, moved off alignment by a few bytes, then with all
// of them moved at once; every buffer ends at a guard page, and every form must
// give the plain form's bytes. Widths of 1024 (rows and planes aligned) and 1000
// (every other luma row 8 bytes off, chroma rows 4 bytes off by turns).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bt601_forms.h"
#include "converters.h"
#include "form_words.h"
#include "guarded_buffer.h"
#include "plane_rows.h"

namespace {

constexpr uint8_t kFill = 0x5C;

// Large enough for every large-frame path: 2.1 MB of 4:2:0 planes, 5.6 MB of
// 32-bit RGB.
struct Frame {
  int32_t width;
  int32_t height;  // negative: read from the row at the highest address
};
const Frame kFrames[] = {{1024, 1400}, {1000, -1400}};

uint32_t Rows(const Frame& frame) { return frame.height < 0 ? -frame.height : frame.height; }

// Bytes each buffer starts past a cache line.
struct Offsets {
  size_t source, luma, u, v;
};
const Offsets kOffsets[] = {{0, 0, 0, 0},  {1, 0, 0, 0},  {3, 0, 0, 0}, {0, 1, 0, 0},  {0, 8, 0, 0},
                            {0, 16, 0, 0}, {0, 0, 1, 0},  {0, 0, 8, 0}, {0, 0, 16, 0}, {0, 0, 0, 1},
                            {0, 0, 0, 8},  {0, 0, 0, 16}, {3, 5, 9, 17}};

std::string Describe(const Frame& frame, const Offsets& at) {
  return std::to_string(frame.width) + "x" + std::to_string(frame.height) + ", offsets source " +
         std::to_string(at.source) + " luma " + std::to_string(at.luma) + " u " + std::to_string(at.u) + " v " +
         std::to_string(at.v);
}

// `size` bytes that start `offset` bytes past a cache line. A guarded buffer
// ends at its guard page, so its start is set by its size: a few bytes of
// fill after the buffer's own bytes move it, and they must stay as filled.
class OffsetBuffer {
 public:
  OffsetBuffer(size_t size, size_t offset) : m_block(size + ((0 - size - offset) & 63)), m_size(size) {
    std::memset(m_block.data(), kFill, m_block.size());
  }
  uint8_t* data() { return m_block.data(); }
  size_t size() const { return m_size; }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(m_block.data(), m_block.data() + m_size); }
  testing::AssertionResult Same(const std::vector<uint8_t>& expected) const {
    if (expected.size() != m_size || std::memcmp(expected.data(), m_block.data(), m_size) != 0) {
      return testing::AssertionFailure() << "bytes differ";
    }
    for (size_t i = m_size; i < m_block.size(); ++i) {
      if (m_block.data()[i] != kFill) return testing::AssertionFailure() << "written past the end: byte " << i;
    }
    return testing::AssertionSuccess();
  }

 private:
  GuardedBuffer m_block;
  size_t m_size;
};

struct PlanarRoute {
  const char* name;
  PlanarConverter convert;
  PlanarConverter plain;
  uint32_t sourcePixelBytes;
  bool nv12 = false;  // U and V side by side in the U plane's rows, V's plane left as filled
};

const PlanarRoute kPlanarRoutes[] = {
    {"Yuy2Mmx", Yuy2ToYuv420Mmx, Yuy2ToYuv420, 2},
    {"Yuy2Sse2", Yuy2ToYuv420Sse2, Yuy2ToYuv420, 2},
    {"Yuy2Avx2", Yuy2ToYuv420Avx2, Yuy2ToYuv420, 2},
    {"UyvyMmx", UyvyToYuv420Mmx, UyvyToYuv420, 2},
    {"UyvySse2", UyvyToYuv420Sse2, UyvyToYuv420, 2},
    {"UyvyAvx2", UyvyToYuv420Avx2, UyvyToYuv420, 2},
    {"Rgb32Mmx", Bt601<Rgb32ToYuv420Mmx>, Bt601<Rgb32ToYuv420>, 4},
    {"Rgb32Sse2", Bt601<Rgb32ToYuv420Sse2>, Bt601<Rgb32ToYuv420>, 4},
    {"Rgb32Avx2", Bt601<Rgb32ToYuv420Avx2>, Bt601<Rgb32ToYuv420>, 4},
    {"Rgb555Sse2", Bt601<Rgb555ToYuv420Sse2>, Bt601<Rgb555ToYuv420>, 2},
    {"Rgb555Avx2", Bt601<Rgb555ToYuv420Avx2>, Bt601<Rgb555ToYuv420>, 2},
    {"Rgb565Sse2", Bt601<Rgb565ToYuv420Sse2>, Bt601<Rgb565ToYuv420>, 2},
    {"Rgb565Avx2", Bt601<Rgb565ToYuv420Avx2>, Bt601<Rgb565ToYuv420>, 2},
    {"Rgb32Nv12Sse2", Bt601<Rgb32ToNv12Sse2>, Bt601<Rgb32ToNv12>, 4, true},
    {"Rgb32Nv12Avx2", Bt601<Rgb32ToNv12Avx2>, Bt601<Rgb32ToNv12>, 4, true},
    {"Rgb24Nv12Sse2", Bt601<Rgb24ToNv12Sse2>, Bt601<Rgb24ToNv12>, 3, true},
    {"Rgb24Nv12Avx2", Bt601<Rgb24ToNv12Avx2>, Bt601<Rgb24ToNv12>, 3, true},
    {"Rgb555Nv12Sse2", Bt601<Rgb555ToNv12Sse2>, Bt601<Rgb555ToNv12>, 2, true},
    {"Rgb555Nv12Avx2", Bt601<Rgb555ToNv12Avx2>, Bt601<Rgb555ToNv12>, 2, true},
    {"Rgb565Nv12Sse2", Bt601<Rgb565ToNv12Sse2>, Bt601<Rgb565ToNv12>, 2, true},
    {"Rgb565Nv12Avx2", Bt601<Rgb565ToNv12Avx2>, Bt601<Rgb565ToNv12>, 2, true},
};

struct Planes {
  Planes(const Frame& frame, const Offsets& at, bool nv12In)
      : nv12(nv12In),
        chromaStride((nv12 ? 2 : 1) * (frame.width / 2)),
        luma(static_cast<size_t>(frame.width) * Rows(frame), at.luma),
        u(static_cast<size_t>(chromaStride) * (Rows(frame) / 2), at.u),
        v(static_cast<size_t>(frame.width / 2) * (Rows(frame) / 2), at.v) {}
  void Convert(PlanarConverter convert, const Frame& frame, const uint8_t* source, int32_t sourceStride) {
    convert(luma.data(), u.data(), nv12 ? u.data() : v.data(), frame.width, chromaStride, source, sourceStride,
            static_cast<uint32_t>(frame.width), frame.height);
  }
  bool nv12;
  int32_t chromaStride;
  OffsetBuffer luma, u, v;
};

class PlanarAlignment : public testing::TestWithParam<PlanarRoute> {};

TEST_P(PlanarAlignment, EveryPlaneAtEveryOffsetGivesThePlainBytes) {
  const PlanarRoute& route = GetParam();
  if (!ProcessorRunsForm(route.name)) GTEST_SKIP();
  uint32_t seed = 31;
  for (const Frame& frame : kFrames) {
    const int32_t stride = frame.width * static_cast<int32_t>(route.sourcePixelBytes);
    const size_t sourceBytes = static_cast<size_t>(stride) * Rows(frame);
    std::vector<uint8_t> pixels(sourceBytes);
    FillRandomBytes(pixels.data(), pixels.size(), seed++);
    Planes plain(frame, Offsets{}, route.nv12);
    plain.Convert(route.plain, frame, pixels.data(), stride);
    const std::vector<uint8_t> luma = plain.luma.Bytes(), u = plain.u.Bytes(), v = plain.v.Bytes();
    for (const Offsets& at : kOffsets) {
      SCOPED_TRACE(Describe(frame, at));
      OffsetBuffer source(sourceBytes, at.source);
      std::memcpy(source.data(), pixels.data(), sourceBytes);
      Planes planes(frame, at, route.nv12);
      planes.Convert(route.convert, frame, source.data(), stride);
      EXPECT_TRUE(planes.luma.Same(luma));
      EXPECT_TRUE(planes.u.Same(u));
      EXPECT_TRUE(planes.v.Same(v));
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, PlanarAlignment, testing::ValuesIn(kPlanarRoutes),
                         [](const testing::TestParamInfo<PlanarRoute>& route) {
                           return std::string(route.param.name);
                         });

// The RGB front end lays its planes out in one destination: moving it moves all
// three, and its odd width sends the last column through the plain rows.
TEST(FrontEndAlignment, EveryVariantAndFormAtEveryOffsetGivesThePlainBytes) {
  const Offsets offsets[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 8, 0, 0}, {0, 16, 0, 0}, {3, 5, 0, 0}};
  uint32_t seed = 61;
  for (const uint32_t variant : {kRgbVariant24, kRgbVariant32}) {
    const int32_t pixelBytes = variant == kRgbVariant24 ? 3 : 4;
    for (const Frame& base : kFrames) {
      const Frame frame = {base.width + 1, base.height};
      const uint32_t rows = Rows(frame), evenWidth = static_cast<uint32_t>(frame.width) & ~1u;
      const int32_t stride = (frame.width * pixelBytes + 3) & ~3;
      const size_t sourceBytes = static_cast<size_t>(stride) * rows;
      const size_t destinationBytes = static_cast<size_t>(evenWidth) * rows * 3 / 2;
      std::vector<uint8_t> pixels(sourceBytes);
      FillRandomBytes(pixels.data(), pixels.size(), seed++);
      OffsetBuffer plain(destinationBytes, 0);
      RgbToYuv420(pixels.data(), static_cast<uint32_t>(frame.width), frame.height, stride, plain.data(), evenWidth,
                  static_cast<int32_t>(rows), static_cast<int32_t>(evenWidth), variant, 0, 0, &kBt601Limited);
      const std::vector<uint8_t> expected = plain.Bytes();
      for (const FormWords& words : FormWordsOfThisProcessor()) {
        for (const Offsets& at : offsets) {
          SCOPED_TRACE(Describe(frame, at) + ", variant " + std::to_string(variant) + ", words " +
                       std::to_string(words.features) + "/" + std::to_string(words.extensions));
          OffsetBuffer source(sourceBytes, at.source);
          std::memcpy(source.data(), pixels.data(), sourceBytes);
          OffsetBuffer destination(destinationBytes, at.luma);
          RgbToYuv420(source.data(), static_cast<uint32_t>(frame.width), frame.height, stride, destination.data(),
                      evenWidth, static_cast<int32_t>(rows), static_cast<int32_t>(evenWidth), variant, words.features,
                      words.extensions, &kBt601Limited);
          EXPECT_TRUE(destination.Same(expected));
          if (HasFailure()) return;
        }
      }
    }
  }
}

struct Rgb32Route {
  const char* name;
  Rgb32Converter convert;
  Rgb32Converter plain;
  uint32_t sourcePixelBytes;
};

const Rgb32Route kRgb32Routes[] = {
    {"Rgb32Sse2", Rgb32ToRgb32Sse2, Rgb32ToRgb32, 4},    {"Rgb32Avx2", Rgb32ToRgb32Avx2, Rgb32ToRgb32, 4},
    {"Rgb24Sse2", Rgb24ToRgb32Sse2, Rgb24ToRgb32, 3},    {"Rgb24Avx2", Rgb24ToRgb32Avx2, Rgb24ToRgb32, 3},
    {"Rgb555Sse2", Rgb555ToRgb32Sse2, Rgb555ToRgb32, 2}, {"Rgb555Avx2", Rgb555ToRgb32Avx2, Rgb555ToRgb32, 2},
    {"Rgb565Sse2", Rgb565ToRgb32Sse2, Rgb565ToRgb32, 2}, {"Rgb565Avx2", Rgb565ToRgb32Avx2, Rgb565ToRgb32, 2},
};

class Rgb32Alignment : public testing::TestWithParam<Rgb32Route> {};

// One destination: the luma offsets of the table move it.
TEST_P(Rgb32Alignment, TheSourceAndDestinationAtEveryOffsetGiveThePlainBytes) {
  const Rgb32Route& route = GetParam();
  if (!ProcessorRunsForm(route.name)) GTEST_SKIP();
  uint32_t seed = 91;
  for (const Frame& frame : kFrames) {
    const uint32_t rows = Rows(frame);
    const int32_t stride = (frame.width * static_cast<int32_t>(route.sourcePixelBytes) + 3) & ~3;
    const size_t sourceBytes = static_cast<size_t>(stride) * rows;
    const size_t destinationBytes = static_cast<size_t>(frame.width) * 4 * rows;
    std::vector<uint8_t> pixels(sourceBytes);
    FillRandomBytes(pixels.data(), pixels.size(), seed++);
    OffsetBuffer plain(destinationBytes, 0);
    route.plain(plain.data(), pixels.data(), frame.width, static_cast<int32_t>(rows), frame.width * 4, stride);
    const std::vector<uint8_t> expected = plain.Bytes();
    for (const Offsets& at : kOffsets) {
      if (at.u != 0 || at.v != 0) continue;
      SCOPED_TRACE(Describe(frame, at));
      OffsetBuffer source(sourceBytes, at.source);
      std::memcpy(source.data(), pixels.data(), sourceBytes);
      OffsetBuffer destination(destinationBytes, at.luma);
      route.convert(destination.data(), source.data(), frame.width, static_cast<int32_t>(rows), frame.width * 4,
                    stride);
      EXPECT_TRUE(destination.Same(expected));
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, Rgb32Alignment, testing::ValuesIn(kRgb32Routes),
                         [](const testing::TestParamInfo<Rgb32Route>& route) { return std::string(route.param.name); });

// The large-frame 24-bit row kernels store past each step's pixels, for the next
// step to overwrite, and must stop before the row's end: a row at every offset
// within 16 bytes, from a source at several, ending at its guard
// page, gives the plain kernel's bytes: every count up to a few steps, which
// leaves every remainder after the steps, and rows of a large frame.
struct RowForm {
  const char* name;
  const PlaneRowKernels* rows;
};
const RowForm kRowForms[] = {{"RowsSse2", &kPlaneRowsSse2}, {"RowsAvx2", &kPlaneRowsAvx2}};

class Rgb24RowAlignment : public testing::TestWithParam<RowForm> {};

TEST_P(Rgb24RowAlignment, EveryDestinationOffsetGivesThePlainBytes) {
  const RowForm& form = GetParam();
  if (!ProcessorRunsForm(form.name)) GTEST_SKIP();
  std::vector<uint32_t> counts = {1920, 1937};
  for (uint32_t pixels = 1; pixels <= 40; ++pixels) counts.push_back(pixels);
  for (uint32_t pixels : counts) {
    std::vector<uint8_t> pixelBytes(4 * static_cast<size_t>(pixels));
    FillRandomBytes(pixelBytes.data(), pixelBytes.size(), pixels);
    std::vector<uint8_t> expected(3 * static_cast<size_t>(pixels));
    Rgb32ToRgb24Row(expected.data(), pixelBytes.data(), pixels);
    for (size_t sourceOffset : {0, 1, 3}) {
      OffsetBuffer source(pixelBytes.size(), sourceOffset);
      std::memcpy(source.data(), pixelBytes.data(), pixelBytes.size());
      for (size_t offset = 0; offset < 16; ++offset) {
        SCOPED_TRACE(std::to_string(pixels) + " pixels, source offset " + std::to_string(sourceOffset) +
                     ", destination offset " + std::to_string(offset));
        OffsetBuffer destination(expected.size(), offset);
        form.rows->rgb32ToRgb24FetchingOutput(destination.data(), source.data(), pixels);
        EXPECT_TRUE(destination.Same(expected));
        if (HasFailure()) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, Rgb24RowAlignment, testing::ValuesIn(kRowForms),
                         [](const testing::TestParamInfo<RowForm>& form) { return std::string(form.param.name); });

}  // namespace
