// An allocator whose every sample buffer ends exactly at an inaccessible page, so
// that a filter reading one byte past a sample faults in the test instead of
// reading its neighbour's memory. A sample can also be told to refuse its data
// pointer, as a broken upstream allocator's would.
#pragma once

#ifdef _WIN32

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "guarded_buffer.h"
#include "streams.h"

class CGuardedAllocator;

// IMediaSample2 too, as the platform's samples: a receiver then reads the
// properties in one call, and asks for the data pointer only when it needs the data.
class CGuardedSample : public IMediaSample2 {
 public:
  CGuardedSample(CGuardedAllocator* allocator, size_t size);

  // The next GetPointer calls fail (E_FAIL, null pointer) until reset.
  void SetPointerFails(bool fails) { m_pointerFails = fails; }
  // Runs at the start of every GetPointer until reset: a test may hold the
  // receiver there, in the middle of its work on the sample.
  void SetPointerHook(std::function<void()> hook) { m_pointerHook = std::move(hook); }
  // The bytes of the sample's buffer, whatever GetPointer answers.
  BYTE* Data() { return m_buffer.data(); }
  bool CanaryIntact() const { return m_buffer.CanaryIntact(); }
  // Back to the state of a fresh buffer: no times, no flags, full length. The
  // media times stay, as a recycling allocator may leave them: whoever fills a
  // sample must set or clear them.
  void Reset();

  // IUnknown: the allocator takes the sample back when its count drops to 0.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IMediaSample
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

  // IMediaSample2
  STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
  STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

 private:
  CGuardedAllocator* const m_allocator;
  GuardedBuffer m_buffer;
  volatile LONG m_cRef = 0;
  bool m_pointerFails = false;
  std::function<void()> m_pointerHook;
  CMediaType m_mediaType;  // the type attached to the sample; none while its major type is null
  bool m_timeValid = false;
  bool m_stopValid = false;
  REFERENCE_TIME m_start = 0;
  REFERENCE_TIME m_stop = 0;
  bool m_mediaTimeValid = false;
  LONGLONG m_mediaStart = 0;
  LONGLONG m_mediaStop = 0;
  BOOL m_syncPoint = FALSE;
  BOOL m_preroll = FALSE;
  BOOL m_discontinuity = FALSE;
  long m_actualLength = 0;
};

class CGuardedAllocator : public CUnknown, public IMemAllocator {
 public:
  CGuardedAllocator();
  ~CGuardedAllocator() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemAllocator. Buffers exist from Commit to Decommit; cbPrefix must be 0 and
  // cbAlign 0 or 1, since a prefix or padding would move the buffer end off the
  // guard page.
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                         DWORD dwFlags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

  // Whether every canary in front of every buffer is still intact.
  bool CanariesIntact();

 private:
  std::mutex m_lock;
  std::condition_variable m_sampleFree;
  ALLOCATOR_PROPERTIES m_properties{};
  bool m_committed = false;
  std::vector<std::unique_ptr<CGuardedSample>> m_samples;
  std::vector<CGuardedSample*> m_free;
};

#endif  // _WIN32
