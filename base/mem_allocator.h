// The memory allocator of our pins: the whole IMemAllocator contract over a
// pool whose free path takes no kernel object, so that a pin handing out and
// taking back a sample at every frame pays a slim lock for it and no more.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <memory>
#include <vector>

#include "crit_sec.h"
#include "media_sample.h"
#include "sample_pool.h"
#include "unknown.h"

class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    // A new allocator with one reference, the caller's.
    static HRESULT Create(IMemAllocator** ppAllocator);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemAllocator
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                               ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    // The times are a clocked allocator's; this one hands out buffers as they come free.
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                           REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

private:
    CMemAllocator();
    ~CMemAllocator() override;

    HRESULT MakeSamples(size_t count);

    SamplePool m_pool;
    // Serialises the calls that change the layout or the samples: streaming
    // never takes it.
    CCritSec m_csLayout;
    // One per buffer of the layout, made by the commit that first needs them:
    // the layout, and with it their number, changes only while none is held.
    std::vector<std::unique_ptr<CMediaSample>> m_samples;
};
