#include "transform_filter.h"

#include <evcode.h>

#include <cstddef>

CTransformFilter::CTransformFilter(LPCWSTR name, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(name, pUnk, &m_csFilter, clsid),
      m_pInput(nullptr),
      m_pOutput(nullptr),
      m_bEOSDelivered(FALSE),
      m_bSampleSkipped(FALSE),
      m_bQualityChanged(FALSE)
{
}

CTransformFilter::~CTransformFilter()
{
    delete m_pInput;
    delete m_pOutput;
}

int CTransformFilter::GetPinCount() { return 2; }

CBasePin* CTransformFilter::GetPin(int n)
{
    switch (n) {
    case 0:
        return m_pInput;
    case 1:
        return m_pOutput;
    default:
        return nullptr;
    }
}

// Without both connections nothing streams, so there is nothing to stop.
// Otherwise the input is made inactive first, which refuses further samples
// and frees an upstream thread waiting for a buffer; only then is the receive
// lock free to take, and the output stops after the last sample is through.
STDMETHODIMP CTransformFilter::Stop()
{
    CAutoLock lockFilter(&m_csFilter);
    if (m_State == State_Stopped) {
        return S_OK;
    }
    if (m_pInput == nullptr || m_pOutput == nullptr || !m_pInput->IsConnected() ||
        !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        return S_OK;
    }
    m_pInput->Inactive();
    CAutoLock lockReceive(&m_csReceive);
    m_pOutput->Inactive();
    const HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
    }
    return hr;
}

// With the input unconnected no data will ever come, so downstream is told at
// once that the stream has ended; with the output unconnected there is no one
// to stream to. Only a fully connected filter starts streaming.
STDMETHODIMP CTransformFilter::Pause()
{
    CAutoLock lockFilter(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused) {
        // already there
    } else if (m_pInput == nullptr || !m_pInput->IsConnected()) {
        if (m_pOutput != nullptr && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = TRUE;
        }
        m_State = State_Paused;
    } else if (m_pOutput == nullptr || !m_pOutput->IsConnected()) {
        m_State = State_Paused;
    } else {
        if (m_State == State_Stopped) {
            CAutoLock lockReceive(&m_csReceive);
            hr = StartStreaming();
        }
        if (SUCCEEDED(hr)) {
            hr = CBaseFilter::Pause();
        }
    }
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return hr;
}

HRESULT CTransformFilter::StartStreaming() { return S_OK; }

HRESULT CTransformFilter::StopStreaming() { return S_OK; }

HRESULT CTransformFilter::AlterQuality(Quality) { return S_FALSE; }

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CTransformFilter::CopyInputType(CMediaType* pmt)
{
    return pmt->Set(m_pInput->CurrentMediaType());
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample)
{
    *ppOutSample = nullptr;
    const AM_SAMPLE2_PROPERTIES* const pProps = m_pInput->SampleProps();
    const BOOL timeValid = (pProps->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    const BOOL stopValid = (pProps->dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
    REFERENCE_TIME tStart = pProps->tStart;
    REFERENCE_TIME tStop = pProps->tStop;

    DWORD dwFlags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if ((pProps->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) == 0) {
        dwFlags |= AM_GBF_NOTASYNCPOINT;
    }
    IMediaSample* pOutSample = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOutSample, timeValid ? &tStart : nullptr,
                                              timeValid && stopValid ? &tStop : nullptr, dwFlags);
    if (FAILED(hr)) {
        return hr;
    }
    if (pOutSample == nullptr) {
        return E_UNEXPECTED;
    }

    IMediaSample2* pOutSample2 = nullptr;
    if (SUCCEEDED(pOutSample->QueryInterface(IID_IMediaSample2,
                                             reinterpret_cast<void**>(&pOutSample2)))) {
        // The times and every flag of the input in one call; the media times
        // stay the allocator's, and so does a type the allocator attached.
        AM_SAMPLE2_PROPERTIES outProps = {};
        const DWORD headSize = offsetof(AM_SAMPLE2_PROPERTIES, tStart);
        hr = pOutSample2->GetProperties(headSize, reinterpret_cast<BYTE*>(&outProps));
        if (SUCCEEDED(hr)) {
            outProps.dwTypeSpecificFlags = pProps->dwTypeSpecificFlags;
            outProps.dwSampleFlags = (outProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) |
                                     (pProps->dwSampleFlags & ~AM_SAMPLE_TYPECHANGED);
            outProps.tStart = pProps->tStart;
            outProps.tStop = pProps->tStop;
            outProps.cbData = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId);
            hr = pOutSample2->SetProperties(outProps.cbData, reinterpret_cast<BYTE*>(&outProps));
        }
        pOutSample2->Release();
        if (SUCCEEDED(hr)) {
            *ppOutSample = pOutSample;
            return S_OK;
        }
    }

    // Without IMediaSample2, or where it refuses, the properties go one by one.
    // A recycled buffer may still carry the previous sample's properties, so
    // every one is set, present or not. The data length stays as the allocator
    // set it: the output buffer need not be as large as the input's data.
    if (timeValid) {
        pOutSample->SetTime(&tStart, stopValid ? &tStop : nullptr);
    } else {
        pOutSample->SetTime(nullptr, nullptr);
    }
    pOutSample->SetSyncPoint((pProps->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
    pOutSample->SetDiscontinuity((pProps->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0);
    pOutSample->SetPreroll((pProps->dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    if (pSample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
        pOutSample->SetMediaTime(&mediaStart, &mediaStop);
    } else {
        pOutSample->SetMediaTime(nullptr, nullptr);
    }
    *ppOutSample = pOutSample;
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample)
{
    // Control data of other streams is not ours to transform.
    if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) {
        return m_pOutput->Deliver(pSample);
    }
    IMediaSample* pOutSample = nullptr;
    HRESULT hr = InitializeOutputSample(pSample, &pOutSample);
    if (FAILED(hr)) {
        return hr;
    }
    // A failure goes back to the upstream filter, which decides whether the
    // stream goes on; the next sample is transformed as any other.
    hr = Transform(pSample, pOutSample);
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(pOutSample);
        m_bSampleSkipped = FALSE;
    } else if (hr == S_FALSE) {
        // A dropped sample lowers the quality, which the graph hears of once.
        m_bSampleSkipped = TRUE;
        if (!m_bQualityChanged) {
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
            m_bQualityChanged = TRUE;
        }
        hr = S_OK;
    }
    pOutSample->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    return m_pOutput != nullptr ? m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformFilter::BeginFlush()
{
    return m_pOutput != nullptr ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush()
{
    return m_pOutput != nullptr ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    return m_pOutput != nullptr ? m_pOutput->DeliverNewSegment(tStart, tStop, dRate) : S_OK;
}
