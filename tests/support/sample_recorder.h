// A Sample Grabber callback that records the timing and flags of every sample
// passing the grabber, so a test can compare what went into a filter with what
// came out of it.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <mutex>
#include <vector>

struct RecordedSample {
  HRESULT timeResult;  // GetTime's answer: S_OK, VFW_S_NO_STOP_TIME or an error
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  HRESULT syncPoint;  // the answers of IsSyncPoint, IsPreroll and IsDiscontinuity
  HRESULT preroll;
  HRESULT discontinuity;
};

// Lives on the test's stack and must outlive the graph that calls it: the
// grabber's references do not own it.
class CSampleRecorder : public ISampleGrabberCB {
 public:
  std::vector<RecordedSample> Samples();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP SampleCB(double sampleTime, IMediaSample* pSample) override;
  STDMETHODIMP BufferCB(double sampleTime, BYTE* pBuffer, long bufferLength) override;

 private:
  std::mutex m_lock;
  std::vector<RecordedSample> m_samples;
  volatile LONG m_cRef = 0;
};

#endif  // _WIN32
