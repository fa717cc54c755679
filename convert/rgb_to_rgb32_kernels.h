// Row kernels of the RGB to 32-bit RGB converters. The SIMD kernels take whole
// steps only: `count` must be a multiple of kSse2RgbPixelsPerStep; the frame walk
// gives the rest of each row to the plain row converter.
#pragma once

#include <stdint.h>

enum { kSse2RgbPixelsPerStep = 16 };

void Rgb32ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb24ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb555ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
void Rgb565ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count);
