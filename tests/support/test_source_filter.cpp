#ifdef _WIN32

#include "test_source_filter.h"

#include <algorithm>
#include <cstring>

#include "frame_geometry.h"

namespace {

// {3D1A6B52-7F0E-4C9B-9A61-2B8E5C0D7F13}: names the test source in graphs only.
const CLSID kTestSourceClsid = {0x3d1a6b52, 0x7f0e, 0x4c9b, {0x9a, 0x61, 0x2b, 0x8e, 0x5c, 0x0d, 0x7f, 0x13}};

}  // namespace

CTestSourcePin::CTestSourcePin(CTestSourceFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"test source pin", pFilter, pLock, phr, L"Out") {}

CTestSourcePin::~CTestSourcePin() = default;

CTestSourceFilter* CTestSourcePin::Filter() const { return static_cast<CTestSourceFilter*>(m_pFilter); }

HRESULT CTestSourcePin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  return *pmt == Filter()->Offered() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSourcePin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  if (!pMediaType) return E_POINTER;
  *pMediaType = Filter()->Offered();
  return S_OK;
}

HRESULT CTestSourcePin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  if (!pPin || !ppAlloc) return E_POINTER;
  *ppAlloc = nullptr;
  IMemAllocator* allocator = nullptr;
  switch (Filter()->AllocatorChoice()) {
    // As the platform's sources and decoders ask: the downstream pin's first.
    case TestAllocator::kDownstream:
      if (SUCCEEDED(pPin->GetAllocator(&allocator)) && allocator) break;
      [[fallthrough]];
    case TestAllocator::kOwn: {
      const HRESULT hr = InitAllocator(&allocator);
      if (FAILED(hr)) return hr;
      break;
    }
    case TestAllocator::kGuarded:
      m_guarded = new CGuardedAllocator();
      allocator = m_guarded;
      allocator->AddRef();
      break;
  }
  ALLOCATOR_PROPERTIES properties{};
  HRESULT hr = DecideBufferSize(allocator, &properties);
  if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(allocator, FALSE);
  if (FAILED(hr)) {
    allocator->Release();
    m_guarded = nullptr;
    return hr;
  }
  *ppAlloc = allocator;
  return S_OK;
}

HRESULT CTestSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
  if (!pAlloc || !pProps) return E_POINTER;
  pProps->cBuffers = std::max(1L, pProps->cBuffers);
  pProps->cbBuffer = Filter()->RequestedBufferSize();
  pProps->cbAlign = std::max(1L, pProps->cbAlign);
  pProps->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = pAlloc->SetProperties(pProps, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= pProps->cbBuffer ? S_OK : E_FAIL;
}

HRESULT CTestSourcePin::BreakConnect() {
  m_guarded = nullptr;
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTestSourcePin::Send(const TestSample& sample) {
  if ((sample.pointerFails || sample.onReceiverPointer) && !m_guarded) return E_INVALIDARG;
  IMediaSample* buffer = nullptr;
  HRESULT hr = GetDeliveryBuffer(&buffer, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  if (sample.length > buffer->GetSize()) {
    buffer->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  BYTE* data = nullptr;
  if (m_guarded) {
    // The buffer is ours; reach it directly, since its GetPointer may be made to fail.
    CGuardedSample* guarded = static_cast<CGuardedSample*>(buffer);
    data = guarded->Data();
    guarded->SetPointerFails(sample.pointerFails);
    guarded->SetPointerHook(sample.onReceiverPointer);
  } else {
    hr = buffer->GetPointer(&data);
  }
  if (SUCCEEDED(hr) && sample.data) std::memcpy(data, sample.data, static_cast<size_t>(sample.length));
  if (SUCCEEDED(hr)) hr = buffer->SetActualDataLength(sample.length);
  if (SUCCEEDED(hr)) {
    REFERENCE_TIME start = sample.start;
    REFERENCE_TIME stop = sample.stop;
    hr = buffer->SetTime(sample.hasStart ? &start : nullptr, sample.hasStart && sample.hasStop ? &stop : nullptr);
  }
  if (SUCCEEDED(hr)) hr = buffer->SetSyncPoint(sample.syncPoint);
  if (SUCCEEDED(hr)) hr = buffer->SetPreroll(sample.preroll);
  if (SUCCEEDED(hr)) hr = buffer->SetDiscontinuity(sample.discontinuity);
  if (SUCCEEDED(hr) && sample.mediaType) hr = buffer->SetMediaType(const_cast<AM_MEDIA_TYPE*>(sample.mediaType));
  if (SUCCEEDED(hr) && sample.whileHeld) sample.whileHeld();
  if (SUCCEEDED(hr)) hr = Deliver(buffer);
  buffer->Release();
  return hr;
}

HRESULT CTestSourcePin::ProposeType(const AM_MEDIA_TYPE& type) {
  IPin* connected = GetConnected();
  if (!connected) return VFW_E_NOT_CONNECTED;
  // No lock of ours is held: the receiver takes its own filter lock.
  const HRESULT hr = connected->ReceiveConnection(this, &type);
  if (hr == S_OK) {
    CAutoLock hold(m_pLock);
    m_mt = type;
    Filter()->SetOffered(m_mt);
  }
  return hr;
}

HRESULT CTestSourcePin::AllocatorProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->GetProperties(properties);
}

CTestSourceFilter::CTestSourceFilter(const AM_MEDIA_TYPE& offered, TestAllocator allocator, long bufferSize)
    : CBaseFilter(L"test source", nullptr, &m_lock, kTestSourceClsid),
      m_offered(offered),
      m_allocator(allocator),
      m_bufferSize(bufferSize) {
  HRESULT hr = S_OK;
  m_pin = new CTestSourcePin(this, &m_lock, &hr);
}

CTestSourceFilter::~CTestSourceFilter() { delete m_pin; }

CBasePin* CTestSourceFilter::GetPin(int n) { return n == 0 ? m_pin : nullptr; }

long CTestSourceFilter::RequestedBufferSize() const {
  if (m_bufferSize > 0) return m_bufferSize;
  if (m_offered.bFixedSizeSamples && m_offered.lSampleSize > 0) return static_cast<long>(m_offered.lSampleSize);
  const BITMAPINFOHEADER* header = VideoBitmapHeader(m_offered);
  return header && header->biSizeImage > 0 ? static_cast<long>(header->biSizeImage) : 1;
}

#endif  // _WIN32
