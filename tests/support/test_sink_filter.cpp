#ifdef _WIN32

#include "test_sink_filter.h"

namespace {

// {8C0E5B7A-2F4D-4E61-9B3A-71D2C6E8A405}: names the test sink in graphs only.
const CLSID kTestSinkClsid = {0x8c0e5b7a, 0x2f4d, 0x4e61, {0x9b, 0x3a, 0x71, 0xd2, 0xc6, 0xe8, 0xa4, 0x05}};

}  // namespace

CTestSinkPin::CTestSinkPin(CTestSinkFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"test sink pin", pFilter, pLock, phr, L"In") {}

CTestSinkFilter* CTestSinkPin::Filter() const { return static_cast<CTestSinkFilter*>(m_pFilter); }

HRESULT CTestSinkPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  return IsEqualGUID(pmt->majortype, MEDIATYPE_Video) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CTestSinkPin::Receive(IMediaSample* pSample) {
  const HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  {
    std::lock_guard<std::mutex> hold(Filter()->m_stateLock);
    ++Filter()->m_samples;
  }
  Filter()->HoldWhilePaused();
  return S_OK;
}

STDMETHODIMP CTestSinkPin::EndOfStream() {
  std::lock_guard<std::mutex> hold(Filter()->m_stateLock);
  ++Filter()->m_endsOfStream;
  return S_OK;
}

STDMETHODIMP CTestSinkPin::BeginFlush() {
  {
    std::lock_guard<std::mutex> hold(Filter()->m_stateLock);
    Filter()->m_flushing = true;
    ++Filter()->m_flushes;
  }
  Filter()->Wake();
  return CBaseInputPin::BeginFlush();
}

STDMETHODIMP CTestSinkPin::EndFlush() {
  {
    std::lock_guard<std::mutex> hold(Filter()->m_stateLock);
    Filter()->m_flushing = false;
  }
  return CBaseInputPin::EndFlush();
}

CTestSinkFilter::CTestSinkFilter() : CBaseFilter(L"test sink", nullptr, &m_lock, kTestSinkClsid) {
  HRESULT hr = S_OK;
  m_pin = new CTestSinkPin(this, &m_lock, &hr);
}

CTestSinkFilter::~CTestSinkFilter() { delete m_pin; }

CBasePin* CTestSinkFilter::GetPin(int n) { return n == 0 ? m_pin : nullptr; }

// The state is the base class's; what the holding thread waits on is ours.
STDMETHODIMP CTestSinkFilter::Stop() {
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    m_paused = false;
  }
  Wake();
  return CBaseFilter::Stop();
}

STDMETHODIMP CTestSinkFilter::Pause() {
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    m_paused = true;
  }
  return CBaseFilter::Pause();
}

STDMETHODIMP CTestSinkFilter::Run(REFERENCE_TIME tStart) {
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    m_paused = false;
  }
  Wake();
  return CBaseFilter::Run(tStart);
}

void CTestSinkFilter::HoldWhilePaused() {
  std::unique_lock<std::mutex> hold(m_stateLock);
  m_holding = m_paused && !m_flushing;
  m_changed.notify_all();
  m_changed.wait(hold, [this] { return !m_paused || m_flushing; });
  m_holding = false;
}

void CTestSinkFilter::Wake() { m_changed.notify_all(); }

bool CTestSinkFilter::WaitUntilHolding(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(m_stateLock);
  return m_changed.wait_for(hold, limit, [this] { return m_holding; });
}

int CTestSinkFilter::SamplesReceived() {
  std::lock_guard<std::mutex> hold(m_stateLock);
  return m_samples;
}

int CTestSinkFilter::EndsOfStream() {
  std::lock_guard<std::mutex> hold(m_stateLock);
  return m_endsOfStream;
}

int CTestSinkFilter::FlushesSeen() {
  std::lock_guard<std::mutex> hold(m_stateLock);
  return m_flushes;
}

#endif  // _WIN32
