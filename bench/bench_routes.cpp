#include "bench_routes.h"

#include "frame_geometry.h"

namespace {

enum class Layout { kYuy2, kUyvy, kRgb32, kRgb24, kRgb555, kRgb565, kYv12 };

Layout SourceLayoutOf(RouteId route) {
  switch (route) {
    case RouteId::kYuy2ToYuv420:
    case RouteId::kYuy2ToRgb32: return Layout::kYuy2;
    case RouteId::kUyvyToYuv420:
    case RouteId::kUyvyToRgb32: return Layout::kUyvy;
    case RouteId::kRgb24ToYuv420:
    case RouteId::kRgb24ToRgb32: return Layout::kRgb24;
    case RouteId::kRgb555ToYuv420:
    case RouteId::kRgb555ToRgb32: return Layout::kRgb555;
    case RouteId::kRgb565ToYuv420:
    case RouteId::kRgb565ToRgb32: return Layout::kRgb565;
    case RouteId::kYv12ToYuv420:
    case RouteId::kYv12ToRgb32:
    case RouteId::kCopyPlanarFrame: return Layout::kYv12;
    default: return Layout::kRgb32;
  }
}

bool WritesPlanar(RouteId route) {
  switch (route) {
    case RouteId::kCopyPlanarFrame:
    case RouteId::kYuy2ToYuv420:
    case RouteId::kUyvyToYuv420:
    case RouteId::kRgb32EvenToYuv420:
    case RouteId::kRgb32OddToYuv420:
    case RouteId::kRgb24ToYuv420:
    case RouteId::kRgb555ToYuv420:
    case RouteId::kRgb565ToYuv420:
    case RouteId::kYv12ToYuv420: return true;
    default: return false;
  }
}

// Bitmap rows of RGB frames are padded to whole 32-bit words.
int32_t DibStride(int32_t width, int32_t bytesPerPixel) { return (width * bytesPerPixel + 3) & ~3; }

}  // namespace

std::vector<RouteId> AllRoutes() {
  std::vector<RouteId> routes;
  for (int id = static_cast<int>(RouteId::kCopyPlanarFrame); id <= static_cast<int>(RouteId::kRgb565ToRgb32); ++id) {
    routes.push_back(static_cast<RouteId>(id));
  }
  return routes;
}

const char* RouteName(RouteId route) {
  switch (route) {
    case RouteId::kCopyPlanarFrame: return "copy of w×h×3/2 bytes";
    case RouteId::kCopyRgb32Frame: return "copy of w×h×4 bytes";
    case RouteId::kYuy2ToYuv420: return "YUY2 → YUV420";
    case RouteId::kUyvyToYuv420: return "UYVY → YUV420";
    case RouteId::kRgb32EvenToYuv420: return "RGB32 even width → YUV420";
    case RouteId::kRgb32OddToYuv420: return "RGB32 odd width (w−1) → YUV420";
    case RouteId::kRgb24ToYuv420: return "RGB24 → YUV420";
    case RouteId::kRgb555ToYuv420: return "RGB555 → YUV420";
    case RouteId::kRgb565ToYuv420: return "RGB565 → YUV420";
    case RouteId::kYv12ToYuv420: return "YV12 → YUV420 (copy)";
    case RouteId::kYuy2ToRgb32: return "YUY2 → RGB32";
    case RouteId::kUyvyToRgb32: return "UYVY → RGB32";
    case RouteId::kYv12ToRgb32: return "YV12 → RGB32";
    case RouteId::kRgb32ToRgb32: return "RGB32 → RGB32";
    case RouteId::kRgb24ToRgb32: return "RGB24 → RGB32";
    case RouteId::kRgb555ToRgb32: return "RGB555 → RGB32";
    case RouteId::kRgb565ToRgb32: return "RGB565 → RGB32";
  }
  return "?";
}

std::vector<NominalSize> NominalSizesOf(RouteId route) {
  if (route == RouteId::kCopyPlanarFrame || route == RouteId::kCopyRgb32Frame) {
    return {{640, 480}, {1920, 1080}};
  }
  return {{640, 480}, {1280, 720}, {1920, 1080}};
}

RouteFrame FrameOf(RouteId route, NominalSize size) {
  RouteFrame frame;
  frame.width = route == RouteId::kRgb32OddToYuv420 ? size.width - 1 : size.width;
  frame.height = size.height;
  const int32_t w = frame.width;
  const uint32_t planarBytes = PlanarLayoutOf(w, frame.height).bytesWritten;
  switch (SourceLayoutOf(route)) {
    case Layout::kYuy2:
    case Layout::kUyvy: frame.sourceStride = w * 2; break;
    case Layout::kRgb32: frame.sourceStride = w * 4; break;
    case Layout::kRgb24: frame.sourceStride = DibStride(w, 3); break;
    case Layout::kRgb555:
    case Layout::kRgb565: frame.sourceStride = DibStride(w, 2); break;
    case Layout::kYv12: frame.sourceStride = w; break;  // the luma pitch
  }
  frame.sourceBytes = SourceLayoutOf(route) == Layout::kYv12
                          ? planarBytes
                          : static_cast<uint32_t>(frame.sourceStride) * static_cast<uint32_t>(frame.height);
  frame.destinationBytes = WritesPlanar(route) ? planarBytes : static_cast<uint32_t>(w * frame.height * 4);
  return frame;
}
