// The test camera: a live source filter with one capture pin. A live source has
// nothing to show while paused, so Pause and GetState in the paused state answer
// VFW_S_CANT_CUE, and frames flow only while it runs.
#pragma once

#include "streams.h"

class CTestCameraPin;

class CTestCameraFilter : public CBaseFilter {
 public:
  static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;

  STDMETHODIMP Pause() override;
  STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) override;

  // For the pin: the graph it is in (not a reference) and the clock (a reference).
  IFilterGraph* Graph() const { return m_pGraph; }
  IReferenceClock* ClockAddRef();

 private:
  CTestCameraFilter(LPUNKNOWN pUnk, HRESULT* phr);
  ~CTestCameraFilter() override;

  CCritSec m_lock;
  CTestCameraPin* m_pin;
};
