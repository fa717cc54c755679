// One input frame as the routes see it, read once from its format block.
#pragma once

#include <cstdint>

#include "frame_geometry.h"
#include "source_subtypes.h"

struct SourceFrame {
  SourceLayout layout;
  const uint8_t* data;
  int32_t width;
  int32_t height;      // as given: the sizing rule and the planar copy use it
  int32_t evenHeight;  // rows converted
  int32_t stride;      // packed, RGB and luma-only rows
  bool padded;         // planar 4:2:0 whose planes are padded, not tight
  bool planesFit;      // `planes` says where the planar planes lie
  Yv12Planes planes;   // planar 4:2:0 only

  bool IsPlanar420() const {
    return layout == SourceLayout::kYv12 || layout == SourceLayout::kI420 || layout == SourceLayout::kNv12;
  }
  // An odd width's last column has a chroma sample of its own where the chroma
  // rows hold one more than the pairs, as decoders give them (ceil(w / 2)
  // samples); a tight frame's rows hold the pairs alone. Luma-only frames are
  // neutral everywhere.
  bool LastColumnHasChroma() const {
    if (width % 2 == 0) return false;
    if (layout == SourceLayout::kGrey) return true;
    if (!IsPlanar420()) return false;
    const int64_t samplesNeeded = (layout == SourceLayout::kNv12 ? 2 : 1) * (static_cast<int64_t>(width) / 2 + 1);
    return planes.chromaStride >= samplesNeeded;
  }
  const uint8_t* Luma() const { return data; }
  const uint8_t* U() const { return data + planes.uOffset; }
  const uint8_t* V() const { return data + planes.vOffset; }
};
