// What the capture buffer records about the frame it holds, written in the same
// hold of its lock as the frame's bytes, so that a reader always gets the two
// together.
#pragma once

#include <cstdint>

#include "colour_constants.h"
#include "picture_shape.h"
#include "platform_types.h"
#include "visible_area.h"

// A sample's start and stop, in 100 ns units.
struct SampleTimes {
  int64_t start = 0;
  int64_t stop = 0;
};

// What the sample said of itself, and what the filter could tell of its arrival.
constexpr uint32_t kSampleDiscontinuity = 0x1;
constexpr uint32_t kSampleSyncPoint = 0x2;
constexpr uint32_t kSamplePreroll = 0x4;
constexpr uint32_t kSampleTimed = 0x8;          // it carried a start and a stop time
constexpr uint32_t kSampleNoStreamTime = 0x10;  // no clock, or not running: no stream time of its arrival

// How the frames of a stream counted since the filter was last started, up to and
// including the frame they are recorded with.
struct FrameCounts {
  uint64_t received = 0;         // samples of the stream taken in
  uint64_t captured = 0;         // frames written, this one included
  uint64_t replaced = 0;         // LATEST mode: frames a newer one replaced before anyone read them
  uint64_t untimed = 0;          // samples without both times, never captured
  uint64_t discontinuities = 0;  // samples marked as a break in the stream
};

// What the filter knew of the sample when it took it in.
struct SampleArrival {
  uint32_t flags = 0;      // kSample*
  int64_t time = 0;        // the performance counter, in 100 ns units
  int64_t streamTime = 0;  // the filter's stream time then; 0 with kSampleNoStreamTime
  FrameCounts counts;      // received, untimed and discontinuities; the capture buffer adds the rest
};

struct CapturedFrame {
  int32_t captureFormat = 0;  // a kCapture* code
  int32_t width = 0;
  int32_t rows = 0;          // rows written
  int32_t stride = 0;        // RGB rows, or the Y plane's
  int32_t chromaStride = 0;  // the chroma planes' (4:2:0 only)
  uint32_t vOffset = 0;      // planar only
  uint32_t uOffset = 0;      // planar only; NV12's plane of U, V pairs
  uint32_t frameBytes = 0;   // from the block's first byte
  uint64_t sequence = 0;     // 0: no frame held
  SampleTimes times;
  GUID inputSubtype = {};
  VisibleArea visible;                   // the picture within the frame
  uint32_t matrix = kColourMatrixBt601;  // the record's codes of the frame's colours
  uint32_t range = kColourRangeLimited;
  PictureShape shape;
  SampleArrival arrival;
};
