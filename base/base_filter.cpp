#include "base_filter.h"

#include <cwchar>
#include <new>

#include "base_pin.h"
#include "enum_pins.h"
#include "wide_string.h"

CBaseFilter::CBaseFilter(LPCWSTR name, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(name, pUnk),
      m_State(State_Stopped),
      m_pClock(nullptr),
      m_tStart(0),
      m_clsid(clsid),
      m_pLock(pLock),
      m_pName(nullptr),
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1)
{
}

CBaseFilter::~CBaseFilter()
{
    delete[] m_pName;
    if (m_pClock != nullptr) {
        m_pClock->Release();
    }
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IBaseFilter)) {
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IMediaFilter)) {
        return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IPersist)) {
        return GetInterface(static_cast<IPersist*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IAMovieSetup)) {
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (pClsID == nullptr) {
        return E_POINTER;
    }
    *pClsID = m_clsid;
    return S_OK;
}

// Every connected pin is told, even after one fails, so that none stays
// committed; the first failure is reported.
STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT hrResult = S_OK;
    if (m_State != State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* const pPin = GetPin(i);
            if (pPin != nullptr && pPin->IsConnected()) {
                const HRESULT hr = pPin->Inactive();
                if (FAILED(hr) && SUCCEEDED(hrResult)) {
                    hrResult = hr;
                }
            }
        }
    }
    m_State = State_Stopped;
    return hrResult;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* const pPin = GetPin(i);
            if (pPin != nullptr && pPin->IsConnected()) {
                const HRESULT hr = pPin->Active();
                if (FAILED(hr)) {
                    return hr;
                }
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    m_tStart = tStart;
    if (m_State == State_Running) {
        return S_OK;
    }
    if (m_State == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* const pPin = GetPin(i);
        if (pPin != nullptr && pPin->IsConnected()) {
            const HRESULT hr = pPin->Run(tStart);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// Our state changes complete at once, so there is never a transition to wait for.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* pState)
{
    if (pState == nullptr) {
        return E_POINTER;
    }
    *pState = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pLock);
    if (pClock != nullptr) {
        pClock->AddRef();
    }
    if (m_pClock != nullptr) {
        m_pClock->Release();
    }
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** ppClock)
{
    if (ppClock == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *ppClock = m_pClock;
    if (m_pClock != nullptr) {
        m_pClock->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (ppEnum == nullptr) {
        return E_POINTER;
    }
    *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (ppPin == nullptr) {
        return E_POINTER;
    }
    *ppPin = nullptr;
    if (Id == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* const pPin = GetPin(i);
        if (pPin != nullptr && pPin->Name() != nullptr && wcscmp(pPin->Name(), Id) == 0) {
            return GetInterface(static_cast<IPin*>(pPin), reinterpret_cast<void**>(ppPin));
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (pInfo == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    pInfo->achName[0] = L'\0';
    if (m_pName != nullptr) {
        wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
        pInfo->achName[MAX_FILTER_NAME - 1] = L'\0';
    }
    pInfo->pGraph = m_pGraph;
    if (m_pGraph != nullptr) {
        m_pGraph->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    // The name is the caller's to give, in a graph or out of one.
    WCHAR* pNewName = nullptr;
    if (pName != nullptr) {
        pNewName = CopyWideString(pName);
        if (pNewName == nullptr) {
            return E_OUTOFMEMORY;
        }
    }
    m_pGraph = pGraph;
    m_pSink = nullptr;
    if (pGraph != nullptr) {
        // The graph outlives our membership, so its event sink is kept without
        // a reference, like the graph itself.
        IMediaEventSink* pSink = nullptr;
        if (SUCCEEDED(
                pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink)))) {
            m_pSink = pSink;
            pSink->Release();
        }
    }
    delete[] m_pName;
    m_pName = pNewName;
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo)
{
    if (pVendorInfo == nullptr) {
        return E_POINTER;
    }
    *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CBaseFilter::Register() { return S_FALSE; }

STDMETHODIMP CBaseFilter::Unregister() { return S_FALSE; }

void CBaseFilter::IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    IMediaEventSink* const pSink = m_pSink;
    if (pSink == nullptr) {
        return E_NOTIMPL;
    }
    return pSink->Notify(EventCode, EventParam1, EventParam2);
}

BOOL CBaseFilter::IsActive()
{
    CAutoLock lock(m_pLock);
    return m_State != State_Stopped;
}

BOOL CBaseFilter::IsStopped() { return m_State == State_Stopped; }
