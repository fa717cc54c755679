// What an MP4 (or QuickTime) file's own header says its video is, for the files
// that no installed decoder can turn into a picture: the graph builder then
// leaves nothing behind that could describe the stream.
#pragma once

#include <windows.h>

// The first video track's sample entry ('avc1', 'hvc1', 'mp4v', 'av01', ...)
// as a FOURCC subtype; GUID_NULL when the file has no such track.
GUID Mp4VideoSubtype(const wchar_t* path);
