// The capture formats framegrab offers by name, and what a file of each holds.
#pragma once

#include <windows.h>

struct CaptureFormatName {
  const wchar_t* name;   // as --format takes it
  LONG code;             // FrameCaptureFormat
  bool planar;           // written as .yuv planes; otherwise as a picture (.png, .bmp)
  const wchar_t* words;  // for the summary line
};

// Null for a name framegrab does not know.
const CaptureFormatName* CaptureFormatNamed(const wchar_t* name);
// The entry of `code`; the first (32-bit RGB) for any other code.
const CaptureFormatName& CaptureFormatOf(LONG code);
