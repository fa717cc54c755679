// Names that filters and pins keep as their own copies.
#pragma once

#include <windows.h>

// A new[] copy of text (delete[] it), or null for null text or lack of memory.
WCHAR* CopyWideString(LPCWSTR text);
