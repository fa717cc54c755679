// RGB frames into 32-bit RGB, turned upside down: source row r becomes
// destination row height - 1 - r, which puts the top of a bottom-up bitmap first.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "converters.h"
#include "rgb_to_rgb32_kernels.h"

namespace {

uint32_t LoadWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t LoadHalfWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
}

void StorePixel(uint8_t* pixel, uint32_t blue, uint32_t green, uint32_t red) {
  pixel[0] = static_cast<uint8_t>(blue);
  pixel[1] = static_cast<uint8_t>(green);
  pixel[2] = static_cast<uint8_t>(red);
  pixel[3] = 0xFF;
}

void Store555(uint8_t* pixel, uint32_t p) {
  StorePixel(pixel, (p & 0x1F) << 3, ((p >> 5) & 0x1F) << 3, ((p >> 10) & 0x1F) << 3);
}

void Store565(uint8_t* pixel, uint32_t p) {
  StorePixel(pixel, (p & 0x1F) << 3, ((p >> 5) & 0x3F) << 2, ((p >> 11) & 0x1F) << 3);
}

// Leading odd pixel first, then pairs read as one word, low half first: every
// read stays inside the row's 2 x count bytes.
template <void (*kStore)(uint8_t*, uint32_t)>
void Rgb16ToRgb32Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  if (count % 2 != 0) {
    kStore(destinationRow, LoadHalfWord(sourceRow));
    destinationRow += 4;
    sourceRow += 2;
  }
  for (uint32_t pairs = count / 2; pairs != 0; --pairs) {
    const uint32_t word = LoadWord(sourceRow);
    kStore(destinationRow, word & 0xFFFF);
    kStore(destinationRow + 4, word >> 16);
    destinationRow += 8;
    sourceRow += 4;
  }
}

void Rgb32ToRgb32Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  std::memcpy(destinationRow, sourceRow, static_cast<size_t>(count) * 4);
}

// Rows of the SIMD forms go to the streaming kernel when the frame is large and
// the row starts on the boundary its stores want; both kernels write the same bytes.
struct StepKernels {
  RowConverter cached;
  RowConverter streaming;
  uint32_t pixelsPerStep;
  uint32_t streamingAlignment = 16;
};

void WalkFlipped(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,
                 int32_t destinationStride, int32_t sourceStride, uint32_t sourcePixelBytes,
                 RowConverter plain, const StepKernels& step) {
  if (width <= 0 || height <= 0) return;
  const uint32_t count = static_cast<uint32_t>(width);
  const uint32_t stepped = count - count % step.pixelsPerStep;
  const bool large = static_cast<uint64_t>(height) * static_cast<uint64_t>(count) * 4 >=
                     static_cast<uint64_t>(kStreamingFrameBytes);
  uint8_t* out = destination + static_cast<ptrdiff_t>(height - 1) * destinationStride;
  for (int32_t row = 0; row < height; ++row) {
    const bool aligned = reinterpret_cast<uintptr_t>(out) % step.streamingAlignment == 0;
    (large && aligned ? step.streaming : step.cached)(out, source, stepped);
    plain(out + 4 * stepped, source + sourcePixelBytes * stepped, count - stepped);
    out -= destinationStride;
    source += sourceStride;
  }
}

}  // namespace

void Rgb24ToRgb32Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  for (uint32_t lead = count % 4; lead != 0; --lead) {
    StorePixel(destinationRow, sourceRow[0], sourceRow[1], sourceRow[2]);
    destinationRow += 4;
    sourceRow += 3;
  }
  // Four pixels from three words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
  for (uint32_t groups = count / 4; groups != 0; --groups) {
    const uint32_t w0 = LoadWord(sourceRow), w1 = LoadWord(sourceRow + 4);
    const uint32_t w2 = LoadWord(sourceRow + 8);
    StorePixel(destinationRow, w0, w0 >> 8, w0 >> 16);
    StorePixel(destinationRow + 4, w0 >> 24, w1, w1 >> 8);
    StorePixel(destinationRow + 8, w1 >> 16, w1 >> 24, w2);
    StorePixel(destinationRow + 12, w2 >> 8, w2 >> 16, w2 >> 24);
    destinationRow += 16;
    sourceRow += 12;
  }
}

void Rgb555ToRgb32Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb16ToRgb32Row<Store555>(destinationRow, sourceRow, count);
}

void Rgb565ToRgb32Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb16ToRgb32Row<Store565>(destinationRow, sourceRow, count);
}

#define VK_DEFINE_FLIPPED(name, pixelBytes, plainRow, sse2Row, streamRow)                        \
  void name(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,          \
            int32_t destinationStride, int32_t sourceStride) {                                   \
    WalkFlipped(destination, source, width, height, destinationStride, sourceStride, pixelBytes, \
                plainRow, {plainRow, plainRow, 1});                                              \
  }                                                                                              \
  void name##Sse2(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,    \
                  int32_t destinationStride, int32_t sourceStride) {                             \
    WalkFlipped(destination, source, width, height, destinationStride, sourceStride, pixelBytes, \
                plainRow, {sse2Row, streamRow, kSse2RgbPixelsPerStep});                          \
  }                                                                                              \
  void name##Avx2(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,    \
                  int32_t destinationStride, int32_t sourceStride) {                             \
    WalkFlipped(destination, source, width, height, destinationStride, sourceStride, pixelBytes, \
                plainRow, {name##RowAvx2, name##RowStreamAvx2, kAvx2RgbPixelsPerStep, 32});      \
  }

VK_DEFINE_FLIPPED(Rgb32ToRgb32, 4, Rgb32ToRgb32Row, Rgb32ToRgb32RowSse2, Rgb32ToRgb32RowStreamSse2)
VK_DEFINE_FLIPPED(Rgb24ToRgb32, 3, Rgb24ToRgb32Row, Rgb24ToRgb32RowSse2, Rgb24ToRgb32RowStreamSse2)
VK_DEFINE_FLIPPED(Rgb555ToRgb32, 2, Rgb555ToRgb32Row, Rgb555ToRgb32RowSse2,
                  Rgb555ToRgb32RowStreamSse2)
VK_DEFINE_FLIPPED(Rgb565ToRgb32, 2, Rgb565ToRgb32Row, Rgb565ToRgb32RowSse2,
                  Rgb565ToRgb32RowStreamSse2)

#undef VK_DEFINE_FLIPPED
