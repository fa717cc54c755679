// The class factory that COM receives from DllGetClassObject, and the template
// table that tells it which objects this module can make.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "setup_types.h"
#include "unknown.h"

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

// One class the module serves: its name and identifier, how to make it, and the
// filter mapper record registration writes for it (null for plain COM objects).
class CFactoryTemplate {
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const;
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const;
};

// Defined by the module that links these base classes.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

class CClassFactory final : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    // Whether any client holds the server locked through LockServer.
    static BOOL IsLocked();

private:
    // Only Release deletes: COM holds factories by reference.
    ~CClassFactory() = default;

    const CFactoryTemplate* const m_pTemplate;
    LONG m_cRef;
    static LONG m_cLocked;
};
