#ifdef _WIN32

#include "class_registry.h"

RegistryString ReadClassesString(const wchar_t* keyName, const wchar_t* valueName, REGSAM view) {
  RegistryString result;
  HKEY key = nullptr;
  result.status = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName, 0, KEY_READ | view, &key);
  if (result.status != ERROR_SUCCESS) return result;
  wchar_t data[MAX_PATH + 1] = {};
  DWORD bytes = sizeof(data) - sizeof(wchar_t);
  result.status = RegQueryValueExW(key, valueName, nullptr, &result.type, reinterpret_cast<BYTE*>(data), &bytes);
  RegCloseKey(key);
  result.text.assign(data, bytes / sizeof(wchar_t));
  while (!result.text.empty() && result.text.back() == L'\0') result.text.pop_back();
  return result;
}

bool ClassesKeyExists(const wchar_t* keyName, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::wstring SystemDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetSystemDirectoryW(path, MAX_PATH);
  return path;
}

std::wstring Wow64SystemDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetSystemWow64DirectoryW(path, MAX_PATH);
  return path;
}

namespace {

// Waits up to a minute.
DWORD RunProgram(std::wstring commandLine) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return GetLastError() | 0x80000000u;
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace

DWORD RunRegsvr32(const std::wstring& systemDirectory, const std::wstring& modulePath, bool unregister) {
  std::wstring command = L"\"" + systemDirectory + L"\\regsvr32.exe\" /s ";
  if (unregister) command += L"/u ";
  return RunProgram(command + L"\"" + modulePath + L"\"");
}

#endif
