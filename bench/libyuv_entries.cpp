#include <libyuv.h>

#include <vector>

#include "bench_entries.h"

namespace {

// libyuv writes (width + 1) / 2 chroma samples per row, one more than the capture
// layout holds at odd widths, so it gets planes of its own size.
struct I420Planes {
  uint32_t uOffset;
  uint32_t vOffset;
  int32_t chromaStride;
  uint32_t bytes;
};

I420Planes I420PlanesOf(int32_t width, int32_t height) {
  const int32_t chromaWidth = (width + 1) / 2;
  const uint32_t lumaBytes = static_cast<uint32_t>(width * height);
  const uint32_t chromaBytes = static_cast<uint32_t>(chromaWidth * (height / 2));
  return {lumaBytes, lumaBytes + chromaBytes, chromaWidth, lumaBytes + 2 * chromaBytes};
}

using ToI420 = int (*)(const uint8_t* source, int sourceStride, uint8_t* y, int yStride, uint8_t* u, int uStride,
                       uint8_t* v, int vStride, int width, int height);
using ToArgb = int (*)(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride, int width,
                       int height);

struct Peer {
  const char* form;
  uint32_t destinationBytes;
  FrameCall call;
};

// A negative height makes libyuv turn bottom-up RGB over, as our routes do.
Peer PackedToI420(const char* form, ToI420 convert, const RouteFrame& f, bool bottomUp) {
  const I420Planes p = I420PlanesOf(f.width, f.height);
  const int height = bottomUp ? -f.height : f.height;
  return {form, p.bytes, [convert, f, p, height](uint8_t* d, const uint8_t* s) {
            convert(s, f.sourceStride, d, f.width, d + p.uOffset, p.chromaStride, d + p.vOffset, p.chromaStride,
                    f.width, height);
          }};
}

Peer PackedToArgb(const char* form, ToArgb convert, const RouteFrame& f, bool bottomUp) {
  const int height = bottomUp ? -f.height : f.height;
  return {form, f.destinationBytes, [convert, f, height](uint8_t* d, const uint8_t* s) {
            convert(s, f.sourceStride, d, f.width * 4, f.width, height);
          }};
}

// YV12 holds V before U.
Peer Yv12ToI420(const RouteFrame& f) {
  const I420Planes p = I420PlanesOf(f.width, f.height);
  return {"libyuv I420Copy", p.bytes, [f, p](uint8_t* d, const uint8_t* s) {
            libyuv::I420Copy(s, f.width, s + p.vOffset, p.chromaStride, s + p.uOffset, p.chromaStride, d, f.width,
                             d + p.uOffset, p.chromaStride, d + p.vOffset, p.chromaStride, f.width, f.height);
          }};
}

Peer Yv12ToArgb(const RouteFrame& f) {
  const I420Planes p = I420PlanesOf(f.width, f.height);
  return {"libyuv I420ToARGB", f.destinationBytes, [f, p](uint8_t* d, const uint8_t* s) {
            libyuv::I420ToARGB(s, f.width, s + p.vOffset, p.chromaStride, s + p.uOffset, p.chromaStride, d, f.width * 4,
                               f.width, f.height);
          }};
}

// The tight 4:2:0 planes of a bench frame: NV12's one chroma plane, or I420's two.
struct Planes420 {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
};
Planes420 I420In(const uint8_t* s, const RouteFrame& f) {
  const size_t luma = static_cast<size_t>(f.width) * f.height, chroma = luma / 4;
  return {s, s + luma, s + luma + chroma};
}
// YV12's planes are I420's with V first: the same frame read with U and V swapped.
Planes420 Yv12In(const uint8_t* s, const RouteFrame& f) {
  const Planes420 p = I420In(s, f);
  return {p.y, p.v, p.u};
}

bool AddedPeerOf(RouteId route, const RouteFrame& f, Peer* peer) {
  const int w = f.width, h = f.height;
  const size_t luma = static_cast<size_t>(w) * h;
  switch (route) {
    case RouteId::kNv12ToRgb32:
      *peer = {"libyuv NV12ToARGB", f.destinationBytes,
               [w, h, luma](uint8_t* d, const uint8_t* s) { libyuv::NV12ToARGB(s, w, s + luma, w, d, w * 4, w, h); }};
      return true;
    case RouteId::kI420ToRgb32:
      *peer = {"libyuv I420ToARGB", f.destinationBytes, [f, w, h](uint8_t* d, const uint8_t* s) {
                 const Planes420 p = I420In(s, f);
                 libyuv::I420ToARGB(p.y, w, p.u, w / 2, p.v, w / 2, d, w * 4, w, h);
               }};
      return true;
    case RouteId::kNv12ToI420:
      *peer = {"libyuv NV12ToI420", f.destinationBytes, [w, h, luma](uint8_t* d, const uint8_t* s) {
                 libyuv::NV12ToI420(s, w, s + luma, w, d, w, d + luma, w / 2, d + luma + luma / 4, w / 2, w, h);
               }};
      return true;
    case RouteId::kI420ToNv12:
      *peer = {"libyuv I420ToNV12", f.destinationBytes, [f, w, h, luma](uint8_t* d, const uint8_t* s) {
                 const Planes420 p = I420In(s, f);
                 libyuv::I420ToNV12(p.y, w, p.u, w / 2, p.v, w / 2, d, w, d + luma, w, w, h);
               }};
      return true;
    case RouteId::kI420ToBgr24:
      *peer = {"libyuv I420ToRGB24", f.destinationBytes, [f, w, h](uint8_t* d, const uint8_t* s) {
                 const Planes420 p = I420In(s, f);
                 libyuv::I420ToRGB24(p.y, w, p.u, w / 2, p.v, w / 2, d, w * 3, w, h);
               }};
      return true;
    case RouteId::kYuy2ToNv12:
      *peer = {"libyuv YUY2ToNV12", f.destinationBytes, [f, w, h, luma](uint8_t* d, const uint8_t* s) {
                 libyuv::YUY2ToNV12(s, f.sourceStride, d, w, d + luma, w, w, h);
               }};
      return true;
    case RouteId::kYuy2ToI420: *peer = PackedToI420("libyuv YUY2ToI420", libyuv::YUY2ToI420, f, false); return true;
    case RouteId::kRgb32ToBgr24:
      *peer = {"libyuv ARGBToRGB24", f.destinationBytes,
               [f, w, h](uint8_t* d, const uint8_t* s) { libyuv::ARGBToRGB24(s, f.sourceStride, d, w * 3, w, -h); }};
      return true;
    case RouteId::kRgb32ToNv12:
      *peer = {"libyuv ARGBToNV12", f.destinationBytes, [f, w, h, luma](uint8_t* d, const uint8_t* s) {
                 libyuv::ARGBToNV12(s, f.sourceStride, d, w, d + luma, w, w, -h);
               }};
      return true;
    case RouteId::kRgb32ToGray8:
      *peer = {"libyuv ARGBToI400", f.destinationBytes,
               [f, w, h](uint8_t* d, const uint8_t* s) { libyuv::ARGBToI400(s, f.sourceStride, d, w, w, -h); }};
      return true;
    case RouteId::kNv12ToNv12:
      *peer = {"libyuv NV12Copy", f.destinationBytes, [w, h, luma](uint8_t* d, const uint8_t* s) {
                 libyuv::NV12Copy(s, w, s + luma, w, d, w, d + luma, w, w, h);
               }};
      return true;
    case RouteId::kI420ToYv12:
      *peer = {"libyuv I420Copy", f.destinationBytes, [f, w, h, luma](uint8_t* d, const uint8_t* s) {
                 const Planes420 p = I420In(s, f);
                 libyuv::I420Copy(p.y, w, p.u, w / 2, p.v, w / 2, d, w, d + luma + luma / 4, w / 2, d + luma, w / 2, w,
                                  h);
               }};
      return true;
    // The installed libyuv has no RGB24 or RGB565 route into NV12, nor one of
    // RGB565 into luma alone: the nearest is each layout's route into I420 (one
    // pass, chroma planes of their own); RGB24's luma alone is RGB24ToJ400 (BT.601
    // in full range).
    case RouteId::kRgb24ToGray8:
      *peer = {"libyuv RGB24ToJ400", f.destinationBytes,
               [f, w, h](uint8_t* d, const uint8_t* s) { libyuv::RGB24ToJ400(s, f.sourceStride, d, w, w, -h); }};
      return true;
    case RouteId::kRgb24ToNv12:
      *peer = PackedToI420("libyuv RGB24ToI420 (no RGB24ToNV12)", libyuv::RGB24ToI420, f, true);
      return true;
    case RouteId::kRgb565ToGray8:
      *peer = PackedToI420("libyuv RGB565ToI420 (no RGB565ToI400)", libyuv::RGB565ToI420, f, true);
      return true;
    case RouteId::kRgb565ToNv12:
      *peer = PackedToI420("libyuv RGB565ToI420 (no RGB565ToNV12)", libyuv::RGB565ToI420, f, true);
      return true;
    case RouteId::kUyvyToI420: *peer = PackedToI420("libyuv UYVYToI420", libyuv::UYVYToI420, f, false); return true;
    case RouteId::kUyvyToNv12:
      *peer = {"libyuv UYVYToNV12", f.destinationBytes, [f, w, h, luma](uint8_t* d, const uint8_t* s) {
                 libyuv::UYVYToNV12(s, f.sourceStride, d, w, d + luma, w, w, h);
               }};
      return true;
    case RouteId::kUyvyToGray8:
      *peer = {"libyuv UYVYToY", f.destinationBytes,
               [f, w, h](uint8_t* d, const uint8_t* s) { libyuv::UYVYToY(s, f.sourceStride, d, w, w, h); }};
      return true;
    // The installed libyuv has no route from UYVY into 24-bit RGB: the nearest is
    // UYVYToARGB, which writes a fourth byte per pixel.
    case RouteId::kUyvyToBgr24:
      *peer = PackedToArgb("libyuv UYVYToARGB (no UYVYToRGB24)", libyuv::UYVYToARGB, f, false);
      peer->destinationBytes = static_cast<uint32_t>(4 * luma);
      return true;
    case RouteId::kYv12ToI420: *peer = Yv12ToI420(f); return true;
    case RouteId::kYv12ToNv12:
      *peer = {"libyuv I420ToNV12", f.destinationBytes, [f, w, h, luma](uint8_t* d, const uint8_t* s) {
                 const Planes420 p = Yv12In(s, f);
                 libyuv::I420ToNV12(p.y, w, p.u, w / 2, p.v, w / 2, d, w, d + luma, w, w, h);
               }};
      return true;
    case RouteId::kYv12ToGray8:
      *peer = {"libyuv I420ToI400", f.destinationBytes, [f, w, h](uint8_t* d, const uint8_t* s) {
                 const Planes420 p = Yv12In(s, f);
                 libyuv::I420ToI400(p.y, w, p.u, w / 2, p.v, w / 2, d, w, w, h);
               }};
      return true;
    case RouteId::kYv12ToBgr24:
      *peer = {"libyuv I420ToRGB24", f.destinationBytes, [f, w, h](uint8_t* d, const uint8_t* s) {
                 const Planes420 p = Yv12In(s, f);
                 libyuv::I420ToRGB24(p.y, w, p.u, w / 2, p.v, w / 2, d, w * 3, w, h);
               }};
      return true;
    default: return false;
  }
}

// libyuv's matrix routes, named as our forms of the same colours are. The
// installed libyuv has I420ToARGBMatrix only: no YUY2 or UYVY route takes a
// matrix, and no RGB to I420 route does (ARGBToJ420 is BT.601 in full range).
std::vector<Peer> Yv12ToArgbMatrices(const RouteFrame& f) {
  const I420Planes p = I420PlanesOf(f.width, f.height);
  const struct {
    const char* form;
    const libyuv::YuvConstants* constants;
  } matrices[] = {{"libyuv I420ToARGBMatrix [BT.601 full]", &libyuv::kYuvJPEGConstants},
                  {"libyuv I420ToARGBMatrix [BT.709 limited]", &libyuv::kYuvH709Constants},
                  {"libyuv I420ToARGBMatrix [BT.709 full]", &libyuv::kYuvF709Constants},
                  {"libyuv I420ToARGBMatrix [BT.2020 limited]", &libyuv::kYuv2020Constants},
                  {"libyuv I420ToARGBMatrix [BT.2020 full]", &libyuv::kYuvV2020Constants}};
  std::vector<Peer> peers;
  for (const auto& matrix : matrices) {
    const libyuv::YuvConstants* constants = matrix.constants;
    peers.push_back({matrix.form, f.destinationBytes, [f, p, constants](uint8_t* d, const uint8_t* s) {
                       libyuv::I420ToARGBMatrix(s, f.width, s + p.vOffset, p.chromaStride, s + p.uOffset,
                                                p.chromaStride, d, f.width * 4, constants, f.width, f.height);
                     }});
  }
  return peers;
}

Peer Rgb32ToJ420(const RouteFrame& f) {
  const I420Planes p = I420PlanesOf(f.width, f.height);
  return {"libyuv ARGBToJ420 [BT.601 full]", p.bytes, [f, p](uint8_t* d, const uint8_t* s) {
            libyuv::ARGBToJ420(s, f.sourceStride, d, f.width, d + p.uOffset, p.chromaStride, d + p.vOffset,
                               p.chromaStride, f.width, -f.height);
          }};
}

bool PeerOf(RouteId route, const RouteFrame& f, Peer* peer) {
  switch (route) {
    case RouteId::kYuy2ToYuv420: *peer = PackedToI420("libyuv YUY2ToI420", libyuv::YUY2ToI420, f, false); return true;
    case RouteId::kUyvyToYuv420: *peer = PackedToI420("libyuv UYVYToI420", libyuv::UYVYToI420, f, false); return true;
    case RouteId::kRgb32EvenToYuv420:
    case RouteId::kRgb32OddToYuv420:
      *peer = PackedToI420("libyuv ARGBToI420", libyuv::ARGBToI420, f, true);
      return true;
    case RouteId::kRgb24ToYuv420: *peer = PackedToI420("libyuv RGB24ToI420", libyuv::RGB24ToI420, f, true); return true;
    case RouteId::kRgb555ToYuv420:
      *peer = PackedToI420("libyuv ARGB1555ToI420", libyuv::ARGB1555ToI420, f, true);
      return true;
    case RouteId::kRgb565ToYuv420:
      *peer = PackedToI420("libyuv RGB565ToI420", libyuv::RGB565ToI420, f, true);
      return true;
    case RouteId::kYv12ToYuv420: *peer = Yv12ToI420(f); return true;
    case RouteId::kYuy2ToRgb32: *peer = PackedToArgb("libyuv YUY2ToARGB", libyuv::YUY2ToARGB, f, false); return true;
    case RouteId::kUyvyToRgb32: *peer = PackedToArgb("libyuv UYVYToARGB", libyuv::UYVYToARGB, f, false); return true;
    case RouteId::kYv12ToRgb32: *peer = Yv12ToArgb(f); return true;
    case RouteId::kRgb32ToRgb32: *peer = PackedToArgb("libyuv ARGBCopy", libyuv::ARGBCopy, f, true); return true;
    case RouteId::kRgb24ToRgb32: *peer = PackedToArgb("libyuv RGB24ToARGB", libyuv::RGB24ToARGB, f, true); return true;
    case RouteId::kRgb555ToRgb32:
      *peer = PackedToArgb("libyuv ARGB1555ToARGB", libyuv::ARGB1555ToARGB, f, true);
      return true;
    case RouteId::kRgb565ToRgb32:
      *peer = PackedToArgb("libyuv RGB565ToARGB", libyuv::RGB565ToARGB, f, true);
      return true;
    default: return AddedPeerOf(route, f, peer);  // the plain copies are measured beside memcpy only
  }
}

}  // namespace

void AddLibyuvEntries(std::vector<BenchEntry>& entries) {
  for (RouteId route : AllRoutes()) {
    for (NominalSize size : NominalSizesOf(route)) {
      const RouteFrame frame = FrameOf(route, size);
      std::vector<Peer> peers;
      Peer peer;
      if (PeerOf(route, frame, &peer)) peers.push_back(peer);
      if (route == RouteId::kYv12ToRgb32) {
        for (const Peer& matrix : Yv12ToArgbMatrices(frame)) peers.push_back(matrix);
      }
      if (route == RouteId::kRgb32EvenToYuv420 || route == RouteId::kRgb32OddToYuv420) {
        peers.push_back(Rgb32ToJ420(frame));
      }
      for (const Peer& each : peers) {
        entries.push_back(
            {route, size, EntryRole::kLibyuv, each.form, frame.sourceBytes, each.destinationBytes, each.call});
      }
    }
  }
}
