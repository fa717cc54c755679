// The plain row-pair kernels and the one place where the RGB to YUV colour
// arithmetic is written in plain code: 8-bit integer weights of the frame's
// matrix and range (colour_constants.h). The SIMD kernels compute the same
// integers and so give the same bytes.
#include "rgb_to_planar_kernels.h"

namespace {

struct CRgb {
  int32_t red;
  int32_t green;
  int32_t blue;
};

// No rounding term: the sum is truncated, which keeps limited-range luma in 16..235.
uint8_t LumaOf(const CRgb& pixel, const RgbToYuvConstants& k) {
  return static_cast<uint8_t>(
      ((k.lumaRed * pixel.red + k.lumaGreen * pixel.green + k.lumaBlue * pixel.blue) >> 8) +
      k.lumaOffset);
}

// `sum` holds each channel summed over a 2 x 2 block: the shift by 10 takes the
// mean of four and the weight scale of 256 at once, rounding towards minus
// infinity. Each row of weights sums to zero and its largest is at most 128, so
// the results lie in 0..255 and nothing is clamped.
uint8_t BlueDifferenceOf(const CRgb& sum, const RgbToYuvConstants& k) {
  return static_cast<uint8_t>(
      ((k.uBlue * sum.blue + k.uGreen * sum.green + k.uRed * sum.red) >> 10) + 128);
}

uint8_t RedDifferenceOf(const CRgb& sum, const RgbToYuvConstants& k) {
  return static_cast<uint8_t>(
      ((k.vRed * sum.red + k.vGreen * sum.green + k.vBlue * sum.blue) >> 10) + 128);
}

// Pixel layouts: byte size and widening to 8-bit channels.
struct CBgra32 {
  static constexpr uint32_t kBytes = 4;
  static CRgb At(const uint8_t* pixel) { return {pixel[2], pixel[1], pixel[0]}; }
};

struct CBgr24 {
  static constexpr uint32_t kBytes = 3;
  static CRgb At(const uint8_t* pixel) { return {pixel[2], pixel[1], pixel[0]}; }
};

// 16-bit fields are widened by shifting only: the low bits stay zero.
struct CRgb555 {
  static constexpr uint32_t kBytes = 2;
  static CRgb At(const uint8_t* pixel) {
    const int32_t word = pixel[0] | (pixel[1] << 8);
    return {((word >> 10) & 0x1F) << 3, ((word >> 5) & 0x1F) << 3, (word & 0x1F) << 3};
  }
};

struct CRgb565 {
  static constexpr uint32_t kBytes = 2;
  static CRgb At(const uint8_t* pixel) {
    const int32_t word = pixel[0] | (pixel[1] << 8);
    return {((word >> 11) & 0x1F) << 3, ((word >> 5) & 0x3F) << 2, (word & 0x1F) << 3};
  }
};

// `kInterleaved`: U and V of each block side by side from `u` on, `v` unused.
template <typename Layout, bool kInterleaved = false>
void ConvertRowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                    uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs,
                    const RgbToYuvConstants& k) {
  for (uint32_t pair = 0; pair < pairs; ++pair) {
    const CRgb block[4] = {Layout::At(top), Layout::At(top + Layout::kBytes), Layout::At(bottom),
                           Layout::At(bottom + Layout::kBytes)};
    lumaTop[0] = LumaOf(block[0], k);
    lumaTop[1] = LumaOf(block[1], k);
    lumaBottom[0] = LumaOf(block[2], k);
    lumaBottom[1] = LumaOf(block[3], k);
    CRgb sum = {0, 0, 0};
    for (const CRgb& pixel : block) {
      sum.red += pixel.red;
      sum.green += pixel.green;
      sum.blue += pixel.blue;
    }
    if (kInterleaved) {
      u[2 * pair] = BlueDifferenceOf(sum, k);
      u[2 * pair + 1] = RedDifferenceOf(sum, k);
    } else {
      u[pair] = BlueDifferenceOf(sum, k);
      v[pair] = RedDifferenceOf(sum, k);
    }
    top += 2 * Layout::kBytes;
    bottom += 2 * Layout::kBytes;
    lumaTop += 2;
    lumaBottom += 2;
  }
}

}  // namespace

void Rgb32RowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                  uint8_t* u, uint8_t* v, uint32_t pairs, const ColourConstants* colour) {
  ConvertRowPair<CBgra32>(top, bottom, lumaTop, lumaBottom, u, v, pairs, colour->toYuv);
}

void Rgb32RowPairNv12(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                      uint8_t* lumaBottom, uint8_t* uv, uint8_t* v, uint32_t pairs,
                      const ColourConstants* colour) {
  ConvertRowPair<CBgra32, true>(top, bottom, lumaTop, lumaBottom, uv, v, pairs, colour->toYuv);
}

void Rgb24RowPairNv12(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                      uint8_t* lumaBottom, uint8_t* uv, uint8_t* v, uint32_t pairs,
                      const ColourConstants* colour) {
  ConvertRowPair<CBgr24, true>(top, bottom, lumaTop, lumaBottom, uv, v, pairs, colour->toYuv);
}

void Rgb24RowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                  uint8_t* u, uint8_t* v, uint32_t pairs, const ColourConstants* colour) {
  ConvertRowPair<CBgr24>(top, bottom, lumaTop, lumaBottom, u, v, pairs, colour->toYuv);
}

void Rgb555RowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                   uint8_t* u, uint8_t* v, uint32_t pairs, const ColourConstants* colour) {
  ConvertRowPair<CRgb555>(top, bottom, lumaTop, lumaBottom, u, v, pairs, colour->toYuv);
}

void Rgb555RowPairNv12(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                       uint8_t* lumaBottom, uint8_t* uv, uint8_t* v, uint32_t pairs,
                       const ColourConstants* colour) {
  ConvertRowPair<CRgb555, true>(top, bottom, lumaTop, lumaBottom, uv, v, pairs, colour->toYuv);
}

void Rgb565RowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                   uint8_t* u, uint8_t* v, uint32_t pairs, const ColourConstants* colour) {
  ConvertRowPair<CRgb565>(top, bottom, lumaTop, lumaBottom, u, v, pairs, colour->toYuv);
}

void Rgb565RowPairNv12(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                       uint8_t* lumaBottom, uint8_t* uv, uint8_t* v, uint32_t pairs,
                       const ColourConstants* colour) {
  ConvertRowPair<CRgb565, true>(top, bottom, lumaTop, lumaBottom, uv, v, pairs, colour->toYuv);
}

namespace {

template <typename Layout>
void ConvertLumaRow(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                    const RgbToYuvConstants& k) {
  for (uint32_t i = 0; i < pixels; ++i) luma[i] = LumaOf(Layout::At(row + Layout::kBytes * i), k);
}

}  // namespace

void Rgb32LumaRow(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                  const ColourConstants* colour) {
  ConvertLumaRow<CBgra32>(luma, row, pixels, colour->toYuv);
}

void Rgb24LumaRow(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                  const ColourConstants* colour) {
  ConvertLumaRow<CBgr24>(luma, row, pixels, colour->toYuv);
}

void Rgb555LumaRow(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                   const ColourConstants* colour) {
  ConvertLumaRow<CRgb555>(luma, row, pixels, colour->toYuv);
}

void Rgb565LumaRow(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                   const ColourConstants* colour) {
  ConvertLumaRow<CRgb565>(luma, row, pixels, colour->toYuv);
}
