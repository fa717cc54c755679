#ifdef _WIN32

#include "filter_fake_pins.h"

CFakePin::~CFakePin() { Attach(nullptr); }

void CFakePin::Attach(IPin* pPin) {
  if (pPin) pPin->AddRef();
  if (m_connected) m_connected->Release();
  m_connected = pPin;
}

STDMETHODIMP CFakePin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) {
    *ppv = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CFakePin::AddRef() { return InterlockedIncrement(&m_cRef); }
STDMETHODIMP_(ULONG) CFakePin::Release() { return InterlockedDecrement(&m_cRef); }

STDMETHODIMP CFakePin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_NOTIMPL; }
STDMETHODIMP CFakePin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

STDMETHODIMP CFakePin::Disconnect() {
  if (!m_connected) return S_FALSE;
  Attach(nullptr);
  return S_OK;
}

STDMETHODIMP CFakePin::ConnectedTo(IPin** pPin) {
  if (!pPin) return E_POINTER;
  *pPin = m_connected;
  if (!m_connected) return VFW_E_NOT_CONNECTED;
  m_connected->AddRef();
  return S_OK;
}

STDMETHODIMP CFakePin::ConnectionMediaType(AM_MEDIA_TYPE*) { return E_NOTIMPL; }

STDMETHODIMP CFakePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  pInfo->pFilter = nullptr;
  pInfo->dir = m_direction;
  lstrcpynW(pInfo->achName, m_direction == PINDIR_OUTPUT ? L"Fake Out" : L"Fake In", MAX_PIN_NAME);
  return S_OK;
}

STDMETHODIMP CFakePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (!pPinDir) return E_POINTER;
  *pPinDir = m_direction;
  return S_OK;
}

STDMETHODIMP CFakePin::QueryId(LPWSTR*) { return E_NOTIMPL; }
STDMETHODIMP CFakePin::QueryAccept(const AM_MEDIA_TYPE*) { return S_OK; }
STDMETHODIMP CFakePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (ppEnum) *ppEnum = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP CFakePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP CFakePin::EndOfStream() { return S_OK; }
STDMETHODIMP CFakePin::BeginFlush() { return S_OK; }
STDMETHODIMP CFakePin::EndFlush() { return S_OK; }
STDMETHODIMP CFakePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

HRESULT CFakeUpstreamPin::ConnectTo(IPin* input, const AM_MEDIA_TYPE& type, IMemAllocator* allocator) {
  HRESULT hr = input->ReceiveConnection(this, &type);
  if (FAILED(hr)) return hr;
  Attach(input);
  if (!allocator) return hr;
  IMemInputPin* memInput = nullptr;
  hr = input->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput));
  if (FAILED(hr)) return hr;
  hr = memInput->NotifyAllocator(allocator, FALSE);
  memInput->Release();
  return hr;
}

CFakeDownstreamPin::~CFakeDownstreamPin() {
  if (m_notifiedAllocator) m_notifiedAllocator->Release();
}

STDMETHODIMP CFakeDownstreamPin::QueryInterface(REFIID riid, void** ppv) {
  if (ppv && IsEqualIID(riid, IID_IMemInputPin)) {
    *ppv = static_cast<IMemInputPin*>(this);
    AddRef();
    return S_OK;
  }
  return CFakePin::QueryInterface(riid, ppv);
}

STDMETHODIMP CFakeDownstreamPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  if (m_connected) return VFW_E_ALREADY_CONNECTED;
  const HRESULT hr = m_type.Set(*pmt);
  if (FAILED(hr)) return hr;
  Attach(pConnector);
  return S_OK;
}

STDMETHODIMP CFakeDownstreamPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  *ppAllocator = m_offeredAllocator;
  if (!m_offeredAllocator) return VFW_E_NO_ALLOCATOR;
  m_offeredAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CFakeDownstreamPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL) {
  if (!pAllocator) return E_POINTER;
  pAllocator->AddRef();
  if (m_notifiedAllocator) m_notifiedAllocator->Release();
  m_notifiedAllocator = pAllocator;
  return S_OK;
}

STDMETHODIMP CFakeDownstreamPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

STDMETHODIMP CFakeDownstreamPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  ++m_samplesReceived;
  return S_OK;
}

STDMETHODIMP CFakeDownstreamPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) {
  if (!pSamples || !nSamplesProcessed) return E_POINTER;
  *nSamplesProcessed = 0;
  for (long i = 0; i < nSamples; ++i, ++*nSamplesProcessed) Receive(pSamples[i]);
  return S_OK;
}

STDMETHODIMP CFakeDownstreamPin::ReceiveCanBlock() { return S_FALSE; }

#endif  // _WIN32
