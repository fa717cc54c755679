// AVX2 forms run only where the processor and the system have AVX2. A test that
// meets one elsewhere leaves it out and says so, rather than failing or passing
// in silence.
#pragma once

#include <cstdio>
#include <cstring>

#include "cpu_features.h"

inline bool MachineHasAvx2() { return (DetectCpuExtensions() & kCpuExtAvx2) != 0; }

// Forms are named by their instruction set: an AVX2 form ends in "Avx2".
inline bool IsAvx2Form(const char* name) {
  const size_t length = std::strlen(name);
  return length >= 4 && std::strcmp(name + length - 4, "Avx2") == 0;
}

// True when the form can run here; otherwise prints why it is left out.
inline bool FormRunsHere(const char* name) {
  if (!IsAvx2Form(name) || MachineHasAvx2()) return true;
  std::printf("[  SKIPPED ] %s: this machine has no AVX2\n", name);
  return false;
}
