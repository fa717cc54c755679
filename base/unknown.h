// Reference counting, aggregation and the module-wide count of live objects.
#pragma once

#include <windows.h>
#include <unknwn.h>

// The IUnknown of an object as seen by its aggregating outer object: it never
// delegates, so the outer object can reach the inner one's interfaces.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Every object of the module counts itself here, so that the module knows when
// it may be unloaded.
class CBaseObject {
public:
    // The name only labels the object for a debugger; none is kept.
    explicit CBaseObject(LPCWSTR name);
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    ~CBaseObject();

    static LONG ObjectsActive();

private:
    static volatile LONG m_cObjects;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // pUnk is the aggregating outer unknown, or null for a stand-alone object,
    // which then owns itself.
    CUnknown(LPCWSTR name, LPUNKNOWN pUnk);
    virtual ~CUnknown();

    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef;

private:
    const LPUNKNOWN m_pUnknown;
};

// Hands out one interface of an object: stores it and adds a reference.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// For a class deriving from CUnknown and from COM interfaces: their IUnknown goes
// to the owner, which is the outer object when aggregated.
#define DECLARE_IUNKNOWN                                                                           \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override                                  \
    {                                                                                              \
        return GetOwner()->QueryInterface(riid, ppv);                                              \
    }                                                                                              \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                        \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
