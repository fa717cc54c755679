#ifdef _WIN32

#include "filter_fake_media_sample.h"

STDMETHODIMP CFakeMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample)) {
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CFakeMediaSample::AddRef() { return InterlockedIncrement(&m_cRef); }
STDMETHODIMP_(ULONG) CFakeMediaSample::Release() { return InterlockedDecrement(&m_cRef); }

STDMETHODIMP CFakeMediaSample::GetPointer(BYTE** ppBuffer) {
  ++m_record.pointerRequests;
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = SUCCEEDED(m_script.pointerResult) ? m_script.data : nullptr;
  return m_script.pointerResult;
}

STDMETHODIMP_(long) CFakeMediaSample::GetSize() { return m_script.size; }

STDMETHODIMP CFakeMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (m_script.timeResult == S_OK || m_script.timeResult == VFW_S_NO_STOP_TIME) *pTimeStart = m_script.start;
  if (m_script.timeResult == S_OK) *pTimeEnd = m_script.stop;
  return m_script.timeResult;
}

STDMETHODIMP CFakeMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  m_record.timeSet = true;
  m_record.start = pTimeStart ? *pTimeStart : 0;
  m_record.stop = pTimeEnd ? *pTimeEnd : 0;
  return S_OK;
}

STDMETHODIMP CFakeMediaSample::IsSyncPoint() { return m_script.syncPoint; }
STDMETHODIMP CFakeMediaSample::SetSyncPoint(BOOL bIsSyncPoint) {
  m_record.syncPoint = bIsSyncPoint ? TRUE : FALSE;
  return S_OK;
}

STDMETHODIMP CFakeMediaSample::IsPreroll() { return m_script.preroll; }
STDMETHODIMP CFakeMediaSample::SetPreroll(BOOL bIsPreroll) {
  m_record.preroll = bIsPreroll ? TRUE : FALSE;
  return S_OK;
}

STDMETHODIMP_(long) CFakeMediaSample::GetActualDataLength() { return m_script.actualLength; }
STDMETHODIMP CFakeMediaSample::SetActualDataLength(long length) {
  m_script.actualLength = length;
  return S_OK;
}

STDMETHODIMP CFakeMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (!ppMediaType) return E_POINTER;
  *ppMediaType = nullptr;
  return S_FALSE;
}
STDMETHODIMP CFakeMediaSample::SetMediaType(AM_MEDIA_TYPE*) { return E_NOTIMPL; }

STDMETHODIMP CFakeMediaSample::IsDiscontinuity() { return m_script.discontinuity; }
STDMETHODIMP CFakeMediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
  m_record.discontinuity = bDiscontinuity ? TRUE : FALSE;
  return S_OK;
}

STDMETHODIMP CFakeMediaSample::GetMediaTime(LONGLONG*, LONGLONG*) { return VFW_E_MEDIA_TIME_NOT_SET; }
STDMETHODIMP CFakeMediaSample::SetMediaTime(LONGLONG*, LONGLONG*) { return S_OK; }

#endif  // _WIN32
