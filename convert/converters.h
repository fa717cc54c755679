// Every pixel routine of the filter: the frame copies, the CPU feature word and
// the converters into the two capture formats. Converters are free functions
// over caller memory: they check no argument, keep no state and return nothing;
// the conversion dispatch owns every check. The MMX, SSE2 and AVX2 forms of a
// routine give exactly the bytes of its plain form and are chosen by ChooseForm().
#pragma once

#include <cstdint>

#include "colour_constants.h"
#include "cpu_features.h"

// ---- Whole-buffer copies (non-overlapping buffers, no alignment needed) ----
void CopyBuffer(uint8_t* destination, const uint8_t* source, uint32_t size);
void CopyBufferMmx(uint8_t* destination, const uint8_t* source, uint32_t size);
void CopyBufferSse2(uint8_t* destination, const uint8_t* source, uint32_t size);
void CopyBufferAvx2(uint8_t* destination, const uint8_t* source, uint32_t size);
// Writes back and drops from every cache the lines that hold `size` bytes from
// `source` on (CLFLUSH, which came with SSE2), changing no byte. A reader done
// with memory another thread writes next calls it: that thread's stores then
// find no copy of the lines in this core's cache to take back first.
void EvictBufferSse2(const uint8_t* source, uint32_t size);
// The same with CLFLUSHOPT, whose flushes overlap (DetectCpuFlushOpt()).
void EvictBufferFlushOpt(const uint8_t* source, uint32_t size);

// ---- Into planar 4:2:0 (planes Y, U, V given separately) ----
// A negative height reads the source from its row at the highest address upward.
// Packed YUV keeps its samples: no colour is converted, so no matrix applies.
using PlanarConverter = void (*)(uint8_t* luma, uint8_t* u, uint8_t* v, int32_t lumaStride,
                                 int32_t chromaStride, const uint8_t* source, int32_t sourceStride,
                                 uint32_t width, int32_t height);

#define VK_DECLARE_PLANAR(name)                                                              \
  void name(uint8_t* luma, uint8_t* u, uint8_t* v, int32_t lumaStride, int32_t chromaStride, \
            const uint8_t* source, int32_t sourceStride, uint32_t width, int32_t height)

VK_DECLARE_PLANAR(Yuy2ToYuv420);
VK_DECLARE_PLANAR(Yuy2ToYuv420Mmx);
VK_DECLARE_PLANAR(Yuy2ToYuv420Sse2);
VK_DECLARE_PLANAR(Yuy2ToYuv420Avx2);
VK_DECLARE_PLANAR(UyvyToYuv420);
VK_DECLARE_PLANAR(UyvyToYuv420Mmx);
VK_DECLARE_PLANAR(UyvyToYuv420Sse2);
VK_DECLARE_PLANAR(UyvyToYuv420Avx2);
// Into NV12: `u` takes the plane of U, V pairs (rows `chromaStride` apart); `v` is unused.
VK_DECLARE_PLANAR(Yuy2ToNv12);
VK_DECLARE_PLANAR(Yuy2ToNv12Sse2);
VK_DECLARE_PLANAR(Yuy2ToNv12Avx2);
VK_DECLARE_PLANAR(UyvyToNv12);
VK_DECLARE_PLANAR(UyvyToNv12Sse2);
VK_DECLARE_PLANAR(UyvyToNv12Avx2);

#undef VK_DECLARE_PLANAR

// RGB sources take their weights from `colour`.
using RgbPlanarConverter = void (*)(uint8_t* luma, uint8_t* u, uint8_t* v, int32_t lumaStride,
                                    int32_t chromaStride, const uint8_t* source,
                                    int32_t sourceStride, uint32_t width, int32_t height,
                                    const ColourConstants* colour);

#define VK_DECLARE_PLANAR(name)                                                              \
  void name(uint8_t* luma, uint8_t* u, uint8_t* v, int32_t lumaStride, int32_t chromaStride, \
            const uint8_t* source, int32_t sourceStride, uint32_t width, int32_t height,     \
            const ColourConstants* colour)

