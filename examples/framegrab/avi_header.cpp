#include "avi_header.h"

#include <uuids.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The stream headers sit in the first list of the file, well inside this.
constexpr size_t kHeaderBytes = 64 * 1024;

DWORD ReadDword(const BYTE* at) {
  DWORD value;
  memcpy(&value, at, sizeof(value));
  return value;
}

GUID RgbSubtype(WORD bitCount) {
  switch (bitCount) {
    case 16: return MEDIASUBTYPE_RGB555;
    case 24: return MEDIASUBTYPE_RGB24;
    case 32: return MEDIASUBTYPE_RGB32;
    default: return MEDIASUBTYPE_RGB8;
  }
}

}  // namespace

GUID AviVideoSubtype(const wchar_t* path) {
  std::vector<BYTE> bytes(kHeaderBytes);
  FILE* file = _wfopen(path, L"rb");
  if (!file) return GUID_NULL;
  bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
  fclose(file);
  // 'strh' of type 'vids', then its 'strf' chunk: a BITMAPINFOHEADER.
  for (size_t at = 0; at + 12 <= bytes.size(); ++at) {
    if (memcmp(&bytes[at], "strh", 4) != 0 || memcmp(&bytes[at + 8], "vids", 4) != 0) continue;
    for (size_t format = at + 8; format + 8 + sizeof(BITMAPINFOHEADER) <= bytes.size(); ++format) {
      if (memcmp(&bytes[format], "strf", 4) != 0) continue;
      BITMAPINFOHEADER header;
      memcpy(&header, &bytes[format + 8], sizeof(header));
      if (header.biCompression == BI_RGB || header.biCompression == BI_BITFIELDS) return RgbSubtype(header.biBitCount);
      GUID subtype = MEDIASUBTYPE_YUY2;  // the FOURCC subtypes' common base
      subtype.Data1 = ReadDword(&bytes[format + 8 + 16]);
      return subtype;
    }
  }
  return GUID_NULL;
}
