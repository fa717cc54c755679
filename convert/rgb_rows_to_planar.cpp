// Workers of the RGB front end: `rows` rows `sourceStep` bytes apart, as wide as
// the narrower of source and destination, chroma rows half a luma stride apart.
#include "converters.h"
#include "rgb_to_planar_walk.h"

namespace {

void WalkRgbRows(const CRgbRowPairKernels& kernels, uint8_t* luma, uint8_t* u, uint8_t* v,
                 const uint8_t* firstRow, uint32_t rows, uint32_t sourceWidth,
                 uint32_t destinationWidth, int32_t lumaStride, int32_t sourceStep,
                 const ColourConstants* colour) {
  const uint32_t width = sourceWidth < destinationWidth ? sourceWidth : destinationWidth;
  WalkRgbRowPairs(kernels, luma, u, v, lumaStride, lumaStride / 2, firstRow, sourceStep, width,
                  rows / 2, colour);
}

}  // namespace

#define VK_DEFINE_RGB_ROWS(name, kernels)                                                       \
  void name(uint8_t* luma, uint8_t* u, uint8_t* v, const uint8_t* firstRow, uint32_t rows,      \
            uint32_t sourceWidth, uint32_t destinationWidth, int32_t lumaStride,                \
            int32_t sourceStep, const ColourConstants* colour) {                                \
    WalkRgbRows(kernels, luma, u, v, firstRow, rows, sourceWidth, destinationWidth, lumaStride, \
                sourceStep, colour);                                                            \
  }

VK_DEFINE_RGB_ROWS(Rgb24ToYuv420, kRgb24Plain)
VK_DEFINE_RGB_ROWS(Rgb24ToYuv420Mmx, kRgb24Mmx)
VK_DEFINE_RGB_ROWS(Rgb24ToYuv420Sse2, kRgb24Sse2)
VK_DEFINE_RGB_ROWS(Rgb24ToYuv420Avx2, kRgb24Avx2)
VK_DEFINE_RGB_ROWS(Rgb32ToYuv420AnyWidth, kRgb32Plain)
VK_DEFINE_RGB_ROWS(Rgb32ToYuv420AnyWidthMmx, kRgb32Mmx)
VK_DEFINE_RGB_ROWS(Rgb32ToYuv420AnyWidthSse2, kRgb32Sse2)
VK_DEFINE_RGB_ROWS(Rgb32ToYuv420AnyWidthAvx2, kRgb32Avx2)

#undef VK_DEFINE_RGB_ROWS
