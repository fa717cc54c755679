#include <immintrin.h>

#include "copy_kernels.h"

void CopyBlocksAvx2(uint8_t* destination, const uint8_t* source, uint32_t blocks) {
  for (; blocks != 0; --blocks) {
    const __m256i* in = reinterpret_cast<const __m256i*>(source);
    __m256i* out = reinterpret_cast<__m256i*>(destination);
    const __m256i y0 = _mm256_loadu_si256(in + 0), y1 = _mm256_loadu_si256(in + 1);
    const __m256i y2 = _mm256_loadu_si256(in + 2), y3 = _mm256_loadu_si256(in + 3);
    const __m256i y4 = _mm256_loadu_si256(in + 4), y5 = _mm256_loadu_si256(in + 5);
    const __m256i y6 = _mm256_loadu_si256(in + 6), y7 = _mm256_loadu_si256(in + 7);
    _mm256_storeu_si256(out + 0, y0);
    _mm256_storeu_si256(out + 1, y1);
    _mm256_storeu_si256(out + 2, y2);
    _mm256_storeu_si256(out + 3, y3);
    _mm256_storeu_si256(out + 4, y4);
    _mm256_storeu_si256(out + 5, y5);
    _mm256_storeu_si256(out + 6, y6);
    _mm256_storeu_si256(out + 7, y7);
    source += kAvx2CopyBlock;
    destination += kAvx2CopyBlock;
  }
  _mm256_zeroupper();  // also where the build's optimisation would not add it
}

void CopyStringAvx2(uint8_t* destination, const uint8_t* source, uint32_t size) {
  __asm__ volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(size) : : "memory");
}
