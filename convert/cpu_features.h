// The processor feature word and the rule that picks a routine's form from it.
#pragma once

#include <cstdint>

// Bits sit where CPUID reports the same feature in its EDX flags.
constexpr uint32_t kCpuMmx = 0x00800000;   // leaf 1, bit 23
constexpr uint32_t kCpuSse2 = 0x04000000;  // leaf 1, bit 26
constexpr uint32_t kCpuLeaf1Mask = 0x17808010;         // TSC, CMOV, MMX, FXSR, SSE, SSE2, HTT
constexpr uint32_t kCpuExtendedMask = 0xC0400000;      // leaf 0x80000001: MMXEXT, 3DNow!+, 3DNow!

// Returns the feature word, probing the processor only until a non-zero word is
// cached for the process. A processor without CPUID yields 0.
uint32_t DetectCpuFeatures();

// One CPUID query: fills eax, ebx, ecx, edx for `leaf` and returns true, or returns
// false when the processor faults (or has no CPUID).
using CpuidQuery = bool (*)(uint32_t leaf, uint32_t registers[4]);

// The probe itself, over any source of CPUID answers.
uint32_t ProbeCpuFeatures(CpuidQuery query);

// Test seam: replaces the processor (null restores it) and empties the cache.
void SetCpuidQueryForTesting(CpuidQuery query);

enum class SimdForm { kPlain, kMmx, kSse2 };

// SSE2 is tested first and by itself: a word with SSE2 but without MMX selects SSE2.
constexpr SimdForm ChooseForm(uint32_t features) {
  return (features & kCpuSse2) ? SimdForm::kSse2
         : (features & kCpuMmx) ? SimdForm::kMmx
                                : SimdForm::kPlain;
}

template <typename Routine>
constexpr Routine ChooseRoutine(uint32_t features, Routine plain, Routine mmx, Routine sse2) {
  switch (ChooseForm(features)) {
    case SimdForm::kSse2: return sse2;
    case SimdForm::kMmx: return mmx;
    default: return plain;
  }
}

// For routines that have a plain and an SSE2 form only.
template <typename Routine>
constexpr Routine ChooseRoutine(uint32_t features, Routine plain, Routine sse2) {
  return ChooseForm(features) == SimdForm::kSse2 ? sse2 : plain;
}
