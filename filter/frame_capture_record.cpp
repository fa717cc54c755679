/*
 * Turns the buffer's captured frame into the record an application reads, and the outcome of a
 * wait into a result code. The record is built whole in a local and then cut to the size the
 * caller stated, so callers built against a shorter version keep working. RecordUsable belongs
 * before FillRecord, which does not check for a minimum size itself. The compile-time checks guard
 * the layout and codes this relies on.
 */
#include "frame_capture_record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// The record only grows: each size gets the fields it always had, where it had them.
static_assert(offsetof(FrameCaptureInfo, visibleLeft) == FRAME_CAPTURE_INFO_SIZE_V1, "the first version's fields stay");
static_assert(offsetof(FrameCaptureInfo, matrix) == FRAME_CAPTURE_INFO_SIZE_V2, "the second version's fields stay");
static_assert(sizeof(FrameCaptureInfo) == FRAME_CAPTURE_INFO_SIZE_V3, "one record layout for both bitnesses");

// The header's codes are the capture core's.
static_assert(FRAME_CAPTURE_MATRIX_BT601 == int{kColourMatrixBt601} &&
                  FRAME_CAPTURE_MATRIX_BT709 == int{kColourMatrixBt709} &&
                  FRAME_CAPTURE_MATRIX_BT2020 == int{kColourMatrixBt2020},
              "matrix codes");
// FillRecord casts matrix and range straight to LONG with no translation table, so a code that
// differed here would reach applications with the wrong meaning.
static_assert(FRAME_CAPTURE_RANGE_LIMITED == int{kColourRangeLimited} &&
                  FRAME_CAPTURE_RANGE_FULL == int{kColourRangeFull},
              "range codes");
static_assert(FRAME_CAPTURE_SAMPLE_DISCONTINUITY == kSampleDiscontinuity &&
                  FRAME_CAPTURE_SAMPLE_SYNC_POINT == kSampleSyncPoint &&
                  FRAME_CAPTURE_SAMPLE_PREROLL == kSamplePreroll && FRAME_CAPTURE_SAMPLE_TIMED == kSampleTimed &&
                  FRAME_CAPTURE_SAMPLE_NO_STREAM_TIME == kSampleNoStreamTime,
              "sample flags");
static_assert(FRAME_CAPTURE_INTERLACED == kInterlaced &&
                  FRAME_CAPTURE_INTERLACE_ONE_FIELD_PER_SAMPLE == kOneFieldPerSample &&
                  FRAME_CAPTURE_INTERLACE_FIELD1_FIRST == kField1First,
              "interlace flags");

bool RecordUsable(const FrameCaptureInfo& info) { return info.size >= FRAME_CAPTURE_INFO_SIZE_V1; }

void FillRecord(const CapturedFrame& frame, uint32_t bufferSize, FrameCaptureInfo* info) {
  FrameCaptureInfo record = {};
  // On entry the size is the caller's room, on return the bytes filled. A caller stating
  // FRAME_CAPTURE_INFO_SIZE_V1 gets the fields before visibleLeft; one stating more than the whole
  // record is told sizeof(FrameCaptureInfo).
  record.size = static_cast<ULONG>(std::min<size_t>(info->size, sizeof(FrameCaptureInfo)));
  record.bufferBytes = bufferSize;
  // Sequence 0 means no frame is held: everything but the size and bufferBytes then stays zero.
  if (frame.sequence != 0) {
    record.format = frame.captureFormat;
    record.width = frame.width;
    record.height = frame.rows;
    record.stride = frame.stride;
    record.chromaStride = frame.chromaStride;
    record.vOffset = frame.vOffset;
    record.uOffset = frame.uOffset;
    record.frameBytes = frame.frameBytes;
    record.sequence = frame.sequence;
    record.startTime = frame.times.start;
    record.stopTime = frame.times.stop;
    record.inputSubtype = frame.inputSubtype;
    record.visibleLeft = frame.visible.left;
    record.visibleTop = frame.visible.top;
    record.visibleRight = frame.visible.right;
    record.visibleBottom = frame.visible.bottom;
    record.matrix = static_cast<LONG>(frame.matrix);
    record.range = static_cast<LONG>(frame.range);
    record.sampleFlags = frame.arrival.flags;
    record.interlaceFlags = frame.shape.interlace;
    record.aspectX = frame.shape.aspectX;
    record.aspectY = frame.shape.aspectY;
    record.arrivalTime = frame.arrival.time;
    record.arrivalStreamTime = frame.arrival.streamTime;
    record.framesReceived = frame.arrival.counts.received;
    record.framesCaptured = frame.arrival.counts.captured;
    record.framesReplaced = frame.arrival.counts.replaced;
    record.framesUntimed = frame.arrival.counts.untimed;
    record.discontinuities = frame.arrival.counts.discontinuities;
  }
  // Copies only the stated bytes, so memory behind a shorter caller's record is not overwritten.
  std::memcpy(info, &record, record.size);
}

HRESULT WaitAnswer(FrameWait answer) {
  switch (answer) {
    case FrameWait::kFrame: return S_OK;
    case FrameWait::kTimedOut: return FRAME_CAPTURE_E_TIMEOUT;
    case FrameWait::kNoMoreFrames: break;
  }
  // Outside the switch, so that every path returns a value.
  return FRAME_CAPTURE_E_NO_MORE_FRAMES;
}
