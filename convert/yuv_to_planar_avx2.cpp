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

// The chroma run of 16 pairs, U and V interleaved, from the rounding averages of
// a row pair's 64 bytes, in the 4-pair groups 0, 2, 1, 3 (lane 0: pairs 0-3 and
// 8-11; lane 1: 4-7 and 12-15). The average is exact on the chroma bytes; its
// luma bytes are dropped.
static inline __attribute__((always_inline)) __m256i ChromaOfMeans(__m256i mean0, __m256i mean1,
                                                                   __m256i evenMask, int lumaOdd) {
  return lumaOdd ? _mm256_packus_epi16(_mm256_and_si256(mean0, evenMask),
                                       _mm256_and_si256(mean1, evenMask))
                 : _mm256_packus_epi16(_mm256_srli_epi16(mean0, 8), _mm256_srli_epi16(mean1, 8));
}

// Converts 32 pixels of a row pair: stores 32 luma bytes in each luma row and
// returns the chroma run of its 16 pairs.
static inline __attribute__((always_inline)) __m256i LumaAndChroma32(
    const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
    __m256i evenMask, int lumaOdd) {
  const __m256i* t = reinterpret_cast<const __m256i*>(top);
  const __m256i* b = reinterpret_cast<const __m256i*>(bottom);
  const __m256i t0 = _mm256_loadu_si256(t + 0), t1 = _mm256_loadu_si256(t + 1);
  const __m256i b0 = _mm256_loadu_si256(b + 0), b1 = _mm256_loadu_si256(b + 1);
  Store32(lumaTop, Luma32(t0, t1, evenMask, lumaOdd), 0);
  Store32(lumaBottom, Luma32(b0, b1, evenMask, lumaOdd), 0);
  return ChromaOfMeans(_mm256_avg_epu8(t0, b0), _mm256_avg_epu8(t1, b1), evenMask, lumaOdd);
}

