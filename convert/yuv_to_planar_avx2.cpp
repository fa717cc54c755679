#include <immintrin.h>

#include "row_pair_entries.h"
#include "yuv_to_planar_kernels.h"

// Both layouts share one body, RowPairSteps; row_pair_entries.h gives the entry
// points around it. Internal linkage: nothing here may be picked up by plain code.
//
// The packs of AVX2 work inside each 128-bit lane, so the bytes they give come
// out in 8-byte (luma) or 4-byte (chroma) groups of the wrong order; one
// permutation per store puts them back.

static inline __attribute__((always_inline)) void Store32(uint8_t* p, __m256i x, int stream) {
  if (stream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), x);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
  }
}

// Luma of 32 pixels from the 64 bytes of a row in two registers, in pixel order.
static inline __attribute__((always_inline)) __m256i Luma32(__m256i first, __m256i second,
                                                            __m256i evenMask, int lumaOdd) {
  const __m256i packed =
      lumaOdd ? _mm256_packus_epi16(_mm256_srli_epi16(first, 8), _mm256_srli_epi16(second, 8))
              : _mm256_packus_epi16(_mm256_and_si256(first, evenMask),
                                    _mm256_and_si256(second, evenMask));
  return _mm256_permute4x64_epi64(packed, 0xD8);
}

// Converts 32 pixels of a row pair: stores 32 luma bytes in each luma row and
// returns the chroma run of its 16 pairs, U and V interleaved, in the 4-pair
// groups 0, 2, 1, 3 (lane 0: pairs 0-3 and 8-11; lane 1: 4-7 and 12-15).
static inline __attribute__((always_inline)) __m256i LumaAndChroma32(
    const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
    __m256i evenMask, int lumaOdd, int stream) {
  const __m256i* t = reinterpret_cast<const __m256i*>(top);
  const __m256i* b = reinterpret_cast<const __m256i*>(bottom);
  const __m256i t0 = _mm256_loadu_si256(t + 0), t1 = _mm256_loadu_si256(t + 1);
  const __m256i b0 = _mm256_loadu_si256(b + 0), b1 = _mm256_loadu_si256(b + 1);
  Store32(lumaTop, Luma32(t0, t1, evenMask, lumaOdd), stream);
  Store32(lumaBottom, Luma32(b0, b1, evenMask, lumaOdd), stream);
  // The rounding average is exact on the chroma bytes; its luma bytes are dropped.
  const __m256i mean0 = _mm256_avg_epu8(t0, b0), mean1 = _mm256_avg_epu8(t1, b1);
  return lumaOdd ? _mm256_packus_epi16(_mm256_and_si256(mean0, evenMask),
                                       _mm256_and_si256(mean1, evenMask))
                 : _mm256_packus_epi16(_mm256_srli_epi16(mean0, 8), _mm256_srli_epi16(mean1, 8));
}

// One plane's samples of two chroma runs (or of one run and zeros) in pair order.
static inline __attribute__((always_inline)) __m256i PlaneOf(__m256i packed) {
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

static inline __attribute__((always_inline)) void RowPairSteps(
    const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* u,
    uint8_t* v, uint32_t pairs, int lumaOdd, int largeFrame, int stream, int interleaved) {
  const __m256i evenMask = _mm256_set1_epi16(0x00FF);
  // Wide steps of 64 pixels fill whole 32-byte chroma stores and read two cache
  // lines per source row; a step of 32 pixels and then, through the SSE2 kernel,
  // one of 16 pixels keep to the 16-pixel grain.
  for (; pairs >= 4 * kSse2PairsPerStep; pairs -= 4 * kSse2PairsPerStep) {
    const __m256i chroma0 =
        LumaAndChroma32(top, bottom, lumaTop, lumaBottom, evenMask, lumaOdd, stream);
    const __m256i chroma1 = LumaAndChroma32(top + 64, bottom + 64, lumaTop + 32, lumaBottom + 32,
                                            evenMask, lumaOdd, stream);
    // Source bytes a few steps ahead. A hint only: it never faults, also past the
    // end of the rows. A frame streaming from memory needs its lines requested
    // earlier than one that comes from cache: 2 KiB ahead, into every cache, made
    // a 1080p frame from memory 3 to 5% faster here than 512 bytes without
    // polluting them, and a cached one no slower.
    const int ahead = largeFrame ? 2048 : 256;
    _mm_prefetch(reinterpret_cast<const char*>(top + ahead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(top + ahead + 64), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(bottom + ahead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(bottom + ahead + 64), _MM_HINT_T0);
    if (interleaved) {
      Store32(u, _mm256_permute4x64_epi64(chroma0, 0xD8), stream);
      Store32(u + 32, _mm256_permute4x64_epi64(chroma1, 0xD8), stream);
      u += 64;
    } else {
      Store32(u,
              PlaneOf(_mm256_packus_epi16(_mm256_and_si256(chroma0, evenMask),
                                          _mm256_and_si256(chroma1, evenMask))),
              stream);
      Store32(v,
              PlaneOf(_mm256_packus_epi16(_mm256_srli_epi16(chroma0, 8),
                                          _mm256_srli_epi16(chroma1, 8))),
              stream);
      u += 32;
      v += 32;
    }
    top += 128;
    bottom += 128;
    lumaTop += 64;
    lumaBottom += 64;
  }
  // Streaming stores are weakly ordered: make them visible before whatever the
  // caller stores next, such as a flag that the frame is complete.
  if (stream) _mm_sfence();
  if (pairs >= 2 * kSse2PairsPerStep) {
    const __m256i chroma = LumaAndChroma32(top, bottom, lumaTop, lumaBottom, evenMask, lumaOdd, 0);
    if (interleaved) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(u), _mm256_permute4x64_epi64(chroma, 0xD8));
      u += 32;
    } else {
      const __m256i zero = _mm256_setzero_si256();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(u),
                       _mm256_castsi256_si128(
                           PlaneOf(_mm256_packus_epi16(_mm256_and_si256(chroma, evenMask), zero))));
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(v),
          _mm256_castsi256_si128(PlaneOf(_mm256_packus_epi16(_mm256_srli_epi16(chroma, 8), zero))));
      u += 16;
      v += 16;
    }
    top += 64;
    bottom += 64;
    lumaTop += 32;
    lumaBottom += 32;
    pairs -= 2 * kSse2PairsPerStep;
  }
  // The upper halves of the YMM registers are left clean for the SSE2 kernel and
  // the caller, whatever the build's optimisation does.
  _mm256_zeroupper();
  if (pairs != 0) {
    if (interleaved) {
      (lumaOdd ? UyvyRowPairNv12Sse2 : Yuy2RowPairNv12Sse2)(top, bottom, lumaTop, lumaBottom, u, v,
                                                            pairs);
    } else if (lumaOdd) {
      UyvyRowPairSse2(top, bottom, lumaTop, lumaBottom, u, v, pairs);
    } else {
      Yuy2RowPairSse2(top, bottom, lumaTop, lumaBottom, u, v, pairs);
    }
  }
}

VK_DEFINE_PACKED_ROW_PAIR_ENTRIES(Avx2, 32)
