// Reading the COM class registry as a test sees it, in either view of a 64-bit
// system, and running the platform's programs that change it.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>

struct RegistryString {
  LONG status = ERROR_FILE_NOT_FOUND;
  DWORD type = REG_NONE;
  std::wstring text;
};

// `view` is 0 (the process's own view), KEY_WOW64_32KEY or KEY_WOW64_64KEY.
RegistryString ReadClassesString(const wchar_t* keyName, const wchar_t* valueName, REGSAM view = 0);
bool ClassesKeyExists(const wchar_t* keyName, REGSAM view = 0);

// The system directory of the process's own bitness, and on a 64-bit system the
// 32-bit one beside it (empty elsewhere).
std::wstring SystemDirectory();
std::wstring Wow64SystemDirectory();

// Runs the regsvr32 of `systemDirectory`, silent, on `modulePath`; gives its
// exit code, or the creation error with the top bit set.
DWORD RunRegsvr32(const std::wstring& systemDirectory, const std::wstring& modulePath, bool unregister);

#endif
