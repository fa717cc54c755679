// IFrameCapture2: the latest frame with its description, and waiting for the
// next one. Called on application threads in any state of the filter.
#include "frame_capture_filter.h"

#include <algorithm>
#include <cstring>

static_assert(FrameSignal::kInfinite == INFINITE, "one value waits for ever");
static_assert(FRAME_CAPTURE_E_TIMEOUT == HRESULT_FROM_WIN32(WAIT_TIMEOUT), "time-out code");
static_assert(FRAME_CAPTURE_E_NO_MORE_FRAMES == HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS), "no-more-frames code");

namespace {

constexpr HRESULT kInsufficientBuffer = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

// A record shorter than the first version cannot be filled in a way the caller
// could rely on.
bool RecordUsable(const FrameCaptureInfo& info) { return info.size >= FRAME_CAPTURE_INFO_SIZE_V1; }

// Fills as much of `info` as the caller gave room for, and says how much that was.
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

}  // namespace

STDMETHODIMP CFrameCaptureFilter::GetFrameInfo(FrameCaptureInfo* info) {
  if (!info) return E_POINTER;
  if (!RecordUsable(*info)) return E_INVALIDARG;
  CapturedFrame frame;
  uint32_t bufferSize = 0;
  m_captureBuffer.DescribeFrame(&frame, &bufferSize);
  FillRecord(frame, bufferSize, info);
  return frame.sequence != 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CFrameCaptureFilter::CopyFrameEx(BYTE* destination, ULONG capacity, FrameCaptureInfo* info) {
  if (!info || (!destination && capacity != 0)) return E_POINTER;
  if (!RecordUsable(*info)) return E_INVALIDARG;
  CapturedFrame frame;
  uint32_t bufferSize = 0;
  const FrameCopy copied =
      m_captureBuffer.CopyFrameTo(destination, capacity, m_cpuFeatures, m_cpuExtensions, &frame, &bufferSize);
  FillRecord(frame, bufferSize, info);
  switch (copied) {
    case FrameCopy::kCopied: return S_OK;
    case FrameCopy::kTooSmall: return kInsufficientBuffer;
    case FrameCopy::kNoFrame: break;
  }
  return S_FALSE;
}

STDMETHODIMP CFrameCaptureFilter::WaitForFrame(ULONGLONG afterSequence, DWORD timeoutMs, ULONGLONG* sequence) {
  if (!sequence) return E_POINTER;
  uint64_t latest = 0;
  const FrameWait answer = m_frameSignal.Wait(afterSequence, timeoutMs, &latest);
  *sequence = latest;
  switch (answer) {
    case FrameWait::kFrame: return S_OK;
    case FrameWait::kTimedOut: return FRAME_CAPTURE_E_TIMEOUT;
    case FrameWait::kNoMoreFrames: break;
  }
  return FRAME_CAPTURE_E_NO_MORE_FRAMES;
}
