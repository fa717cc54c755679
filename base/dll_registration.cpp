#include "dll_registration.h"

#include <cwchar>

#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include "class_factory.h"
#include "dll_entry.h"

namespace {

// What the filter mapper answers for a filter it has no entry for.
constexpr HRESULT kFilterNotRegistered = static_cast<HRESULT>(0x80070002);

// Longest key name RegEnumKeyExW may report, without the terminator.
constexpr DWORD kMaxKeyNameLength = 260;

// "CLSID\{...}": 6 characters, a 38-character GUID and the terminator.
constexpr int kClassKeyLength = 6 + 38 + 1;

void ClassKeyName(REFCLSID clsid, WCHAR (&keyName)[kClassKeyLength])
{
    WCHAR guid[39];
    StringFromGUID2(clsid, guid, ARRAYSIZE(guid));
    swprintf(keyName, kClassKeyLength, L"CLSID\\%ls", guid);
}

HRESULT RegisterComServer(const CFactoryTemplate& entry, const WCHAR* modulePath)
{
    WCHAR keyName[kClassKeyLength];
    ClassKeyName(*entry.m_ClsID, keyName);

    HKEY classKey = nullptr;
    LONG status = RegCreateKeyW(HKEY_CLASSES_ROOT, keyName, &classKey);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);

    HKEY serverKey = nullptr;
    status = RegSetValueW(classKey, nullptr, REG_SZ, entry.m_Name, 0);
    if (status == ERROR_SUCCESS) status = RegCreateKeyW(classKey, L"InprocServer32", &serverKey);
    if (status == ERROR_SUCCESS) status = RegSetValueW(serverKey, nullptr, REG_SZ, modulePath, 0);
    if (status == ERROR_SUCCESS) {
        static const WCHAR kThreadingModel[] = L"Both";
        status =
            RegSetValueExW(serverKey, L"ThreadingModel", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(kThreadingModel), sizeof(kThreadingModel));
    }

    if (serverKey) RegCloseKey(serverKey);
    RegCloseKey(classKey);
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// Removes `name` under `parent` with everything below it, depth first. Returns
// whether the key is gone. A subkey that refuses deletion ends the walk, since
// it would be found at index 0 again and again.
bool RemoveKeyTree(HKEY parent, const WCHAR* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, name, 0, MAXIMUM_ALLOWED, &key) != ERROR_SUCCESS) return false;

    for (;;) {
        WCHAR subkey[kMaxKeyNameLength + 1];
        DWORD length = ARRAYSIZE(subkey);
        if (RegEnumKeyExW(key, 0, subkey, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        if (!RemoveKeyTree(key, subkey)) break;
    }
    RegCloseKey(key);
    return RegDeleteKeyW(parent, name) == ERROR_SUCCESS;
}

void RemoveComServer(const CFactoryTemplate& entry)
{
    WCHAR keyName[kClassKeyLength];
    ClassKeyName(*entry.m_ClsID, keyName);
    RemoveKeyTree(HKEY_CLASSES_ROOT, keyName);
}

HRESULT SetUpFilter(IFilterMapper2* pMapper, const AMOVIESETUP_FILTER& setup, BOOL bRegister)
{
    // A missing old entry is the normal case before the first registration.
    HRESULT hr = pMapper->UnregisterFilter(nullptr, nullptr, *setup.clsID);
    if (bRegister) {
        REGFILTER2 filter = {};
        filter.dwVersion = 1;
        filter.dwMerit = setup.dwMerit;
        filter.cPins = setup.nPins;
        filter.rgPins = setup.lpPin;
        hr = pMapper->RegisterFilter(*setup.clsID, setup.strName, nullptr, nullptr, nullptr,
                                     &filter);
    }
    return hr;
}

HRESULT RegisterPins(IFilterMapper* pMapper, const AMOVIESETUP_FILTER& setup)
{
    for (UINT p = 0; p < setup.nPins; ++p) {
        const AMOVIESETUP_PIN& pin = setup.lpPin[p];
        const CLSID connectsToFilter =
            pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL;
        HRESULT hr =
            pMapper->RegisterPin(*setup.clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero,
                                 pin.bMany, connectsToFilter, pin.strConnectsToPin);
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
            const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[t];
            hr = pMapper->RegisterPinType(*setup.clsID, pin.strName, *type.clsMajorType,
                                          *type.clsMinorType);
        }
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT SetUpFilter(IFilterMapper* pMapper, const AMOVIESETUP_FILTER& setup, BOOL bRegister)
{
    HRESULT hr = pMapper->UnregisterFilter(*setup.clsID);
    if (bRegister) {
        hr = pMapper->RegisterFilter(*setup.clsID, setup.strName, setup.dwMerit);
        if (SUCCEEDED(hr)) hr = RegisterPins(pMapper, setup);
    }
    return hr;
}

template <typename Mapper>
HRESULT SetUpFilters(Mapper* pMapper, BOOL bRegister)
{
    HRESULT hr = S_OK;
    for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
        const AMOVIESETUP_FILTER* pSetup = g_Templates[i].m_pAMovieSetup_Filter;
        if (!pSetup) continue;
        hr = SetUpFilter(pMapper, *pSetup, bRegister);
        if (hr == kFilterNotRegistered) hr = S_OK;
    }
    return hr;
}

HRESULT SetUpFiltersWithMapper(BOOL bRegister)
{
    IFilterMapper2* pMapper2 = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&pMapper2));
    if (SUCCEEDED(hr)) {
        hr = SetUpFilters(pMapper2, bRegister);
        pMapper2->Release();
        return hr;
    }

    IFilterMapper* pMapper = nullptr;
    hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                          reinterpret_cast<void**>(&pMapper));
    if (FAILED(hr)) return hr;
    hr = SetUpFilters(pMapper, bRegister);
    pMapper->Release();
    return hr;
}

// The module's full path, wide. A path that does not fit is refused rather than
// registered cut short (and, on older systems, unterminated).
HRESULT ModulePath(WCHAR (&path)[MAX_PATH])
{
    char narrow[MAX_PATH];
    const DWORD length = GetModuleFileNameA(g_hInst, narrow, MAX_PATH);
    if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
    if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    if (MultiByteToWideChar(CP_ACP, 0, narrow, -1, path, MAX_PATH) == 0) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    return S_OK;
}

}  // namespace

STDAPI AMovieDllRegisterServer2(BOOL bRegister)
{
    WCHAR modulePath[MAX_PATH];
    HRESULT hr = ModulePath(modulePath);
    if (FAILED(hr)) return hr;

    if (bRegister) {
        for (int i = 0; i < g_cTemplates; ++i) {
            hr = RegisterComServer(g_Templates[i], modulePath);
            if (FAILED(hr)) return hr;
        }
    }

    const HRESULT hrInit = CoInitialize(nullptr);
    hr = SetUpFiltersWithMapper(bRegister);
    CoFreeUnusedLibraries();
    if (SUCCEEDED(hrInit)) CoUninitialize();

    if (!bRegister && SUCCEEDED(hr)) {
        for (int i = 0; i < g_cTemplates; ++i)
            RemoveComServer(g_Templates[i]);
        hr = S_OK;
    }
    return hr;
}
