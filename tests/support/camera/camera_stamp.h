// The frame number the test camera draws into each picture: a band across the
// top quarter of the picture of kCameraStampBits bars, most significant first,
// each white for a 1 and black for a 0. Bars survive any conversion and scaling
// that keeps the picture upright, so the number is read back from a captured
// frame in any format: from its luminance, or from one channel of its RGB.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kCameraStampBits = 16;

// Rows of the band in a picture of `height` rows.
constexpr int32_t CameraStampRows(int32_t height) { return height / 4; }

// Whether column `x` of a picture `width` pixels wide is white for `number`.
bool CameraStampBitAt(uint32_t number, int32_t x, int32_t width);

// The number in a picture whose top row is at `pixels`, rows `rowBytes` apart,
// pixels `pixelBytes` apart, read from byte `channel` of each pixel (a Y plane:
// 1 and 0; 32-bit RGB: 4 and 1, the green byte). -1 when a bar is neither
// clearly white nor clearly black: not a picture of the camera's.
int64_t ReadCameraStamp(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes, int pixelBytes,
                        int channel);
