// The moments at which frames stop coming, or may come again, told to the
// application threads that wait for frames and to the streaming thread when it
// waits for room in EVERY mode. Each one ends the waits before the base class's
// own work, which may take a while (Stop waits for the frame in progress), so
// that a waiter is woken at once.
#include "frame_capture_filter.h"

#include <utility>

void CFrameCaptureFilter::EndFrames() {
  m_captureBuffer.EndWrites();
  m_frameSignal.EndStream();
  SignalFrameEvent();
}

void CFrameCaptureFilter::ResumeFrames() {
  m_captureBuffer.ResumeWrites();
  m_frameSignal.Resume();
}

// The waits end under the filter lock, the lock EndFlush decides under whether
// frames may come again: a flush cannot end between the two and restart frames
// for a filter that is stopping.
STDMETHODIMP CFrameCaptureFilter::Stop() {
  CAutoLock lockFilter(&m_csFilter);
  m_streamClock.Halt();
  EndFrames();
  if (m_afterStopEndsWaits) m_afterStopEndsWaits();
  return CTransformFilter::Stop();
}

void CFrameCaptureFilter::SetAfterStopEndsWaitsForTesting(std::function<void()> hook) {
  CAutoLock lockFilter(&m_csFilter);
  m_afterStopEndsWaits = std::move(hook);
}

// Frames come only to a paused or running filter with both pins connected; a
// Pause on the way to or from Run changes nothing for them.
STDMETHODIMP CFrameCaptureFilter::Pause() {
  CAutoLock lockFilter(&m_csFilter);
  const bool starting =
      m_State == State_Stopped && m_pInput && m_pInput->IsConnected() && m_pOutput && m_pOutput->IsConnected();
  m_streamClock.Halt();
  if (starting) {
    RestartCounts();
    ResumeFrames();
  }
  const HRESULT hr = CTransformFilter::Pause();
  if (starting && FAILED(hr)) EndFrames();
  return hr;
}

HRESULT CFrameCaptureFilter::EndOfStream() {
  EndFrames();
  return CTransformFilter::EndOfStream();
}

HRESULT CFrameCaptureFilter::BeginFlush() {
  EndFrames();
  return CTransformFilter::BeginFlush();
}

// The input pin calls this under the filter lock, so the state is steady: a
// flush of a stopped filter leaves it without frames.
HRESULT CFrameCaptureFilter::EndFlush() {
  if (m_State != State_Stopped) ResumeFrames();
  return CTransformFilter::EndFlush();
}
