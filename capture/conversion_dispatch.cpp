#include "conversion_dispatch.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "format_routes.h"
#include "frame_geometry.h"
#include "media_types.h"
#include "picture_shape.h"
#include "source_frame.h"
#include "visible_area.h"

namespace {

uint32_t BitsPerPixel(SourceLayout layout) {
  switch (layout) {
    case SourceLayout::kRgb32: return 32;
    case SourceLayout::kRgb24: return 24;
    case SourceLayout::kYv12:
    case SourceLayout::kI420:
    case SourceLayout::kNv12: return 12;
    case SourceLayout::kGrey: return 8;
    case SourceLayout::kNone: return 0;
    default: return 16;
  }
}

// The frame's geometry, read once. A source may announce no image size (allowed
// for uncompressed RGB); its rows then lie as in any bitmap, padded to whole
// 32-bit words.
SourceFrame FrameOf(const BITMAPINFOHEADER& header, SourceLayout layout, const uint8_t* data) {
  const FrameGeometry geometry = GeometryOf(header);
  int32_t stride = geometry.sourceStride;
  if (header.biSizeImage == 0) {
    const int64_t bits = static_cast<int64_t>(geometry.width) * BitsPerPixel(layout);
    stride = static_cast<int32_t>((bits + 31) / 32 * 4);
  }
  SourceFrame frame{layout, data, geometry.width, geometry.height, geometry.evenHeight, stride, false, false, {}};
  if (layout == SourceLayout::kYv12 || layout == SourceLayout::kI420) {
    frame.padded = PaddedYv12PlanesOf(header, &frame.planes);
    frame.planesFit = frame.padded || TightYv12PlanesOf(frame.width, frame.height, &frame.planes);
    if (layout == SourceLayout::kI420) std::swap(frame.planes.uOffset, frame.planes.vOffset);
  } else if (layout == SourceLayout::kNv12) {
    frame.padded = PaddedNv12PlanesOf(header, &frame.planes);
    frame.planesFit = frame.padded || TightNv12PlanesOf(frame.width, frame.height, &frame.planes);
  }
  return frame;
}

// YV12 and I420 into either plane order of 4:2:0 move every row of the frame.
bool CopiesWholeFrame(SourceLayout layout, int32_t captureFormat) {
  return (layout == SourceLayout::kYv12 || layout == SourceLayout::kI420) &&
         (captureFormat == kCaptureYuv420 || captureFormat == kCaptureI420);
}

// Bytes the route reads from the start of the sample.
int64_t SourceBytesRead(const SourceFrame& frame, int32_t captureFormat) {
  if (frame.IsPlanar420()) {
    if (frame.padded) return frame.planes.bytes;
    // A tight frame copied in its own plane order is its first w * h * 3 / 2
    // bytes; in the other order each chroma plane is read whole from where it lies.
    const bool ownOrder = (frame.layout == SourceLayout::kI420) == (captureFormat == kCaptureI420);
    if (CopiesWholeFrame(frame.layout, captureFormat) && ownOrder) {
      uint32_t own = 0;
      NeededCaptureSize(kCaptureYuv420, frame.width, frame.height, &own);
      return own;
    }
    if (CopiesWholeFrame(frame.layout, captureFormat)) {
      return frame.planesFit ? frame.planes.bytes : std::numeric_limits<int64_t>::max();
    }
    // The converted rows end with the last chroma plane's row h' / 2 - 1: a tight
    // sample need not hold the chroma of an odd height's last row, which is not
    // converted.
    if (!frame.planesFit) return std::numeric_limits<int64_t>::max();
    const uint32_t lastPlane = std::max(frame.planes.uOffset, frame.planes.vOffset);
    return lastPlane + static_cast<int64_t>(frame.planes.chromaStride) * (frame.evenHeight / 2);
  }
  const int64_t rowBytes = static_cast<int64_t>(frame.width) * (BitsPerPixel(frame.layout) / 8);
  return static_cast<int64_t>(frame.evenHeight - 1) * frame.stride + rowBytes;
}

// Where the route puts the frame in the block. `needed` is the frame's own size
// in the capture format.
CapturedFrame DescribeCapture(const SourceFrame& frame, int32_t captureFormat, uint32_t needed, const GUID& subtype,
                              const SampleTimes& times) {
  CapturedFrame captured;
  captured.captureFormat = captureFormat;
  captured.width = frame.width;
  captured.times = times;
  captured.inputSubtype = subtype;
  captured.rows = frame.evenHeight;
  const uint32_t pixels = static_cast<uint32_t>(frame.width) * static_cast<uint32_t>(frame.evenHeight);
  switch (captureFormat) {
    case kCaptureRgb32:
      captured.stride = frame.width * 4;
      captured.frameBytes = pixels * 4;
      return captured;
    case kCaptureBgr24:
      captured.stride = frame.width * 3;
      captured.frameBytes = pixels * 3;
      return captured;
    case kCaptureGray8:
      captured.stride = frame.width;
      captured.frameBytes = pixels;
      return captured;
    default: break;
  }
  captured.stride = frame.width;
  captured.chromaStride = frame.width / 2;
  const bool uFirst = captureFormat == kCaptureI420;
  if (CopiesWholeFrame(frame.layout, captureFormat)) {
    // Every luma row, an odd height's last one too. A tight frame in its own
    // plane order is copied as it came, its planes where it has them: with an
    // odd height the needed size ends before its last plane's last row. Any other
    // is packed, with chroma planes of the height's half, truncated, each: the
    // needed size holds no more, and a first plane a row longer than the second
    // would leave the second's last row out.
    // A frame of a valid needed size has 32-bit offsets.
    Yv12Planes own{};
    TightYv12PlanesOf(frame.width, frame.height, &own);
    captured.rows = frame.height;
    captured.frameBytes = needed;
    const bool packed = frame.padded || uFirst != (frame.layout == SourceLayout::kI420);
    const uint32_t first = own.vOffset;
    const uint32_t second =
        packed ? first + static_cast<uint32_t>(own.chromaStride) * static_cast<uint32_t>(frame.height / 2)
               : own.uOffset;
    captured.vOffset = uFirst ? second : first;
    captured.uOffset = uFirst ? first : second;
    return captured;
  }
  const PlanarLayout planes = PlanarLayoutOf(frame.width, frame.evenHeight);
  captured.frameBytes = planes.bytesWritten;
  if (captureFormat == kCaptureNv12) {
    captured.chromaStride = 2 * planes.chromaStride;
    captured.uOffset = planes.vOffset;
    return captured;
  }
  captured.vOffset = uFirst ? planes.uOffset : planes.vOffset;
  captured.uOffset = uFirst ? planes.vOffset : planes.uOffset;
  return captured;
}

}  // namespace

