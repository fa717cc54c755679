/*
 * Derives a picture's interlace bits and its aspect ratio in lowest terms. Both come from a
 * VIDEOINFOHEADER2 block where there is one, and the visible area supplies the ratio when the
 * block gives none.
 */
#include "picture_shape.h"

#include <numeric>

#include "frame_geometry.h"

namespace {

// The interlace bits below AMINTERLACE_IsInterlaced mean nothing without it.
uint32_t InterlaceOf(DWORD flags) {
  if ((flags & AMINTERLACE_IsInterlaced) == 0) return 0;
  uint32_t bits = kInterlaced;
  if ((flags & AMINTERLACE_1FieldPerSample) != 0) bits |= kOneFieldPerSample;
  if ((flags & AMINTERLACE_Field1First) != 0) bits |= kField1First;
  return bits;
}

void SetRatio(uint32_t x, uint32_t y, PictureShape* shape) {
  // The divisor is zero only when both terms are, and the ratio is then 0 to 0. For 1920 and 1080
  // it is 120, giving 16 to 9.
  const uint32_t divisor = std::gcd(x, y);
  shape->aspectX = divisor != 0 ? x / divisor : 0;
  shape->aspectY = divisor != 0 ? y / divisor : 0;
}

}  // namespace

PictureShape PictureShapeOf(const AM_MEDIA_TYPE& type, const VisibleArea& visible) {
  PictureShape shape;
  // A non-null header shows that the block is present and long enough for its format type, which
  // the cast below relies on.
  const bool stated = VideoBitmapHeader(type) != nullptr && IsEqualGUID(type.formattype, FORMAT_VideoInfo2);
  const auto* info = stated ? reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat) : nullptr;
  if (info != nullptr) shape.interlace = InterlaceOf(info->dwInterlaceFlags);
  // A ratio with either term zero counts as not stated, but the interlace bits taken above still
  // stand.
  if (info != nullptr && info->dwPictAspectRatioX != 0 && info->dwPictAspectRatioY != 0) {
    SetRatio(info->dwPictAspectRatioX, info->dwPictAspectRatioY, &shape);
  } else {
    SetRatio(static_cast<uint32_t>(visible.right - visible.left), static_cast<uint32_t>(visible.bottom - visible.top),
             &shape);
  }
  return shape;
}
