#include "unknown.h"

volatile LONG CBaseObject::m_cObjects = 0;

CBaseObject::CBaseObject(LPCWSTR) { InterlockedIncrement(&m_cObjects); }

CBaseObject::~CBaseObject() { InterlockedDecrement(&m_cObjects); }

LONG CBaseObject::ObjectsActive() { return m_cObjects; }

// A stand-alone object owns itself through its non-delegating unknown, whose
// first three slots are those of IUnknown.
CUnknown::CUnknown(LPCWSTR name, LPUNKNOWN pUnk)
    : CBaseObject(name),
      m_cRef(0),
      m_pUnknown(pUnk != nullptr
                     ? pUnk
                     : reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this)))
{
}

CUnknown::~CUnknown() = default;

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this)),
                            ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease()
{
    const LONG remaining = InterlockedDecrement(&m_cRef);
    if (remaining != 0) {
        return static_cast<ULONG>(remaining);
    }
    // A destructor that hands out and releases a reference to itself must not
    // bring the count to zero a second time.
    m_cRef = 1;
    delete this;
    return 0;
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}
