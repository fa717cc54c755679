// What each route of the conversion dispatch reads and writes for one frame, so
// that every measured form of a route, and its peers, move the same bytes.
#pragma once

#include <cstdint>
#include <vector>

enum class RouteId {
  kCopyPlanarFrame,
  kCopyRgb32Frame,
  kYuy2ToYuv420,
  kUyvyToYuv420,
  kRgb32EvenToYuv420,
  kRgb32OddToYuv420,
  kRgb24ToYuv420,
  kRgb555ToYuv420,
  kRgb565ToYuv420,
  kYv12ToYuv420,
  kYuy2ToRgb32,
  kUyvyToRgb32,
  kYv12ToRgb32,
  kRgb32ToRgb32,
  kRgb24ToRgb32,
  kRgb555ToRgb32,
  kRgb565ToRgb32,
  kNv12ToRgb32,
  kI420ToRgb32,
  kNv12ToI420,
  kI420ToNv12,
  kI420ToBgr24,
  kYuy2ToNv12,
  kYuy2ToI420,
  kRgb32ToBgr24,
  kRgb32ToNv12,
  kRgb32ToGray8,
  kNv12ToNv12,
  kI420ToYv12,
  kRgb24ToGray8,
  kRgb24ToNv12,
  kRgb565ToGray8,
  kRgb565ToNv12,
  kUyvyToI420,
  kUyvyToNv12,
  kUyvyToGray8,
  kUyvyToBgr24,
  kYv12ToI420,
  kYv12ToNv12,
  kYv12ToGray8,
  kYv12ToBgr24,
};

// The input subtype and capture format of the routes measured through the
// dispatch's own walk; false for the routes measured as converters.
struct DispatchedRoute {
  const char* subtypeFourcc;  // or "RGB32", "RGB24", "RGB565"
  int32_t captureFormat;
};
bool DispatchedRouteOf(RouteId route, DispatchedRoute* dispatched);

// The frame size a route is measured at; odd-width routes run one pixel narrower.
struct NominalSize {
  int32_t width;
  int32_t height;
};
inline bool operator==(NominalSize a, NominalSize b) { return a.width == b.width && a.height == b.height; }

struct RouteFrame {
  int32_t width;
  int32_t height;
  int32_t sourceStride;  // what biSizeImage / biHeight gives for the layout
  uint32_t sourceBytes;
  uint32_t destinationBytes;
};

std::vector<RouteId> AllRoutes();
const char* RouteName(RouteId route);
std::vector<NominalSize> NominalSizesOf(RouteId route);
RouteFrame FrameOf(RouteId route, NominalSize size);
