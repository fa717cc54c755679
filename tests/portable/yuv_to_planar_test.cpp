// Packed 4:2:2 to planar 4:2:0: every form against the plain one on random frames,
// the plain form against an independent model of the conversion rules, and the
// memory the converters may touch bounded by guard pages on every buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "converters.h"
#include "form_words.h"
#include "guarded_buffer.h"

namespace {

// Byte positions inside one 4-byte group of two pixels.
struct GroupLayout {
  int leftLuma, rightLuma, u, v;
};
constexpr GroupLayout kYuy2 = {0, 2, 1, 3};
constexpr GroupLayout kUyvy = {1, 3, 0, 2};

struct Form {
  const char* name;
  PlanarConverter convert;
  PlanarConverter plain;
  GroupLayout layout;
  uint32_t requiredFeature;  // 0 for the plain forms
  bool needsAvx2;
};

const Form kForms[] = {
    {"Yuy2Plain", Yuy2ToYuv420, Yuy2ToYuv420, kYuy2, 0, false},
    {"Yuy2Mmx", Yuy2ToYuv420Mmx, Yuy2ToYuv420, kYuy2, kCpuMmx, false},
    {"Yuy2Sse2", Yuy2ToYuv420Sse2, Yuy2ToYuv420, kYuy2, kCpuSse2, false},
    {"UyvyPlain", UyvyToYuv420, UyvyToYuv420, kUyvy, 0, false},
    {"UyvyMmx", UyvyToYuv420Mmx, UyvyToYuv420, kUyvy, kCpuMmx, false},
    {"UyvySse2", UyvyToYuv420Sse2, UyvyToYuv420, kUyvy, kCpuSse2, false},
    {"Yuy2Avx2", Yuy2ToYuv420Avx2, Yuy2ToYuv420, kYuy2, 0, true},
    {"UyvyAvx2", UyvyToYuv420Avx2, UyvyToYuv420, kUyvy, 0, true},
};

std::string FormName(const testing::TestParamInfo<Form>& info) { return info.param.name; }

void SkipUnlessSupported(const Form& form) {
  if (form.requiredFeature != 0 && (DetectCpuFeatures() & form.requiredFeature) == 0) {
    GTEST_SKIP() << form.name << " needs a feature this processor lacks";
  }
  if (!ProcessorRuns(form.needsAvx2, form.name)) GTEST_SKIP() << form.name << " needs AVX2";
}

uint32_t Magnitude(int32_t height) { return height < 0 ? 0u - static_cast<uint32_t>(height) : height; }

// Bytes spanned by `rows` rows of `rowBytes` bytes at `stride`: the last row ends
// the buffer, so a guard page follows its last byte.
size_t SpanBytes(uint32_t rows, int32_t stride, uint32_t rowBytes) {
  return rows == 0 ? 0 : static_cast<size_t>(rows - 1) * stride + rowBytes;
}

struct Geometry {
  uint32_t width;
  int32_t height;
  int32_t sourcePadding;  // bytes after the 2 x width pixel bytes of each source row
  int32_t lumaPadding;
  int32_t chromaPadding;

  uint32_t Rows() const { return Magnitude(height); }
  int32_t SourceStride() const { return static_cast<int32_t>(2 * width) + sourcePadding; }
  int32_t LumaStride() const { return static_cast<int32_t>(width) + lumaPadding; }
  int32_t ChromaStride() const { return static_cast<int32_t>(width / 2) + chromaPadding; }
  size_t SourceBytes() const { return SpanBytes(Rows(), SourceStride(), 2 * width); }
  size_t LumaBytes() const { return SpanBytes(Rows(), LumaStride(), width); }
  size_t ChromaBytes() const { return SpanBytes(Rows() / 2, ChromaStride(), width / 2); }
};

std::string Describe(const Geometry& g, const void* source) {
  char text[160];
  std::snprintf(text, sizeof text, "width %u height %d padding source %d luma %d chroma %d, source at +%u", g.width,
                g.height, g.sourcePadding, g.lumaPadding, g.chromaPadding,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(source) % 16));
  return text;
}

