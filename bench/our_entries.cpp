#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "bench_entries.h"
#include "conversion_dispatch.h"
#include "converters.h"
#include "frame_geometry.h"

namespace {

using CopyRoutine = void (*)(uint8_t* destination, const uint8_t* source, uint32_t size);

struct NamedCall {
  std::string form;
  FrameCall call;
};

// The colour routes are measured in every matrix and range; a form's name says
// which, BT.601 limited range keeping the name it always had.
struct NamedColour {
  std::string suffix;
  const ColourConstants* constants;
};

std::vector<NamedColour> EveryColour() {
  const struct {
    uint32_t matrix;
    const char* name;
  } matrices[] = {{kColourMatrixBt601, "BT.601"}, {kColourMatrixBt709, "BT.709"}, {kColourMatrixBt2020, "BT.2020"}};
  std::vector<NamedColour> colours = {{"", &kBt601Limited}};
  for (const auto& matrix : matrices) {
    for (uint32_t range : {kColourRangeLimited, kColourRangeFull}) {
      if (matrix.matrix == kColourMatrixBt601 && range == kColourRangeLimited) continue;
      colours.push_back({std::string(" [") + matrix.name + (range == kColourRangeFull ? " full]" : " limited]"),
                         &ColourConstantsOf(matrix.matrix, range)});
    }
  }
  return colours;
}

NamedCall Copy(const char* form, CopyRoutine copy, const RouteFrame& frame) {
  const uint32_t size = frame.destinationBytes;
  return {form, [copy, size](uint8_t* d, const uint8_t* s) { copy(d, s, size); }};
}

// Packed YUV keeps its samples.
NamedCall Planar(const char* form, PlanarConverter convert, const RouteFrame& frame) {
  const PlanarLayout layout = PlanarLayoutOf(frame.width, frame.height);
  return {form, [convert, layout, frame](uint8_t* d, const uint8_t* s) {
            convert(d, d + layout.uOffset, d + layout.vOffset, layout.lumaStride, layout.chromaStride, s,
                    frame.sourceStride, static_cast<uint32_t>(frame.width), frame.height);
          }};
}

// RGB input is bottom-up, so the dispatch hands it over with a negative height.
std::vector<NamedCall> RgbPlanar(const char* form, RgbPlanarConverter convert, const RouteFrame& frame) {
  const PlanarLayout layout = PlanarLayoutOf(frame.width, frame.height);
  std::vector<NamedCall> calls;
  for (const NamedColour& colour : EveryColour()) {
    const ColourConstants* constants = colour.constants;
    calls.push_back(
        {std::string(form) + colour.suffix, [convert, layout, frame, constants](uint8_t* d, const uint8_t* s) {
           convert(d, d + layout.uOffset, d + layout.vOffset, layout.lumaStride, layout.chromaStride, s,
                   frame.sourceStride, static_cast<uint32_t>(frame.width), -frame.height, constants);
         }});
  }
  return calls;
}

std::vector<NamedCall> FrontEnd(const char* form, uint32_t variant, uint32_t features, const RouteFrame& frame,
                                uint32_t extensions = 0) {
  std::vector<NamedCall> calls;
  for (const NamedColour& colour : EveryColour()) {
    const ColourConstants* constants = colour.constants;
    calls.push_back({std::string(form) + colour.suffix,
                     [variant, features, extensions, frame, constants](uint8_t* d, const uint8_t* s) {
                       const uint32_t width = static_cast<uint32_t>(frame.width);
                       RgbToYuv420(s, width, frame.height, frame.sourceStride, d, width, frame.height, frame.width,
                                   variant, features, extensions, constants);
                     }});
  }
  return calls;
}

NamedCall ToRgb32(const char* form, Rgb32Converter convert, const RouteFrame& frame) {
  return {form, [convert, frame](uint8_t* d, const uint8_t* s) {
            convert(d, s, frame.width, frame.height, frame.width * 4, frame.sourceStride);
          }};
}

std::vector<NamedCall> YuvToRgb32(const char* form, YuvRgb32Converter convert, const RouteFrame& frame) {
  std::vector<NamedCall> calls;
  for (const NamedColour& colour : EveryColour()) {
    const ColourConstants* constants = colour.constants;
    calls.push_back({std::string(form) + colour.suffix, [convert, frame, constants](uint8_t* d, const uint8_t* s) {
                       convert(d, s, frame.width, frame.height, frame.width * 4, frame.sourceStride, constants);
                     }});
  }
  return calls;
}

// YV12 frames of the bench lie tight: chroma rows of half the width after the luma plane.
std::vector<NamedCall> Yv12ToRgb32Call(const char* form, Yv12Rgb32Converter convert, const RouteFrame& frame) {
  std::vector<NamedCall> calls;
  for (const NamedColour& colour : EveryColour()) {
    const ColourConstants* constants = colour.constants;
    calls.push_back(
        {std::string(form) + colour.suffix, [convert, frame, constants](uint8_t* d, const uint8_t* s) {
           const uint8_t* v = s + static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
           const uint8_t* u = v + static_cast<size_t>(frame.width / 2) * static_cast<size_t>(frame.height / 2);
           convert(d, s, u, v, frame.width, frame.height, frame.width * 4, frame.width, frame.width / 2, constants);
         }});
  }
  return calls;
}

// The calls of every form, in order.
std::vector<NamedCall> Joined(std::initializer_list<std::vector<NamedCall>> forms) {
  std::vector<NamedCall> all;
  for (const std::vector<NamedCall>& calls : forms) all.insert(all.end(), calls.begin(), calls.end());
  return all;
}

// The input type of a dispatched route: a top-down YUV frame, or bottom-up RGB.
struct BenchType {
  VIDEOINFOHEADER format = {};
  AM_MEDIA_TYPE type = {};
};

std::shared_ptr<BenchType> TypeOf(const DispatchedRoute& route, const RouteFrame& f) {
  auto bench = std::make_shared<BenchType>();
  bench->format.bmiHeader.biWidth = f.width;
  bench->format.bmiHeader.biHeight = f.height;
  bench->format.bmiHeader.biSizeImage = f.sourceBytes;
  bench->type.majortype = MEDIATYPE_Video;
  bench->type.formattype = FORMAT_VideoInfo;
  bench->type.cbFormat = sizeof(VIDEOINFOHEADER);
  bench->type.pbFormat = reinterpret_cast<BYTE*>(&bench->format);
  if (std::strcmp(route.subtypeFourcc, "RGB32") == 0) {
    bench->type.subtype = MEDIASUBTYPE_RGB32;
  } else if (std::strcmp(route.subtypeFourcc, "RGB24") == 0) {
    bench->type.subtype = MEDIASUBTYPE_RGB24;
  } else if (std::strcmp(route.subtypeFourcc, "RGB565") == 0) {
    bench->type.subtype = MEDIASUBTYPE_RGB565;
  } else {
    bench->type.subtype = MEDIASUBTYPE_YUY2;  // the FOURCC subtypes' common base
    std::memcpy(&bench->type.subtype.Data1, route.subtypeFourcc, 4);
  }
  return bench;
}

// The added formats' routes through the dispatch's own walk, as a frame takes
// them, in the form each word selects.
std::vector<NamedCall> DispatchedForms(RouteId route, const RouteFrame& f) {
  DispatchedRoute dispatched;
  if (!DispatchedRouteOf(route, &dispatched)) return {};
  static std::deque<std::string> names;  // the entries keep pointers to them
  const std::shared_ptr<BenchType> type = TypeOf(dispatched, f);
  const struct {
    const char* name;
    uint32_t features, extensions;
  } words[] = {
      {"plain word", 0, 0}, {"SSE2 word", kCpuMmx | kCpuSse2, 0}, {"AVX2 extension", kCpuMmx | kCpuSse2, kCpuExtAvx2}};
  std::vector<NamedCall> forms;
  for (const auto& word : words) {
    names.push_back(std::string("ConvertFrame route, ") + word.name);
    const RouteForms routeForms = RouteFormsFor(word.features, word.extensions);
    const int32_t format = dispatched.captureFormat;
    const uint32_t length = f.sourceBytes;
    forms.push_back({names.back().c_str(), [type, routeForms, format, length](uint8_t* d, const uint8_t* s) {
                       FrameRoute frameRoute;
                       if (RouteFor(type->type, s, length, format, &frameRoute)) WriteRoute(frameRoute, d, routeForms);
                     }});
  }
  return forms;
}

std::vector<NamedCall> FormsOf(RouteId route, const RouteFrame& f) {
  constexpr uint32_t kMmxWord = kCpuMmx;
  constexpr uint32_t kSse2Word = kCpuMmx | kCpuSse2;
  switch (route) {
    case RouteId::kCopyPlanarFrame:
    case RouteId::kCopyRgb32Frame:
    case RouteId::kYv12ToYuv420:
      return {Copy("CopyBuffer", CopyBuffer, f), Copy("CopyBufferMmx", CopyBufferMmx, f),
              Copy("CopyBufferSse2", CopyBufferSse2, f), Copy("CopyBufferAvx2", CopyBufferAvx2, f)};
    case RouteId::kYuy2ToYuv420:
      return {Planar("Yuy2ToYuv420", Yuy2ToYuv420, f), Planar("Yuy2ToYuv420Mmx", Yuy2ToYuv420Mmx, f),
              Planar("Yuy2ToYuv420Sse2", Yuy2ToYuv420Sse2, f), Planar("Yuy2ToYuv420Avx2", Yuy2ToYuv420Avx2, f)};
    case RouteId::kUyvyToYuv420:
      return {Planar("UyvyToYuv420", UyvyToYuv420, f), Planar("UyvyToYuv420Mmx", UyvyToYuv420Mmx, f),
              Planar("UyvyToYuv420Sse2", UyvyToYuv420Sse2, f), Planar("UyvyToYuv420Avx2", UyvyToYuv420Avx2, f)};
    case RouteId::kRgb32EvenToYuv420:
      return Joined({RgbPlanar("Rgb32ToYuv420", Rgb32ToYuv420, f), RgbPlanar("Rgb32ToYuv420Mmx", Rgb32ToYuv420Mmx, f),
                     RgbPlanar("Rgb32ToYuv420Sse2", Rgb32ToYuv420Sse2, f),
                     RgbPlanar("Rgb32ToYuv420Avx2", Rgb32ToYuv420Avx2, f)});
    case RouteId::kRgb32OddToYuv420:
      return Joined({FrontEnd("RgbToYuv420 variant 1, plain word", kRgbVariant32, 0, f),
                     FrontEnd("RgbToYuv420 variant 1, MMX word", kRgbVariant32, kMmxWord, f),
                     FrontEnd("RgbToYuv420 variant 1, SSE2 word", kRgbVariant32, kSse2Word, f),
                     FrontEnd("RgbToYuv420 variant 1, AVX2 extension", kRgbVariant32, kSse2Word, f, kCpuExtAvx2)});
    case RouteId::kRgb24ToYuv420:
      return Joined({FrontEnd("RgbToYuv420 variant 0, plain word", kRgbVariant24, 0, f),
                     FrontEnd("RgbToYuv420 variant 0, MMX word", kRgbVariant24, kMmxWord, f),
                     FrontEnd("RgbToYuv420 variant 0, SSE2 word", kRgbVariant24, kSse2Word, f),
                     FrontEnd("RgbToYuv420 variant 0, AVX2 extension", kRgbVariant24, kSse2Word, f, kCpuExtAvx2)});
    case RouteId::kRgb555ToYuv420:
      return Joined({RgbPlanar("Rgb555ToYuv420", Rgb555ToYuv420, f),
                     RgbPlanar("Rgb555ToYuv420Sse2", Rgb555ToYuv420Sse2, f),
                     RgbPlanar("Rgb555ToYuv420Avx2", Rgb555ToYuv420Avx2, f)});
    case RouteId::kRgb565ToYuv420:
      return Joined({RgbPlanar("Rgb565ToYuv420", Rgb565ToYuv420, f),
                     RgbPlanar("Rgb565ToYuv420Sse2", Rgb565ToYuv420Sse2, f),
                     RgbPlanar("Rgb565ToYuv420Avx2", Rgb565ToYuv420Avx2, f)});
    case RouteId::kYuy2ToRgb32:
      return Joined({YuvToRgb32("Yuy2ToRgb32", Yuy2ToRgb32, f), YuvToRgb32("Yuy2ToRgb32Sse2", Yuy2ToRgb32Sse2, f),
                     YuvToRgb32("Yuy2ToRgb32Avx2", Yuy2ToRgb32Avx2, f)});
    case RouteId::kUyvyToRgb32:
      return Joined({YuvToRgb32("UyvyToRgb32", UyvyToRgb32, f), YuvToRgb32("UyvyToRgb32Sse2", UyvyToRgb32Sse2, f),
                     YuvToRgb32("UyvyToRgb32Avx2", UyvyToRgb32Avx2, f)});
    case RouteId::kYv12ToRgb32:
      return Joined({Yv12ToRgb32Call("Yv12ToRgb32", Yv12ToRgb32, f),
                     Yv12ToRgb32Call("Yv12ToRgb32Sse2", Yv12ToRgb32Sse2, f),
                     Yv12ToRgb32Call("Yv12ToRgb32Avx2", Yv12ToRgb32Avx2, f)});
    case RouteId::kRgb32ToRgb32:
      return {ToRgb32("Rgb32ToRgb32", Rgb32ToRgb32, f), ToRgb32("Rgb32ToRgb32Sse2", Rgb32ToRgb32Sse2, f),
              ToRgb32("Rgb32ToRgb32Avx2", Rgb32ToRgb32Avx2, f)};
    case RouteId::kRgb24ToRgb32:
      return {ToRgb32("Rgb24ToRgb32", Rgb24ToRgb32, f), ToRgb32("Rgb24ToRgb32Sse2", Rgb24ToRgb32Sse2, f),
              ToRgb32("Rgb24ToRgb32Avx2", Rgb24ToRgb32Avx2, f)};
    case RouteId::kRgb555ToRgb32:
      return {ToRgb32("Rgb555ToRgb32", Rgb555ToRgb32, f), ToRgb32("Rgb555ToRgb32Sse2", Rgb555ToRgb32Sse2, f),
              ToRgb32("Rgb555ToRgb32Avx2", Rgb555ToRgb32Avx2, f)};
    case RouteId::kRgb565ToRgb32:
      return {ToRgb32("Rgb565ToRgb32", Rgb565ToRgb32, f), ToRgb32("Rgb565ToRgb32Sse2", Rgb565ToRgb32Sse2, f),
              ToRgb32("Rgb565ToRgb32Avx2", Rgb565ToRgb32Avx2, f)};
    default: return DispatchedForms(route, f);
  }
}

// AVX2 forms carry the suffix Avx2 (the front end's entries say "AVX2"); on a
// processor without the extension they would fault, so they are left out.
bool RunsOnThisProcessor(const NamedCall& form) {
  const bool avx2 = form.form.find("Avx2") != std::string::npos || form.form.find("AVX2") != std::string::npos;
  return !avx2 || (DetectCpuExtensions() & kCpuExtAvx2) != 0;
}

}  // namespace

void AddOurEntries(std::vector<BenchEntry>& entries) {
  for (RouteId route : AllRoutes()) {
    for (NominalSize size : NominalSizesOf(route)) {
      const RouteFrame frame = FrameOf(route, size);
      for (const NamedCall& form : FormsOf(route, frame)) {
        if (!RunsOnThisProcessor(form)) continue;
        entries.push_back(
            {route, size, EntryRole::kOurs, form.form, frame.sourceBytes, frame.destinationBytes, form.call});
      }
    }
  }
}
