// An input pin that receives samples through IMemInputPin and keeps the
// allocator its upstream peer chose.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "base_pin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCWSTR objectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                  LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // Checks that the sample may be taken now and that a type it announces is
    // acceptable; derived pins call this first and then process the sample.
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples,
                                 long* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // Quality messages travel upstream, never into an input pin: taken and ignored.
    STDMETHODIMP Notify(IBaseFilter* pSelf, Quality q) override;
    // Sends a quality message of this filter upstream: to the sink set on this
    // pin, else to the connected upstream pin.
    HRESULT PassNotify(const Quality& q);

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // S_OK when a sample may be processed, else why not.
    virtual HRESULT CheckStreaming();

    IMemAllocator* Allocator() const { return m_pAllocator; }
    // The properties of the sample that Receive is processing.
    const AM_SAMPLE2_PROPERTIES* SampleProps() const { return &m_SampleProps; }

protected:
    IMemAllocator* m_pAllocator;
    BYTE m_bReadOnly;
    AM_SAMPLE2_PROPERTIES m_SampleProps;
};
