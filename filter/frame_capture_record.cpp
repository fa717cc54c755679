#include "frame_capture_record.h"

#include <algorithm>
#include <cstring>

bool RecordUsable(const FrameCaptureInfo& info) { return info.size >= FRAME_CAPTURE_INFO_SIZE_V1; }

void FillRecord(const CapturedFrame& frame, uint32_t bufferSize, FrameCaptureInfo* info) {
  FrameCaptureInfo record = {};
  record.size = static_cast<ULONG>(std::min<size_t>(info->size, sizeof(FrameCaptureInfo)));
  record.bufferBytes = bufferSize;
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
  }
  std::memcpy(info, &record, record.size);
}

HRESULT WaitAnswer(FrameWait answer) {
  switch (answer) {
    case FrameWait::kFrame: return S_OK;
    case FrameWait::kTimedOut: return FRAME_CAPTURE_E_TIMEOUT;
    case FrameWait::kNoMoreFrames: break;
  }
  return FRAME_CAPTURE_E_NO_MORE_FRAMES;
}
