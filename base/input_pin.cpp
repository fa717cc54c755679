#include "input_pin.h"

#include <cstring>

#include "mem_allocator.h"

CBaseInputPin::CBaseInputPin(LPCWSTR objectName, CBaseFilter* pFilter, CCritSec* pLock,
                             HRESULT* phr, LPCWSTR pName)
    : CBasePin(objectName, pFilter, pLock, phr, pName, PINDIR_INPUT),
      m_pAllocator(nullptr),
      m_bReadOnly(FALSE),
      m_SampleProps()
{
}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Release();
    }
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IMemInputPin)) {
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *ppAllocator = nullptr;
    if (m_pAllocator == nullptr) {
        const HRESULT hr = CMemAllocator::Create(&m_pAllocator);
        if (FAILED(hr)) {
            m_pAllocator = nullptr;
            return hr;
        }
    }
    *ppAllocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (pAllocator == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    pAllocator->AddRef();
    if (m_pAllocator != nullptr) {
        m_pAllocator->Release();
    }
    m_pAllocator = pAllocator;
    m_bReadOnly = static_cast<BYTE>(bReadOnly != FALSE);
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    if (IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    if (m_bFlushing) {
        return S_FALSE;
    }
    if (m_bRunTimeError) {
        return VFW_E_RUNTIME_ERROR;
    }
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr) {
        return E_POINTER;
    }
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) {
        return hr;
    }

    // Samples without IMediaSample2 still say all that matters through
    // IMediaSample; the properties are rebuilt from it.
    std::memset(&m_SampleProps, 0, sizeof(m_SampleProps));
    IMediaSample2* pSample2 = nullptr;
    if (SUCCEEDED(
            pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&pSample2)))) {
        hr =
            pSample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
        pSample2->Release();
        if (FAILED(hr)) {
            return hr;
        }
    } else {
        m_SampleProps.cbData = sizeof(m_SampleProps);
        m_SampleProps.dwStreamId = AM_STREAM_MEDIA;
        if (pSample->IsSyncPoint() == S_OK) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        }
        if (pSample->IsPreroll() == S_OK) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
        }
        if (pSample->IsDiscontinuity() == S_OK) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        }
        hr = pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
        if (hr == S_OK) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
        } else if (hr == VFW_S_NO_STOP_TIME) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
        }
        AM_MEDIA_TYPE* pType = nullptr;
        if (pSample->GetMediaType(&pType) == S_OK && pType != nullptr) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
            m_SampleProps.pMediaType = pType;
        }
        m_SampleProps.pbBuffer = nullptr;
        pSample->GetPointer(&m_SampleProps.pbBuffer);
        m_SampleProps.lActual = pSample->GetActualDataLength();
        m_SampleProps.cbBuffer = pSample->GetSize();
    }

    // A new type announced in the sample must be one we accept; the connection
    // type itself stays as negotiated.
    hr = S_OK;
    if ((m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0) {
        if (m_SampleProps.pMediaType == nullptr) {
            hr = VFW_E_INVALIDMEDIATYPE;
        } else {
            CMediaType announced;
            if (FAILED(announced.Set(*m_SampleProps.pMediaType)) ||
                CheckMediaType(&announced) != S_OK) {
                hr = VFW_E_INVALIDMEDIATYPE;
            }
        }
    }
    // The sample keeps its own copy of the type, which it frees itself only
    // when it came through IMediaSample2; the one from GetMediaType is ours.
    if (pSample2 == nullptr && m_SampleProps.pMediaType != nullptr) {
        DeleteMediaType(m_SampleProps.pMediaType);
    }
    m_SampleProps.pMediaType = nullptr;
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples,
                                            long* nSamplesProcessed)
{
    if (pSamples == nullptr || nSamplesProcessed == nullptr) {
        return E_POINTER;
    }
    *nSamplesProcessed = 0;
    HRESULT hr = S_OK;
    while (*nSamplesProcessed < nSamples) {
        hr = Receive(pSamples[*nSamplesProcessed]);
        if (hr != S_OK) {
            break;
        }
        ++*nSamplesProcessed;
    }
    return hr;
}

// Receive blocks where delivery downstream may block: only when every connected
// output's peer says it never blocks does this pin never block. A filter with
// no connected output may block in its own Receive.
STDMETHODIMP CBaseInputPin::ReceiveCanBlock()
{
    int connectedOutputs = 0;
    const int count = m_pFilter->GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* const pPin = m_pFilter->GetPin(i);
        if (pPin == nullptr) {
            continue;
        }
        PIN_DIRECTION direction = PINDIR_INPUT;
        HRESULT hr = pPin->QueryDirection(&direction);
        if (FAILED(hr)) {
            return hr;
        }
        IPin* pPeer = nullptr;
        if (direction != PINDIR_OUTPUT || FAILED(pPin->ConnectedTo(&pPeer))) {
            continue;
        }
        ++connectedOutputs;
        IMemInputPin* pPeerInput = nullptr;
        hr = pPeer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pPeerInput));
        pPeer->Release();
        // A peer that takes samples some other way is a transport we cannot vouch for.
        if (FAILED(hr)) {
            return S_OK;
        }
        hr = pPeerInput->ReceiveCanBlock();
        pPeerInput->Release();
        if (hr != S_FALSE) {
            return S_OK;
        }
    }
    return connectedOutputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    m_bRunTimeError = FALSE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Notify(IBaseFilter*, Quality) { return S_OK; }

HRESULT CBaseInputPin::PassNotify(const Quality& q)
{
    IBaseFilter* const pSelf = static_cast<IBaseFilter*>(m_pFilter);
    IQualityControl* const pSink = m_pQSink;
    if (pSink != nullptr) {
        return pSink->Notify(pSelf, q);
    }
    IPin* const pUpstream = m_Connected;
    IQualityControl* pQuality = nullptr;
    if (pUpstream == nullptr || FAILED(pUpstream->QueryInterface(
                                    IID_IQualityControl, reinterpret_cast<void**>(&pQuality)))) {
        return VFW_E_NOT_FOUND;
    }
    const HRESULT hr = pQuality->Notify(pSelf, q);
    pQuality->Release();
    return hr;
}

HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator != nullptr) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

// Decommitting releases an upstream thread waiting in GetBuffer, so that Stop
// cannot hang on a full allocator.
HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = FALSE;
    m_bFlushing = FALSE;
    if (m_pAllocator == nullptr) {
        return S_OK;
    }
    return m_pAllocator->Decommit();
}
