// The test camera as the tests reach it: its module registered in the test
// prefix for the life of the object, and the camera found through the system
// device enumerator by its friendly name, as an application finds a camera.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graph_helpers.h"
#include "module_under_test.h"
#include "test_camera_identity.h"

class RegisteredCamera {
 public:
  RegisteredCamera() : m_module(LoadLibraryW(WindowsPath(VK_TEST_CAMERA_FILE).c_str())) {
    const auto registerServer = Entry("DllRegisterServer");
    m_registered = registerServer ? registerServer() : E_NOTIMPL;
  }
  ~RegisteredCamera() {
    Unregister();
    if (m_module) FreeLibrary(m_module);
  }
  // Before the end of the object's life, for a test of a machine without it.
  HRESULT Unregister() {
    const auto unregisterServer = Entry("DllUnregisterServer");
    if (FAILED(m_registered) || !unregisterServer) return S_FALSE;
    m_registered = E_FAIL;
    return unregisterServer();
  }
  RegisteredCamera(const RegisteredCamera&) = delete;
  RegisteredCamera& operator=(const RegisteredCamera&) = delete;

  HRESULT Result() const { return m_registered; }

 private:
  DllNoArgumentFn Entry(const char* name) const {
    return m_module ? reinterpret_cast<DllNoArgumentFn>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, name)))
                    : nullptr;
  }

  HMODULE m_module;
  HRESULT m_registered = E_FAIL;
};

// Calls `visit(friendlyName, moniker)` for each video input device, in the
// enumerator's order, until it returns true. S_FALSE: the category is empty.
template <typename Visit>
HRESULT VisitVideoInputDevices(Visit visit) {
  Microsoft::WRL::ComPtr<ICreateDevEnum> devices;
  Microsoft::WRL::ComPtr<IEnumMoniker> monikers;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices));
  if (SUCCEEDED(hr)) hr = devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
  if (hr != S_OK) return hr;
  Microsoft::WRL::ComPtr<IMoniker> moniker;
  while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    Microsoft::WRL::ComPtr<IPropertyBag> bag;
    VARIANT name;
    VariantInit(&name);
    std::wstring friendlyName;
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))) &&
        SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR) {
      friendlyName = name.bstrVal;
    }
    VariantClear(&name);
    if (visit(friendlyName, moniker.Get())) break;
  }
  return S_OK;
}

inline std::vector<std::wstring> VideoInputDeviceNames() {
  std::vector<std::wstring> names;
  VisitVideoInputDevices([&](const std::wstring& name, IMoniker*) {
    names.push_back(name);
    return false;
  });
  return names;
}

// The test camera, bound through its moniker in the video input category.
inline testing::AssertionResult BindTestCamera(Microsoft::WRL::ComPtr<IBaseFilter>* camera) {
  HRESULT bound = E_FAIL;
  VisitVideoInputDevices([&](const std::wstring& name, IMoniker* moniker) {
    if (name != kTestCameraName) return false;
    bound = moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(camera->ReleaseAndGetAddressOf()));
    return true;
  });
  if (SUCCEEDED(bound)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the test camera is not found or not bound through the device enumerator ("
                                     << HresultText(bound) << ")";
}
