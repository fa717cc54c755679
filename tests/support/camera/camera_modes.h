// The formats the test camera offers through IAMStreamConfig, each at 30 frames
// per second. YUV frames are top-down; the RGB24 frame is bottom-up, as a
// positive height says.
#pragma once

#include <cstdint>

// 30 frames per second, in 100 ns units.
constexpr int64_t kCameraFramePeriod = 333333;

enum class CameraLayout { kYuy2, kRgb24, kYv12, kNv12, kHdyc, kY800 };

struct CameraMode {
  const char* subtype;  // the subtype's FOURCC, or "RGB24"
  CameraLayout layout;
  int32_t width;
  int32_t height;
  uint16_t bitCount;
};

constexpr CameraMode kCameraModes[] = {
    {"YUY2", CameraLayout::kYuy2, 640, 480, 16}, {"RGB24", CameraLayout::kRgb24, 320, 240, 24},
    {"YV12", CameraLayout::kYv12, 352, 288, 12}, {"YUY2", CameraLayout::kYuy2, 1920, 1080, 16},
    {"NV12", CameraLayout::kNv12, 640, 360, 12}, {"HDYC", CameraLayout::kHdyc, 1280, 720, 16},
    {"Y800", CameraLayout::kY800, 320, 240, 8},
};
constexpr int kCameraModeCount = static_cast<int>(sizeof(kCameraModes) / sizeof(kCameraModes[0]));

constexpr bool CameraPlanar420(const CameraMode& mode) {
  return mode.layout == CameraLayout::kYv12 || mode.layout == CameraLayout::kNv12;
}

// Bytes from one row to the next (the Y plane's for YV12 and NV12).
constexpr int32_t CameraRowBytes(const CameraMode& mode) {
  return CameraPlanar420(mode) ? mode.width : (mode.width * mode.bitCount / 8 + 3) / 4 * 4;
}

constexpr uint32_t CameraFrameBytes(const CameraMode& mode) {
  const uint32_t plane = static_cast<uint32_t>(CameraRowBytes(mode)) * static_cast<uint32_t>(mode.height);
  return CameraPlanar420(mode) ? plane + plane / 2 : plane;
}
