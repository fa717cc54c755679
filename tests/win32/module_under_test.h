// The built VelKestravindlor.ax, reached the way COM reaches it: loaded from its
// file, entered only through its exports.
#pragma once

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "windows_path.h"

inline std::wstring ModuleFile() { return WindowsPath(VK_MODULE_FILE); }

// What the module registers: its COM class key and the filter's name.
constexpr wchar_t kClassKey[] = L"CLSID\\{464FCC1F-3337-4111-A57D-4BBEDAF8FF21}";
constexpr wchar_t kFilterName[] = L"Velcora Kestravindlor Filter 1.0";

using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using DllNoArgumentFn = HRESULT(STDAPICALLTYPE*)();

// Loads the module for the lifetime of the object and finds its exports by name.
class LoadedModule {
 public:
  LoadedModule() : m_module(LoadLibraryW(ModuleFile().c_str())) {}
  ~LoadedModule() {
    if (m_module) FreeLibrary(m_module);
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  HMODULE handle() const { return m_module; }
  FARPROC Export(const char* name) const { return m_module ? GetProcAddress(m_module, name) : nullptr; }

  // Through void (*)(), the one function pointer type every other converts from quietly.
  template <typename Fn>
  Fn ExportAs(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(Export(name)));
  }

  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) const {
    const auto fn = ExportAs<DllGetClassObjectFn>("DllGetClassObject");
    return fn ? fn(clsid, iid, ppv) : E_NOTIMPL;
  }
  HRESULT CanUnloadNow() const { return Call("DllCanUnloadNow"); }
  HRESULT RegisterServer() const { return Call("DllRegisterServer"); }
  HRESULT UnregisterServer() const { return Call("DllUnregisterServer"); }

 private:
  HRESULT Call(const char* name) const {
    const auto fn = ExportAs<DllNoArgumentFn>(name);
    return fn ? fn() : E_NOTIMPL;
  }

  HMODULE m_module;
};

// COM on the test's thread for one test.
class ComScope {
 public:
  ComScope() : m_hr(CoInitialize(nullptr)) {}
  ~ComScope() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT m_hr;
};
