// A media sample whose every answer is scripted by the test and whose setter
// calls are recorded, for driving the filter's Transform one case at a time.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

struct SampleScript {
  BYTE* data = nullptr;
  HRESULT pointerResult = S_OK;
  long size = 0;
  long actualLength = 0;
  HRESULT timeResult = VFW_E_SAMPLE_TIME_NOT_SET;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  HRESULT syncPoint = S_FALSE;
  HRESULT preroll = S_FALSE;
  HRESULT discontinuity = S_FALSE;
};

// A flag setter that was never called reads kFlagNotSet.
constexpr int kFlagNotSet = -1;

struct SampleRecord {
  int pointerRequests = 0;
  bool timeSet = false;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  int syncPoint = kFlagNotSet;
  int preroll = kFlagNotSet;
  int discontinuity = kFlagNotSet;
};

// Lives on the test's stack: references are counted, never deleted.
class CFakeMediaSample : public IMediaSample {
 public:
  SampleScript m_script;
  SampleRecord m_record;
  LONG References() const { return m_cRef; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
  STDMETHODIMP_(long) GetSize() override;
  STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
  STDMETHODIMP IsSyncPoint() override;
  STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
  STDMETHODIMP IsPreroll() override;
  STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
  STDMETHODIMP_(long) GetActualDataLength() override;
  STDMETHODIMP SetActualDataLength(long length) override;
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
  STDMETHODIMP IsDiscontinuity() override;
  STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
  STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
  STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

 private:
  volatile LONG m_cRef = 1;
};

#endif  // _WIN32
