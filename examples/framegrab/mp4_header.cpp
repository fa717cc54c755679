#include "mp4_header.h"

#include <uuids.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The movie box holds only the tables; a larger one is not a file we can name.
constexpr uint64_t kLargestMovieBox = 64ull * 1024 * 1024;

uint32_t ReadBigEndian32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 | static_cast<uint32_t>(at[2]) << 8 |
         at[3];
}

uint64_t ReadBigEndian64(const uint8_t* at) {
  return static_cast<uint64_t>(ReadBigEndian32(at)) << 32 | ReadBigEndian32(at + 4);
}

struct Box {
  const uint8_t* body = nullptr;
  size_t bodyBytes = 0;
};

// The first box of `type` directly inside `parent`.
bool FindBox(const Box& parent, const char* type, Box* found) {
  size_t at = 0;
  while (at + 8 <= parent.bodyBytes) {
    const uint8_t* header = parent.body + at;
    uint64_t size = ReadBigEndian32(header);
    size_t headerBytes = 8;
    if (size == 1) {
      if (at + 16 > parent.bodyBytes) return false;
      size = ReadBigEndian64(header + 8);
      headerBytes = 16;
    } else if (size == 0) {
      size = parent.bodyBytes - at;
    }
    if (size < headerBytes || size > parent.bodyBytes - at) return false;
    if (memcmp(header + 4, type, 4) == 0) {
      found->body = header + headerBytes;
      found->bodyBytes = static_cast<size_t>(size) - headerBytes;
      return true;
    }
    at += static_cast<size_t>(size);
  }
  return false;
}

// The file's movie box, read whole; it may come before or after the media data.
std::vector<uint8_t> ReadMovieBox(FILE* file) {
  uint8_t header[16];
  for (;;) {
    if (fread(header, 1, 8, file) != 8) return {};
    uint64_t size = ReadBigEndian32(header);
    uint64_t headerBytes = 8;
    if (size == 1) {
      if (fread(header + 8, 1, 8, file) != 8) return {};
      size = ReadBigEndian64(header + 8);
      headerBytes = 16;
    }
    if (size != 0 && size < headerBytes) return {};
    if (memcmp(header + 4, "moov", 4) == 0) {
      if (size == 0 || size - headerBytes > kLargestMovieBox) return {};
      std::vector<uint8_t> body(static_cast<size_t>(size - headerBytes));
      if (fread(body.data(), 1, body.size(), file) != body.size()) return {};
      return body;
    }
    if (size == 0 || _fseeki64(file, static_cast<int64_t>(size - headerBytes), SEEK_CUR) != 0) return {};
  }
}

}  // namespace

GUID Mp4VideoSubtype(const wchar_t* path) {
  FILE* file = _wfopen(path, L"rb");
  if (!file) return GUID_NULL;
  const std::vector<uint8_t> movie = ReadMovieBox(file);
  fclose(file);
  Box remaining{movie.data(), movie.size()};
  Box track;
  while (FindBox(remaining, "trak", &track)) {
    // The next search starts after this track.
    const size_t consumed = static_cast<size_t>(track.body + track.bodyBytes - remaining.body);
    remaining.body += consumed;
    remaining.bodyBytes -= consumed;
    Box media, handler, info, table, descriptions;
    // 'hdlr': version and flags, pre_defined, then the handler type.
    if (!FindBox(track, "mdia", &media) || !FindBox(media, "hdlr", &handler) || handler.bodyBytes < 12 ||
        memcmp(handler.body + 8, "vide", 4) != 0) {
      continue;
    }
    // 'stsd': version and flags, the entry count, then each entry's size and type.
    if (!FindBox(media, "minf", &info) || !FindBox(info, "stbl", &table) || !FindBox(table, "stsd", &descriptions) ||
        descriptions.bodyBytes < 16) {
      continue;
    }
    GUID subtype = MEDIASUBTYPE_YUY2;  // the FOURCC subtypes' common base
    memcpy(&subtype.Data1, descriptions.body + 12, 4);
    return subtype;
  }
  return GUID_NULL;
}
