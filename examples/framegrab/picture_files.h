// The files framegrab writes: a captured frame as PNG or BMP (32-bit RGB) or as
// its planes Y, V, U (planar 4:2:0).
#pragma once

#include <windows.h>

#include <vector>

struct Frame {
  LONG width = 0;
  LONG height = 0;          // rows captured
  LONG stride = 0;          // bytes from one row of pixels (or of the luma plane) to the next
  std::vector<BYTE> bytes;  // exactly the frame's own bytes
};

HRESULT WritePng(const wchar_t* path, const Frame& frame);
HRESULT WriteBmp(const wchar_t* path, const Frame& frame);
HRESULT WriteYuv(const wchar_t* path, const Frame& frame);

// Whether `path` can be written, found out without leaving a file behind that
// was not there; the system's error otherwise.
DWORD CheckWritable(const wchar_t* path);
