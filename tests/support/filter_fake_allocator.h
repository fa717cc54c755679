// An allocator that only records: the properties asked for, what it grants, and
// the order of its calls, with every answer scriptable. It hands out no buffers.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

class CFakeAllocator : public IMemAllocator {
 public:
  // Answers; a failing SetProperties changes nothing.
  HRESULT m_getPropertiesResult = S_OK;
  HRESULT m_setPropertiesResult = S_OK;
  HRESULT m_commitResult = S_OK;
  HRESULT m_decommitResult = S_OK;
  // When set, SetProperties grants these instead of what was asked for.
  bool m_grantFixed = false;
  ALLOCATOR_PROPERTIES m_grant = {};

  // What the allocator holds now, and the last request it was given.
  ALLOCATOR_PROPERTIES m_properties = {};
  ALLOCATOR_PROPERTIES m_lastRequest = {};
  std::vector<std::string> m_calls;

  LONG References() const { return m_cRef; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                         DWORD dwFlags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

 private:
  volatile LONG m_cRef = 1;  // the test's own; lives on its stack
};

#endif  // _WIN32
