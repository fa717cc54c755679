// Uncompressed AVI files for the graph tests: one video stream, every frame a key
// frame in its own '00db' chunk, with an idx1 index, laid out the way the AVI
// Splitter reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kAviCompressionRgb = 0;  // BI_RGB

constexpr uint32_t AviFourcc(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

struct AviVideoFormat {
  uint32_t compression;  // kAviCompressionRgb, or a FOURCC such as AviFourcc("YUY2")
  uint16_t bitCount;     // 16 for packed 4:2:2, 24 or 32 for RGB
  int32_t width;
  int32_t height;  // positive: RGB rows stored bottom-up, as bitmaps are
  uint32_t microSecondsPerFrame;
};

// Bytes from one stored row to the next: rows are padded to 4 bytes.
uint32_t AviFrameStride(const AviVideoFormat& format);
// Bytes of one stored frame.
uint32_t AviFrameSize(const AviVideoFormat& format);

// The whole file; empty when a frame is not exactly AviFrameSize() bytes long or
// the format cannot be stored.
std::vector<uint8_t> BuildAvi(const AviVideoFormat& format, const std::vector<std::vector<uint8_t>>& frames);

// BuildAvi() written to `path`; false when nothing or not all of it could be written.
bool WriteAviFile(const std::string& path, const AviVideoFormat& format,
                  const std::vector<std::vector<uint8_t>>& frames);
