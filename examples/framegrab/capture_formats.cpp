#include "capture_formats.h"

#include <cwchar>

#include "frame_capture.h"

namespace {

const CaptureFormatName kFormats[] = {
    {L"rgb32", FRAME_CAPTURE_RGB32, false, L"32-bit RGB"},
    {L"bgr24", FRAME_CAPTURE_FORMAT_BGR24, false, L"24-bit RGB"},
    {L"gray8", FRAME_CAPTURE_FORMAT_GRAY8, false, L"8-bit luma"},
    {L"yuv420", FRAME_CAPTURE_YUV420, true, L"planar YUV 4:2:0 (Y, V, U)"},
    {L"i420", FRAME_CAPTURE_FORMAT_I420, true, L"planar YUV 4:2:0 (Y, U, V)"},
    {L"nv12", FRAME_CAPTURE_FORMAT_NV12, true, L"NV12 (Y, then U and V interleaved)"},
};

}  // namespace

const CaptureFormatName* CaptureFormatNamed(const wchar_t* name) {
  for (const CaptureFormatName& format : kFormats) {
    if (wcscmp(name, format.name) == 0) return &format;
  }
  return nullptr;
}

const CaptureFormatName& CaptureFormatOf(LONG code) {
  for (const CaptureFormatName& format : kFormats) {
    if (format.code == code) return format;
  }
  return kFormats[0];
}
