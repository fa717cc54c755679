#include "output_names.h"

#include <cwchar>
#include <cwctype>

namespace {

constexpr size_t kWidestCounter = 2;  // digits of width

// Counts the % signs of `pattern` that do not stand for one (%%). `wellFormed`
// says whether each is a counter; `begin` and `end` (one past its 'd') say where
// the first one lies.
int ScanCounters(const std::wstring& pattern, bool* wellFormed, size_t* begin, size_t* end) {
  int counters = 0;
  *wellFormed = true;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != L'%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == L'%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < pattern.size() && j - i - 1 < kWidestCounter && std::iswdigit(pattern[j])) ++j;
    const bool counter = j < pattern.size() && pattern[j] == L'd';
    *wellFormed = *wellFormed && counter;
    if (counters++ == 0) {
      *begin = i;
      *end = j + 1;
    }
  }
  return counters;
}

// %% back to %.
std::wstring Unescaped(const std::wstring& text) {
  std::wstring plain;
  for (size_t i = 0; i < text.size(); ++i) {
    plain += text[i];
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'%') ++i;
  }
  return plain;
}

}  // namespace

bool IsValidOutputPattern(const wchar_t* pattern) {
  bool wellFormed = true;
  size_t begin = 0, end = 0;
  return ScanCounters(pattern, &wellFormed, &begin, &end) <= 1 && wellFormed;
}

std::wstring FrameFileName(const wchar_t* pattern, long number, bool numbered) {
  const std::wstring text = pattern;
  bool wellFormed = true;
  size_t begin = 0, end = 0;
  if (ScanCounters(text, &wellFormed, &begin, &end) == 1 && wellFormed) {
    // Only the validated counter reaches swprintf, never the user's other text.
    const std::wstring counter = text.substr(begin, end - begin - 1) + L"ld";
    wchar_t digits[64];
    std::swprintf(digits, 64, counter.c_str(), number);
    return Unescaped(text.substr(0, begin)) + digits + Unescaped(text.substr(end));
  }
  if (!numbered) return Unescaped(text);
  const size_t separator = text.find_last_of(L"\\/:");
  size_t dot = text.find_last_of(L'.');
  if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator)) dot = text.size();
  wchar_t digits[32];
  std::swprintf(digits, 32, L"-%04ld", number);
  return Unescaped(text.substr(0, dot)) + digits + Unescaped(text.substr(dot));
}
