// make_test_avi: writes a short uncompressed YUY2 AVI to try framegrab on:
// colour bars over a strip in which a white bar moves 8 pixels a frame.
//
//   make_test_avi OUT.avi
#include <cstdint>
#include <cstdio>
#include <vector>

#include "avi_writer.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int kFrameCount = 30;
constexpr int32_t kMovingBarWidth = 16;
constexpr int32_t kMovingBarStep = 8;

struct Yuv {
  uint8_t y, u, v;
};

// 75% colour bars in studio range: white, yellow, cyan, green, magenta, red, blue, black.
constexpr Yuv kBars[] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                         {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
constexpr int kBarCount = sizeof(kBars) / sizeof(kBars[0]);
constexpr Yuv kStrip = {40, 128, 128};
constexpr Yuv kMovingBar = {235, 128, 128};

Yuv ColourAt(int32_t x, int32_t y, int frame) {
  if (y < kHeight * 3 / 4) return kBars[x * kBarCount / kWidth];
  const int32_t barStart = (frame * kMovingBarStep) % kWidth;
  return x >= barStart && x < barStart + kMovingBarWidth ? kMovingBar : kStrip;
}

// Two pixels share one U and one V: Y0 U Y1 V. Every colour edge lies on an even
// column, so a pair never straddles two colours.
std::vector<uint8_t> MakeFrame(int frame) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(kWidth) * kHeight * 2);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; x += 2) {
      const Yuv left = ColourAt(x, y, frame);
      const Yuv right = ColourAt(x + 1, y, frame);
      bytes.insert(bytes.end(), {left.y, left.u, right.y, left.v});
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_test_avi OUT.avi\n");
    return 2;
  }
  const AviVideoFormat format = {AviFourcc("YUY2"), 16, kWidth, kHeight, 40000};
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrameCount; ++i) frames.push_back(MakeFrame(i));
  if (!WriteAviFile(argv[1], format, frames)) {
    std::fprintf(stderr, "make_test_avi: cannot write '%s'\n", argv[1]);
    return 1;
  }
  std::printf("wrote %s: %d YUY2 frames of %d x %d\n", argv[1], kFrameCount, kWidth, kHeight);
  return 0;
}
