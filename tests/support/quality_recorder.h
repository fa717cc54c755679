// A quality sink of the test's: counts the messages that reach it.
#pragma once

#include <windows.h>

#include <strmif.h>

class CQualityRecorder : public IQualityControl {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IQualityControl)) {
      *ppv = static_cast<IQualityControl*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the test's stack.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Notify(IBaseFilter* pSelf, Quality q) override {
    ++m_notifies;
    m_lastSender = pSelf;
    m_lastQuality = q;
    return S_OK;
  }
  STDMETHODIMP SetSink(IQualityControl*) override { return S_OK; }

  int m_notifies = 0;
  IBaseFilter* m_lastSender = nullptr;
  Quality m_lastQuality = {};
};
