// The names of the files framegrab writes: one given name, a name with a
// printf-style %d counter (%d, %4d, %04d) that the frame number fills in, or,
// for several frames without a counter, the number put before the extension.
#pragma once

#include <string>

// Whether `pattern` holds at most one counter, %d with at most two digits of
// width between, and no other % sign but %%, which stands for a % sign.
bool IsValidOutputPattern(const wchar_t* pattern);

// The file for frame `number`: through the counter when `pattern` has one,
// else "name-0012.ext" when `numbered`, else `pattern` itself.
std::wstring FrameFileName(const wchar_t* pattern, long number, bool numbered);
