#include <mmintrin.h>

#include "copy_kernels.h"

// GCC lowers plain __m64 loads and stores to pairs of 32-bit integer moves in
// the 32-bit build, so the block is moved through the eight MMX registers by
// hand: eight 8-byte loads, then eight 8-byte stores.
void CopyBlocksMmx(uint8_t* destination, const uint8_t* source, uint32_t blocks) {
  for (; blocks != 0; --blocks) {
    __asm__ volatile(
        "movq   (%1), %%mm0\n\t"
        "movq  8(%1), %%mm1\n\t"
        "movq 16(%1), %%mm2\n\t"
        "movq 24(%1), %%mm3\n\t"
        "movq 32(%1), %%mm4\n\t"
        "movq 40(%1), %%mm5\n\t"
        "movq 48(%1), %%mm6\n\t"
        "movq 56(%1), %%mm7\n\t"
        "movq %%mm0,   (%0)\n\t"
        "movq %%mm1,  8(%0)\n\t"
        "movq %%mm2, 16(%0)\n\t"
        "movq %%mm3, 24(%0)\n\t"
        "movq %%mm4, 32(%0)\n\t"
        "movq %%mm5, 40(%0)\n\t"
        "movq %%mm6, 48(%0)\n\t"
        "movq %%mm7, 56(%0)"
        :
        : "r"(destination), "r"(source)
        : "memory", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7");
    source += kMmxCopyBlock;
    destination += kMmxCopyBlock;
  }
  _mm_empty();
}
