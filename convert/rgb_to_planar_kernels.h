// Row-pair kernels of the RGB to planar 4:2:0 converters. A kernel reads 2 x pairs
// pixels from each of two source rows (top, then bottom in display order) and
// writes 2 x pairs luma bytes to each of two luma rows and `pairs` bytes to each
// chroma row. The SIMD kernels take whole steps only: `pairs` must be a multiple of
// their step; the frame walk hands the rest of a row to a narrower kernel (the
// AVX2 forms' rest to the SSE2 kernel, then) and the plain kernel, so the SIMD
// kernels never read a byte of a row beyond its last whole step.
#pragma once

#include <stdint.h>

#include "colour_constants.h"

typedef void (*RgbRowPairKernel)(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                                 uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs,
                                 const ColourConstants* colour);

enum {
  kRgbMmxPairsPerStep = 4,   // eight pixels of each row
  kRgbSse2PairsPerStep = 4,  // eight pixels of each row
  kRgbAvx2PairsPerStep = 8,  // sixteen pixels of each row
};

#define VK_DECLARE_RGB_ROW_PAIR(name)                                                         \
  void name(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom, \
            uint8_t* u, uint8_t* v, uint32_t pairs, const ColourConstants* colour)

// Plain kernels: any number of pairs.
VK_DECLARE_RGB_ROW_PAIR(Rgb32RowPair);
VK_DECLARE_RGB_ROW_PAIR(Rgb24RowPair);
VK_DECLARE_RGB_ROW_PAIR(Rgb555RowPair);
VK_DECLARE_RGB_ROW_PAIR(Rgb565RowPair);

// The same for NV12: each block's U and V side by side from `u` on, `v` unused.
VK_DECLARE_RGB_ROW_PAIR(Rgb32RowPairNv12);
VK_DECLARE_RGB_ROW_PAIR(Rgb32RowPairNv12Sse2);
VK_DECLARE_RGB_ROW_PAIR(Rgb32RowPairNv12Avx2);
VK_DECLARE_RGB_ROW_PAIR(Rgb32RowPairNv12Avx2Streaming);
VK_DECLARE_RGB_ROW_PAIR(Rgb24RowPairNv12);
VK_DECLARE_RGB_ROW_PAIR(Rgb24RowPairNv12Sse2);
VK_DECLARE_RGB_ROW_PAIR(Rgb24RowPairNv12Avx2);
VK_DECLARE_RGB_ROW_PAIR(Rgb24RowPairNv12Avx2Streaming);
VK_DECLARE_RGB_ROW_PAIR(Rgb555RowPairNv12);
VK_DECLARE_RGB_ROW_PAIR(Rgb555RowPairNv12Sse2);
VK_DECLARE_RGB_ROW_PAIR(Rgb555RowPairNv12Avx2);
VK_DECLARE_RGB_ROW_PAIR(Rgb555RowPairNv12Avx2Streaming);
VK_DECLARE_RGB_ROW_PAIR(Rgb565RowPairNv12);
VK_DECLARE_RGB_ROW_PAIR(Rgb565RowPairNv12Sse2);
VK_DECLARE_RGB_ROW_PAIR(Rgb565RowPairNv12Avx2);
VK_DECLARE_RGB_ROW_PAIR(Rgb565RowPairNv12Avx2Streaming);

// MMX kernels: whole steps of kRgbMmxPairsPerStep; they always empty the MMX state.
VK_DECLARE_RGB_ROW_PAIR(Rgb32RowPairMmx);
VK_DECLARE_RGB_ROW_PAIR(Rgb24RowPairMmx);

// SSE2 kernels: whole steps of kRgbSse2PairsPerStep.
VK_DECLARE_RGB_ROW_PAIR(Rgb32RowPairSse2);
VK_DECLARE_RGB_ROW_PAIR(Rgb24RowPairSse2);
VK_DECLARE_RGB_ROW_PAIR(Rgb555RowPairSse2);
VK_DECLARE_RGB_ROW_PAIR(Rgb565RowPairSse2);

// AVX2 kernels: whole steps of kRgbAvx2PairsPerStep.
VK_DECLARE_RGB_ROW_PAIR(Rgb32RowPairAvx2);
VK_DECLARE_RGB_ROW_PAIR(Rgb24RowPairAvx2);
VK_DECLARE_RGB_ROW_PAIR(Rgb555RowPairAvx2);
VK_DECLARE_RGB_ROW_PAIR(Rgb565RowPairAvx2);

// The same bytes for large frames: in a row pair whose four destinations are
// 16-byte aligned, two steps at a time go out with streaming stores.
VK_DECLARE_RGB_ROW_PAIR(Rgb32RowPairAvx2Streaming);
VK_DECLARE_RGB_ROW_PAIR(Rgb24RowPairAvx2Streaming);
VK_DECLARE_RGB_ROW_PAIR(Rgb555RowPairAvx2Streaming);
VK_DECLARE_RGB_ROW_PAIR(Rgb565RowPairAvx2Streaming);

#undef VK_DECLARE_RGB_ROW_PAIR

// One row's luma alone, for a capture of luma only: `pixels` pixels of the
// kernel's layout into as many bytes, the bytes the row-pair kernels give as luma. Every form takes
// any count: the SIMD forms finish what their steps leave with a narrower form.
typedef void (*RgbLumaRowKernel)(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                                 const ColourConstants* colour);
#define VK_DECLARE_RGB_LUMA_ROW(name) \
  void name(uint8_t* luma, const uint8_t* row, uint32_t pixels, const ColourConstants* colour)
VK_DECLARE_RGB_LUMA_ROW(Rgb32LumaRow);
VK_DECLARE_RGB_LUMA_ROW(Rgb32LumaRowSse2);
VK_DECLARE_RGB_LUMA_ROW(Rgb24LumaRow);
VK_DECLARE_RGB_LUMA_ROW(Rgb24LumaRowSse2);
VK_DECLARE_RGB_LUMA_ROW(Rgb24LumaRowAvx2);
VK_DECLARE_RGB_LUMA_ROW(Rgb555LumaRow);
VK_DECLARE_RGB_LUMA_ROW(Rgb555LumaRowSse2);
VK_DECLARE_RGB_LUMA_ROW(Rgb565LumaRow);
VK_DECLARE_RGB_LUMA_ROW(Rgb565LumaRowSse2);
#undef VK_DECLARE_RGB_LUMA_ROW
void Rgb32LumaRowAvx2(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                      const ColourConstants* colour);
// The same bytes for rows of frames read from memory rather than the caches
// (kLargeFramePlaneBytes of source or more).
void Rgb32LumaRowAvx2LargeFrame(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                                const ColourConstants* colour);
