// What a DirectShow module exports to COM: its entry routine, the class object
// lookup over g_Templates and the unload rule.
#pragma once

#include <windows.h>

// The module's own handle, recorded at process attach; registration takes the
// module's path from it.
extern HINSTANCE g_hInst;

// The module's DllMain passes its arguments here unchanged.
BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** ppv);
STDAPI DllCanUnloadNow();
