// What the capture buffer records about the frame it holds, written in the same
// hold of its lock as the frame's bytes, so that a reader always gets the two
// together.
#pragma once

#include <cstdint>

#include "platform_types.h"
#include "visible_area.h"

// A sample's start and stop, in 100 ns units.
struct SampleTimes {
  int64_t start = 0;
  int64_t stop = 0;
};

struct CapturedFrame {
  int32_t captureFormat = 0;  // kCaptureYuv420 or kCaptureRgb32
  int32_t width = 0;
  int32_t rows = 0;          // rows written
  int32_t stride = 0;        // 32-bit RGB rows, or the Y plane's
  int32_t chromaStride = 0;  // the V and U planes' (planar only)
  uint32_t vOffset = 0;      // planar only
  uint32_t uOffset = 0;      // planar only
  uint32_t frameBytes = 0;   // from the block's first byte
  uint64_t sequence = 0;     // 0: no frame held
  SampleTimes times;
  GUID inputSubtype = {};
  VisibleArea visible;  // the picture within the frame
  uint32_t matrix = 1;  // FRAME_CAPTURE_MATRIX_* of the frame's colours
  uint32_t range = 1;   // FRAME_CAPTURE_RANGE_*
};
