// VelKestravindlor.ax: the one class this module serves and its exports.
#include "streams.h"

#include "filter_setup.h"
#include "frame_capture.h"
#include "frame_capture_filter.h"

CFactoryTemplate g_Templates[] = {
    {L"VelKestravindlor", &CLSID_FrameCaptureFilter, CFrameCaptureFilter::CreateInstance, nullptr, &kFilterSetup},
};
int g_cTemplates = ARRAYSIZE(g_Templates);

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  return DllEntryPoint(hInstance, dwReason, lpReserved);
}

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
