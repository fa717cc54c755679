// The plain row-pair kernels and the one place where the RGB to YUV colour
// arithmetic is written in plain code: 8-bit integer BT.601 studio range. The
// SIMD kernels compute the same integers and so give the same bytes.
#include "rgb_to_planar_kernels.h"

namespace {

struct CRgb {
  int32_t red;
  int32_t green;
  int32_t blue;
};

// No rounding term: the sum is truncated, which keeps luma in 16..235.
uint8_t LumaOf(const CRgb& pixel) {
  return static_cast<uint8_t>(((66 * pixel.red + 129 * pixel.green + 25 * pixel.blue) >> 8) + 16);
}

// `sum` holds each channel summed over a 2 x 2 block: the shift by 10 takes the
// mean of four and the coefficient scale of 256 at once, rounding towards minus
// infinity. Results lie in 16..239, so nothing is clamped.
uint8_t BlueDifferenceOf(const CRgb& sum) {
  return static_cast<uint8_t>(((112 * sum.blue - 74 * sum.green - 38 * sum.red) >> 10) + 128);
}

uint8_t RedDifferenceOf(const CRgb& sum) {
  return static_cast<uint8_t>(((112 * sum.red - 94 * sum.green - 18 * sum.blue) >> 10) + 128);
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

template <typename Layout>
void ConvertRowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                    uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  for (uint32_t pair = 0; pair < pairs; ++pair) {
    const CRgb block[4] = {Layout::At(top), Layout::At(top + Layout::kBytes), Layout::At(bottom),
                           Layout::At(bottom + Layout::kBytes)};
    lumaTop[0] = LumaOf(block[0]);
    lumaTop[1] = LumaOf(block[1]);
    lumaBottom[0] = LumaOf(block[2]);
    lumaBottom[1] = LumaOf(block[3]);
    CRgb sum = {0, 0, 0};
    for (const CRgb& pixel : block) {
      sum.red += pixel.red;
      sum.green += pixel.green;
      sum.blue += pixel.blue;
    }
    u[pair] = BlueDifferenceOf(sum);
    v[pair] = RedDifferenceOf(sum);
    top += 2 * Layout::kBytes;
    bottom += 2 * Layout::kBytes;
    lumaTop += 2;
    lumaBottom += 2;
  }
}

}  // namespace

void Rgb32RowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                  uint8_t* u, uint8_t* v, uint32_t pairs) {
  ConvertRowPair<CBgra32>(top, bottom, lumaTop, lumaBottom, u, v, pairs);
}

void Rgb24RowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                  uint8_t* u, uint8_t* v, uint32_t pairs) {
  ConvertRowPair<CBgr24>(top, bottom, lumaTop, lumaBottom, u, v, pairs);
}

void Rgb555RowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                   uint8_t* u, uint8_t* v, uint32_t pairs) {
  ConvertRowPair<CRgb555>(top, bottom, lumaTop, lumaBottom, u, v, pairs);
}

void Rgb565RowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                   uint8_t* u, uint8_t* v, uint32_t pairs) {
  ConvertRowPair<CRgb565>(top, bottom, lumaTop, lumaBottom, u, v, pairs);
}
