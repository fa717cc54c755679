#ifdef _WIN32

#include "type_attaching_allocator.h"

CTypeAttachingAllocator::CTypeAttachingAllocator(HRESULT* phr) : CUnknown(L"type attaching allocator", nullptr) {
  const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                      reinterpret_cast<void**>(m_platform.GetAddressOf()));
  if (FAILED(hr)) *phr = hr;
}

STDMETHODIMP CTypeAttachingAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IMemAllocator)) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

void CTypeAttachingAllocator::AttachToNextSample(const CMediaType& type) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_type = type;
  m_attachNext = true;
}

STDMETHODIMP CTypeAttachingAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  return m_platform->SetProperties(pRequest, pActual);
}

STDMETHODIMP CTypeAttachingAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  return m_platform->GetProperties(pProps);
}

STDMETHODIMP CTypeAttachingAllocator::Commit() { return m_platform->Commit(); }

STDMETHODIMP CTypeAttachingAllocator::Decommit() { return m_platform->Decommit(); }

STDMETHODIMP CTypeAttachingAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                                REFERENCE_TIME* pEndTime, DWORD dwFlags) {
  HRESULT hr = m_platform->GetBuffer(ppBuffer, pStartTime, pEndTime, dwFlags);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_attachNext) return hr;
  m_attachNext = false;
  hr = (*ppBuffer)->SetMediaType(&m_type);
  if (FAILED(hr)) {
    (*ppBuffer)->Release();
    *ppBuffer = nullptr;
  }
  return hr;
}

// The platform's samples go back to the platform allocator by themselves.
STDMETHODIMP CTypeAttachingAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
  return m_platform->ReleaseBuffer(pBuffer);
}

#endif  // _WIN32
