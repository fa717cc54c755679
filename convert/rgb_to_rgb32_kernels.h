// Row kernels of the RGB to 32-bit RGB converters. The SIMD kernels take whole
// steps only: `count` must be a multiple of their step; the frame walk gives the
// rest of each row to the plain row converter.
#pragma once

#include <stdint.h>

enum { kSse2RgbPixelsPerStep = 16, kAvx2RgbPixelsPerStep = 16 };

// Frames whose destination is at least this large are written past the caches:
// they would not stay there anyway, and skipping the line fills saves a third of
// the memory traffic.
enum { kStreamingFrameBytes = 4 << 20 };

void Rgb32ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb24ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb555ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb565ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);

// The same with non-temporal stores, for a destination row on a 16-byte boundary;
// each ends with a store fence so the row is visible to other threads in order.
void Rgb32ToRgb32RowStreamSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb24ToRgb32RowStreamSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb555ToRgb32RowStreamSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb565ToRgb32RowStreamSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);

// AVX2 kernels, steps of kAvx2RgbPixelsPerStep; the streaming ones want a
// destination row on a 32-byte boundary.
void Rgb32ToRgb32RowAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb24ToRgb32RowAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb555ToRgb32RowAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb565ToRgb32RowAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb32ToRgb32RowStreamAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb24ToRgb32RowStreamAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb555ToRgb32RowStreamAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb565ToRgb32RowStreamAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
