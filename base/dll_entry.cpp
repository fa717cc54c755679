#include "dll_entry.h"

#include <new>

#include "class_factory.h"

HINSTANCE g_hInst = nullptr;

namespace {

void CallInitRoutines(BOOL bLoading)
{
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& entry = g_Templates[i];
        if (entry.m_lpfnInit) entry.m_lpfnInit(bLoading, entry.m_ClsID);
    }
}

}  // namespace

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID)
{
    switch (ulReason) {
    case DLL_PROCESS_ATTACH:
        // Nothing here cares about threads; this spares every thread start a call.
        DisableThreadLibraryCalls(hInstance);
        g_hInst = hInstance;
        CallInitRoutines(TRUE);
        break;
    case DLL_PROCESS_DETACH:
        CallInitRoutines(FALSE);
        break;
    default:
        break;
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** ppv)
{
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;

    const CFactoryTemplate* pTemplate = nullptr;
    for (int i = 0; i < g_cTemplates && !pTemplate; ++i) {
        if (g_Templates[i].IsClassID(rClsID)) pTemplate = &g_Templates[i];
    }
    if (!pTemplate) return CLASS_E_CLASSNOTAVAILABLE;

    if (!ppv) return E_POINTER;
    CClassFactory* pFactory = new (std::nothrow) CClassFactory(pTemplate);
    if (!pFactory) {
        *ppv = nullptr;
        return E_OUTOFMEMORY;
    }
    *ppv = static_cast<IClassFactory*>(pFactory);
    pFactory->AddRef();
    return S_OK;
}

STDAPI DllCanUnloadNow()
{
    if (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() != 0) return S_FALSE;
    return S_OK;
}
