// The planar RGB to 4:2:0 converters: one walk, forms differing in their kernels.
#include "converters.h"
#include "rgb_to_planar_walk.h"

#define VK_DEFINE_RGB_PLANAR(name, kernels)                                                  \
  void name(uint8_t* luma, uint8_t* u, uint8_t* v, int32_t lumaStride, int32_t chromaStride, \
            const uint8_t* source, int32_t sourceStride, uint32_t width, int32_t height,     \
            const ColourConstants* colour) {                                                 \
    WalkRgbFrame(kernels, luma, u, v, lumaStride, chromaStride, source, sourceStride, width, \
                 height, colour);                                                            \
  }

VK_DEFINE_RGB_PLANAR(Rgb32ToYuv420, kRgb32Plain)
VK_DEFINE_RGB_PLANAR(Rgb32ToYuv420Mmx, kRgb32Mmx)
VK_DEFINE_RGB_PLANAR(Rgb32ToYuv420Sse2, kRgb32Sse2)
VK_DEFINE_RGB_PLANAR(Rgb32ToYuv420Avx2, kRgb32Avx2)
VK_DEFINE_RGB_PLANAR(Rgb32ToNv12, kRgb32Nv12Plain)
VK_DEFINE_RGB_PLANAR(Rgb32ToNv12Sse2, kRgb32Nv12Sse2)
VK_DEFINE_RGB_PLANAR(Rgb32ToNv12Avx2, kRgb32Nv12Avx2)
VK_DEFINE_RGB_PLANAR(Rgb24ToNv12, kRgb24Nv12Plain)
VK_DEFINE_RGB_PLANAR(Rgb24ToNv12Sse2, kRgb24Nv12Sse2)
VK_DEFINE_RGB_PLANAR(Rgb24ToNv12Avx2, kRgb24Nv12Avx2)
VK_DEFINE_RGB_PLANAR(Rgb555ToNv12, kRgb555Nv12Plain)
VK_DEFINE_RGB_PLANAR(Rgb555ToNv12Sse2, kRgb555Nv12Sse2)
VK_DEFINE_RGB_PLANAR(Rgb555ToNv12Avx2, kRgb555Nv12Avx2)
VK_DEFINE_RGB_PLANAR(Rgb565ToNv12, kRgb565Nv12Plain)
VK_DEFINE_RGB_PLANAR(Rgb565ToNv12Sse2, kRgb565Nv12Sse2)
VK_DEFINE_RGB_PLANAR(Rgb565ToNv12Avx2, kRgb565Nv12Avx2)
VK_DEFINE_RGB_PLANAR(Rgb555ToYuv420, kRgb555Plain)
VK_DEFINE_RGB_PLANAR(Rgb555ToYuv420Sse2, kRgb555Sse2)
VK_DEFINE_RGB_PLANAR(Rgb555ToYuv420Avx2, kRgb555Avx2)
VK_DEFINE_RGB_PLANAR(Rgb565ToYuv420, kRgb565Plain)
VK_DEFINE_RGB_PLANAR(Rgb565ToYuv420Sse2, kRgb565Sse2)
VK_DEFINE_RGB_PLANAR(Rgb565ToYuv420Avx2, kRgb565Avx2)

#undef VK_DEFINE_RGB_PLANAR
