#include <emmintrin.h>
#include <xmmintrin.h>

#include "row_pair_entries.h"
#include "yuv_to_planar_kernels.h"

// Both layouts share one body, RowPairSteps; row_pair_entries.h gives the entry
// points around it. Internal linkage: nothing here may be picked up by plain code.

static inline __attribute__((always_inline)) void Store16(uint8_t* p, __m128i x, int stream) {
  if (stream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), x);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
  }
}

// Converts 16 pixels of a row pair: stores 16 luma bytes in each luma row and
// returns the interleaved chroma run U0 V0 U1 V1 ... U7 V7.
static inline __attribute__((always_inline)) __m128i LumaAndChroma16(
    const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
    __m128i evenMask, int lumaOdd, int stream) {
  const __m128i* t = reinterpret_cast<const __m128i*>(top);
  const __m128i* b = reinterpret_cast<const __m128i*>(bottom);
  const __m128i t0 = _mm_loadu_si128(t + 0), t1 = _mm_loadu_si128(t + 1);
  const __m128i b0 = _mm_loadu_si128(b + 0), b1 = _mm_loadu_si128(b + 1);
  if (lumaOdd) {
    Store16(lumaTop, _mm_packus_epi16(_mm_srli_epi16(t0, 8), _mm_srli_epi16(t1, 8)), stream);
    Store16(lumaBottom, _mm_packus_epi16(_mm_srli_epi16(b0, 8), _mm_srli_epi16(b1, 8)), stream);
  } else {
    Store16(lumaTop, _mm_packus_epi16(_mm_and_si128(t0, evenMask), _mm_and_si128(t1, evenMask)),
            stream);
    Store16(lumaBottom, _mm_packus_epi16(_mm_and_si128(b0, evenMask), _mm_and_si128(b1, evenMask)),
            stream);
  }
  // The rounding average is exact on the chroma bytes; its luma bytes are dropped.
  const __m128i mean0 = _mm_avg_epu8(t0, b0), mean1 = _mm_avg_epu8(t1, b1);
  return lumaOdd ? _mm_packus_epi16(_mm_and_si128(mean0, evenMask), _mm_and_si128(mean1, evenMask))
                 : _mm_packus_epi16(_mm_srli_epi16(mean0, 8), _mm_srli_epi16(mean1, 8));
}

static inline __attribute__((always_inline)) void RowPairSteps(
    const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* u,
    uint8_t* v, uint32_t pairs, int lumaOdd, int largeFrame, int stream, int interleaved) {
  const __m128i evenMask = _mm_set1_epi16(0x00FF);
  // Wide steps of 32 pixels fill whole 16-byte chroma stores and read one cache
  // line per source row; a last step of 16 pixels keeps to the 16-pixel grain.
  for (; pairs >= 2 * kSse2PairsPerStep; pairs -= 2 * kSse2PairsPerStep) {
    const __m128i chroma0 =
        LumaAndChroma16(top, bottom, lumaTop, lumaBottom, evenMask, lumaOdd, stream);
    const __m128i chroma1 = LumaAndChroma16(top + 32, bottom + 32, lumaTop + 16, lumaBottom + 16,
                                            evenMask, lumaOdd, stream);
    // Source bytes a few steps ahead, without polluting the caches. A hint only:
    // it never faults, also past the end of the rows. A frame streaming from
    // memory needs its lines requested earlier than one that comes from cache.
    const int ahead = largeFrame ? 512 : 256;
    _mm_prefetch(reinterpret_cast<const char*>(top + ahead), _MM_HINT_NTA);
    _mm_prefetch(reinterpret_cast<const char*>(bottom + ahead), _MM_HINT_NTA);
    if (interleaved) {
      Store16(u, chroma0, stream);
      Store16(u + 16, chroma1, stream);
      u += 32;
    } else {
      Store16(u,
              _mm_packus_epi16(_mm_and_si128(chroma0, evenMask), _mm_and_si128(chroma1, evenMask)),
              stream);
      Store16(v, _mm_packus_epi16(_mm_srli_epi16(chroma0, 8), _mm_srli_epi16(chroma1, 8)), stream);
      u += 16;
      v += 16;
    }
    top += 64;
    bottom += 64;
    lumaTop += 32;
    lumaBottom += 32;
  }
  if (pairs != 0) {
    const __m128i chroma = LumaAndChroma16(top, bottom, lumaTop, lumaBottom, evenMask, lumaOdd, 0);
    _mm_prefetch(reinterpret_cast<const char*>(top + 32), _MM_HINT_NTA);
    _mm_prefetch(reinterpret_cast<const char*>(bottom + 32), _MM_HINT_NTA);
    if (interleaved) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(u), chroma);
      if (stream) _mm_sfence();
      return;
    }
    const __m128i zero = _mm_setzero_si128();
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u),
                     _mm_packus_epi16(_mm_and_si128(chroma, evenMask), zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v),
                     _mm_packus_epi16(_mm_srli_epi16(chroma, 8), zero));
  }
  // Streaming stores are weakly ordered: make them visible before whatever the
  // caller stores next, such as a flag that the frame is complete.
  if (stream) _mm_sfence();
}

VK_DEFINE_PACKED_ROW_PAIR_ENTRIES(Sse2, 16)