// Three destination planes, each ending at a guard page, pre-filled so that bytes
// a converter must leave alone can be told from bytes it wrote.
class Planes {
 public:
  Planes(const Geometry& g, uint8_t fill)
      : m_geometry(g), m_luma(g.LumaBytes()), m_u(g.ChromaBytes()), m_v(g.ChromaBytes()) {
    m_luma.Fill(fill);
    m_u.Fill(fill);
    m_v.Fill(fill);
  }

  void Convert(PlanarConverter convert, const uint8_t* source, int32_t height) {
    convert(m_luma.data(), m_u.data(), m_v.data(), m_geometry.LumaStride(), m_geometry.ChromaStride(), source,
            m_geometry.SourceStride(), m_geometry.width, height);
  }
  void Convert(PlanarConverter convert, const uint8_t* source) { Convert(convert, source, m_geometry.height); }

  std::vector<uint8_t> Luma() const { return Bytes(m_luma); }
  std::vector<uint8_t> U() const { return Bytes(m_u); }
  std::vector<uint8_t> V() const { return Bytes(m_v); }
  bool CanariesIntact() const { return m_luma.CanaryIntact() && m_u.CanaryIntact() && m_v.CanaryIntact(); }

 private:
  static std::vector<uint8_t> Bytes(const GuardedBuffer& b) { return {b.data(), b.data() + b.size()}; }

  Geometry m_geometry;
  GuardedBuffer m_luma, m_u, m_v;
};

struct ExpectedPlanes {
  std::vector<uint8_t> luma, u, v;
};

// The conversion rules written out sample by sample, independently of the
// converters' row-pair walk: everything outside the written samples keeps `fill`.
ExpectedPlanes Model(const Geometry& g, const uint8_t* source, const GroupLayout& layout, uint8_t fill) {
  ExpectedPlanes out{std::vector<uint8_t>(g.LumaBytes(), fill), std::vector<uint8_t>(g.ChromaBytes(), fill),
                     std::vector<uint8_t>(g.ChromaBytes(), fill)};
  const uint32_t rows = g.Rows();
  auto displayRow = [&](uint32_t r) {
    const uint32_t memoryRow = g.height < 0 ? rows - 1 - r : r;
    return source + static_cast<size_t>(memoryRow) * g.SourceStride();
  };
  for (uint32_t k = 0; k < rows / 2; ++k) {
    const uint8_t* t = displayRow(2 * k);
    const uint8_t* b = displayRow(2 * k + 1);
    for (uint32_t j = 0; j < g.width / 2; ++j) {
      const uint8_t* tg = t + 4 * j;
      const uint8_t* bg = b + 4 * j;
      const size_t top = static_cast<size_t>(2 * k) * g.LumaStride() + 2 * j;
      const size_t bottom = top + g.LumaStride();
      out.luma[top] = tg[layout.leftLuma];
      out.luma[top + 1] = tg[layout.rightLuma];
      out.luma[bottom] = bg[layout.leftLuma];
      out.luma[bottom + 1] = bg[layout.rightLuma];
      const size_t c = static_cast<size_t>(k) * g.ChromaStride() + j;
      out.u[c] = static_cast<uint8_t>((tg[layout.u] + bg[layout.u] + 1) / 2);
      out.v[c] = static_cast<uint8_t>((tg[layout.v] + bg[layout.v] + 1) / 2);
    }
  }
  return out;
}

void ExpectPlanesEqual(const Planes& actual, const ExpectedPlanes& expected) {
  EXPECT_EQ(actual.Luma(), expected.luma);
  EXPECT_EQ(actual.U(), expected.u);
  EXPECT_EQ(actual.V(), expected.v);
  EXPECT_TRUE(actual.CanariesIntact());
}

void ExpectSamePlanes(const Planes& actual, const Planes& expected) {
  EXPECT_EQ(actual.Luma(), expected.Luma());
  EXPECT_EQ(actual.U(), expected.U());
  EXPECT_EQ(actual.V(), expected.V());
  EXPECT_TRUE(actual.CanariesIntact());
}

constexpr uint8_t kFill = 0xC3;

// ---- Rounding of the chroma means, through every form ----

class YuvToPlanarForms : public testing::TestWithParam<Form> {
 protected:
  void SetUp() override { SkipUnlessSupported(GetParam()); }
};

