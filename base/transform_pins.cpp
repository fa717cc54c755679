#include "transform_pins.h"

#include "transform_filter.h"

CTransformInputPin::CTransformInputPin(LPCWSTR objectName, CTransformFilter* pTransformFilter,
                                       HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(objectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter)
{
}

HRESULT CTransformInputPin::CheckConnect(IPin* pPin)
{
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
    if (FAILED(hr)) {
        return hr;
    }
    return CBaseInputPin::CheckConnect(pPin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin)
{
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
    if (FAILED(hr)) {
        return hr;
    }
    return CBaseInputPin::CompleteConnect(pReceivePin);
}

// An input type must also suit the output connection already made, if any.
HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt)
{
    const HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
    if (hr != S_OK) {
        return hr;
    }
    CTransformOutputPin* const pOutput = m_pTransformFilter->m_pOutput;
    if (pOutput != nullptr && pOutput->IsConnected()) {
        return m_pTransformFilter->CheckTransform(pmt, &pOutput->CurrentMediaType());
    }
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* pmt)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, pmt);
}

// A flush is reported before the state: samples and end of stream that meet a
// flush are dropped quietly even while the filter is stopped.
HRESULT CTransformInputPin::CheckStreaming()
{
    CTransformOutputPin* const pOutput = m_pTransformFilter->m_pOutput;
    if (pOutput == nullptr || !pOutput->IsConnected() || !IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    if (m_bFlushing) {
        return S_FALSE;
    }
    return CBaseInputPin::CheckStreaming();
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample)
{
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) {
        return hr;
    }
    return m_pTransformFilter->Receive(pSample);
}

// End of stream travels with the samples, so it waits for the one in progress.
STDMETHODIMP CTransformInputPin::EndOfStream()
{
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) {
        return hr;
    }
    return m_pTransformFilter->EndOfStream();
}

// A flush must not wait for the receive lock: the thread holding it may be
// blocked downstream until the flush reaches there.
STDMETHODIMP CTransformInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    CTransformOutputPin* const pOutput = m_pTransformFilter->m_pOutput;
    if (!IsConnected() || pOutput == nullptr || !pOutput->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) {
        return hr;
    }
    return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    CTransformOutputPin* const pOutput = m_pTransformFilter->m_pOutput;
    if (!IsConnected() || pOutput == nullptr || !pOutput->IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    const HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr)) {
        return hr;
    }
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                            double dRate)
{
    CBasePin::NewSegment(tStart, tStop, dRate);
    return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

CTransformOutputPin::CTransformOutputPin(LPCWSTR objectName, CTransformFilter* pTransformFilter,
                                         HRESULT* phr, LPCWSTR pName)
    : CBaseOutputPin(objectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter),
      m_pPosition(nullptr)
{
}

CTransformOutputPin::~CTransformOutputPin()
{
    if (m_pPosition != nullptr) {
        m_pPosition->Release();
    }
}

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
        HRESULT hr = S_OK;
        {
            CAutoLock lock(&m_csPosition);
            if (m_pPosition == nullptr) {
                hr = CreateSeekingPassThru();
            }
        }
        if (FAILED(hr)) {
            *ppv = nullptr;
            return hr;
        }
        return m_pPosition->QueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// The pass-through is aggregated by this pin, so the seeking interfaces it
// hands out belong to the pin (and count on the filter).
HRESULT CTransformOutputPin::CreateSeekingPassThru()
{
    CTransformInputPin* const pInput = m_pTransformFilter->m_pInput;
    if (pInput == nullptr) {
        return E_NOINTERFACE;
    }
    IUnknown* pInner = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_SeekingPassThru, GetOwner(), CLSCTX_INPROC_SERVER,
                                  IID_IUnknown, reinterpret_cast<void**>(&pInner));
    if (FAILED(hr)) {
        return hr;
    }
    ISeekingPassThru* pPassThru = nullptr;
    hr = pInner->QueryInterface(IID_ISeekingPassThru, reinterpret_cast<void**>(&pPassThru));
    if (SUCCEEDED(hr)) {
        hr = pPassThru->Init(FALSE, static_cast<IPin*>(pInput));
        pPassThru->Release();
    }
    if (FAILED(hr)) {
        pInner->Release();
        return hr;
    }
    m_pPosition = pInner;
    return S_OK;
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin)
{
    CTransformInputPin* const pInput = m_pTransformFilter->m_pInput;
    if (pInput == nullptr || !pInput->IsConnected()) {
        return E_UNEXPECTED;
    }
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
    if (FAILED(hr)) {
        return hr;
    }
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin)
{
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
    if (FAILED(hr)) {
        return hr;
    }
    return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmt)
{
    CTransformInputPin* const pInput = m_pTransformFilter->m_pInput;
    if (pInput == nullptr || !pInput->IsConnected()) {
        return E_UNEXPECTED;
    }
    CMediaType input;
    const HRESULT hr = m_pTransformFilter->CopyInputType(&input);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pTransformFilter->CheckTransform(&input, pmt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt)
{
    const HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

// Our output types depend on the input type, so there are none before it.
HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    CTransformInputPin* const pInput = m_pTransformFilter->m_pInput;
    if (pInput == nullptr || !pInput->IsConnected()) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProps);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter*, Quality q)
{
    const HRESULT hr = m_pTransformFilter->AlterQuality(q);
    if (hr != S_FALSE) {
        return hr;
    }
    CTransformInputPin* const pInput = m_pTransformFilter->m_pInput;
    return pInput != nullptr ? pInput->PassNotify(q) : VFW_E_NOT_FOUND;
}
