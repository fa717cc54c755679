// Every record is derived here from its standard's Kr and Kb, rounded to nearest.
//
// YUV to RGB: with Y' = (Y - y0) ys and Cb, Cr = (U, V - 128) cs,
//   R = Y' + 2 (1 - Kr) Cr
//   G = Y' - 2 Kb (1 - Kb) / Kg Cb - 2 Kr (1 - Kr) / Kg Cr
//   B = Y' + 2 (1 - Kb) Cb
// (limited range: y0 = 16, ys = 255 / 219, cs = 255 / 224; full: y0 = 0, ys = cs = 1).
// Each factor times 256, rounded, is the 8-bit coefficient; the lane constants
// hold them at the precision each channel keeps (blue 6 fraction bits, green and
// red 7) as high-multiply factors, so that a product keeps all eight bits of its
// coefficient and loses only its floor. Luma's factor at 7 bits, ys x 128, is a
// whole number for both ranges (149, 128).
//
// RGB to YUV: Y = y0 + (Kr R + Kg G + Kb B) ys', Cb = 128 + (B - Y) / (2 (1 - Kb)) cs',
// Cr = 128 + (R - Y) / (2 (1 - Kr)) cs' (ys' = 219 / 255, cs' = 224 / 255 limited;
// 1 full), each weight times 256. Rounding alone can leave a row of weights a unit
// off the sum it must have: luma's must take white to the top of its range
// through the truncating shift (220 limited, 256 full), each chroma row's must be
// zero so that grey has no colour. Where it is off, the weight whose rounding went
// furthest the other way moves by one; BT.601's rows need no move.
#include "colour_constants.h"