// 32-bit RGB of even width only; odd widths go through RgbToYuv420.
VK_DECLARE_PLANAR(Rgb32ToYuv420);
VK_DECLARE_PLANAR(Rgb32ToYuv420Mmx);
VK_DECLARE_PLANAR(Rgb32ToYuv420Sse2);
VK_DECLARE_PLANAR(Rgb32ToYuv420Avx2);
// Each RGB layout into NV12, any width: U and V side by side in the rows of `u`
// (give `v` the same address). An odd width's last column takes its luma and no
// chroma: the rows hold width / 2 pairs.
VK_DECLARE_PLANAR(Rgb32ToNv12);
VK_DECLARE_PLANAR(Rgb32ToNv12Sse2);
VK_DECLARE_PLANAR(Rgb32ToNv12Avx2);
VK_DECLARE_PLANAR(Rgb24ToNv12);
VK_DECLARE_PLANAR(Rgb24ToNv12Sse2);
VK_DECLARE_PLANAR(Rgb24ToNv12Avx2);
VK_DECLARE_PLANAR(Rgb555ToNv12);
VK_DECLARE_PLANAR(Rgb555ToNv12Sse2);
VK_DECLARE_PLANAR(Rgb555ToNv12Avx2);
VK_DECLARE_PLANAR(Rgb565ToNv12);
VK_DECLARE_PLANAR(Rgb565ToNv12Sse2);
VK_DECLARE_PLANAR(Rgb565ToNv12Avx2);
VK_DECLARE_PLANAR(Rgb555ToYuv420);
VK_DECLARE_PLANAR(Rgb555ToYuv420Sse2);
VK_DECLARE_PLANAR(Rgb555ToYuv420Avx2);
VK_DECLARE_PLANAR(Rgb565ToYuv420);
VK_DECLARE_PLANAR(Rgb565ToYuv420Sse2);
VK_DECLARE_PLANAR(Rgb565ToYuv420Avx2);

#undef VK_DECLARE_PLANAR

// ---- RGB front end into planar 4:2:0 ----
// Lays out the planes Y, V, U from the start of `destination`; the source height
// follows the bitmap convention (positive: bottom-up). Variant 0: 24-bit source,
// variant 1: 32-bit source of any width; any other code converts nothing. The
// worker form is chosen from `cpuFeatures` and `cpuExtensions` by ChooseForm().
enum : uint32_t { kRgbVariant24 = 0, kRgbVariant32 = 1 };
void RgbToYuv420(const uint8_t* source, uint32_t sourceWidth, int32_t sourceHeight,
                 int32_t sourceStride, uint8_t* destination, uint32_t destinationWidth,
                 int32_t destinationHeight, int32_t lumaStride, uint32_t variant,
                 uint32_t cpuFeatures, uint32_t cpuExtensions, const ColourConstants* colour);
// The same into planes the caller places; the chroma rows are lumaStride / 2 apart.
void RgbToPlanes(const uint8_t* source, uint32_t sourceWidth, int32_t sourceHeight,
                 int32_t sourceStride, uint8_t* luma, uint8_t* u, uint8_t* v,
                 uint32_t destinationWidth, int32_t destinationHeight, int32_t lumaStride,
                 uint32_t variant, uint32_t cpuFeatures, uint32_t cpuExtensions,
                 const ColourConstants* colour);

// Workers of the front end: `rows` rows read from `firstRow`, `sourceStep` bytes apart
// (negative when reading towards lower addresses); chroma stride is lumaStride / 2.
using RgbRowsConverter = void (*)(uint8_t* luma, uint8_t* u, uint8_t* v, const uint8_t* firstRow,
                                  uint32_t rows, uint32_t sourceWidth, uint32_t destinationWidth,
                                  int32_t lumaStride, int32_t sourceStep,
                                  const ColourConstants* colour);

#define VK_DECLARE_RGB_ROWS(name)                                                          \
  void name(uint8_t* luma, uint8_t* u, uint8_t* v, const uint8_t* firstRow, uint32_t rows, \
            uint32_t sourceWidth, uint32_t destinationWidth, int32_t lumaStride,           \
            int32_t sourceStep, const ColourConstants* colour)

VK_DECLARE_RGB_ROWS(Rgb24ToYuv420);
VK_DECLARE_RGB_ROWS(Rgb24ToYuv420Mmx);
VK_DECLARE_RGB_ROWS(Rgb24ToYuv420Sse2);
VK_DECLARE_RGB_ROWS(Rgb24ToYuv420Avx2);
VK_DECLARE_RGB_ROWS(Rgb32ToYuv420AnyWidth);
VK_DECLARE_RGB_ROWS(Rgb32ToYuv420AnyWidthMmx);
VK_DECLARE_RGB_ROWS(Rgb32ToYuv420AnyWidthSse2);
VK_DECLARE_RGB_ROWS(Rgb32ToYuv420AnyWidthAvx2);

#undef VK_DECLARE_RGB_ROWS

// ---- Into 32-bit RGB (bytes blue, green, red, fourth) ----
// YUV sources keep their row order and write 0xFF as the fourth byte; RGB sources
// are turned upside down (source row r becomes destination row height - 1 - r).
using Rgb32Converter = void (*)(uint8_t* destination, const uint8_t* source, int32_t width,
                                int32_t height, int32_t destinationStride, int32_t sourceStride);

#define VK_DECLARE_RGB32(name)                                                          \
  void name(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height, \
            int32_t destinationStride, int32_t sourceStride)

