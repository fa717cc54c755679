// Thirty-two 32-bit pixels in AVX2 registers packed into their first three
// bytes each, for the kernels that store 24-bit rows: the pack from 32-bit rows
// and the YUV converters that write 24-bit pixels directly. Internal linkage:
// every unit that includes it is compiled for AVX2 and keeps its own copy.
#pragma once

#include <immintrin.h>

// Each lane packs its four pixels into its low 12 bytes.
static inline __attribute__((always_inline)) __m256i Rgb24PackedLanes(__m256i pixels) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  return _mm256_shuffle_epi8(pixels, pack);
}

// Four registers of eight pixels, in order, into the 96 bytes of three: the
// permutes move a register's 24 bytes as whole 4-byte groups to where they lie
// in the 96 (groups 0-2 and 4-6 of a lane are its bytes; 3 and 7 are empty), the
// blends join them.
static inline __attribute__((always_inline)) void PackRgb24(const __m256i pixels[4],
                                                            __m256i out[3]) {
  const __m256i first = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 3);   // bytes 0-23 of out 0
  const __m256i second = _mm256_setr_epi32(2, 4, 5, 6, 3, 3, 0, 1);  // 24-31 of 0, 0-15 of 1
  const __m256i third = _mm256_setr_epi32(5, 6, 3, 3, 0, 1, 2, 4);   // 16-31 of 1, 0-7 of 2
  const __m256i fourth = _mm256_setr_epi32(3, 3, 0, 1, 2, 4, 5, 6);  // 8-31 of 2
  const __m256i a = _mm256_permutevar8x32_epi32(Rgb24PackedLanes(pixels[0]), first);
  const __m256i b = _mm256_permutevar8x32_epi32(Rgb24PackedLanes(pixels[1]), second);
  const __m256i c = _mm256_permutevar8x32_epi32(Rgb24PackedLanes(pixels[2]), third);
  const __m256i d = _mm256_permutevar8x32_epi32(Rgb24PackedLanes(pixels[3]), fourth);
  out[0] = _mm256_blend_epi32(a, b, 0xC0);
  out[1] = _mm256_blend_epi32(b, c, 0xF0);
  out[2] = _mm256_blend_epi32(c, d, 0xFC);
}