struct RoundingCase {
  uint8_t top, bottom, mean;
};

TEST_P(YuvToPlanarForms, ChromaMeansRoundHalfUp) {
  const RoundingCase cases[] = {{10, 11, 11},    {11, 10, 11},    {0, 1, 1},       {1, 0, 1},
                                {254, 255, 255}, {255, 254, 255}, {255, 255, 255}, {0, 0, 0}};
  const Form& form = GetParam();
  // 27 pairs: a wide SIMD step, a single step and pairs finished one at a time.
  const Geometry g{54, 2, 0, 0, 0};
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.top} << " over " << int{c.bottom});
    GuardedBuffer source(g.SourceBytes());
    source.FillRandom(c.top * 256u + c.bottom);
    uint8_t* top = source.data();
    uint8_t* bottom = source.data() + g.SourceStride();
    for (uint32_t j = 0; j < g.width / 2; ++j) {
      // U in the given order, V the other way round: both must round the same.
      top[4 * j + form.layout.u] = c.top;
      bottom[4 * j + form.layout.u] = c.bottom;
      top[4 * j + form.layout.v] = c.bottom;
      bottom[4 * j + form.layout.v] = c.top;
    }
    Planes planes(g, kFill);
    planes.Convert(form.convert, source.data());
    EXPECT_EQ(planes.U(), std::vector<uint8_t>(g.width / 2, c.mean));
    EXPECT_EQ(planes.V(), std::vector<uint8_t>(g.width / 2, c.mean));
    EXPECT_TRUE(planes.CanariesIntact());
  }
}

// Widths below 2 and heights of magnitude below 2 write nothing; the planes are
// sized exactly for what the geometry describes, so a stray write faults.
TEST_P(YuvToPlanarForms, DegenerateFramesWriteNothing) {
  const Geometry cases[] = {{0, 4, 0, 0, 0},   {1, 4, 0, 1, 1}, {1, -4, 3, 0, 0}, {0, -3, 5, 0, 0},
                            {8, 0, 0, 0, 0},   {8, 1, 0, 0, 0}, {8, -1, 0, 0, 0}, {40, 1, 3, 0, 0},
                            {40, -1, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}};
  for (const Geometry& g : cases) {
    GuardedBuffer source(g.SourceBytes());
    source.FillRandom(g.width + 7);
    SCOPED_TRACE(Describe(g, source.data()));
    Planes planes(g, kFill);
    planes.Convert(GetParam().convert, source.data());
    ExpectPlanesEqual(
        planes, ExpectedPlanes{std::vector<uint8_t>(g.LumaBytes(), kFill), std::vector<uint8_t>(g.ChromaBytes(), kFill),
                               std::vector<uint8_t>(g.ChromaBytes(), kFill)});
  }
}

// ---- Every form gives the plain form's bytes ----

std::vector<Geometry> EquivalenceGeometries() {
  std::vector<Geometry> cases;
  const int32_t heights[] = {4, -4, 3, -5, 6, -2};
  // Odd paddings put every other row, and with it the kernels' loads and stores,
  // at odd addresses.
  const int32_t paddings[] = {0, 1, 3, 6};
  for (uint32_t width = 0; width <= 70; ++width) {
    for (uint32_t h = 0; h < 2; ++h) {
      cases.push_back({width, heights[(width + 3 * h) % 6], paddings[width % 4], paddings[(width + h) % 4],
                       paddings[(width + 2 * h) % 3]});
    }
  }
  for (uint32_t width : {0u, 1u, 7u, 16u, 17u, 33u, 48u}) {
    for (int32_t height : {0, 1, -1, 2, -2}) cases.push_back({width, height, 1, 0, 0});
  }
  for (uint32_t width : {637u, 640u, 1918u, 1920u}) {
    cases.push_back({width, 2, 0, 0, 0});
    cases.push_back({width, -3, 5, 3, 1});
    cases.push_back({width, 5, 64, 16, 8});
    cases.push_back({width, -4, 1, 1, 0});
  }
  return cases;
}

class YuvToPlanarSimdForms : public YuvToPlanarForms {};