namespace {

struct Standard {
  double kr, kb;
};
constexpr Standard kBt601 = {0.299, 0.114};
constexpr Standard kBt709 = {0.2126, 0.0722};
constexpr Standard kBt2020 = {0.2627, 0.0593};

struct Range {
  double lumaScale, chromaScale;  // of the bytes, from YUV to RGB
  int32_t lumaFloor, lumaTop;
};
constexpr Range kLimited = {255.0 / 219.0, 255.0 / 224.0, 16, 235};
constexpr Range kFull = {1.0, 1.0, 0, 255};

// std::lround is not constexpr. Adding a half misrounds only a value a hair
// below a half-way point, and no weight here comes near one (the static_asserts
// below pin BT.601's).
constexpr int32_t RoundToNearest(double x) {
  return x >= 0 ? static_cast<int32_t>(x + 0.5)     // NOLINT(bugprone-incorrect-roundings)
                : -static_cast<int32_t>(-x + 0.5);  // NOLINT(bugprone-incorrect-roundings)
}

constexpr int32_t Fixed(double x) { return RoundToNearest(256.0 * x); }

// The part of a channel's sum taken from luma, less this, fits a signed lane for
// every record together with each chroma part (see PartsFitLanes).
constexpr int32_t kLumaPartOffset = 5632;

constexpr ColourLanes Lanes(int32_t value) {
  const uint16_t v = static_cast<uint16_t>(value & 0xFFFF);
  return {{v, v, v, v, v, v, v, v}};
}

constexpr YuvToRgbConstants ToRgb(const Standard& s, const Range& r) {
  const double kg = 1.0 - s.kr - s.kb;
  const int32_t luma = Fixed(r.lumaScale);
  const int32_t blueU = Fixed(r.chromaScale * 2.0 * (1.0 - s.kb));
  const int32_t greenU = Fixed(r.chromaScale * 2.0 * s.kb * (1.0 - s.kb) / kg);
  const int32_t greenV = Fixed(r.chromaScale * 2.0 * s.kr * (1.0 - s.kr) / kg);
  const int32_t redV = Fixed(r.chromaScale * 2.0 * (1.0 - s.kr));
  const int32_t k = kLumaPartOffset;
  // The sums, before the shift by 8: luma (Y - y0) + 128 + chroma (X - 128).
  const int32_t lumaAt7 = luma * r.lumaFloor / 2;
  return {Lanes(luma / 2),
          Lanes(k),
          Lanes(blueU * 64),
          Lanes(greenU * 128),
          Lanes(greenV * 128),
          Lanes(redV * 128),
          Lanes(k / 2 - lumaAt7 / 2 + 32 - blueU * 32),
          Lanes(k - lumaAt7 + 64 + (greenU + greenV) * 64),
          Lanes(k - lumaAt7 + 64 - redV * 64)};
}

// Rounds `count` (2 or 3) weights and moves the one rounded furthest from `sum`
// by a unit until they add up to it.
struct Weights {
  int32_t first, second, third;
};

constexpr Weights RoundedToSum(int count, double first, double second, double third, int32_t sum) {
  const double exact[3] = {256.0 * first, 256.0 * second, 256.0 * third};
  int32_t rounded[3] = {RoundToNearest(exact[0]), RoundToNearest(exact[1]),
                        count == 3 ? RoundToNearest(exact[2]) : 0};
  for (int guard = 0; guard < 3; ++guard) {
    const int32_t missing = sum - rounded[0] - rounded[1] - rounded[2];
    if (missing == 0) break;
    const int32_t unit = missing > 0 ? 1 : -1;
    int best = 0;
    for (int i = 1; i < count; ++i) {
      if ((exact[i] - rounded[i]) * unit > (exact[best] - rounded[best]) * unit) best = i;
    }
    rounded[best] += unit;
  }
  return {rounded[0], rounded[1], rounded[2]};
}

constexpr RgbToYuvConstants ToYuv(const Standard& s, const Range& r) {
  const double kg = 1.0 - s.kr - s.kb;
  const double ys = 1.0 / r.lumaScale, cs = 0.5 / r.chromaScale;
  const int32_t lumaSpan = r.lumaTop - r.lumaFloor;
  // The least sum whose truncated product with white is lumaSpan.
  const int32_t lumaSum = (lumaSpan * 256 + 254) / 255;
  const Weights luma = RoundedToSum(3, s.kr * ys, kg * ys, s.kb * ys, lumaSum);
  const int32_t half = Fixed(cs);
  const Weights u = RoundedToSum(2, -cs * s.kr / (1.0 - s.kb), -cs * kg / (1.0 - s.kb), 0.0, -half);
  const Weights v = RoundedToSum(2, -cs * kg / (1.0 - s.kr), -cs * s.kb / (1.0 - s.kr), 0.0, -half);
  return {luma.first, luma.second, luma.third, r.lumaFloor, u.first,
          u.second,   half,        half,       v.first,     v.second};
}

constexpr ColourLanes PairedLanes(int32_t first, int32_t second) {
  const uint16_t a = static_cast<uint16_t>(first & 0xFFFF),
                 b = static_cast<uint16_t>(second & 0xFFFF);
  return {{a, b, a, b, a, b, a, b}};
}

constexpr PackedYuvToRgbLanes PackedOf(const YuvToRgbConstants& c) {
  const int32_t offset = c.lumaOffset.lane[0];
  return {PairedLanes(c.blueFromU.lane[0], c.redFromV.lane[0]),
          PairedLanes(c.blueBias.lane[0] - offset / 2, c.redBias.lane[0] - offset + 32768),
          PairedLanes(c.greenFromU.lane[0], c.greenFromV.lane[0]),
          Lanes(c.greenBias.lane[0] - offset)};
}

constexpr ColourConstants Make(const Standard& s, const Range& r) {
  return {ToRgb(s, r), ToYuv(s, r), PackedOf(ToRgb(s, r))};
}

constexpr int32_t Signed(const ColourLanes& lanes) { return static_cast<int16_t>(lanes.lane[0]); }

constexpr bool FitsLane(int32_t low, int32_t high) { return low >= -32768 && high <= 32767; }

// Every part a SIMD form computes on its own, over all bytes, is exact in a signed lane.
constexpr bool PartsFitLanes(const YuvToRgbConstants& c) {
  const int32_t lumaHigh = c.lumaScale.lane[0] * 255 - c.lumaOffset.lane[0];
  const int32_t blueHigh = c.blueFromU.lane[0] * 255 / 256;
  const int32_t greenLow = -(c.greenFromU.lane[0] * 255 / 256) - c.greenFromV.lane[0] * 255 / 256;
  const int32_t redHigh = c.redFromV.lane[0] * 255 / 256;
  return FitsLane(-c.lumaOffset.lane[0], lumaHigh) &&
         FitsLane(Signed(c.blueBias), Signed(c.blueBias) + blueHigh) &&
         FitsLane(Signed(c.greenBias) + greenLow, Signed(c.greenBias)) &&
         FitsLane(Signed(c.redBias), Signed(c.redBias) + redHigh);
}

// The AVX2 packed kernels take the luma product (scale x Y) without its offset,
// each channel's constant taking the offset instead. Blue adds half the product
// to its part less half the offset, in signed lanes: the offset must be even and
// the part so moved a signed lane for every byte. Red adds the product to its
// part in unsigned lanes, the sum kept 32768 higher: the part so raised must be a
// whole unsigned lane for every byte. Green adds the product to its bias less the
// offset (the lift) and takes its two products off with unsigned saturation: the
// lift must be at least 0 and the product plus the lift an unsigned lane.
constexpr bool PackedPartsFitLanes(const YuvToRgbConstants& c) {
  const int32_t offset = c.lumaOffset.lane[0];
  const int32_t blueLow = Signed(c.blueBias) - offset / 2;
  const int32_t redLow = Signed(c.redBias) - offset + 32768;
  const int32_t lift = Signed(c.greenBias) - offset;
  return offset % 2 == 0 && FitsLane(blueLow, blueLow + c.blueFromU.lane[0] * 255 / 256) &&
         redLow >= 0 && redLow + c.redFromV.lane[0] * 255 / 256 <= 65535 && lift >= 0 &&
         c.lumaScale.lane[0] * 255 + lift <= 65535;
}

constexpr ColourConstants kTable[3][2] = {
    {Make(kBt601, kLimited), Make(kBt601, kFull)},
    {Make(kBt709, kLimited), Make(kBt709, kFull)},
    {Make(kBt2020, kLimited), Make(kBt2020, kFull)},
};

constexpr bool EveryRecordFits() {
  for (const auto& matrix : kTable) {
    for (const ColourConstants& record : matrix) {
      if (!PartsFitLanes(record.toRgb) || !PackedPartsFitLanes(record.toRgb)) return false;
    }
  }
  return true;
}
static_assert(EveryRecordFits(), "a lane constant leaves its 16 bits");

// What the routes always gave for BT.601 limited range.
constexpr ColourConstants kBt601LimitedRecord = kTable[0][0];
static_assert(kBt601LimitedRecord.toRgb.lumaScale.lane[0] == 149 &&
                  kBt601LimitedRecord.toRgb.blueFromU.lane[0] == 516 * 64 &&
                  kBt601LimitedRecord.toRgb.greenFromU.lane[0] == 100 * 128 &&
                  kBt601LimitedRecord.toRgb.greenFromV.lane[0] == 208 * 128 &&
                  kBt601LimitedRecord.toRgb.redFromV.lane[0] == 409 * 128,
              "BT.601 limited range changed");
static_assert(kBt601LimitedRecord.toYuv.lumaRed == 66 &&
                  kBt601LimitedRecord.toYuv.lumaGreen == 129 &&
                  kBt601LimitedRecord.toYuv.lumaBlue == 25 &&
                  kBt601LimitedRecord.toYuv.uRed == -38 &&
                  kBt601LimitedRecord.toYuv.uGreen == -74 &&
                  kBt601LimitedRecord.toYuv.uBlue == 112 && kBt601LimitedRecord.toYuv.vRed == 112 &&
                  kBt601LimitedRecord.toYuv.vGreen == -94 && kBt601LimitedRecord.toYuv.vBlue == -18,
              "BT.601 limited range changed");

}  // namespace

const ColourConstants& kBt601Limited = kTable[0][0];

const ColourConstants& ColourConstantsOf(uint32_t matrix, uint32_t range) {
  if (matrix < kColourMatrixBt601 || matrix > kColourMatrixBt2020) return kBt601Limited;
  if (range != kColourRangeLimited && range != kColourRangeFull) return kBt601Limited;
  return kTable[matrix - 1][range - 1];
}
