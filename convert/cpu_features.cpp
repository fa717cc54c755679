#include "cpu_features.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// Every writer stores the same word, so relaxed order is enough.
std::atomic<uint32_t> g_featureCache{0};
std::atomic<CpuidQuery> g_query{nullptr};

#if defined(__i386__)
// A processor without CPUID cannot toggle the identification bit (21) of EFLAGS.
bool ProcessorHasCpuid() {
  uint32_t before = 0, after = 0;
  __asm__ volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl $0x200000, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl %0\n\t"
      "popfl"
      : "=&r"(before), "=&r"(after)
      :
      : "cc");
  return ((before ^ after) & 0x200000) != 0;
}
#endif

bool ProcessorCpuid(uint32_t leaf, uint32_t registers[4]) {
#if defined(__i386__) || defined(__x86_64__)
#if defined(__i386__)
  if (!ProcessorHasCpuid()) return false;
#endif
  __cpuid(leaf, registers[0], registers[1], registers[2], registers[3]);
  return true;
#else
  (void)leaf;
  (void)registers;
  return false;
#endif
}

enum { kEax, kEbx, kEcx, kEdx };

}  // namespace

uint32_t ProbeCpuFeatures(CpuidQuery query) {
  uint32_t registers[4] = {};
  if (!query(1, registers)) return 0;
  uint32_t word = registers[kEdx] & kCpuLeaf1Mask;
  if (!query(0x80000000u, registers)) return 0;
  if (registers[kEax] >= 0x80000001u) {
    if (!query(0x80000001u, registers)) return 0;
    word |= registers[kEdx] & kCpuExtendedMask;
  }
  return word;
}

uint32_t DetectCpuFeatures() {
  const uint32_t cached = g_featureCache.load(std::memory_order_relaxed);
  if (cached != 0) return cached;
  const CpuidQuery query = g_query.load(std::memory_order_relaxed);
  const uint32_t word = ProbeCpuFeatures(query ? query : ProcessorCpuid);
  g_featureCache.store(word, std::memory_order_relaxed);
  return word;
}

void SetCpuidQueryForTesting(CpuidQuery query) {
  g_query.store(query, std::memory_order_relaxed);
  g_featureCache.store(0, std::memory_order_relaxed);
}
