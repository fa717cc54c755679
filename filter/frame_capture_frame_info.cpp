// IFrameCapture2: the latest frame with its description, and waiting for the
// next one. Called on application threads in any state of the filter.
#include "frame_capture_filter.h"

#include "frame_capture_record.h"

static_assert(FrameSignal::kInfinite == INFINITE, "one value waits for ever");
static_assert(FRAME_CAPTURE_E_TIMEOUT == HRESULT_FROM_WIN32(WAIT_TIMEOUT), "time-out code");
static_assert(FRAME_CAPTURE_E_NO_MORE_FRAMES == HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS), "no-more-frames code");

namespace {

constexpr HRESULT kInsufficientBuffer = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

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
  return WaitAnswer(answer);
}
