// The fixed-point constants of every YUV <-> RGB route, one record per matrix and
// range. A route is handed the record of the frame it converts and every form of
// it (plain and SIMD) reads its multipliers from there: the arithmetic is written
// once, the colour is data.
#pragma once

#include <stdint.h>

// The numbering of the application interface's matrix and range codes.
enum : uint32_t { kColourMatrixBt601 = 1, kColourMatrixBt709 = 2, kColourMatrixBt2020 = 3 };
enum : uint32_t { kColourRangeLimited = 1, kColourRangeFull = 2 };

// Eight 16-bit lanes, equal unless said otherwise, aligned so that a multiply can
// take them from memory.
struct alignas(16) ColourLanes {
  uint16_t lane[8];
};

// YUV to RGB. With Y, U, V the raw bytes, each channel of a pixel is
//   a     = lumaScale x Y - lumaOffset
//   blue  = ((a >> 1) + floor(blueFromU x U / 65536) + blueBias) >> 6
//   green = (a - floor(greenFromU x U / 65536) - floor(greenFromV x V / 65536) + greenBias) >> 7
//   red   = (a + floor(redFromV x V / 65536) + redBias) >> 7
// clamped to 0..255, where U and V here stand for the byte shifted up by 8: the
// multipliers are the high-multiply factors of chroma in the upper byte of a lane.
// Every part is within a signed 16-bit lane for every record (checked where the
// records are made); a channel's sum of two parts may not be, and a saturating
// add of them still shifts to a value that clamps the same.
struct YuvToRgbConstants {
  ColourLanes lumaScale, lumaOffset;
  ColourLanes blueFromU, greenFromU, greenFromV, redFromV;
  ColourLanes blueBias, greenBias, redBias;  // two's complement
};

// The YUV to RGB constants as the AVX2 packed kernels take them, a pixel pair
// to each 32-bit lane: the first 16 bits of a lane for the pair's first pixel
// (or its U), the second for its second (or V). The kernels use the luma product
// (lumaScale x Y) without its offset, which these take instead:
//   blueRedFactors: blueFromU, redFromV
//   blueRedBias:    blueBias less half the offset; redBias less the offset,
//                   plus 32768 (red's sum is kept in unsigned lanes, raised)
//   greenFactors:   greenFromU, greenFromV
//   greenLift:      greenBias less the offset, in every lane
struct PackedYuvToRgbLanes {
  ColourLanes blueRedFactors, blueRedBias, greenFactors, greenLift;
};

// RGB to YUV, from 8-bit channels:
//   Y = ((lumaRed R + lumaGreen G + lumaBlue B) >> 8) + lumaOffset
//   U = ((uRed SR + uGreen SG + uBlue SB) >> 10) + 128, SR..SB the sums of a 2 x 2 block
//   V likewise with vRed, vGreen, vBlue.
// Each chroma row of weights sums to zero, so grey has no colour in any record.
struct RgbToYuvConstants {
  int32_t lumaRed, lumaGreen, lumaBlue, lumaOffset;
  int32_t uRed, uGreen, uBlue;
  int32_t vRed, vGreen, vBlue;
};

struct ColourConstants {
  YuvToRgbConstants toRgb;
  RgbToYuvConstants toYuv;
  PackedYuvToRgbLanes toRgbPacked;  // toRgb, arranged
};

// The record of a matrix and range code; any other code gives BT.601 limited range.
const ColourConstants& ColourConstantsOf(uint32_t matrix, uint32_t range);

// BT.601 in limited range, what every route gave before frames stated their colour.
extern const ColourConstants& kBt601Limited;
