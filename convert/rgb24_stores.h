// Aligned stores of 24-bit pixel rows whose lines are fetched ahead, shared by
// the SSE2 and AVX2 row kernels: each unit compiles it with its own flags.
// Internal linkage only, so no unit's copy can be picked up by another.
#pragma once

#include <emmintrin.h>
#include <stdint.h>

// Bytes of destination fetched ahead of the stores.
enum { kRgb24FetchAhead = 8192 };

// Pixels of 3 bytes to store before `destination` reaches a 16-byte boundary:
// 3 and 16 have no common factor, and 11 x 3 is 1 modulo 16.
static inline uint32_t Rgb24PixelsToAlignment(const uint8_t* destination) {
  const uint32_t bytes = static_cast<uint32_t>(0u - reinterpret_cast<uintptr_t>(destination)) & 15u;
  return (bytes * 11u) & 15u;
}

// Sixteen pixels from four registers of four, each with its 12 bytes low and
// zeros above, as three 16-byte stores at an aligned `destination`. The line
// 8 KiB ahead, in the next row pair of a frame's walk, is asked for now: a store
// to a line that is not cached waits for it, and the processor's own fetching
// does not start a row's lines early enough (a 1080p frame from memory took
// about 15% longer without).
static inline __attribute__((always_inline)) void StoreRgb24Sixteen(uint8_t* destination, __m128i a,
                                                                    __m128i b, __m128i c,
                                                                    __m128i d) {
  __m128i* out = reinterpret_cast<__m128i*>(destination);
  _mm_prefetch(reinterpret_cast<const char*>(destination + kRgb24FetchAhead), _MM_HINT_T0);
  _mm_store_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
  _mm_store_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
  _mm_store_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
}
