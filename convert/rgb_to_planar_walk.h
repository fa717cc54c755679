// The one frame walk of every RGB to planar 4:2:0 converter: row pairs, strides,
// reading direction and the split of each row between a SIMD kernel (whole steps)
// and the plain kernel (the pairs after the last whole step).
#pragma once

#include <cstdint>

#include "rgb_to_planar_kernels.h"

struct CRgbRowPairKernels {
  RgbRowPairKernel plain;
  // The plain luma of the layout's pixels: an odd width's last column, which has
  // no pixel pair of its own.
  RgbLumaRowKernel lastColumnLuma;
  RgbRowPairKernel simd;  // null for the plain form
  uint32_t simdPairsPerStep;
  uint32_t bytesPerPixel;
  // For a wide step: the whole steps of a narrower kernel that the wide one leaves
  // (null: the plain kernel takes all of them).
  RgbRowPairKernel narrow = nullptr;
  uint32_t narrowPairsPerStep = 1;
  // The wide kernel for frames of kLargeFramePlaneBytes or more (null: `simd`).
  RgbRowPairKernel largeFrameSimd = nullptr;
  // Chroma bytes per pixel pair in `u`'s row: 2 where U and V lie side by side.
  uint32_t chromaBytesPerPair = 1;
};

// Every form of every pixel layout.
inline constexpr CRgbRowPairKernels kRgb32Plain = {Rgb32RowPair, Rgb32LumaRow, nullptr, 1, 4};
inline constexpr CRgbRowPairKernels kRgb32Mmx = {Rgb32RowPair, Rgb32LumaRow, Rgb32RowPairMmx,
                                                 kRgbMmxPairsPerStep, 4};
inline constexpr CRgbRowPairKernels kRgb32Sse2 = {Rgb32RowPair, Rgb32LumaRow, Rgb32RowPairSse2,
                                                  kRgbSse2PairsPerStep, 4};
inline constexpr CRgbRowPairKernels kRgb24Plain = {Rgb24RowPair, Rgb24LumaRow, nullptr, 1, 3};
inline constexpr CRgbRowPairKernels kRgb24Mmx = {Rgb24RowPair, Rgb24LumaRow, Rgb24RowPairMmx,
                                                 kRgbMmxPairsPerStep, 3};
inline constexpr CRgbRowPairKernels kRgb24Sse2 = {Rgb24RowPair, Rgb24LumaRow, Rgb24RowPairSse2,
                                                  kRgbSse2PairsPerStep, 3};
inline constexpr CRgbRowPairKernels kRgb555Plain = {Rgb555RowPair, Rgb555LumaRow, nullptr, 1, 2};
inline constexpr CRgbRowPairKernels kRgb555Sse2 = {Rgb555RowPair, Rgb555LumaRow, Rgb555RowPairSse2,
                                                   kRgbSse2PairsPerStep, 2};
inline constexpr CRgbRowPairKernels kRgb565Plain = {Rgb565RowPair, Rgb565LumaRow, nullptr, 1, 2};
inline constexpr CRgbRowPairKernels kRgb565Sse2 = {Rgb565RowPair, Rgb565LumaRow, Rgb565RowPairSse2,
                                                   kRgbSse2PairsPerStep, 2};
inline constexpr CRgbRowPairKernels kRgb32Avx2 = {
    Rgb32RowPair,     Rgb32LumaRow,         Rgb32RowPairAvx2,         kRgbAvx2PairsPerStep, 4,
    Rgb32RowPairSse2, kRgbSse2PairsPerStep, Rgb32RowPairAvx2Streaming};
inline constexpr CRgbRowPairKernels kRgb24Avx2 = {
    Rgb24RowPair,     Rgb24LumaRow,         Rgb24RowPairAvx2,         kRgbAvx2PairsPerStep, 3,
    Rgb24RowPairSse2, kRgbSse2PairsPerStep, Rgb24RowPairAvx2Streaming};
inline constexpr CRgbRowPairKernels kRgb555Avx2 = {
    Rgb555RowPair,     Rgb555LumaRow,        Rgb555RowPairAvx2,         kRgbAvx2PairsPerStep, 2,
    Rgb555RowPairSse2, kRgbSse2PairsPerStep, Rgb555RowPairAvx2Streaming};
inline constexpr CRgbRowPairKernels kRgb565Avx2 = {
    Rgb565RowPair,     Rgb565LumaRow,        Rgb565RowPairAvx2,         kRgbAvx2PairsPerStep, 2,
    Rgb565RowPairSse2, kRgbSse2PairsPerStep, Rgb565RowPairAvx2Streaming};

// NV12: U and V of each block side by side in the rows of `u`.
#define VK_RGB_NV12_KERNELS(layout, bytesPerPixel)                                              \
  inline constexpr CRgbRowPairKernels k##layout##Nv12Plain = {                                  \
      layout##RowPairNv12, layout##LumaRow, nullptr, 1, bytesPerPixel, nullptr, 1, nullptr, 2}; \
  inline constexpr CRgbRowPairKernels k##layout##Nv12Sse2 = {layout##RowPairNv12,               \
                                                             layout##LumaRow,                   \
                                                             layout##RowPairNv12Sse2,           \
                                                             kRgbSse2PairsPerStep,              \
                                                             bytesPerPixel,                     \
                                                             nullptr,                           \
                                                             1,                                 \
                                                             nullptr,                           \
                                                             2};                                \
  inline constexpr CRgbRowPairKernels k##layout##Nv12Avx2 = {layout##RowPairNv12,               \
                                                             layout##LumaRow,                   \
                                                             layout##RowPairNv12Avx2,           \
                                                             kRgbAvx2PairsPerStep,              \
                                                             bytesPerPixel,                     \
                                                             layout##RowPairNv12Sse2,           \
                                                             kRgbSse2PairsPerStep,              \
                                                             layout##RowPairNv12Avx2Streaming,  \
                                                             2};
VK_RGB_NV12_KERNELS(Rgb32, 4)
VK_RGB_NV12_KERNELS(Rgb24, 3)
VK_RGB_NV12_KERNELS(Rgb555, 2)
VK_RGB_NV12_KERNELS(Rgb565, 2)
#undef VK_RGB_NV12_KERNELS

// Row pair k reads the source rows at firstRow + 2k x sourceStep and one step
// further, writes luma rows 2k and 2k + 1 and chroma row k. Width / 2 pixel pairs
// per row pair; an odd width's last column takes its luma in both rows and no
// chroma, as the chroma rows hold width / 2 samples.
void WalkRgbRowPairs(const CRgbRowPairKernels& kernels, uint8_t* luma, uint8_t* u, uint8_t* v,
                     int32_t lumaStride, int32_t chromaStride, const uint8_t* firstRow,
                     int32_t sourceStep, uint32_t width, uint32_t rowPairs,
                     const ColourConstants* colour);

// The planar parameter list's orientation: a negative height starts at the row at
// the highest address and reads towards lower addresses.
void WalkRgbFrame(const CRgbRowPairKernels& kernels, uint8_t* luma, uint8_t* u, uint8_t* v,
                  int32_t lumaStride, int32_t chromaStride, const uint8_t* source,
                  int32_t sourceStride, uint32_t width, int32_t height,
                  const ColourConstants* colour);
