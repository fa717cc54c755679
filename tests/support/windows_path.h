// Paths that CMake passes as Unix paths, as a Windows program under Wine names them.
#pragma once

#include <string>

// Wine sees the Unix root as Z:.
inline std::wstring WindowsPath(const char* unixPath) {
  std::wstring path = L"Z:";
  for (const char* c = unixPath; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return path;
}
