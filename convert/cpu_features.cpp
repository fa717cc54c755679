#include "cpu_features.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// Every writer stores the same word, so relaxed order is enough.
std::atomic<uint32_t> g_featureCache{0};
std::atomic<CpuidQuery> g_query{nullptr};
// The extension word with kExtensionsKnown set once probed, so a word of 0 is cached too.
constexpr uint32_t kExtensionsKnown = 0x80000000u;
std::atomic<uint32_t> g_extensionCache{0};
std::atomic<XgetbvQuery> g_xgetbv{nullptr};
enum FlushOptCache { kFlushOptUnknown, kFlushOptAbsent, kFlushOptPresent };
std::atomic<int> g_flushOptCache{kFlushOptUnknown};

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
  // Sub-leaf 0 for every leaf: leaf 7 reads it, the others ignore it.
  __cpuid_count(leaf, 0, registers[0], registers[1], registers[2], registers[3]);
  return true;
#else
  (void)leaf;
  (void)registers;
  return false;
#endif
}

// Only called once CPUID says OSXSAVE, so the instruction exists and is enabled.
bool ProcessorXgetbv(uint32_t index, uint64_t* value) {
#if defined(__i386__) || defined(__x86_64__)
  uint32_t low = 0, high = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(index));
  *value = (static_cast<uint64_t>(high) << 32) | low;
  return true;
#else
  (void)index;
  (void)value;
  return false;
#endif
}

enum { kEax, kEbx, kEcx, kEdx };

constexpr uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr uint32_t kLeaf1EcxAvx = 1u << 28;
constexpr uint64_t kXcr0SseAndAvxState = 0x6;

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
  g_extensionCache.store(0, std::memory_order_relaxed);
  g_flushOptCache.store(kFlushOptUnknown, std::memory_order_relaxed);
}

bool ProbeCpuFlushOpt(CpuidQuery query) {
  uint32_t registers[4] = {};
  if (!query(0, registers) || registers[kEax] < 7) return false;
  if (!query(7, registers)) return false;
  return (registers[kEbx] & kCpuLeaf7EbxClflushopt) != 0;
}

bool DetectCpuFlushOpt() {
  const int cached = g_flushOptCache.load(std::memory_order_relaxed);
  if (cached != kFlushOptUnknown) return cached == kFlushOptPresent;
  const CpuidQuery query = g_query.load(std::memory_order_relaxed);
  const bool present = ProbeCpuFlushOpt(query ? query : ProcessorCpuid);
  g_flushOptCache.store(present ? kFlushOptPresent : kFlushOptAbsent, std::memory_order_relaxed);
  return present;
}

uint32_t ProbeCpuExtensions(CpuidQuery query, XgetbvQuery xgetbv) {
  uint32_t registers[4] = {};
  if (!query(0, registers) || registers[kEax] < 7) return 0;
  if (!query(1, registers)) return 0;
  const uint32_t osSavesAvx = kLeaf1EcxOsxsave | kLeaf1EcxAvx;
  if ((registers[kEcx] & osSavesAvx) != osSavesAvx) return 0;
  uint64_t xcr0 = 0;
  if (!xgetbv(0, &xcr0) || (xcr0 & kXcr0SseAndAvxState) != kXcr0SseAndAvxState) return 0;
  if (!query(7, registers)) return 0;
  return registers[kEbx] & kCpuExtAvx2;
}

uint32_t DetectCpuExtensions() {
  const uint32_t cached = g_extensionCache.load(std::memory_order_relaxed);
  if (cached & kExtensionsKnown) return cached & ~kExtensionsKnown;
  const CpuidQuery query = g_query.load(std::memory_order_relaxed);
  const XgetbvQuery xgetbv = g_xgetbv.load(std::memory_order_relaxed);
  const uint32_t word =
      ProbeCpuExtensions(query ? query : ProcessorCpuid, xgetbv ? xgetbv : ProcessorXgetbv);
  g_extensionCache.store(word | kExtensionsKnown, std::memory_order_relaxed);
  return word;
}

void SetXgetbvQueryForTesting(XgetbvQuery query) {
  g_xgetbv.store(query, std::memory_order_relaxed);
  g_extensionCache.store(0, std::memory_order_relaxed);
}
