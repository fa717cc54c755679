// The glue around one instruction set's row-pair kernels, written once: each
// SIMD translation unit includes it and compiles it with its own flags, its own
// step and its own kernels (the way libyuv's "any width" wrappers wrap each
// instruction set's rows). Everything here has internal linkage, so no unit's
// copy can be picked up by another compiled for a different processor.
#pragma once

#include <stdint.h>

// Streaming stores need destinations aligned to the store's width. Every wide
// step advances each destination by a multiple of that width, so a row pair
// whose four destinations start aligned stays aligned for all its wide steps;
// any other row pair keeps ordinary stores, and no alignment is ever demanded
// of the caller.
static inline __attribute__((always_inline)) bool RowPairStreams(uintptr_t alignment,
                                                                 const uint8_t* lumaTop,
                                                                 const uint8_t* lumaBottom,
                                                                 const uint8_t* u,
                                                                 const uint8_t* v) {
  const uintptr_t addressBits = reinterpret_cast<uintptr_t>(lumaTop) |
                                reinterpret_cast<uintptr_t>(lumaBottom) |
                                reinterpret_cast<uintptr_t>(u) | reinterpret_cast<uintptr_t>(v);
  return (addressBits & (alignment - 1)) == 0;
}

// The packed 4:2:2 to 4:2:0 entry points of instruction set `isa` (Sse2, Avx2)
// whose streaming stores are `streamBytes` wide. The unit defines, before it
// expands this, the body they share:
//   RowPairSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, lumaOdd, largeFrame, stream,
//   interleaved)
// `lumaOdd`, `largeFrame`, `stream` and `interleaved` (NV12: U, V pairs from `u`
// on, `v` unused) are constants at each call below, so the unused branches fold
// away and no flag takes a register (the 32-bit build has few).
#define VK_DEFINE_PACKED_ROW_PAIR_ENTRIES(isa, streamBytes)                                       \
  static inline __attribute__((always_inline)) void LargeFrameRowPair(                            \
      const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,           \
      uint8_t* u, uint8_t* v, uint32_t pairs, int lumaOdd, int interleaved) {                     \
    if (RowPairStreams(streamBytes, lumaTop, lumaBottom, u, v)) {                                 \
      RowPairSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, lumaOdd, 1, 1, interleaved);    \
    } else {                                                                                      \
      RowPairSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, lumaOdd, 1, 0, interleaved);    \
    }                                                                                             \
  }                                                                                               \
  void Yuy2RowPair##isa(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,              \
                        uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {            \
    RowPairSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, 0, 0, 0, 0);                      \
  }                                                                                               \
  void UyvyRowPair##isa(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,              \
                        uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {            \
    RowPairSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, 1, 0, 0, 0);                      \
  }                                                                                               \
  void Yuy2RowPair##isa##Streaming(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,   \
                                   uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) { \
    LargeFrameRowPair(top, bottom, lumaTop, lumaBottom, u, v, pairs, 0, 0);                       \
  }                                                                                               \
  void UyvyRowPair##isa##Streaming(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,   \
                                   uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) { \
    LargeFrameRowPair(top, bottom, lumaTop, lumaBottom, u, v, pairs, 1, 0);                       \
  }                                                                                               \
  void Yuy2RowPairNv12##isa(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,          \
                            uint8_t* lumaBottom, uint8_t* uv, uint8_t* v, uint32_t pairs) {       \
    RowPairSteps(top, bottom, lumaTop, lumaBottom, uv, v, pairs, 0, 0, 0, 1);                     \
  }                                                                                               \
  void UyvyRowPairNv12##isa(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,          \
                            uint8_t* lumaBottom, uint8_t* uv, uint8_t* v, uint32_t pairs) {       \
    RowPairSteps(top, bottom, lumaTop, lumaBottom, uv, v, pairs, 1, 0, 0, 1);                     \
  }                                                                                               \
  void Yuy2RowPairNv12##isa##Streaming(const uint8_t* top, const uint8_t* bottom,                 \
                                       uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* uv,        \
                                       uint8_t* v, uint32_t pairs) {                              \
    LargeFrameRowPair(top, bottom, lumaTop, lumaBottom, uv, uv, pairs, 0, 1);                     \
    (void)v;                                                                                      \
  }                                                                                               \
  void UyvyRowPairNv12##isa##Streaming(const uint8_t* top, const uint8_t* bottom,                 \
                                       uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* uv,        \
                                       uint8_t* v, uint32_t pairs) {                              \
    LargeFrameRowPair(top, bottom, lumaTop, lumaBottom, uv, uv, pairs, 1, 1);                     \
    (void)v;                                                                                      \
  }
