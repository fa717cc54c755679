/*
 * Builds the camera filter around its single pin; the base class starts, runs and stops that pin,
 * and Pause adds the halt that the base class leaves out.
 */
#include "test_camera_filter.h"

#include <new>

#include "test_camera_identity.h"
#include "test_camera_pin.h"

CUnknown* WINAPI CTestCameraFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  CTestCameraFilter* filter = new (std::nothrow) CTestCameraFilter(pUnk, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CTestCameraFilter::CTestCameraFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(kTestCameraName, pUnk, &m_lock, kTestCameraClsid), m_pin(nullptr) {
  m_pin = new (std::nothrow) CTestCameraPin(this, &m_lock, phr);
  if (!m_pin && phr) *phr = E_OUTOFMEMORY;
}

CTestCameraFilter::~CTestCameraFilter() { delete m_pin; }

CBasePin* CTestCameraFilter::GetPin(int n) { return n == 0 ? m_pin : nullptr; }

// Also on the way from Stopped to Running, which passes through here.
STDMETHODIMP CTestCameraFilter::Pause() {
  CAutoLock lock(&m_lock);
  const HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  // The base class activates a connected pin on the way from Stopped but tells it nothing on the
  // way from Running, so frames would go on without this call.
  if (m_pin) m_pin->Halt();
  return VFW_S_CANT_CUE;
}

STDMETHODIMP CTestCameraFilter::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) {
  const HRESULT hr = CBaseFilter::GetState(dwMilliSecsTimeout, pState);
  return hr == S_OK && *pState == State_Paused ? VFW_S_CANT_CUE : hr;
}

IReferenceClock* CTestCameraFilter::ClockAddRef() {
  CAutoLock lock(&m_lock);
  // SetSyncSource swaps the clock under this same lock, so it cannot be released between the test
  // and the AddRef.
  if (m_pClock) m_pClock->AddRef();
  return m_pClock;
}