// Converts one frame with the form and with its plain form into `plain`.
void ExpectSimdMatchesPlain(const Form& form, const Geometry& g, const GuardedBuffer& source, Planes& plain) {
  plain.Convert(form.plain, source.data());
  Planes simd(g, kFill);
  simd.Convert(form.convert, source.data());
  ExpectSamePlanes(simd, plain);
}

TEST_P(YuvToPlanarSimdForms, MatchesPlainFormOnRandomFrames) {
  const Form& form = GetParam();
  uint32_t seed = 1;
  for (const Geometry& g : EquivalenceGeometries()) {
    GuardedBuffer source(g.SourceBytes());
    source.FillRandom(seed++);
    SCOPED_TRACE(Describe(g, source.data()));
    Planes plain(g, kFill);
    ExpectSimdMatchesPlain(form, g, source, plain);
    // The bytes outside the written samples are checked on the reference too.
    ExpectPlanesEqual(plain, Model(g, source.data(), form.layout, kFill));
    if (HasFailure()) return;  // one geometry's report is enough
  }
}

// Frames with planes of several megabytes take a path of their own, whose stores
// depend on each destination row's alignment: tight planes keep every row aligned,
// paddings misalign some rows of some planes, and odd widths leave tails.
TEST_P(YuvToPlanarSimdForms, MatchesPlainFormOnLargeFrames) {
  const Form& form = GetParam();
  const Geometry cases[] = {{1920, 1088, 0, 0, 0},  {1920, -1090, 0, 8, 0}, {1918, 1100, 4, 0, 3},
                            {1937, -1101, 1, 7, 5}, {2048, 1024, 0, 16, 8}, {1366, -1538, 2, 2, 1}};
  uint32_t seed = 77;
  for (const Geometry& g : cases) {
    GuardedBuffer source(g.SourceBytes());
    source.FillRandom(seed++);
    SCOPED_TRACE(Describe(g, source.data()));
    Planes plain(g, kFill);
    ExpectSimdMatchesPlain(form, g, source, plain);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(AllForms, YuvToPlanarForms, testing::ValuesIn(kForms), FormName);
INSTANTIATE_TEST_SUITE_P(SimdForms, YuvToPlanarSimdForms,
                         testing::Values(kForms[1], kForms[2], kForms[4], kForms[5], kForms[6], kForms[7]), FormName);

// ---- The plain forms against the rules ----

class YuvToPlanarPlainForms : public YuvToPlanarForms {};

TEST_P(YuvToPlanarPlainForms, FollowsTheModelOnPaddedFrames) {
  const Form& form = GetParam();
  const Geometry cases[] = {{6, 4, 4, 2, 1}, {6, -4, 0, 0, 3}, {37, 6, 6, 3, 2}, {37, -7, 1, 5, 0},
                            {2, 2, 0, 0, 0}, {3, -3, 2, 1, 1}, {16, 5, 0, 0, 0}};
  for (const Geometry& g : cases) {
    GuardedBuffer source(g.SourceBytes());
    source.FillRandom(g.width * 31 + g.Rows());
    SCOPED_TRACE(Describe(g, source.data()));
    Planes planes(g, kFill);
    planes.Convert(form.convert, source.data());
    ExpectPlanesEqual(planes, Model(g, source.data(), form.layout, kFill));
  }
}

TEST_P(YuvToPlanarPlainForms, NegativeHeightReadsTheRowsInReverse) {
  const Form& form = GetParam();
  const Geometry g{10, 4, 3, 1, 2};
  GuardedBuffer source(g.SourceBytes());
  source.FillRandom(11);
  GuardedBuffer reversed(g.SourceBytes());
  reversed.Fill(0);
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t i = 0; i < 2 * g.width; ++i) {
      reversed.data()[r * g.SourceStride() + i] = source.data()[(3 - r) * g.SourceStride() + i];
    }
  }
  Planes upward(g, kFill);
  upward.Convert(form.convert, source.data(), -4);
  Planes downward(g, kFill);
  downward.Convert(form.convert, reversed.data(), 4);
  ExpectSamePlanes(upward, downward);
  // And not trivially so: the two orders differ on this source.
  Planes unreversed(g, kFill);
  unreversed.Convert(form.convert, source.data(), 4);
  EXPECT_NE(unreversed.Luma(), upward.Luma());
}

