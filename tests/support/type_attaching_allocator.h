// A downstream allocator that attaches a media type to the next sample it hands
// out, as a renderer does when the format of its buffers changes. The samples
// are the platform memory allocator's own, so they keep the type and its flag
// as the platform's samples do.
#pragma once

#ifdef _WIN32

#include <mutex>

#include "graph_helpers.h"
#include "streams.h"

class CTypeAttachingAllocator : public CUnknown, public IMemAllocator {
 public:
  // *phr reports a failure to create the platform allocator.
  explicit CTypeAttachingAllocator(HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The sample of the next GetBuffer carries `type`.
  void AttachToNextSample(const CMediaType& type);

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                         DWORD dwFlags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

 private:
  ComPtr<IMemAllocator> m_platform;
  std::mutex m_lock;
  bool m_attachNext = false;
  CMediaType m_type;
};

#endif  // _WIN32
