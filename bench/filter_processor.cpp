/*
 * Describes the processor a bench runs on by asking CPUID leaf by leaf, and reports which
 * conversion forms the program's own detection picks for it. Both answers are plain text, with
 * nothing kept between calls.
 */
#include "filter_processor.h"

#include <cpuid.h>

#include <cstdint>
#include <cstring>

#include "cpu_features.h"

namespace {

std::string Trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string ProcessorName() {
  unsigned int regs[4] = {};
  if (!__get_cpuid(0, &regs[0], &regs[1], &regs[2], &regs[3])) return "a processor without CPUID";
  char vendor[13] = {};
  // Leaf 0 spells the vendor in EBX, EDX, ECX order, hence regs 1, 3, 2.
  std::memcpy(vendor, &regs[1], 4);
  std::memcpy(vendor + 4, &regs[3], 4);
  std::memcpy(vendor + 8, &regs[2], 4);
  __get_cpuid(1, &regs[0], &regs[1], &regs[2], &regs[3]);
  const unsigned int baseFamily = (regs[0] >> 8) & 0xF;
  // The extended family counts only beside a base of 15: 15 + 11 gives 26.
  const unsigned int family = baseFamily == 0xF ? baseFamily + ((regs[0] >> 20) & 0xFF) : baseFamily;
  const unsigned int model = (baseFamily == 0x6 || baseFamily == 0xF)
                                 ? ((regs[0] >> 12) & 0xF0) | ((regs[0] >> 4) & 0xF)
                                 : (regs[0] >> 4) & 0xF;
  std::string name = std::string(vendor) + " family " + std::to_string(family) + " model " + std::to_string(model) +
                     " stepping " + std::to_string(regs[0] & 0xF);
  if (__get_cpuid_max(0x80000000, nullptr) >= 0x80000004) {
    // Three leaves of 16 bytes each, and one byte for the terminator.
    char brand[49] = {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
      __get_cpuid(0x80000002 + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
      std::memcpy(brand + leaf * 16, regs, 16);
    }
    name += ", \"" + Trimmed(brand) + "\"";
  }
  return name;
}

std::string ChosenForms() {
  // AVX2 is asked first because the form switch below has no case for it.
  if (DetectCpuExtensions() & kCpuExtAvx2) return "AVX2";
  switch (ChooseForm(DetectCpuFeatures())) {
    case SimdForm::kSse2: return "SSE2";
    case SimdForm::kMmx: return "MMX";
    default: return "plain";
  }
}
