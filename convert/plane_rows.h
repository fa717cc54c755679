// Row kernels that move bytes between layouts without any arithmetic on them:
// the interleaved chroma of NV12 and separate chroma planes, the luma bytes of
// packed 4:2:2 rows, and 32-bit pixels to 24-bit ones. Every form takes any
// count and gives exactly the plain form's bytes; the SIMD forms finish what
// their step leaves with the plain kernel.
#pragma once

#include <stdint.h>

// `pairs` U/V byte pairs into `pairs` bytes of each plane, and back.
typedef void (*SplitUvRowKernel)(uint8_t* u, uint8_t* v, const uint8_t* uv, uint32_t pairs);
typedef void (*MergeUvRowKernel)(uint8_t* uv, const uint8_t* u, const uint8_t* v, uint32_t pairs);
// `count` bytes, every other byte of `source` from its first byte (even) or its
// second (odd): the luma of YUY2 rows, or of UYVY rows.
typedef void (*PickBytesRowKernel)(uint8_t* destination, const uint8_t* source, uint32_t count);
// `pixels` pixels of 4 bytes into pixels of their first 3 bytes.
typedef void (*Rgb32ToRgb24RowKernel)(uint8_t* destination, const uint8_t* source, uint32_t pixels);

// One form's set of these kernels, chosen once per frame.
struct PlaneRowKernels {
  SplitUvRowKernel splitUv;
  MergeUvRowKernel mergeUv;
  PickBytesRowKernel evenBytes;
  PickBytesRowKernel oddBytes;
  // The same bytes for rows of frames read from memory rather than the caches
  // (kLargeFramePlaneBytes of source or more).
  PickBytesRowKernel oddBytesLargeFrame;
  Rgb32ToRgb24RowKernel rgb32ToRgb24;
  // The same bytes for rows of frames read from memory rather than the caches
  // (kLargeFramePlaneBytes of source or more).
  Rgb32ToRgb24RowKernel rgb32ToRgb24LargeFrame;
  // The same bytes from a row in the caches into the rows of a large frame
  // (large_frame.h), whose lines come from memory: a store to a line not cached
  // waits for it, so the SIMD forms fetch the destination's lines ahead.
  Rgb32ToRgb24RowKernel rgb32ToRgb24FetchingOutput;
};
extern const PlaneRowKernels kPlaneRowsPlain;
extern const PlaneRowKernels kPlaneRowsSse2;
extern const PlaneRowKernels kPlaneRowsAvx2;

void SplitUvRow(uint8_t* u, uint8_t* v, const uint8_t* uv, uint32_t pairs);
void MergeUvRow(uint8_t* uv, const uint8_t* u, const uint8_t* v, uint32_t pairs);
void EvenBytesRow(uint8_t* destination, const uint8_t* source, uint32_t count);
void OddBytesRow(uint8_t* destination, const uint8_t* source, uint32_t count);
void Rgb32ToRgb24Row(uint8_t* destination, const uint8_t* source, uint32_t pixels);
