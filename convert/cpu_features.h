// The processor feature word and the rule that picks a routine's form from it.
#pragma once

#include <cstdint>

// Bits sit where CPUID reports the same feature in its EDX flags.
constexpr uint32_t kCpuMmx = 0x00800000;           // leaf 1, bit 23
constexpr uint32_t kCpuSse2 = 0x04000000;          // leaf 1, bit 26
constexpr uint32_t kCpuLeaf1Mask = 0x17808010;     // TSC, CMOV, MMX, FXSR, SSE, SSE2, HTT
constexpr uint32_t kCpuExtendedMask = 0xC0400000;  // leaf 0x80000001: MMXEXT, 3DNow!+, 3DNow!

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

// ---- Extensions beyond the feature word, learnt by a probe of their own ----
// The feature word keeps its bits; wider instruction sets live in this second word.
constexpr uint32_t kCpuExtAvx2 = 0x00000020;  // leaf 7, sub-leaf 0, EBX bit 5

// Returns the extension word, probing the processor once per process (a word
// without extensions is cached too). A processor, or a system that does not save
// the YMM registers, without AVX2 yields 0, as does a faulting probe.
uint32_t DetectCpuExtensions();

// The weakly ordered flush of a cache line, CLFLUSHOPT (leaf 7, sub-leaf 0, EBX
// bit 23). It needs no register state saved by the system, so it is probed
// apart from the extension word.
constexpr uint32_t kCpuLeaf7EbxClflushopt = 0x00800000;
bool ProbeCpuFlushOpt(CpuidQuery query);
// Probed once per process; SetCpuidQueryForTesting empties the cache.
bool DetectCpuFlushOpt();

// Reads the extended control register `index` into `value`, or returns false.
using XgetbvQuery = bool (*)(uint32_t index, uint64_t* value);

// The probe itself: AVX2 counts only when the operating system saves the SSE and
// AVX state (leaf 1 ECX: OSXSAVE and AVX; XCR0 bits 1 and 2).
uint32_t ProbeCpuExtensions(CpuidQuery query, XgetbvQuery xgetbv);

// Test seam: replaces the control-register read (null restores it) and empties
// the extension cache. SetCpuidQueryForTesting empties it as well.
void SetXgetbvQueryForTesting(XgetbvQuery query);

enum class SimdForm { kPlain, kMmx, kSse2, kAvx2 };

// SSE2 is tested first and by itself: a word with SSE2 but without MMX selects SSE2.
constexpr SimdForm ChooseForm(uint32_t features) {
  return (features & kCpuSse2)  ? SimdForm::kSse2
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

// The full rule: AVX2 when the extension word has it, else the feature word's rule.
constexpr SimdForm ChooseForm(uint32_t features, uint32_t extensions) {
  return (extensions & kCpuExtAvx2) ? SimdForm::kAvx2 : ChooseForm(features);
}

template <typename Routine>
constexpr Routine ChooseRoutine(uint32_t features, uint32_t extensions, Routine plain, Routine mmx,
                                Routine sse2, Routine avx2) {
  return (extensions & kCpuExtAvx2) ? avx2 : ChooseRoutine(features, plain, mmx, sse2);
}

template <typename Routine>
constexpr Routine ChooseRoutine(uint32_t features, uint32_t extensions, Routine plain, Routine sse2,
                                Routine avx2) {
  return (extensions & kCpuExtAvx2) ? avx2 : ChooseRoutine(features, plain, sse2);
}
