#ifdef _WIN32

#include "filter_fake_allocator.h"

STDMETHODIMP CFakeAllocator::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMemAllocator)) {
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CFakeAllocator::AddRef() { return InterlockedIncrement(&m_cRef); }
STDMETHODIMP_(ULONG) CFakeAllocator::Release() { return InterlockedDecrement(&m_cRef); }

STDMETHODIMP CFakeAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  m_calls.push_back("SetProperties");
  if (!pRequest || !pActual) return E_POINTER;
  m_lastRequest = *pRequest;
  if (FAILED(m_setPropertiesResult)) return m_setPropertiesResult;
  m_properties = m_grantFixed ? m_grant : *pRequest;
  *pActual = m_properties;
  return m_setPropertiesResult;
}

STDMETHODIMP CFakeAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  m_calls.push_back("GetProperties");
  if (!pProps) return E_POINTER;
  if (FAILED(m_getPropertiesResult)) return m_getPropertiesResult;
  *pProps = m_properties;
  return S_OK;
}

STDMETHODIMP CFakeAllocator::Commit() {
  m_calls.push_back("Commit");
  return m_commitResult;
}

STDMETHODIMP CFakeAllocator::Decommit() {
  m_calls.push_back("Decommit");
  return m_decommitResult;
}

STDMETHODIMP CFakeAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (ppBuffer) *ppBuffer = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CFakeAllocator::ReleaseBuffer(IMediaSample*) { return E_NOTIMPL; }

#endif  // _WIN32
