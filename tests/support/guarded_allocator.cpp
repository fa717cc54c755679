#ifdef _WIN32

#include "guarded_allocator.h"

#include <algorithm>
#include <cstring>

CGuardedSample::CGuardedSample(CGuardedAllocator* allocator, size_t size) : m_allocator(allocator), m_buffer(size) {
  Reset();
}

void CGuardedSample::Reset() {
  m_pointerFails = false;
  m_pointerHook = nullptr;
  m_mediaType.InitMediaType();
  m_timeValid = false;
  m_stopValid = false;
  m_syncPoint = FALSE;
  m_preroll = FALSE;
  m_discontinuity = FALSE;
  m_actualLength = static_cast<long>(m_buffer.size());
}

STDMETHODIMP CGuardedSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample) || IsEqualIID(riid, IID_IMediaSample2)) {
    *ppv = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CGuardedSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CGuardedSample::Release() {
  const LONG count = InterlockedDecrement(&m_cRef);
  if (count == 0) m_allocator->ReleaseBuffer(this);
  return static_cast<ULONG>(count);
}

STDMETHODIMP CGuardedSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  if (m_pointerHook) m_pointerHook();
  if (m_pointerFails) {
    *ppBuffer = nullptr;
    return E_FAIL;
  }
  *ppBuffer = m_buffer.data();
  return S_OK;
}

STDMETHODIMP_(long) CGuardedSample::GetSize() { return static_cast<long>(m_buffer.size()); }

STDMETHODIMP CGuardedSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (!m_timeValid) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pTimeStart = m_start;
  if (!m_stopValid) {
    *pTimeEnd = m_start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *pTimeEnd = m_stop;
  return S_OK;
}

STDMETHODIMP CGuardedSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  m_timeValid = pTimeStart != nullptr;
  m_stopValid = m_timeValid && pTimeEnd != nullptr;
  if (m_timeValid) m_start = *pTimeStart;
  if (m_stopValid) m_stop = *pTimeEnd;
  return S_OK;
}

STDMETHODIMP CGuardedSample::IsSyncPoint() { return m_syncPoint ? S_OK : S_FALSE; }
STDMETHODIMP CGuardedSample::SetSyncPoint(BOOL bIsSyncPoint) {
  m_syncPoint = bIsSyncPoint;
  return S_OK;
}
STDMETHODIMP CGuardedSample::IsPreroll() { return m_preroll ? S_OK : S_FALSE; }
STDMETHODIMP CGuardedSample::SetPreroll(BOOL bIsPreroll) {
  m_preroll = bIsPreroll;
  return S_OK;
}
STDMETHODIMP CGuardedSample::IsDiscontinuity() { return m_discontinuity ? S_OK : S_FALSE; }
STDMETHODIMP CGuardedSample::SetDiscontinuity(BOOL bDiscontinuity) {
  m_discontinuity = bDiscontinuity;
  return S_OK;
}

STDMETHODIMP_(long) CGuardedSample::GetActualDataLength() { return m_actualLength; }

STDMETHODIMP CGuardedSample::SetActualDataLength(long length) {
  if (length < 0 || length > GetSize()) return VFW_E_BUFFER_OVERFLOW;
  m_actualLength = length;
  return S_OK;
}

STDMETHODIMP CGuardedSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (!ppMediaType) return E_POINTER;
  *ppMediaType = nullptr;
  if (!m_mediaType.IsValid()) return S_FALSE;
  *ppMediaType = CreateMediaType(&m_mediaType);
  return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

// Null takes the attached type away.
STDMETHODIMP CGuardedSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
  if (!pMediaType) {
    m_mediaType.InitMediaType();
    return S_OK;
  }
  return m_mediaType.Set(*pMediaType);
}

