#include "subtype_names.h"

#include <uuids.h>

#include <cwchar>
#include <cwctype>

const wchar_t kAcceptedSubtypes[] =
    L"YV12, YUY2, YUYV, UYVY, ARGB32, RGB32, RGB24, RGB565, RGB555, NV12, I420, IYUV, HDYC, Y800, Y8, GREY";

namespace {

struct NamedGuid {
  const GUID* subtype;
  const wchar_t* name;
};

// Subtypes that are not a FOURCC.
const NamedGuid kGuidNames[] = {
    {&MEDIASUBTYPE_RGB1, L"RGB1"},     {&MEDIASUBTYPE_RGB4, L"RGB4"},     {&MEDIASUBTYPE_RGB8, L"RGB8"},
    {&MEDIASUBTYPE_RGB565, L"RGB565"}, {&MEDIASUBTYPE_RGB555, L"RGB555"}, {&MEDIASUBTYPE_RGB24, L"RGB24"},
    {&MEDIASUBTYPE_RGB32, L"RGB32"},   {&MEDIASUBTYPE_ARGB32, L"ARGB32"},
};

// Raw pictures among the FOURCCs; anything else is a compressed format.
const wchar_t* const kRawFourccs[] = {L"YV12", L"I420", L"IYUV", L"NV12", L"NV21", L"YUY2", L"YUYV",
                                      L"UYVY", L"YVYU", L"YVU9", L"Y41P", L"Y800", L"GREY", L"Y8  ",
                                      L"AYUV", L"Y210", L"Y410", L"P010", L"P016", L"v210", L"HDYC"};

// The FOURCC subtypes share the base GUID XXXXXXXX-0000-0010-8000-00AA00389B71.
bool IsFourccSubtype(const GUID& subtype) {
  static const BYTE kTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  return subtype.Data2 == 0x0000 && subtype.Data3 == 0x0010 && memcmp(subtype.Data4, kTail, 8) == 0;
}

std::wstring FourccText(DWORD code) {
  std::wstring text;
  for (int i = 0; i < 4; ++i) {
    const wchar_t c = static_cast<wchar_t>((code >> (8 * i)) & 0xFF);
    text += std::iswprint(c) ? c : L'?';
  }
  return text;
}

}  // namespace

SubtypeName NameSubtype(const GUID& subtype) {
  for (const NamedGuid& named : kGuidNames) {
    if (IsEqualGUID(subtype, *named.subtype)) return {named.name, false, nullptr};
  }
  if (!IsFourccSubtype(subtype)) {
    wchar_t text[40];
    StringFromGUID2(subtype, text, 40);
    return {text, true, nullptr};
  }
  const std::wstring fourcc = FourccText(subtype.Data1);
  bool raw = false;
  for (const wchar_t* rawFourcc : kRawFourccs) raw = raw || fourcc == rawFourcc;
  const wchar_t* hint = nullptr;
  if (raw) {
    hint = L"convert to one of those, e.g. ffmpeg -i IN -c:v rawvideo -pix_fmt yuyv422 OUT.avi";
  } else {
    hint = L"decode it first, e.g. ffmpeg -i IN -c:v rawvideo -pix_fmt yuyv422 OUT.avi";
  }
  return {fourcc, !raw, hint};
}
