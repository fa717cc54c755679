#include <mmintrin.h>

#include "copy_kernels.h"

typedef __m64 UnalignedM64 __attribute__((aligned(1), may_alias));

void CopyBlocksMmx(uint8_t* destination, const uint8_t* source, uint32_t blocks) {
  for (; blocks != 0; --blocks) {
    const UnalignedM64* in = reinterpret_cast<const UnalignedM64*>(source);
    UnalignedM64* out = reinterpret_cast<UnalignedM64*>(destination);
    const __m64 q0 = in[0], q1 = in[1], q2 = in[2], q3 = in[3];
    const __m64 q4 = in[4], q5 = in[5], q6 = in[6], q7 = in[7];
    out[0] = q0; out[1] = q1; out[2] = q2; out[3] = q3;
    out[4] = q4; out[5] = q5; out[6] = q6; out[7] = q7;
    source += kMmxCopyBlock;
    destination += kMmxCopyBlock;
  }
  _mm_empty();
}
