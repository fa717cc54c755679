// IFrameCapture3: the frame queue, frames locked in place, and the frame event.
// Called on application threads in any state of the filter.
#include <algorithm>
#include <chrono>

#include "frame_capture_filter.h"
#include "frame_capture_record.h"

static_assert(FRAME_CAPTURE_E_NOT_LOCKED == HRESULT_FROM_WIN32(ERROR_NOT_LOCKED), "not-locked code");
static_assert(FRAME_CAPTURE_E_LOCK_LIMIT == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_QUOTA), "lock-limit code");

namespace {

// What is left of `timeoutMs` since `start`; INFINITE stays so.
DWORD Remaining(DWORD timeoutMs, std::chrono::steady_clock::time_point start) {
  if (timeoutMs == INFINITE) return INFINITE;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return elapsed >= static_cast<long long>(timeoutMs) ? 0 : timeoutMs - static_cast<DWORD>(elapsed);
}

}  // namespace

STDMETHODIMP CFrameCaptureFilter::SetFrameQueue(ULONG frames, LONG mode) {
  if (frames == 0 || frames > FRAME_CAPTURE_QUEUE_MAX_FRAMES) return E_INVALIDARG;
  if (mode != FRAME_CAPTURE_QUEUE_LATEST && mode != FRAME_CAPTURE_QUEUE_EVERY) return E_INVALIDARG;
  // The streaming thread may wait for room only in a queue it was started with.
  CAutoLock lockFilter(&m_csFilter);
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  const bool every = mode == FRAME_CAPTURE_QUEUE_EVERY;
  const HRESULT hr = m_captureBuffer.SetQueue(frames, every ? QueueMode::kEvery : QueueMode::kLatest);
  if (SUCCEEDED(hr)) m_everyFrame.store(every);
  return hr;
}

// A renderer on the graph's clock reports every frame that the application's
// pace made late, and a decoder told of lateness drops frames before they reach
// the filter. In EVERY mode the application asked for each frame at its own
// pace: the message is handled here, by keeping it from the source. A live
// source drops by its own rules whatever it hears.
HRESULT CFrameCaptureFilter::AlterQuality(Quality) { return m_everyFrame.load() ? S_OK : S_FALSE; }

STDMETHODIMP CFrameCaptureFilter::LockFrame(ULONGLONG afterSequence, DWORD timeoutMs, FrameCaptureInfo* info,
                                            const BYTE** data) {
  if (data) *data = nullptr;
  if (!info || !data) return E_POINTER;
  if (!RecordUsable(*info)) return E_INVALIDARG;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    CapturedFrame frame;
    uint32_t bufferSize = 0;
    const uint8_t* bytes = nullptr;
    uint64_t latest = 0;
    switch (m_captureBuffer.LockFrame(afterSequence, &frame, &bufferSize, &bytes, &latest)) {
      case FrameLockResult::kLocked:
        // The frame's bytes live as long as the filter: the lock keeps it.
        GetOwner()->AddRef();
        FillRecord(frame, bufferSize, info);
        *data = bytes;
        return S_OK;
      case FrameLockResult::kLimit: return FRAME_CAPTURE_E_LOCK_LIMIT;
      case FrameLockResult::kNoFrame: break;
    }
    // Nothing to lock up to `latest`: only a newer frame can change that.
    uint64_t seen = 0;
    const FrameWait answer =
        m_frameSignal.Wait(std::max<uint64_t>(afterSequence, latest), Remaining(timeoutMs, start), &seen);
    if (answer != FrameWait::kFrame) return WaitAnswer(answer);
  }
}

STDMETHODIMP CFrameCaptureFilter::UnlockFrame(ULONGLONG sequence) {
  if (!m_captureBuffer.UnlockFrame(sequence)) return FRAME_CAPTURE_E_NOT_LOCKED;
  GetOwner()->Release();
  return S_OK;
}

STDMETHODIMP CFrameCaptureFilter::GetFrameEvent(HANDLE* event) {
  if (!event) return E_POINTER;
  *event = nullptr;
  if (!m_frameEvent) return E_OUTOFMEMORY;
  const HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, m_frameEvent, process, event, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  // The event is as it would be had it been set all along: set when a frame or
  // an end came before.
  m_frameEventGiven.store(true);
  if (m_frameEventOwed.exchange(false)) SetEvent(m_frameEvent);
  return S_OK;
}

// Under Wine SetEvent is a round trip to the server, longer than a VGA frame's
// conversion: the streaming thread makes it only for an event an application
// has. The note and the look at `given` pair with GetFrameEvent's store and
// exchange (all sequentially consistent): one of the two sides sees the other,
// so an event handed out while a frame comes is set either way.
void CFrameCaptureFilter::SignalFrameEvent() {
  if (!m_frameEvent) return;
  if (m_frameEventGiven.load()) {
    SetEvent(m_frameEvent);
    return;
  }
  if (m_beforeFrameEventNote) m_beforeFrameEventNote();
  m_frameEventOwed.store(true);
  if (m_frameEventGiven.load() && m_frameEventOwed.exchange(false)) SetEvent(m_frameEvent);
}
