#include "wide_string.h"

#include <cwchar>
#include <new>

WCHAR* CopyWideString(LPCWSTR text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const size_t length = wcslen(text) + 1;
    WCHAR* const pCopy = new (std::nothrow) WCHAR[length];
    if (pCopy != nullptr) {
        wmemcpy(pCopy, text, length);
    }
    return pCopy;
}
