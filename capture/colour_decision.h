// Which matrix and range a frame's colours are converted with, decided once per
// frame before any pixel is touched.
#pragma once

#include <cstdint>

#include "platform_types.h"

// The codes of the application interface: 0 leaves the choice to the frame.
enum : uint32_t { kColourAuto = 0 };

struct ColourChoice {
  uint32_t matrix = kColourAuto;  // kColourMatrix* or kColourAuto
  uint32_t range = kColourAuto;   // kColourRange* or kColourAuto
};

// Each of matrix and range, unless `application` fixes it: what the type's
// VIDEOINFOHEADER2 states, else the subtype's own convention, else the rule for
// unlabelled video on the picture's size (BT.709 from 1280 columns or above 576
// rows, BT.601 below; limited range). Never kColourAuto.
ColourChoice DecideColour(const AM_MEDIA_TYPE& type, int32_t pictureWidth, int32_t pictureRows,
                          const ColourChoice& application);

// Whether `matrix` and `range` are each a code of the interface (or auto).
bool IsColourChoice(int64_t matrix, int64_t range);
