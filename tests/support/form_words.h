// The feature and extension words that send the dispatch to each form: the
// four feature words of the rule, and the AVX2 extension where this processor
// has it (a test on a processor without it says so).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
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
    std::printf("this processor has no AVX2: the AVX2 forms are not run\n");
  }
  return words;
}

// Whether this processor can run a form that needs AVX2 (`needsAvx2`); says so when not.
inline bool ProcessorRuns(bool needsAvx2, const char* form) {
  if (!needsAvx2 || (DetectCpuExtensions() & kCpuExtAvx2) != 0) return true;
  std::printf("skipping %s: this processor has no AVX2\n", form);
  return false;
}

// The same for a form named by its instruction set: an AVX2 form's name ends in "Avx2".
inline bool ProcessorRunsForm(const char* name) {
  const size_t length = std::strlen(name);
  return ProcessorRuns(length >= 4 && std::strcmp(name + length - 4, "Avx2") == 0, name);
}
