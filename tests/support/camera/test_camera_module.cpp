// The test camera's module: its one class, registered as a COM server and, in
// the filter mapper, as a device of the video input category, where the system
// device enumerator lists it as a camera.
#include "streams.h"

#include "camera_subtypes.h"
#include "test_camera_filter.h"
#include "test_camera_identity.h"

namespace {

const REGPINTYPES kPinTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},  {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},  {&MEDIATYPE_Video, &MEDIASUBTYPE_NV12},
    {&MEDIATYPE_Video, &kCameraSubtypeHdyc}, {&MEDIATYPE_Video, &kCameraSubtypeY800},
};

const REGFILTERPINS kPins[] = {
    {const_cast<LPWSTR>(L"Capture"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, ARRAYSIZE(kPinTypes), kPinTypes},
};

// The category's entry, which AMovieDllRegisterServer2 does not write: it knows
// only the default category of DirectShow filters.
HRESULT RegisterInCategory(BOOL bRegister) {
  const HRESULT hrInit = CoInitialize(nullptr);
  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper));
  if (SUCCEEDED(hr)) {
    // A missing entry is the normal case before the first registration.
    hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, kTestCameraClsid);
    if (bRegister) {
      REGFILTER2 filter = {};
      filter.dwVersion = 1;
      filter.dwMerit = MERIT_DO_NOT_USE;
      filter.cPins = ARRAYSIZE(kPins);
      filter.rgPins = kPins;
      hr = mapper->RegisterFilter(kTestCameraClsid, kTestCameraName, nullptr, &CLSID_VideoInputDeviceCategory, nullptr,
                                  &filter);
    } else {
      hr = S_OK;
    }
    mapper->Release();
  }
  if (SUCCEEDED(hrInit)) CoUninitialize();
  return hr;
}

}  // namespace

CFactoryTemplate g_Templates[] = {
    {kTestCameraName, &kTestCameraClsid, CTestCameraFilter::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = ARRAYSIZE(g_Templates);

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  return DllEntryPoint(hInstance, dwReason, lpReserved);
}

STDAPI DllRegisterServer() {
  const HRESULT hr = AMovieDllRegisterServer2(TRUE);
  return FAILED(hr) ? hr : RegisterInCategory(TRUE);
}

STDAPI DllUnregisterServer() {
  const HRESULT hr = RegisterInCategory(FALSE);
  return FAILED(hr) ? hr : AMovieDllRegisterServer2(FALSE);
}
