// Row-pair kernels of the packed 4:2:2 to planar 4:2:0 converters. A kernel reads
// `pairs` 4-byte groups from each of two source rows (top, then bottom in display
// order) and writes 2 x pairs luma bytes to each of two luma rows and `pairs` bytes
// to each chroma row. The SIMD kernels take whole steps only: `pairs` must be a
// multiple of their step; the frame walk hands the rest to the plain kernel.
#pragma once

#include <stdint.h>

typedef void (*PackedRowPairKernel)(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                                    uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs);

enum { kMmxPairsPerStep = 4, kSse2PairsPerStep = 8 };

#define VK_DECLARE_PACKED_ROW_PAIR(name)                                                      \
  void name(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom, \
            uint8_t* u, uint8_t* v, uint32_t pairs)

// Always empty the MMX state before they return, also for no step.
VK_DECLARE_PACKED_ROW_PAIR(Yuy2RowPairMmx);
VK_DECLARE_PACKED_ROW_PAIR(UyvyRowPairMmx);

VK_DECLARE_PACKED_ROW_PAIR(Yuy2RowPairSse2);
VK_DECLARE_PACKED_ROW_PAIR(UyvyRowPairSse2);

// The same bytes for frames too large to stay cached: they prefetch further ahead,
// and in a row pair whose four destinations are 16-byte aligned the whole 16-byte
// stores bypass the caches, where a write would otherwise first read the line it
// overwrites. They fence those stores before returning.
VK_DECLARE_PACKED_ROW_PAIR(Yuy2RowPairSse2Streaming);
VK_DECLARE_PACKED_ROW_PAIR(UyvyRowPairSse2Streaming);

// AVX2 kernels, for any multiple of the SSE2 step: they finish a last step of
// 8 pairs with the SSE2 kernel. The streaming ones, as above, for 32-byte
// aligned destinations.
VK_DECLARE_PACKED_ROW_PAIR(Yuy2RowPairAvx2);
VK_DECLARE_PACKED_ROW_PAIR(UyvyRowPairAvx2);
VK_DECLARE_PACKED_ROW_PAIR(Yuy2RowPairAvx2Streaming);
VK_DECLARE_PACKED_ROW_PAIR(UyvyRowPairAvx2Streaming);

// The same into NV12: the U, V pairs go to `u` (2 x pairs bytes); `v` is unused.
VK_DECLARE_PACKED_ROW_PAIR(Yuy2RowPairNv12Sse2);
VK_DECLARE_PACKED_ROW_PAIR(UyvyRowPairNv12Sse2);
VK_DECLARE_PACKED_ROW_PAIR(Yuy2RowPairNv12Sse2Streaming);
VK_DECLARE_PACKED_ROW_PAIR(UyvyRowPairNv12Sse2Streaming);
VK_DECLARE_PACKED_ROW_PAIR(Yuy2RowPairNv12Avx2);
VK_DECLARE_PACKED_ROW_PAIR(UyvyRowPairNv12Avx2);
VK_DECLARE_PACKED_ROW_PAIR(Yuy2RowPairNv12Avx2Streaming);
VK_DECLARE_PACKED_ROW_PAIR(UyvyRowPairNv12Avx2Streaming);

#undef VK_DECLARE_PACKED_ROW_PAIR
