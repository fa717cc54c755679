// The feature and extension words that send the dispatch to each form: the
// four feature words of the rule, and the AVX2 extension where this processor
// has it (a test on a processor without it says so once).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "cpu_features.h"

struct FormWords {
  uint32_t features;
  uint32_t extensions;
};

inline std::vector<FormWords> FormWordsOfThisProcessor() {
  std::vector<FormWords> words = {{0, 0}, {kCpuMmx, 0}, {kCpuSse2, 0}, {kCpuMmx | kCpuSse2, 0}};
  if (DetectCpuExtensions() & kCpuExtAvx2) {
    words.push_back({kCpuMmx | kCpuSse2, kCpuExtAvx2});
  } else {
    static bool told = false;
    if (!told) std::printf("this processor has no AVX2: its forms are not run\n");
    told = true;
  }
  return words;
}
