#include "bench_routes.h"

#include <string>

#include "frame_geometry.h"
#include "media_types.h"

namespace {

enum class Layout { kYuy2, kUyvy, kRgb32, kRgb24, kRgb555, kRgb565, kYv12, kNv12, kI420 };

const struct {
  RouteId route;
  DispatchedRoute dispatched;
} kDispatched[] = {
    {RouteId::kNv12ToRgb32, {"NV12", kCaptureRgb32}},     {RouteId::kI420ToRgb32, {"I420", kCaptureRgb32}},
    {RouteId::kNv12ToI420, {"NV12", kCaptureI420}},       {RouteId::kI420ToNv12, {"I420", kCaptureNv12}},
    {RouteId::kI420ToBgr24, {"I420", kCaptureBgr24}},     {RouteId::kYuy2ToNv12, {"YUY2", kCaptureNv12}},
    {RouteId::kYuy2ToI420, {"YUY2", kCaptureI420}},       {RouteId::kRgb32ToBgr24, {"RGB32", kCaptureBgr24}},
    {RouteId::kRgb32ToNv12, {"RGB32", kCaptureNv12}},     {RouteId::kRgb32ToGray8, {"RGB32", kCaptureGray8}},
    {RouteId::kNv12ToNv12, {"NV12", kCaptureNv12}},       {RouteId::kI420ToYv12, {"I420", kCaptureYuv420}},
    {RouteId::kRgb24ToGray8, {"RGB24", kCaptureGray8}},   {RouteId::kRgb24ToNv12, {"RGB24", kCaptureNv12}},
    {RouteId::kRgb565ToGray8, {"RGB565", kCaptureGray8}}, {RouteId::kRgb565ToNv12, {"RGB565", kCaptureNv12}},
    {RouteId::kUyvyToI420, {"UYVY", kCaptureI420}},       {RouteId::kUyvyToNv12, {"UYVY", kCaptureNv12}},
    {RouteId::kUyvyToGray8, {"UYVY", kCaptureGray8}},     {RouteId::kUyvyToBgr24, {"UYVY", kCaptureBgr24}},
    {RouteId::kYv12ToI420, {"YV12", kCaptureI420}},       {RouteId::kYv12ToNv12, {"YV12", kCaptureNv12}},
    {RouteId::kYv12ToGray8, {"YV12", kCaptureGray8}},     {RouteId::kYv12ToBgr24, {"YV12", kCaptureBgr24}},
};

Layout SourceLayoutOf(RouteId route) {
  DispatchedRoute dispatched;
  if (DispatchedRouteOf(route, &dispatched)) {
    const std::string fourcc = dispatched.subtypeFourcc;
    return fourcc == "NV12"     ? Layout::kNv12
           : fourcc == "I420"   ? Layout::kI420
           : fourcc == "YUY2"   ? Layout::kYuy2
           : fourcc == "UYVY"   ? Layout::kUyvy
           : fourcc == "YV12"   ? Layout::kYv12
           : fourcc == "RGB24"  ? Layout::kRgb24
           : fourcc == "RGB565" ? Layout::kRgb565
                                : Layout::kRgb32;
  }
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

uint32_t DestinationBytes(RouteId route, int32_t width, int32_t height) {
  DispatchedRoute dispatched;
  if (DispatchedRouteOf(route, &dispatched)) {
    uint32_t bytes = 0;
    NeededCaptureSize(dispatched.captureFormat, width, height, &bytes);
    return bytes;
  }
  return 0;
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
  for (int id = static_cast<int>(RouteId::kCopyPlanarFrame); id <= static_cast<int>(RouteId::kYv12ToBgr24); ++id) {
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
    case RouteId::kNv12ToRgb32: return "NV12 → RGB32";
    case RouteId::kI420ToRgb32: return "I420 → RGB32";
    case RouteId::kNv12ToI420: return "NV12 → I420";
    case RouteId::kI420ToNv12: return "I420 → NV12";
    case RouteId::kI420ToBgr24: return "I420 → BGR24";
    case RouteId::kYuy2ToNv12: return "YUY2 → NV12";
    case RouteId::kYuy2ToI420: return "YUY2 → I420";
    case RouteId::kRgb32ToBgr24: return "RGB32 → BGR24";
    case RouteId::kRgb32ToNv12: return "RGB32 → NV12";
    case RouteId::kRgb32ToGray8: return "RGB32 → GRAY8";
    case RouteId::kNv12ToNv12: return "NV12 → NV12 (copy)";
    case RouteId::kI420ToYv12: return "I420 → YUV420 (plane swap)";
    case RouteId::kRgb24ToGray8: return "RGB24 → GRAY8";
    case RouteId::kRgb24ToNv12: return "RGB24 → NV12";
    case RouteId::kRgb565ToGray8: return "RGB565 → GRAY8";
    case RouteId::kRgb565ToNv12: return "RGB565 → NV12";
    case RouteId::kUyvyToI420: return "UYVY → I420";
    case RouteId::kUyvyToNv12: return "UYVY → NV12";
    case RouteId::kUyvyToGray8: return "UYVY → GRAY8";
    case RouteId::kUyvyToBgr24: return "UYVY → BGR24";
    case RouteId::kYv12ToI420: return "YV12 → I420 (plane swap)";
    case RouteId::kYv12ToNv12: return "YV12 → NV12";
    case RouteId::kYv12ToGray8: return "YV12 → GRAY8";
    case RouteId::kYv12ToBgr24: return "YV12 → BGR24";
  }
  return "?";
}

std::vector<NominalSize> NominalSizesOf(RouteId route) {
  if (route == RouteId::kCopyPlanarFrame || route == RouteId::kCopyRgb32Frame) {
    return {{640, 480}, {1920, 1080}};
  }
  return {{640, 480}, {1280, 720}, {1920, 1080}};
}

bool DispatchedRouteOf(RouteId route, DispatchedRoute* dispatched) {
  for (const auto& row : kDispatched) {
    if (row.route == route) {
      *dispatched = row.dispatched;
      return true;
    }
  }
  return false;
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
    case Layout::kYv12:
    case Layout::kNv12:
    case Layout::kI420: frame.sourceStride = w; break;  // the luma pitch
  }
  const Layout source = SourceLayoutOf(route);
  const bool planarSource = source == Layout::kYv12 || source == Layout::kNv12 || source == Layout::kI420;
  frame.sourceBytes =
      planarSource ? planarBytes : static_cast<uint32_t>(frame.sourceStride) * static_cast<uint32_t>(frame.height);
  frame.destinationBytes = WritesPlanar(route) ? planarBytes : static_cast<uint32_t>(w * frame.height * 4);
  if (const uint32_t dispatched = DestinationBytes(route, w, frame.height)) frame.destinationBytes = dispatched;
  return frame;
}
