#include <emmintrin.h>
#include <xmmintrin.h>

#include "converters.h"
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

namespace {

// Runs `flush` on the address of each line from that of the first byte to that
// of the last, never past it: the next line may not be mapped, and a flush of
// it would fault.
template <typename Flush>
void ForEachLine(const uint8_t* source, uint32_t size, Flush&& flush) {
  if (size == 0) return;
  constexpr uintptr_t kLine = 64;
  const uintptr_t first = reinterpret_cast<uintptr_t>(source) & ~(kLine - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(source) + size - 1) & ~(kLine - 1);
  for (uintptr_t line = first; line <= last; line += kLine)
    flush(reinterpret_cast<const void*>(line));
}

}  // namespace

void EvictBufferSse2(const uint8_t* source, uint32_t size) {
  ForEachLine(source, size, [](const void* line) { _mm_clflush(line); });
}

// By mnemonic: the instruction needs no compiler flag of its own. A lock's
// release after it orders the flushes before what follows.
void EvictBufferFlushOpt(const uint8_t* source, uint32_t size) {
  ForEachLine(source, size, [](const void* line) {
    __asm__ volatile("clflushopt %0" : : "m"(*static_cast<const char*>(line)));
  });
}
