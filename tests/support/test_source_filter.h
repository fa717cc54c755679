// A source filter for tests, on our own base classes: one output pin that offers
// one given media type and delivers samples when the test thread asks, with the
// bytes, times and flags the test chooses. It can propose a new type on the live
// connection, and it can stream from an allocator whose buffers end at a guard
// page, so that a downstream filter's over-read faults.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <functional>

#include "guarded_allocator.h"
#include "streams.h"

enum class TestAllocator {
  kDownstream,  // the downstream pin's allocator when it offers one, else a platform memory allocator
  kOwn,         // a platform memory allocator of our own, whatever downstream offers
  kGuarded,     // CGuardedAllocator: every buffer ends at an inaccessible page
};

// One sample as the test wants it delivered.
struct TestSample {
  const BYTE* data = nullptr;  // copied into the buffer; null leaves the buffer as it is
  long length = 0;             // bytes copied, and the sample's actual data length
  bool hasStart = true;
  bool hasStop = true;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 1;
  BOOL syncPoint = TRUE;
  BOOL preroll = FALSE;
  BOOL discontinuity = FALSE;
  bool pointerFails = false;                 // GetPointer fails for the receiver (kGuarded only)
  const AM_MEDIA_TYPE* mediaType = nullptr;  // attached to the sample (IMediaSample::SetMediaType)
  std::function<void()> whileHeld;           // runs with the buffer filled and held, before delivery
  std::function<void()> onReceiverPointer;   // runs when the receiver asks for the data (kGuarded only)
};

class CTestSourceFilter;

class CTestSourcePin : public CBaseOutputPin {
 public:
  CTestSourcePin(CTestSourceFilter* pFilter, CCritSec* pLock, HRESULT* phr);
  ~CTestSourcePin() override;

  // Only the offered type, exactly.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT BreakConnect() override;

  // Fills a delivery buffer as `sample` says and delivers it; the receiver's answer.
  HRESULT Send(const TestSample& sample);
  // Asks the connected pin to take `type` on the live connection (ReceiveConnection
  // again); on S_OK it becomes this pin's connection and offered type.
  HRESULT ProposeType(const AM_MEDIA_TYPE& type);

  // The properties the allocator granted at connection, or at the last GetProperties.
  HRESULT AllocatorProperties(ALLOCATOR_PROPERTIES* properties);
  IMemAllocator* ChosenAllocator() const { return m_pAllocator; }
  // Null unless the pin streams from CGuardedAllocator.
  CGuardedAllocator* GuardedAllocator() const { return m_guarded; }

 private:
  CTestSourceFilter* Filter() const;
  CGuardedAllocator* m_guarded = nullptr;  // the same object as m_pAllocator, not a second reference
};

class CTestSourceFilter : public CBaseFilter {
 public:
  // `bufferSize` 0 sizes the buffers for the offered type (lSampleSize, else
  // biSizeImage of its bitmap header); the allocator then decides the rest.
  CTestSourceFilter(const AM_MEDIA_TYPE& offered, TestAllocator allocator, long bufferSize = 0);
  ~CTestSourceFilter() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  CTestSourcePin* OutputPin() { return m_pin; }

  const CMediaType& Offered() const { return m_offered; }
  void SetOffered(const CMediaType& type) { m_offered = type; }
  TestAllocator AllocatorChoice() const { return m_allocator; }
  long RequestedBufferSize() const;

 private:
  CCritSec m_lock;
  CMediaType m_offered;
  const TestAllocator m_allocator;
  const long m_bufferSize;
  CTestSourcePin* m_pin;
};

#endif  // _WIN32
