// The x87 tag word shows whether MMX code left the MMX state in use: after EMMS
// every register is tagged empty (0xFFFF); MMX instructions tag them all valid.
#pragma once

#include <cstdint>

inline uint16_t FpuTagWord() {
  unsigned char environment[28];
  __asm__ volatile("fnstenv %0" : "=m"(environment));
  __asm__ volatile("fldenv %0" : : "m"(environment));  // fnstenv masks exceptions; undo that
  return static_cast<uint16_t>(environment[8] | environment[9] << 8);
}

// True when no MMX code left the x87 registers in use. Otherwise frees them, so
// that the one form at fault fails its check and the forms after it do not.
inline bool MmxStateEmpty() {
  if (FpuTagWord() == 0xFFFF) return true;
  __asm__ volatile("emms");
  return false;
}