VK_DECLARE_RGB32(Rgb32ToRgb32);
VK_DECLARE_RGB32(Rgb32ToRgb32Sse2);
VK_DECLARE_RGB32(Rgb32ToRgb32Avx2);
VK_DECLARE_RGB32(Rgb24ToRgb32);
VK_DECLARE_RGB32(Rgb24ToRgb32Sse2);
VK_DECLARE_RGB32(Rgb24ToRgb32Avx2);
VK_DECLARE_RGB32(Rgb555ToRgb32);
VK_DECLARE_RGB32(Rgb555ToRgb32Sse2);
VK_DECLARE_RGB32(Rgb555ToRgb32Avx2);
VK_DECLARE_RGB32(Rgb565ToRgb32);
VK_DECLARE_RGB32(Rgb565ToRgb32Sse2);
VK_DECLARE_RGB32(Rgb565ToRgb32Avx2);

#undef VK_DECLARE_RGB32

// Packed YUV sources take their matrix and range from `colour`.
using YuvRgb32Converter = void (*)(uint8_t* destination, const uint8_t* source, int32_t width,
                                   int32_t height, int32_t destinationStride, int32_t sourceStride,
                                   const ColourConstants* colour);

#define VK_DECLARE_YUV_RGB32(name)                                                      \
  void name(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height, \
            int32_t destinationStride, int32_t sourceStride, const ColourConstants* colour)

VK_DECLARE_YUV_RGB32(Yuy2ToRgb32);
VK_DECLARE_YUV_RGB32(Yuy2ToRgb32Sse2);
VK_DECLARE_YUV_RGB32(Yuy2ToRgb32Avx2);
VK_DECLARE_YUV_RGB32(UyvyToRgb32);
VK_DECLARE_YUV_RGB32(UyvyToRgb32Sse2);
VK_DECLARE_YUV_RGB32(UyvyToRgb32Avx2);

#undef VK_DECLARE_YUV_RGB32

// YV12 names its planes: a decoder may pad the rows of each plane on its own.
// Chroma row i serves luma rows 2i and 2i + 1. An odd width's last column is
// converted when `chromaStride` exceeds width / 2: its chroma rows then hold
// ceil(width / 2) samples, as decoders give them.
using Yv12Rgb32Converter = void (*)(uint8_t* destination, const uint8_t* luma, const uint8_t* u,
                                    const uint8_t* v, int32_t width, int32_t height,
                                    int32_t destinationStride, int32_t lumaStride,
                                    int32_t chromaStride, const ColourConstants* colour);

#define VK_DECLARE_YV12_RGB32(name)                                                        \
  void name(uint8_t* destination, const uint8_t* luma, const uint8_t* u, const uint8_t* v, \
            int32_t width, int32_t height, int32_t destinationStride, int32_t lumaStride,  \
            int32_t chromaStride, const ColourConstants* colour)

VK_DECLARE_YV12_RGB32(Yv12ToRgb32);
VK_DECLARE_YV12_RGB32(Yv12ToRgb32Sse2);
VK_DECLARE_YV12_RGB32(Yv12ToRgb32Avx2);
// The same frames into 24-bit pixels, rows of 3 x width bytes at least; SSE2
// has no byte shuffle to pack them in registers, so AVX2 is the only SIMD form.
VK_DECLARE_YV12_RGB32(Yv12ToRgb24);
VK_DECLARE_YV12_RGB32(Yv12ToRgb24Avx2);

#undef VK_DECLARE_YV12_RGB32

// NV12: chroma row i, `chromaStride` bytes from the next, holds the U, V pairs
// of luma rows 2i and 2i + 1. An odd width's last column is converted when the
// rows hold a pair for it, `chromaStride` at least 2 x (width / 2 + 1).
using Nv12Rgb32Converter = void (*)(uint8_t* destination, const uint8_t* luma, const uint8_t* uv,
                                    int32_t width, int32_t height, int32_t destinationStride,
                                    int32_t lumaStride, int32_t chromaStride,
                                    const ColourConstants* colour);

#define VK_DECLARE_NV12_RGB32(name)                                                              \
  void name(uint8_t* destination, const uint8_t* luma, const uint8_t* uv, int32_t width,         \
            int32_t height, int32_t destinationStride, int32_t lumaStride, int32_t chromaStride, \
            const ColourConstants* colour)

VK_DECLARE_NV12_RGB32(Nv12ToRgb32);
VK_DECLARE_NV12_RGB32(Nv12ToRgb32Sse2);
VK_DECLARE_NV12_RGB32(Nv12ToRgb32Avx2);
// The same frames into 24-bit pixels, as Yv12ToRgb24.
VK_DECLARE_NV12_RGB32(Nv12ToRgb24);
VK_DECLARE_NV12_RGB32(Nv12ToRgb24Avx2);

#undef VK_DECLARE_NV12_RGB32

using RowConverter = void (*)(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb24ToRgb32Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb555ToRgb32Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb565ToRgb32Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
