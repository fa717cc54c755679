// A filter with one input and one output pin that turns every input sample
// into one output sample; the derived filter supplies the types and Transform.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "base_filter.h"
#include "crit_sec.h"
#include "media_type.h"
#include "transform_pins.h"

class CTransformFilter : public CBaseFilter {
    friend class CTransformInputPin;
    friend class CTransformOutputPin;

public:
    CTransformFilter(LPCWSTR name, LPUNKNOWN pUnk, REFCLSID clsid);
    // Deletes both pins.
    ~CTransformFilter() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) = 0;
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) = 0;
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    // A quality message from downstream: S_FALSE (the default) has the output
    // pin pass it upstream; any other result is the filter's own handling of
    // it, returned to the sender.
    virtual HRESULT AlterQuality(Quality q);
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt);
    virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin);
    virtual HRESULT BreakConnect(PIN_DIRECTION dir);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin);
    // The input connection type, copied for a test of an output type. The output
    // pin is asked from any thread (renderers ask from their window thread) while
    // the input type may be changing, so a filter that changes it on a live
    // connection answers from a record of its own that it can read safely.
    virtual HRESULT CopyInputType(CMediaType* pmt);

    // Called by the input pin under the receive lock.
    virtual HRESULT Receive(IMediaSample* pSample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

protected:
    // An output buffer carrying the input sample's times and flags.
    virtual HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);

    // Guards state and connections and is the pins' lock.
    CCritSec m_csFilter;
    // Held around the processing of one sample; Stop takes it after m_csFilter.
    CCritSec m_csReceive;
    CTransformInputPin* m_pInput;
    CTransformOutputPin* m_pOutput;
    BOOL m_bEOSDelivered;
    BOOL m_bSampleSkipped;
    BOOL m_bQualityChanged;
};