// The data pointer is the one property left out: only GetPointer hands it out,
// so that a sample told to refuse it refuses every receiver.
STDMETHODIMP CGuardedSample::GetProperties(DWORD cbProperties, BYTE* pbProperties) {
  if (!pbProperties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES properties = {};
  properties.cbData = std::min<DWORD>(cbProperties, sizeof(properties));
  properties.dwTypeSpecificFlags = 0;
  if (m_syncPoint) properties.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
  if (m_preroll) properties.dwSampleFlags |= AM_SAMPLE_PREROLL;
  if (m_discontinuity) properties.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
  if (m_timeValid) properties.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
  if (m_stopValid) properties.dwSampleFlags |= AM_SAMPLE_STOPVALID;
  if (m_mediaType.IsValid()) {
    properties.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    properties.pMediaType = &m_mediaType;  // the sample's own, as IMediaSample2 has it
  }
  properties.lActual = m_actualLength;
  properties.tStart = m_start;
  properties.tStop = m_stop;
  properties.dwStreamId = AM_STREAM_MEDIA;
  properties.pbBuffer = nullptr;
  properties.cbBuffer = GetSize();
  std::memcpy(pbProperties, &properties, properties.cbData);
  return S_OK;
}

STDMETHODIMP CGuardedSample::SetProperties(DWORD, const BYTE*) { return E_NOTIMPL; }

STDMETHODIMP CGuardedSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (!m_mediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
  *pTimeStart = m_mediaStart;
  *pTimeEnd = m_mediaStop;
  return S_OK;
}

// Null, for either time, clears them.
STDMETHODIMP CGuardedSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  m_mediaTimeValid = pTimeStart != nullptr && pTimeEnd != nullptr;
  if (m_mediaTimeValid) {
    m_mediaStart = *pTimeStart;
    m_mediaStop = *pTimeEnd;
  }
  return S_OK;
}

CGuardedAllocator::CGuardedAllocator() : CUnknown(L"guarded allocator", nullptr) {}

CGuardedAllocator::~CGuardedAllocator() = default;

STDMETHODIMP CGuardedAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IMemAllocator)) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CGuardedAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest || !pActual) return E_POINTER;
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_committed) return VFW_E_ALREADY_COMMITTED;
  if (m_free.size() != m_samples.size()) return VFW_E_BUFFERS_OUTSTANDING;
  if (pRequest->cbPrefix != 0 || pRequest->cbAlign > 1 || pRequest->cbBuffer < 0) return E_INVALIDARG;
  m_properties = *pRequest;
  m_properties.cBuffers = std::max(1L, pRequest->cBuffers);
  m_properties.cbAlign = 1;
  *pActual = m_properties;
  return S_OK;
}

STDMETHODIMP CGuardedAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (!pProps) return E_POINTER;
  std::lock_guard<std::mutex> hold(m_lock);
  *pProps = m_properties;
  return S_OK;
}

STDMETHODIMP CGuardedAllocator::Commit() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_committed) return S_OK;
  if (m_properties.cBuffers <= 0) return VFW_E_SIZENOTSET;
  if (m_free.size() != m_samples.size()) {
    // A source may still hold a buffer from before the stop; buffers of the
    // properties in force serve on, as a memory allocator's do.
    const bool sameBuffers = m_samples.size() == static_cast<size_t>(m_properties.cBuffers) &&
                             m_samples.front()->GetSize() == m_properties.cbBuffer;
    if (!sameBuffers) return VFW_E_BUFFERS_OUTSTANDING;
    m_committed = true;
    return S_OK;
  }
  m_free.clear();
  m_samples.clear();
  for (long i = 0; i < m_properties.cBuffers; ++i) {
    m_samples.push_back(std::make_unique<CGuardedSample>(this, static_cast<size_t>(m_properties.cbBuffer)));
    m_free.push_back(m_samples.back().get());
  }
  m_committed = true;
  return S_OK;
}

// Buffers handed out stay valid until they come back; the next Commit replaces them.
STDMETHODIMP CGuardedAllocator::Decommit() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_committed = false;
  m_sampleFree.notify_all();
  return S_OK;
}

STDMETHODIMP CGuardedAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = nullptr;
  std::unique_lock<std::mutex> hold(m_lock);
  if (!(dwFlags & AM_GBF_NOWAIT)) {
    m_sampleFree.wait(hold, [this] { return !m_committed || !m_free.empty(); });
  }
  if (!m_committed) return VFW_E_NOT_COMMITTED;
  if (m_free.empty()) return VFW_E_TIMEOUT;
  CGuardedSample* sample = m_free.back();
  m_free.pop_back();
  sample->Reset();
  // An outstanding sample keeps its allocator alive.
  NonDelegatingAddRef();
  sample->AddRef();
  *ppBuffer = sample;
  return S_OK;
}

STDMETHODIMP CGuardedAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
  if (!pBuffer) return E_POINTER;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_free.push_back(static_cast<CGuardedSample*>(pBuffer));
    m_sampleFree.notify_one();
  }
  NonDelegatingRelease();
  return S_OK;
}

bool CGuardedAllocator::CanariesIntact() {
  std::lock_guard<std::mutex> hold(m_lock);
  return std::all_of(m_samples.begin(), m_samples.end(),
                     [](const std::unique_ptr<CGuardedSample>& sample) { return sample->CanaryIntact(); });
}

#endif  // _WIN32
