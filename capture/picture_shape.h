// What the input type says of the picture's shape beyond its size: how its
// rows fall into fields, and the shape it is shown at.
#pragma once

#include <cstdint>

#include "platform_types.h"
#include "visible_area.h"

// Record bits of the interlacing a VIDEOINFOHEADER2 states; a type that states
// none, or states progressive frames, has none of them.
constexpr uint32_t kInterlaced = 0x1;
constexpr uint32_t kOneFieldPerSample = 0x2;  // interlaced only: each sample holds one field
constexpr uint32_t kField1First = 0x4;        // interlaced only: the first field is shown first

struct PictureShape {
  uint32_t interlace = 0;  // k* bits above
  uint32_t aspectX = 0;    // the picture's width to its height, in lowest terms
  uint32_t aspectY = 0;
};

// The interlacing and the picture aspect ratio of a VIDEOINFOHEADER2 type when it
// states them, else progressive and the visible picture's own width to height
// (square pixels).
PictureShape PictureShapeOf(const AM_MEDIA_TYPE& type, const VisibleArea& visible);
