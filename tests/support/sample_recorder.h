// A Sample Grabber callback that records the timing and flags of every sample
// passing the grabber, so a test can compare what went into a filter with what
// came out of it.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct RecordedSample {
  HRESULT timeResult;  // GetTime's answer: S_OK, VFW_S_NO_STOP_TIME or an error
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  HRESULT syncPoint;  // the answers of IsSyncPoint, IsPreroll and IsDiscontinuity
  HRESULT preroll;
  HRESULT discontinuity;
  int64_t inspected;  // what the recorder's inspection said of the sample; 0 without one
};

// Lives on the test's stack and must outlive the graph that calls it: the
// grabber's references do not own it.
class CSampleRecorder : public ISampleGrabberCB {
 public:
  std::vector<RecordedSample> Samples();
  // Looks at each sample on the streaming thread before it is recorded (its
  // bytes, say); the answer is recorded with it. Set before the graph runs.
  void Inspect(std::function<int64_t(IMediaSample*)> inspection) { m_inspection = std::move(inspection); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP SampleCB(double sampleTime, IMediaSample* pSample) override;
  STDMETHODIMP BufferCB(double sampleTime, BYTE* pBuffer, long bufferLength) override;

 private:
  std::function<int64_t(IMediaSample*)> m_inspection;
  std::mutex m_lock;
  std::vector<RecordedSample> m_samples;
  volatile LONG m_cRef = 0;
};

#endif  // _WIN32
