// The part of a captured frame that is picture. Decoders state their row stride
// as the bitmap's width and the picture in rcSource (1920 x 1088 bitmaps holding
// 1920 x 1080 pictures; 864-wide rows for an 854-wide picture).
#pragma once

#include <cstdint>

#include "platform_types.h"

// Columns left to right - 1, rows top to bottom - 1, in the captured frame's
// top-down coordinates.
struct VisibleArea {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The rcSource of `type`'s video format block when it is set (not empty) and
// lies inside its bitmap, cut to the `rows` captured of `width` x `rows`;
// otherwise, or when the cut leaves nothing, the whole captured frame.
VisibleArea VisibleAreaOf(const AM_MEDIA_TYPE& type, int32_t width, int32_t rows);
