#include <emmintrin.h>
#include <xmmintrin.h>

#include "yuv_to_planar_kernels.h"

// How far ahead of the current step the source rows are hinted into the cache.
// Measured: further than the hardware prefetcher's reach gives no gain.
enum { kPrefetchAhead = 64 };

// Both layouts share one body; `lumaOdd` is a constant at each call site, so the
// unused branch folds away. Internal linkage: nothing here may be picked up by
// plain code.
static inline __attribute__((always_inline)) __m128i LumaBytes(__m128i row, __m128i evenMask,
                                                              int lumaOdd) {
  return lumaOdd ? _mm_srli_epi16(row, 8) : _mm_and_si128(row, evenMask);
}

static inline __attribute__((always_inline)) __m128i ChromaBytes(__m128i mean, __m128i evenMask,
                                                                int lumaOdd) {
  return lumaOdd ? _mm_and_si128(mean, evenMask) : _mm_srli_epi16(mean, 8);
}

static inline __attribute__((always_inline)) void RowPairSteps(
    const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* u,
    uint8_t* v, uint32_t pairs, int lumaOdd) {
  const __m128i evenMask = _mm_set1_epi16(0x00FF);
  // Wide steps of 32 pixels fill whole 16-byte chroma stores and one cache line
  // per source row; a last step of 16 pixels keeps the contract's step width.
  for (; pairs >= 2 * kSse2PairsPerStep; pairs -= 2 * kSse2PairsPerStep) {
    const __m128i* t = reinterpret_cast<const __m128i*>(top);
    const __m128i* b = reinterpret_cast<const __m128i*>(bottom);
    const __m128i t0 = _mm_loadu_si128(t + 0), t1 = _mm_loadu_si128(t + 1);
    const __m128i t2 = _mm_loadu_si128(t + 2), t3 = _mm_loadu_si128(t + 3);
    const __m128i b0 = _mm_loadu_si128(b + 0), b1 = _mm_loadu_si128(b + 1);
    const __m128i b2 = _mm_loadu_si128(b + 2), b3 = _mm_loadu_si128(b + 3);
    // A hint only: it never faults, also past the end of the rows.
    _mm_prefetch(reinterpret_cast<const char*>(top + 64 + kPrefetchAhead), _MM_HINT_NTA);
    _mm_prefetch(reinterpret_cast<const char*>(bottom + 64 + kPrefetchAhead), _MM_HINT_NTA);

    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaTop),
                     _mm_packus_epi16(LumaBytes(t0, evenMask, lumaOdd), LumaBytes(t1, evenMask, lumaOdd)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaTop + 16),
                     _mm_packus_epi16(LumaBytes(t2, evenMask, lumaOdd), LumaBytes(t3, evenMask, lumaOdd)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaBottom),
                     _mm_packus_epi16(LumaBytes(b0, evenMask, lumaOdd), LumaBytes(b1, evenMask, lumaOdd)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaBottom + 16),
                     _mm_packus_epi16(LumaBytes(b2, evenMask, lumaOdd), LumaBytes(b3, evenMask, lumaOdd)));

    // The rounding average is exact on the chroma bytes; its luma bytes are dropped.
    const __m128i chroma0 = _mm_packus_epi16(ChromaBytes(_mm_avg_epu8(t0, b0), evenMask, lumaOdd),
                                             ChromaBytes(_mm_avg_epu8(t1, b1), evenMask, lumaOdd));
    const __m128i chroma1 = _mm_packus_epi16(ChromaBytes(_mm_avg_epu8(t2, b2), evenMask, lumaOdd),
                                             ChromaBytes(_mm_avg_epu8(t3, b3), evenMask, lumaOdd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u),
                     _mm_packus_epi16(_mm_and_si128(chroma0, evenMask), _mm_and_si128(chroma1, evenMask)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v),
                     _mm_packus_epi16(_mm_srli_epi16(chroma0, 8), _mm_srli_epi16(chroma1, 8)));

    top += 64;
    bottom += 64;
    lumaTop += 32;
    lumaBottom += 32;
    u += 16;
    v += 16;
  }
  if (pairs != 0) {
    const __m128i* t = reinterpret_cast<const __m128i*>(top);
    const __m128i* b = reinterpret_cast<const __m128i*>(bottom);
    const __m128i t0 = _mm_loadu_si128(t + 0), t1 = _mm_loadu_si128(t + 1);
    const __m128i b0 = _mm_loadu_si128(b + 0), b1 = _mm_loadu_si128(b + 1);
    _mm_prefetch(reinterpret_cast<const char*>(top + 32), _MM_HINT_NTA);
    _mm_prefetch(reinterpret_cast<const char*>(bottom + 32), _MM_HINT_NTA);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaTop),
                     _mm_packus_epi16(LumaBytes(t0, evenMask, lumaOdd), LumaBytes(t1, evenMask, lumaOdd)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaBottom),
                     _mm_packus_epi16(LumaBytes(b0, evenMask, lumaOdd), LumaBytes(b1, evenMask, lumaOdd)));
    const __m128i chroma = _mm_packus_epi16(ChromaBytes(_mm_avg_epu8(t0, b0), evenMask, lumaOdd),
                                            ChromaBytes(_mm_avg_epu8(t1, b1), evenMask, lumaOdd));
    const __m128i zero = _mm_setzero_si128();
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u), _mm_packus_epi16(_mm_and_si128(chroma, evenMask), zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm_packus_epi16(_mm_srli_epi16(chroma, 8), zero));
  }
}

void Yuy2RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                     uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  RowPairSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, 0);
}

void UyvyRowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                     uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  RowPairSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, 1);
}
