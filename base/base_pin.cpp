#include "base_pin.h"

#include <cwchar>
#include <new>

#include "enum_media_types.h"
#include "wide_string.h"

namespace {

// CheckMediaType may refuse with S_FALSE, or with the general codes that say
// only "not this type"; a peer is told so in the one code meant for it. A more
// specific failure is passed on as it is.
HRESULT AsRefusal(HRESULT hr)
{
    return SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG ? VFW_E_TYPE_NOT_ACCEPTED : hr;
}

// Codes that say only that one type was not taken: they explain no failure of
// a whole negotiation.
bool IsGeneralRefusal(HRESULT hr)
{
    return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED;
}

}  // namespace

// The pin has no owner of its own: it answers its own interfaces, while its
// reference count is the filter's (see NonDelegatingAddRef).
CBasePin::CBasePin(LPCWSTR objectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(objectName, nullptr),
      m_Connected(nullptr),
      m_pFilter(pFilter),
      m_pLock(pLock),
      m_dir(dir),
      m_pName(CopyWideString(pName != nullptr ? pName : L"")),
      m_bFlushing(FALSE),
      m_bRunTimeError(FALSE),
      m_tStart(0),
      m_tStop(MAXLONGLONG),
      m_dRate(1.0),
      m_pQSink(nullptr),
      m_TypeVersion(1)
{
    if (m_pName == nullptr && phr != nullptr && SUCCEEDED(*phr)) {
        *phr = E_OUTOFMEMORY;
    }
}

CBasePin::~CBasePin()
{
    if (m_Connected != nullptr) {
        m_Connected->Release();
    }
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IPin)) {
        return GetInterface(static_cast<IPin*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IQualityControl)) {
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

HRESULT CBasePin::CanConnect() const
{
    if (m_Connected != nullptr) {
        return VFW_E_ALREADY_CONNECTED;
    }
    return m_pFilter->IsStopped() ? S_OK : VFW_E_NOT_STOPPED;
}

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (pReceivePin == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    HRESULT hr = CanConnect();
    if (FAILED(hr)) {
        return hr;
    }
    CMediaType requested;
    if (pmt != nullptr && FAILED(requested.Set(*pmt))) {
        BreakConnect();
        return E_OUTOFMEMORY;
    }
    hr = AgreeMediaType(pReceivePin, pmt != nullptr ? &requested : nullptr);
    if (FAILED(hr)) {
        BreakConnect();
    }
    return hr;
}

// A complete type is tried alone; otherwise the receiver's proposals, then
// our own, are tried in turn for those matching the partial type. A failure
// is reported as the last list that could be enumerated gave it.
HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    if (pmt != nullptr && !pmt->IsPartiallySpecified()) {
        return AttemptConnection(pReceivePin, pmt);
    }
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    IPin* const proposers[2] = {pReceivePin, this};
    for (IPin* const pProposer : proposers) {
        IEnumMediaTypes* pEnum = nullptr;
        if (FAILED(pProposer->EnumMediaTypes(&pEnum)) || pEnum == nullptr) {
            continue;
        }
        const HRESULT hr = TryMediaTypes(pReceivePin, pmt, pEnum);
        pEnum->Release();
        if (SUCCEEDED(hr)) {
            return hr;
        }
        if (!IsGeneralRefusal(hr)) {
            hrFailure = hr;
        }
    }
    return hrFailure;
}

// The first specific reason a type failed is kept; refusals of single types
// add up to no acceptable type.
HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    HRESULT hr = pEnum->Reset();
    if (FAILED(hr)) {
        return hr;
    }
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* pType = nullptr;
        ULONG fetched = 0;
        const HRESULT hrNext = pEnum->Next(1, &pType, &fetched);
        if (hrNext != S_OK || fetched != 1 || pType == nullptr) {
            if (pType != nullptr) {
                DeleteMediaType(pType);
            }
            return hrFailure;
        }
        const CMediaType candidate(*pType);
        DeleteMediaType(pType);
        if (pmt != nullptr && !candidate.MatchesPartial(pmt)) {
            continue;
        }
        hr = AttemptConnection(pReceivePin, &candidate);
        if (SUCCEEDED(hr)) {
            return hr;
        }
        if (hrFailure == VFW_E_NO_ACCEPTABLE_TYPES && !IsGeneralRefusal(hr)) {
            hrFailure = hr;
        }
    }
}

// Each attempt checks the peer afresh and undoes whatever it set up when it fails.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    if (hr != S_OK) {
        BreakConnect();
        return AsRefusal(hr);
    }
    hr = SetMediaType(pmt);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        pReceivePin->Disconnect();
    }
    BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.InitMediaType();
    return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (pConnector == nullptr || pmt == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    HRESULT hr = CanConnect();
    if (FAILED(hr)) {
        return hr;
    }
    hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType proposed;
    hr = proposed.Set(*pmt);
    if (SUCCEEDED(hr)) {
        hr = CheckMediaType(&proposed);
        if (hr != S_OK) {
            hr = AsRefusal(hr);
        }
    }
    if (SUCCEEDED(hr)) {
        hr = SetMediaType(&proposed);
    }
    if (SUCCEEDED(hr)) {
        m_Connected = pConnector;
        m_Connected->AddRef();
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        m_Connected->Release();
        m_Connected = nullptr;
    }
    m_mt.InitMediaType();
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    if (m_Connected == nullptr) {
        return S_FALSE;
    }
    const HRESULT hr = BreakConnect();
    if (FAILED(hr)) {
        return hr;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.InitMediaType();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** ppPin)
{
    if (ppPin == nullptr) {
        return E_POINTER;
    }
    // No filter lock: seeking pass-throughs downstream ask this on the streaming
    // thread (during end of stream, say) while a Stop holds the filter lock and
    // waits for that thread. The connection changes only while the filter is
    // stopped, when no streaming thread asks.
    IPin* const connected = m_Connected;
    *ppPin = connected;
    if (connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (m_Connected == nullptr) {
        const CMediaType empty;
        *pmt = empty;
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (pInfo == nullptr) {
        return E_POINTER;
    }
    pInfo->pFilter = m_pFilter;
    m_pFilter->AddRef();
    pInfo->achName[0] = L'\0';
    if (m_pName != nullptr) {
        wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
        pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
    }
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (pPinDir == nullptr) {
        return E_POINTER;
    }
    *pPinDir = m_dir;
    return S_OK;
}

// The identifier is the pin's name, so FindPin finds the pin by it.
STDMETHODIMP CBasePin::QueryId(LPWSTR* Id)
{
    if (Id == nullptr) {
        return E_POINTER;
    }
    const LPCWSTR source = m_pName != nullptr ? m_pName : L"";
    const size_t length = wcslen(source) + 1;
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(length * sizeof(WCHAR)));
    if (*Id == nullptr) {
        return E_OUTOFMEMORY;
    }
    wmemcpy(*Id, source, length);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr) {
        return E_POINTER;
    }
    CMediaType proposed;
    if (FAILED(proposed.Set(*pmt))) {
        return E_OUTOFMEMORY;
    }
    return CheckMediaType(&proposed) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr) {
        return E_POINTER;
    }
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc)
{
    CAutoLock lock(m_pLock);
    m_pQSink = piqc;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    // Two pins of the same direction never connect.
    PIN_DIRECTION peerDirection;
    const HRESULT hr = pPin->QueryDirection(&peerDirection);
    if (FAILED(hr)) {
        return hr;
    }
    return peerDirection == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return m_mt.Set(*pmt); }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive()
{
    m_bRunTimeError = FALSE;
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

void CBasePin::IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }
