// When each sample came, by the performance counter and by the stream time of
// the graph's clock, and the counts of samples since the filter was started.
#include "frame_capture_filter.h"

HRESULT CFrameCaptureFilter::Receive(IMediaSample* pSample) {
  m_arrival = SampleArrival{};
  m_arrival.time = PerformanceCounterTime();
  REFERENCE_TIME streamTime = 0;
  if (m_streamClock.Now(&streamTime)) {
    m_arrival.streamTime = streamTime;
  } else {
    m_arrival.flags |= kSampleNoStreamTime;
  }
  return CTransformFilter::Receive(pSample);
}

STDMETHODIMP CFrameCaptureFilter::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lockFilter(&m_csFilter);
  const HRESULT hr = CTransformFilter::SetSyncSource(pClock);
  if (SUCCEEDED(hr)) m_streamClock.SetClock(pClock);
  return hr;
}

STDMETHODIMP CFrameCaptureFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lockFilter(&m_csFilter);
  const HRESULT hr = CTransformFilter::Run(tStart);
  if (SUCCEEDED(hr)) m_streamClock.Run(tStart);
  return hr;
}

// Called while stopped, under the filter lock; the receive lock, in the base
// class's order, keeps out even a stray sample that a stopped filter refuses.
void CFrameCaptureFilter::RestartCounts() {
  CAutoLock lockReceive(&m_csReceive);
  m_arrivalCounts = FrameCounts{};
  m_captureBuffer.RestartCounts();
}
