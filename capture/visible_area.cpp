/*
 * Accepts the format block's source rectangle only if it is well formed and inside the bitmap,
 * then clips it to the captured size.
 */
#include "visible_area.h"

#include <algorithm>
#include <cstdlib>

#include "frame_geometry.h"
#include "media_types.h"

namespace {

// rcSource sits at the start of both video format blocks; VideoBitmapHeader has
// checked that the block is long enough for its type.
const RECT& SourceRectangle(const AM_MEDIA_TYPE& type) {
  if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2)) {
    return reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->rcSource;
  }
  return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->rcSource;
}

}  // namespace

VisibleArea VisibleAreaOf(const AM_MEDIA_TYPE& type, int32_t width, int32_t rows) {
  VisibleArea whole;
  whole.right = width;
  whole.bottom = rows;
  const BITMAPINFOHEADER* header = VideoBitmapHeader(type);
  if (header == nullptr) return whole;
  // Only after the null check above, since SourceRectangle reads pbFormat unchecked.
  const RECT& source = SourceRectangle(type);
  // A top-down bitmap has a negative biHeight; widening first keeps abs defined for the lowest
  // 32-bit value.
  const int64_t bitmapRows = std::abs(static_cast<int64_t>(header->biHeight));
  const bool inside = source.left >= 0 && source.top >= 0 && source.left < source.right && source.top < source.bottom &&
                      source.right <= header->biWidth && source.bottom <= bitmapRows;
  if (!inside) return whole;
  VisibleArea area;
  area.left = source.left;
  area.top = source.top;
  area.right = std::min<int32_t>(source.right, width);
  area.bottom = std::min<int32_t>(source.bottom, rows);
  // A rectangle inside the bitmap can still miss the capture: left 640 with width 640 gives right
  // 640, an empty area.
  if (area.left >= area.right || area.top >= area.bottom) return whole;
  return area;
}
