#include <emmintrin.h>
#include <xmmintrin.h>

#include "copy_kernels.h"

void CopyBlocksSse2(uint8_t* destination, const uint8_t* source, uint32_t blocks) {
  for (; blocks != 0; --blocks) {
    const __m128i* in = reinterpret_cast<const __m128i*>(source);
    __m128i* out = reinterpret_cast<__m128i*>(destination);
    const __m128i x0 = _mm_loadu_si128(in + 0), x1 = _mm_loadu_si128(in + 1);
    const __m128i x2 = _mm_loadu_si128(in + 2), x3 = _mm_loadu_si128(in + 3);
    const __m128i x4 = _mm_loadu_si128(in + 4), x5 = _mm_loadu_si128(in + 5);
    const __m128i x6 = _mm_loadu_si128(in + 6), x7 = _mm_loadu_si128(in + 7);
    // A hint only: it never faults, also past the end of the source.
    _mm_prefetch(reinterpret_cast<const char*>(source + kSse2CopyBlock), _MM_HINT_NTA);
    _mm_storeu_si128(out + 0, x0);
    _mm_storeu_si128(out + 1, x1);
    _mm_storeu_si128(out + 2, x2);
    _mm_storeu_si128(out + 3, x3);
    _mm_storeu_si128(out + 4, x4);
    _mm_storeu_si128(out + 5, x5);
    _mm_storeu_si128(out + 6, x6);
    _mm_storeu_si128(out + 7, x7);
    source += kSse2CopyBlock;
    destination += kSse2CopyBlock;
  }
}
