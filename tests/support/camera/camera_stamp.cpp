#include "camera_stamp.h"

namespace {

// Between black (16 or 0) and white (235 or 255), far from both.
constexpr uint8_t kBlackBelow = 80;
constexpr uint8_t kWhiteAbove = 176;

}  // namespace

bool CameraStampBitAt(uint32_t number, int32_t x, int32_t width) {
  const int bar = static_cast<int>(static_cast<int64_t>(x) * kCameraStampBits / width);
  return ((number >> (kCameraStampBits - 1 - bar)) & 1u) != 0;
}

int64_t ReadCameraStamp(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes, int pixelBytes,
                        int channel) {
  const int32_t rows = CameraStampRows(height);
  if (pixels == nullptr || width < 2 * kCameraStampBits || rows < 1) return -1;
  const uint8_t* row = pixels + static_cast<ptrdiff_t>(rows / 2) * rowBytes;
  int64_t number = 0;
  for (int bar = 0; bar < kCameraStampBits; ++bar) {
    // The middle of the bar: clear of the edges that filtering blurs.
    const int64_t x = (2 * static_cast<int64_t>(bar) + 1) * width / (2 * kCameraStampBits);
    const uint8_t value = row[x * pixelBytes + channel];
    if (value > kBlackBelow && value < kWhiteAbove) return -1;
    number = number * 2 + (value >= kWhiteAbove ? 1 : 0);
  }
  return number;
}
