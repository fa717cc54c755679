// A renderer-like sink for tests, on our own base classes: one input pin that
// takes any video type. Like a video renderer it holds the sample it receives
// while the graph is paused (its preroll frame), until the graph runs or stops or
// a flush begins; running, it takes every sample at once. It counts what it gets
// and lets a test wait until it holds a sample.
#pragma once

#ifdef _WIN32

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "streams.h"

class CTestSinkFilter;

class CTestSinkPin : public CBaseInputPin {
 public:
  CTestSinkPin(CTestSinkFilter* pFilter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 private:
  CTestSinkFilter* Filter() const;
};

class CTestSinkFilter : public CBaseFilter {
 public:
  CTestSinkFilter();
  ~CTestSinkFilter() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  CTestSinkPin* InputPin() { return m_pin; }

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;

  // Whether a sample is held (the graph paused) within `limit`.
  bool WaitUntilHolding(std::chrono::milliseconds limit);
  int SamplesReceived();
  int EndsOfStream();
  int FlushesSeen();

 private:
  friend class CTestSinkPin;
  // Holds the caller while the filter is paused and no flush is under way.
  void HoldWhilePaused();
  void Wake();

  CCritSec m_lock;
  CTestSinkPin* m_pin;
  std::mutex m_stateLock;  // never the filter lock: the holding thread must not keep it
  std::condition_variable m_changed;
  bool m_paused = false;
  bool m_flushing = false;
  bool m_holding = false;
  int m_samples = 0;
  int m_endsOfStream = 0;
  int m_flushes = 0;
};

#endif  // _WIN32
