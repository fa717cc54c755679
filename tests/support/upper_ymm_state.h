// Whether the upper halves of the YMM registers hold anything, as the processor
// itself tracks it (XGETBV with ECX = 1, bit 2 of XINUSE). An AVX2 routine ends
// with VZEROUPPER, which clears that state; an SSE2 or plain routine leaves it
// as it found it. So a test that dirties the upper halves, calls the dispatch
// and reads the state back sees whether an AVX2 form ran, and that it cleaned up.
#pragma once

#include <cpuid.h>

#include <cstdint>

#include "cpu_features.h"

inline void DirtyUpperYmm();
inline bool UpperYmmInUse();

// AVX2, the XINUSE query (CPUID leaf 0xD, sub-leaf 1, EAX bit 2), and a state
// that VZEROUPPER really clears on this thread now. Under Wine on this kind of
// processor a thread has been seen to report the upper halves in use even right
// after a VZEROUPPER (from some point on, for the rest of the process): there
// the state shows nothing about which form ran.
inline bool UpperYmmStateObservable() {
  if ((DetectCpuExtensions() & kCpuExtAvx2) == 0) return false;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx)) return false;
  if ((eax & 4) == 0) return false;
  DirtyUpperYmm();
  __asm__ volatile("vzeroupper");
  return !UpperYmmInUse();
}

// Leaves all ones in the upper half of YMM0 (volatile in every calling
// convention). Code built for the 32-bit baseline has no vector registers of its
// own to lose, and may not even name one.
inline void DirtyUpperYmm() {
#ifdef __SSE__
  __asm__ volatile("vpcmpeqb %%ymm0, %%ymm0, %%ymm0" : : : "xmm0");
#else
  __asm__ volatile("vpcmpeqb %%ymm0, %%ymm0, %%ymm0" : :);
#endif
}

inline bool UpperYmmInUse() {
  uint32_t low = 0, high = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(1));  // xgetbv
  return (low & 4) != 0;
}
