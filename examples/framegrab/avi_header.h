// What an AVI file's own header says its video is, for the files whose video
// the platform's splitter cannot even describe (it offers no media type for
// some compressed streams).
#pragma once

#include <windows.h>

// The video stream's subtype: its FOURCC as a subtype, or the RGB subtype of
// its bit count; GUID_NULL when the file has no video stream header.
GUID AviVideoSubtype(const wchar_t* path);
