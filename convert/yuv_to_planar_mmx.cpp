#include <mmintrin.h>

#include "yuv_to_planar_kernels.h"

typedef __m64 UnalignedM64 __attribute__((aligned(1), may_alias));
typedef int UnalignedInt32 __attribute__((aligned(1), may_alias));

// Both layouts share one body; `lumaOdd` is a constant at each call site, so the
// unused branch folds away. Internal linkage: nothing here may be picked up by
// plain code.
static inline __attribute__((always_inline)) void RowPairSteps(
    const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* u,
    uint8_t* v, uint32_t pairs, int lumaOdd) {
  const __m64 evenMask = _mm_set1_pi16(0x00FF);
  const __m64 one = _mm_set1_pi16(0x0001);
  const __m64 zero = _mm_setzero_si64();
  for (; pairs != 0; pairs -= kMmxPairsPerStep) {
    const UnalignedM64* t = reinterpret_cast<const UnalignedM64*>(top);
    const UnalignedM64* b = reinterpret_cast<const UnalignedM64*>(bottom);
    const __m64 t0 = t[0], t1 = t[1], b0 = b[0], b1 = b[1];
    const __m64 tEven0 = _mm_and_si64(t0, evenMask), tOdd0 = _mm_srli_pi16(t0, 8);
    const __m64 tEven1 = _mm_and_si64(t1, evenMask), tOdd1 = _mm_srli_pi16(t1, 8);
    const __m64 bEven0 = _mm_and_si64(b0, evenMask), bOdd0 = _mm_srli_pi16(b0, 8);
    const __m64 bEven1 = _mm_and_si64(b1, evenMask), bOdd1 = _mm_srli_pi16(b1, 8);

    UnalignedM64* outTop = reinterpret_cast<UnalignedM64*>(lumaTop);
    UnalignedM64* outBottom = reinterpret_cast<UnalignedM64*>(lumaBottom);
    outTop[0] = lumaOdd ? _mm_packs_pu16(tOdd0, tOdd1) : _mm_packs_pu16(tEven0, tEven1);
    outBottom[0] = lumaOdd ? _mm_packs_pu16(bOdd0, bOdd1) : _mm_packs_pu16(bEven0, bEven1);

    // 16-bit lanes leave room for the 9-bit sum.
    const __m64 mean0 = lumaOdd ? _mm_srli_pi16(_mm_add_pi16(_mm_add_pi16(tEven0, bEven0), one), 1)
                                : _mm_srli_pi16(_mm_add_pi16(_mm_add_pi16(tOdd0, bOdd0), one), 1);
    const __m64 mean1 = lumaOdd ? _mm_srli_pi16(_mm_add_pi16(_mm_add_pi16(tEven1, bEven1), one), 1)
                                : _mm_srli_pi16(_mm_add_pi16(_mm_add_pi16(tOdd1, bOdd1), one), 1);
    const __m64 chroma = _mm_packs_pu16(mean0, mean1);  // U0 V0 U1 V1 U2 V2 U3 V3
    const __m64 uRun = _mm_packs_pu16(_mm_and_si64(chroma, evenMask), zero);
    const __m64 vRun = _mm_packs_pu16(_mm_and_si64(_mm_srli_si64(chroma, 8), evenMask), zero);
    *reinterpret_cast<UnalignedInt32*>(u) = _mm_cvtsi64_si32(uRun);
    *reinterpret_cast<UnalignedInt32*>(v) = _mm_cvtsi64_si32(vRun);

    top += 16;
    bottom += 16;
    lumaTop += 8;
    lumaBottom += 8;
    u += 4;
    v += 4;
  }
  _mm_empty();
}

void Yuy2RowPairMmx(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                    uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  RowPairSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, 0);
}

void UyvyRowPairMmx(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                    uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  RowPairSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, 1);
}