TEST_P(YuvToPlanarPlainForms, OddPositiveHeightNeverReadsTheLastRow) {
  const Form& form = GetParam();
  // Only four rows exist: the guard page sits where a fifth row would start.
  const Geometry four{12, 4, 2, 0, 0};
  GuardedBuffer source(four.SourceBytes());
  source.FillRandom(5);
  const Geometry five{12, 5, 2, 0, 0};
  Planes planes(five, kFill);
  planes.Convert(form.convert, source.data());
  ExpectPlanesEqual(planes, Model(five, source.data(), form.layout, kFill));
}

TEST_P(YuvToPlanarPlainForms, OddNegativeHeightNeverReadsTheFirstRow) {
  const Form& form = GetParam();
  const Geometry g{12, -5, 2, 1, 1};
  std::vector<uint8_t> results[2][3];
  for (int poison = 0; poison < 2; ++poison) {
    GuardedBuffer source(g.SourceBytes());
    source.FillRandom(9);
    for (int i = 0; i < g.SourceStride(); ++i) source.data()[i] = poison ? 0xFF : 0x00;
    Planes planes(g, kFill);
    planes.Convert(form.convert, source.data());
    // Rows 4 down to 1 are the frame of height -4 that starts one row later.
    Planes fromRowOne(g, kFill);
    fromRowOne.Convert(form.convert, source.data() + g.SourceStride(), -4);
    ExpectSamePlanes(planes, fromRowOne);
    results[poison][0] = planes.Luma();
    results[poison][1] = planes.U();
    results[poison][2] = planes.V();
  }
  for (int plane = 0; plane < 3; ++plane) EXPECT_EQ(results[0][plane], results[1][plane]);
}

TEST_P(YuvToPlanarPlainForms, OddWidthLeavesTheLastLumaColumn) {
  const Form& form = GetParam();
  const Geometry g{37, 4, 2, 3, 4};
  GuardedBuffer source(g.SourceBytes());
  source.FillRandom(37);
  Planes planes(g, kFill);
  planes.Convert(form.convert, source.data());
  const std::vector<uint8_t> luma = planes.Luma();
  const std::vector<uint8_t> u = planes.U();
  for (uint32_t r = 0; r < 4; ++r) {
    const uint8_t* row = source.data() + r * g.SourceStride();
    EXPECT_EQ(luma[r * g.LumaStride() + 35], row[4 * 17 + form.layout.rightLuma]) << "row " << r;
    EXPECT_EQ(luma[r * g.LumaStride() + 36], kFill) << "row " << r;
  }
  for (uint32_t k = 0; k < 2; ++k) {
    const uint8_t* t = source.data() + 2 * k * g.SourceStride();
    const uint8_t* b = t + g.SourceStride();
    EXPECT_EQ(u[k * g.ChromaStride() + 17], (t[4 * 17 + form.layout.u] + b[4 * 17 + form.layout.u] + 1) / 2);
  }
  EXPECT_EQ(u[18], kFill) << "the chroma padding after sample 17";
}

INSTANTIATE_TEST_SUITE_P(PlainForms, YuvToPlanarPlainForms, testing::Values(kForms[0], kForms[3]), FormName);

// ---- MMX state ----

TEST(YuvToPlanarMmx, LeavesTheMmxStateEmpty) {
  if ((DetectCpuFeatures() & kCpuMmx) == 0) GTEST_SKIP() << "no MMX";
  const Geometry g{32, 2, 0, 0, 0};
  GuardedBuffer source(g.SourceBytes());
  source.FillRandom(3);
  for (PlanarConverter convert : {Yuy2ToYuv420Mmx, UyvyToYuv420Mmx}) {
    Planes planes(g, kFill);
    planes.Convert(convert, source.data());
    // x87 arithmetic after a routine that left MMX registers in use overflows the
    // register stack and yields NaN.
    volatile long double operand = 1.25L;
    volatile long double result = operand * 3.0L + 0.5L;
    EXPECT_EQ(result, 4.25L);
  }
}

}  // namespace
