// The two pins of a transform filter: each hands its decisions to the filter.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "input_pin.h"
#include "output_pin.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    // Locks with the filter's lock.
    CTransformInputPin(LPCWSTR objectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                       LPCWSTR pName);

    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CheckStreaming() override;

    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

protected:
    CTransformFilter* const m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(LPCWSTR objectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                        LPCWSTR pName);
    ~CTransformOutputPin() override;

    // Seeking requests are answered by the platform's pass-through object,
    // which hands them to the pin upstream of our input.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

    // Quality messages from downstream go upstream through the input pin.
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

protected:
    CTransformFilter* const m_pTransformFilter;

private:
    HRESULT CreateSeekingPassThru();

    IUnknown* m_pPosition;  // the inner unknown of the aggregated pass-through
    // Guards only the creation of the pass-through. Not the filter lock: peers ask
    // for seeking from the streaming thread (during end of stream, say) while a
    // Stop holds the filter lock and waits for that very thread.
    CCritSec m_csPosition;
};