// One plane's samples of two chroma runs (or of one run and zeros) in pair order.
static inline __attribute__((always_inline)) __m256i PlaneOf(__m256i packed) {
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The same chroma run from a row pair's source bytes alone.
static inline __attribute__((always_inline)) __m256i Chroma32(const uint8_t* top,
                                                              const uint8_t* bottom,
                                                              __m256i evenMask, int lumaOdd) {
  const __m256i* t = reinterpret_cast<const __m256i*>(top);
  const __m256i* b = reinterpret_cast<const __m256i*>(bottom);
  return ChromaOfMeans(_mm256_avg_epu8(_mm256_loadu_si256(t), _mm256_loadu_si256(b)),
                       _mm256_avg_epu8(_mm256_loadu_si256(t + 1), _mm256_loadu_si256(b + 1)),
                       evenMask, lumaOdd);
}

// Stores the chroma of 64 pixels, two runs of Chroma32, in the destination's
// layout, and steps the destinations past it.
static inline __attribute__((always_inline)) void StoreChroma64(uint8_t*& u, uint8_t*& v,
                                                                __m256i chroma0, __m256i chroma1,
                                                                __m256i evenMask, int stream,
                                                                int interleaved) {
  if (interleaved) {
    Store32(u, _mm256_permute4x64_epi64(chroma0, 0xD8), stream);
    Store32(u + 32, _mm256_permute4x64_epi64(chroma1, 0xD8), stream);
    u += 64;
  } else {
    Store32(u,
            PlaneOf(_mm256_packus_epi16(_mm256_and_si256(chroma0, evenMask),
                                        _mm256_and_si256(chroma1, evenMask))),
            stream);
    Store32(
        v,
        PlaneOf(_mm256_packus_epi16(_mm256_srli_epi16(chroma0, 8), _mm256_srli_epi16(chroma1, 8))),
        stream);
    u += 32;
    v += 32;
  }
}

// A frame from memory goes row by row: each source row's luma in a pass of its
// own, then the chroma of the pair from the two rows the luma passes left in the
// first-level cache. One row read at a time is what the processor's own fetching
// follows best: reading both rows and storing into three at once, as the cached
// form does, took a 1080p frame from memory about 8% longer. The lines 2 KiB
// ahead are asked for too; without, it took 8% longer still.
static inline __attribute__((always_inline)) void LumaRowSteps(const uint8_t* row, uint8_t* luma,
                                                               uint32_t steps, __m256i evenMask,
                                                               int lumaOdd, int stream) {
  for (uint32_t s = 0; s < steps; ++s) {
    const __m256i* in = reinterpret_cast<const __m256i*>(row + 128 * static_cast<size_t>(s));
    _mm_prefetch(reinterpret_cast<const char*>(in) + 2048, _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(in) + 2048 + 64, _MM_HINT_T0);
    uint8_t* out = luma + 64 * static_cast<size_t>(s);
    Store32(out, Luma32(_mm256_loadu_si256(in), _mm256_loadu_si256(in + 1), evenMask, lumaOdd),
            stream);
    Store32(out + 32,
            Luma32(_mm256_loadu_si256(in + 2), _mm256_loadu_si256(in + 3), evenMask, lumaOdd),
            stream);
  }
}

static inline __attribute__((always_inline)) void RowPairSteps(
    const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* u,
    uint8_t* v, uint32_t pairs, int lumaOdd, int largeFrame, int stream, int interleaved) {
  const __m256i evenMask = _mm256_set1_epi16(0x00FF);
  // Wide steps of 64 pixels fill whole 32-byte chroma stores and read two cache
  // lines per source row; a step of 32 pixels and then, through the SSE2 kernel,
  // one of 16 pixels keep to the 16-pixel grain.
  const uint32_t steps = pairs / (4 * kSse2PairsPerStep);
  if (largeFrame) {
    LumaRowSteps(top, lumaTop, steps, evenMask, lumaOdd, stream);
    LumaRowSteps(bottom, lumaBottom, steps, evenMask, lumaOdd, stream);
    for (uint32_t s = 0; s < steps; ++s) {
      const size_t at = 128 * static_cast<size_t>(s);
      StoreChroma64(u, v, Chroma32(top + at, bottom + at, evenMask, lumaOdd),
                    Chroma32(top + at + 64, bottom + at + 64, evenMask, lumaOdd), evenMask, stream,
                    interleaved);
    }
    // Streaming stores are weakly ordered: make them visible before whatever the
    // caller stores next, such as a flag that the frame is complete.
    if (stream) _mm_sfence();
  } else {
    for (uint32_t s = 0; s < steps; ++s) {
      const size_t at = 128 * static_cast<size_t>(s);
      uint8_t* const lumaAt = lumaTop + 64 * static_cast<size_t>(s);
      uint8_t* const lumaBelow = lumaBottom + 64 * static_cast<size_t>(s);
      const __m256i chroma0 =
          LumaAndChroma32(top + at, bottom + at, lumaAt, lumaBelow, evenMask, lumaOdd);
      const __m256i chroma1 = LumaAndChroma32(top + at + 64, bottom + at + 64, lumaAt + 32,
                                              lumaBelow + 32, evenMask, lumaOdd);
      // Source bytes a few steps ahead. A hint only: it never faults, also past
      // the end of the rows.
      _mm_prefetch(reinterpret_cast<const char*>(top + at + 256), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(top + at + 256 + 64), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(bottom + at + 256), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(bottom + at + 256 + 64), _MM_HINT_T0);
      StoreChroma64(u, v, chroma0, chroma1, evenMask, 0, interleaved);
    }
  }
  top += 128 * static_cast<size_t>(steps);
  bottom += 128 * static_cast<size_t>(steps);
  lumaTop += 64 * static_cast<size_t>(steps);
  lumaBottom += 64 * static_cast<size_t>(steps);
  pairs -= 4 * kSse2PairsPerStep * steps;
  if (pairs >= 2 * kSse2PairsPerStep) {
    const __m256i chroma = LumaAndChroma32(top, bottom, lumaTop, lumaBottom, evenMask, lumaOdd);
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
