// Row kernels of the YUV to 32-bit RGB converters. They write every byte of
// every pixel, 0xFF the fourth. The SIMD kernels take whole steps only:
// `pairs` must be a multiple of their step; the frame walk gives the rest, and a
// packed row's trailing odd pixel, to the plain code.
#pragma once

#include <stdint.h>

#include "colour_constants.h"

// `pairs` 4-byte groups of one packed row into 2 x pairs pixels.
typedef void (*PackedPairsKernel)(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                                  const ColourConstants* colour);

// One planar row pair: 2 x pairs pixels in each of two rows, one chroma byte of
// each plane serving a 2 x 2 block. The NV12 kernels take the block's U, V pair
// from `u` on and leave `v` unused.
typedef void (*PlanarRowPairKernel)(uint8_t* destinationTop, uint8_t* destinationBottom,
                                    const uint8_t* lumaTop, const uint8_t* lumaBottom,
                                    const uint8_t* u, const uint8_t* v, uint32_t pairs,
                                    const ColourConstants* colour);

enum { kSse2YuvPairsPerStep = 8, kAvx2YuvPairsPerStep = 16 };

void Yuy2PairsToRgb32Sse2(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                          const ColourConstants* colour);
void UyvyPairsToRgb32Sse2(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                          const ColourConstants* colour);
void Yv12RowPairToRgb32Sse2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* u,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour);
void Nv12RowPairToRgb32Sse2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* uv,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour);

// The AVX2 kernels take any multiple of the SSE2 step: the packed ones work 8
// pairs to a register, the YV12 one finishes a last step of 8 pairs with the
// SSE2 kernel.
void Yuy2PairsToRgb32Avx2(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                          const ColourConstants* colour);
void UyvyPairsToRgb32Avx2(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                          const ColourConstants* colour);
// The same bytes, in the order that suits a frame from memory (kLargeFramePlaneBytes
// of RGB32 or more; see yuv_to_rgb32_avx2.cpp).
void Yuy2PairsToRgb32Avx2LargeFrame(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                                    const ColourConstants* colour);
void UyvyPairsToRgb32Avx2LargeFrame(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                                    const ColourConstants* colour);
void Yv12RowPairToRgb32Avx2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* u,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour);
void Nv12RowPairToRgb32Avx2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* uv,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour);
// The same rows into 24-bit pixels (the first three bytes of each 32-bit one),
// whole AVX2 steps of 16 pairs only.
void Yv12RowPairToRgb24Avx2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* u,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour);
void Nv12RowPairToRgb24Avx2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* uv,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour);
