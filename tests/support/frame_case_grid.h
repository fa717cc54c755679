// The layouts on which a converter's SIMD form is compared with its plain form:
// widths around every step, tail and chunk, heights 0 to 4, tight and padded strides,
// and frames that end exactly at a guard page or a few bytes before it, so that
// their first bytes sit at odd addresses too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

struct FrameCase {
  int32_t width;
  int32_t height;
  int32_t sourcePadding;       // bytes after each source row's pixels
  int32_t destinationPadding;  // bytes after each destination row's pixels
  size_t sourceShift;          // bytes between the source's last byte and the guard page
  size_t destinationShift;
};

inline std::ostream& operator<<(std::ostream& out, const FrameCase& c) {
  return out << c.width << "x" << c.height << " padding " << c.sourcePadding << "/" << c.destinationPadding << " shift "
             << c.sourceShift << "/" << c.destinationShift;
}

inline std::vector<FrameCase> FrameCaseGrid() {
  std::vector<int32_t> widths;
  for (int32_t w = 0; w <= 70; ++w) widths.push_back(w);
  // 4110: rows that kernels work through in more than one chunk, the last one partial.
  for (int32_t w : {637, 640, 1918, 1920, 4110}) widths.push_back(w);
  const FrameCase strides[] = {{0, 0, 0, 0, 0, 0}, {0, 0, 3, 7, 1, 3}, {0, 0, 5, 4, 0, 0}};
  std::vector<FrameCase> grid;
  for (int32_t w : widths) {
    for (int32_t h = 0; h <= 4; ++h) {
      for (FrameCase c : strides) {
        c.width = w;
        c.height = h;
        grid.push_back(c);
      }
    }
  }
  return grid;
}

// Bytes of a frame whose last row has no padding after it.
inline size_t FrameBytes(int32_t height, int32_t stride, size_t lastRowBytes) {
  return height == 0 ? 0 : static_cast<size_t>(height - 1) * static_cast<size_t>(stride) + lastRowBytes;
}
