#ifdef _WIN32

#include "sample_recorder.h"

std::vector<RecordedSample> CSampleRecorder::Samples() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_samples;
}

STDMETHODIMP CSampleRecorder::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CSampleRecorder::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CSampleRecorder::Release() { return static_cast<ULONG>(InterlockedDecrement(&m_cRef)); }

STDMETHODIMP CSampleRecorder::SampleCB(double, IMediaSample* pSample) {
  RecordedSample record{};
  record.timeResult = pSample->GetTime(&record.start, &record.stop);
  record.syncPoint = pSample->IsSyncPoint();
  record.preroll = pSample->IsPreroll();
  record.discontinuity = pSample->IsDiscontinuity();
  record.inspected = m_inspection ? m_inspection(pSample) : 0;
  std::lock_guard<std::mutex> hold(m_lock);
  m_samples.push_back(record);
  return S_OK;
}

STDMETHODIMP CSampleRecorder::BufferCB(double, BYTE*, long) { return E_NOTIMPL; }

#endif  // _WIN32