void WriteRoute(const FrameRoute& route, uint8_t* block, const RouteForms& forms) {
  const SourceFrame& frame = route.frame;
  const CapturedFrame& captured = route.captured;
  switch (captured.captureFormat) {
    case kCaptureYuv420:
    case kCaptureI420: ToChromaPlanes(frame, captured, block, forms); return;
    case kCaptureNv12: ToNv12(frame, captured, block, forms); return;
    case kCaptureGray8: ToGray8(frame, captured, block, forms); return;
    case kCaptureRgb32: ToRgb32(frame, captured, block, forms); return;
    case kCaptureBgr24: ToBgr24(frame, captured, block, forms); return;
    default: return;
  }
}

bool RouteFor(const AM_MEDIA_TYPE& inputType, const uint8_t* inputData, uint32_t inputLength, int32_t captureFormat,
              FrameRoute* route) {
  const BITMAPINFOHEADER* header = VideoBitmapHeader(inputType);
  if (header == nullptr) return false;
  if (!IsCaptureFormat(captureFormat)) return false;
  const SourceLayout layout = SourceSubtypeOf(inputType.subtype).layout;
  if (layout == SourceLayout::kNone) return false;

  const SourceFrame frame = FrameOf(*header, layout, inputData);
  // A height of 0 has no rows; a negative one (top-down RGB) cannot be sized.
  if (frame.width <= 0 || frame.height <= 0) return false;
  // The converters work on row pairs; only the planar copy moves a lone row.
  if (frame.evenHeight == 0 && !CopiesWholeFrame(layout, captureFormat)) return false;
  if (SourceBytesRead(frame, captureFormat) > inputLength) return false;

  uint32_t needed = 0;
  if (!NeededCaptureSize(captureFormat, frame.width, frame.height, &needed)) return false;
  route->frame = frame;
  route->neededBytes = needed;
  route->captured = DescribeCapture(frame, captureFormat, needed, inputType.subtype, SampleTimes{});
  route->captured.visible = VisibleAreaOf(inputType, route->captured.width, route->captured.rows);
  return true;
}

HRESULT ConvertFrame(const AM_MEDIA_TYPE* inputType, const uint8_t* inputData, uint32_t inputLength,
                     int32_t captureFormat, uint32_t cpuFeatures, uint32_t cpuExtensions, CaptureBuffer& buffer,
                     const SampleTimes& times, const SampleArrival& arrival, const ColourChoice& application) {
  if (inputType == nullptr || inputData == nullptr) return E_POINTER;
  FrameRoute route;
  if (!RouteFor(*inputType, inputData, inputLength, captureFormat, &route)) return S_OK;
  route.captured.times = times;
  route.captured.shape = PictureShapeOf(*inputType, route.captured.visible);
  route.captured.arrival = arrival;
  const VisibleArea& picture = route.captured.visible;
  const ColourChoice colour =
      DecideColour(*inputType, picture.right - picture.left, picture.bottom - picture.top, application);
  route.captured.matrix = colour.matrix;
  route.captured.range = colour.range;
  const RouteForms forms = RouteFormsFor(cpuFeatures, cpuExtensions);
  buffer.WriteFrame(route.neededBytes, route.captured,
                    [&](uint8_t* block, uint32_t /*blockSize*/) { WriteRoute(route, block, forms); });
  return S_OK;
}
