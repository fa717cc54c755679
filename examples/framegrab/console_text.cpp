#include "console_text.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>
#include <string>
#include <vector>

void PrintTo(FILE* stream, const wchar_t* format, ...) {
  std::vector<wchar_t> text(512);
  for (;;) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vswprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    // Some C libraries give the length the whole text needs even when it does
    // not fit: only a length below the buffer's size means it all fits.
    if (length >= 0 && static_cast<size_t>(length) < text.size()) {
      text.resize(static_cast<size_t>(length));
      break;
    }
    if (text.size() > (1u << 20)) return;
    text.resize(length >= 0 ? static_cast<size_t>(length) + 1 : text.size() * 2);
  }
  std::fflush(stream);
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    DWORD written = 0;
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}
