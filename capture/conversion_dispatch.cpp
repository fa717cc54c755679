#include "conversion_dispatch.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "converters.h"
#include "frame_geometry.h"
#include "media_types.h"
#include "visible_area.h"

namespace {

enum class SourceLayout { kNone, kYv12, kYuy2, kUyvy, kRgb32, kRgb24, kRgb555, kRgb565 };

SourceLayout LayoutOf(const GUID& subtype) {
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YV12)) return SourceLayout::kYv12;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2) || IsEqualGUID(subtype, MEDIASUBTYPE_YUYV)) return SourceLayout::kYuy2;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_UYVY)) return SourceLayout::kUyvy;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_ARGB32) || IsEqualGUID(subtype, MEDIASUBTYPE_RGB32))
    return SourceLayout::kRgb32;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) return SourceLayout::kRgb24;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB555)) return SourceLayout::kRgb555;
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB565)) return SourceLayout::kRgb565;
  return SourceLayout::kNone;
}

uint32_t BitsPerPixel(SourceLayout layout) {
  switch (layout) {
    case SourceLayout::kRgb32: return 32;
    case SourceLayout::kRgb24: return 24;
    case SourceLayout::kYv12: return 12;
    case SourceLayout::kNone: return 0;
    default: return 16;
  }
}

// One frame as the converters see it.
struct Frame {
  SourceLayout layout;
  const uint8_t* data;
  int32_t width;
  int32_t height;      // as given: the sizing rule and the YV12 copy use it
  int32_t evenHeight;  // rows converted
  int32_t stride;
  bool paddedYv12;  // its planes are padded, not tight
  bool yv12Fits;    // `yv12` says where its planes lie
  Yv12Planes yv12;
};

// The frame's geometry, read once. A source may announce no image size (allowed
// for uncompressed RGB); its rows then lie as in any bitmap, padded to whole
// 32-bit words.
Frame FrameOf(const BITMAPINFOHEADER& header, SourceLayout layout, const uint8_t* data) {
  const FrameGeometry geometry = GeometryOf(header);
  int32_t stride = geometry.sourceStride;
  if (header.biSizeImage == 0) {
    const int64_t bits = static_cast<int64_t>(geometry.width) * BitsPerPixel(layout);
    stride = static_cast<int32_t>((bits + 31) / 32 * 4);
  }
  Frame frame{layout, data, geometry.width, geometry.height, geometry.evenHeight, stride, false, false, {}};
  if (layout == SourceLayout::kYv12) {
    frame.paddedYv12 = PaddedYv12PlanesOf(header, &frame.yv12);
    frame.yv12Fits = frame.paddedYv12 || TightYv12PlanesOf(frame.width, frame.height, &frame.yv12);
  }
  return frame;
}

// Bytes the route reads from the start of the sample.
int64_t SourceBytesRead(const Frame& frame, int32_t captureFormat) {
  if (frame.layout == SourceLayout::kYv12) {
    if (frame.paddedYv12) return frame.yv12.bytes;
    if (captureFormat == kCaptureYuv420) {
      uint32_t own = 0;
      NeededCaptureSize(kCaptureYuv420, frame.width, frame.height, &own);
      return own;
    }
    // The converted rows end with U's chroma row h' / 2 - 1: a tight sample need
    // not hold the chroma of an odd height's last row, which is not converted.
    if (!frame.yv12Fits) return std::numeric_limits<int64_t>::max();
    return frame.yv12.uOffset + static_cast<int64_t>(frame.yv12.chromaStride) * (frame.evenHeight / 2);
  }
  const int64_t rowBytes = static_cast<int64_t>(frame.width) * (BitsPerPixel(frame.layout) / 8);
  return static_cast<int64_t>(frame.evenHeight - 1) * frame.stride + rowBytes;
}

using CopyRoutine = void (*)(uint8_t* destination, const uint8_t* source, uint32_t size);

// Fills `planeBytes` bytes of rows `stride` apart from `sourceRows` rows
// `sourceStride` apart, each cut to the plane's stride. The bytes the source's
// rows do not reach (an odd width's plane holds more than its rows) are zeroed:
// no byte of an earlier frame stays among this one's.
void PackPlane(CopyRoutine copy, uint8_t* plane, uint32_t planeBytes, uint32_t stride, const uint8_t* source,
               uint32_t sourceStride, uint32_t sourceRows) {
  uint32_t done = 0;
  if (stride == sourceStride) {
    done = static_cast<uint32_t>(std::min<uint64_t>(planeBytes, static_cast<uint64_t>(sourceRows) * stride));
    copy(plane, source, done);
  } else {
    for (uint32_t row = 0; row < sourceRows && done < planeBytes; ++row) {
      const uint32_t bytes = std::min(stride, planeBytes - done);
      copy(plane + done, source + static_cast<size_t>(row) * sourceStride, bytes);
      done += bytes;
    }
  }
  std::memset(plane + done, 0, planeBytes - done);
}

// A YV12 frame goes into the capture in the layout of a tight one: padded rows
// are packed, plane by plane, where `captured` says the planes lie.
void CopyYv12(const Frame& frame, const CapturedFrame& captured, uint8_t* block, CopyRoutine copy) {
  if (!frame.paddedYv12) {
    copy(block, frame.data, captured.frameBytes);
    return;
  }
  const Yv12Planes& source = frame.yv12;
  const uint32_t chromaStride = static_cast<uint32_t>(captured.chromaStride);
  PackPlane(copy, block, captured.vOffset, static_cast<uint32_t>(captured.stride), frame.data,
            static_cast<uint32_t>(source.lumaStride), static_cast<uint32_t>(frame.height));
  PackPlane(copy, block + captured.vOffset, captured.uOffset - captured.vOffset, chromaStride,
            frame.data + source.vOffset, static_cast<uint32_t>(source.chromaStride), source.chromaRows);
  PackPlane(copy, block + captured.uOffset, captured.frameBytes - captured.uOffset, chromaStride,
            frame.data + source.uOffset, static_cast<uint32_t>(source.chromaStride), source.chromaRows);
}

// Bottom-up RGB is read from its last row in memory, the top of the picture.
void RgbToPlanes(RgbPlanarConverter convert, const Frame& frame, const PlanarLayout& planes, uint8_t* block,
                 const ColourConstants* colour) {
  convert(block, block + planes.uOffset, block + planes.vOffset, planes.lumaStride, planes.chromaStride, frame.data,
          frame.stride, static_cast<uint32_t>(frame.width), -frame.evenHeight, colour);
}

// YUV sources keep their samples, whatever `colour` says.
void ToYuv420(const Frame& frame, const CapturedFrame& captured, uint8_t* block, uint32_t features, uint32_t extensions,
              const ColourConstants* colour) {
  const PlanarLayout planes = PlanarLayoutOf(frame.width, frame.evenHeight);
  uint8_t* const y = block;
  uint8_t* const v = block + planes.vOffset;
  uint8_t* const u = block + planes.uOffset;
  const uint32_t width = static_cast<uint32_t>(frame.width);
  PlanarConverter planar = nullptr;
  switch (frame.layout) {
    case SourceLayout::kYuy2:
      planar = ChooseRoutine<PlanarConverter>(features, extensions, Yuy2ToYuv420, Yuy2ToYuv420Mmx, Yuy2ToYuv420Sse2,
                                              Yuy2ToYuv420Avx2);
      break;
    case SourceLayout::kUyvy:
      planar = ChooseRoutine<PlanarConverter>(features, extensions, UyvyToYuv420, UyvyToYuv420Mmx, UyvyToYuv420Sse2,
                                              UyvyToYuv420Avx2);
      break;
    case SourceLayout::kRgb32:
      if (width % 2 != 0) {
        RgbToYuv420(frame.data, width, frame.evenHeight, frame.stride, block, width, frame.evenHeight,
                    planes.lumaStride, kRgbVariant32, features, extensions, colour);
        return;
      }
      RgbToPlanes(ChooseRoutine<RgbPlanarConverter>(features, extensions, Rgb32ToYuv420, Rgb32ToYuv420Mmx,
                                                    Rgb32ToYuv420Sse2, Rgb32ToYuv420Avx2),
                  frame, planes, block, colour);
      return;
    case SourceLayout::kRgb24:
      RgbToYuv420(frame.data, width, frame.evenHeight, frame.stride, block, width, frame.evenHeight, planes.lumaStride,
                  kRgbVariant24, features, extensions, colour);
      return;
    case SourceLayout::kRgb555:
      RgbToPlanes(ChooseRoutine<RgbPlanarConverter>(features, extensions, Rgb555ToYuv420, Rgb555ToYuv420Sse2,
                                                    Rgb555ToYuv420Avx2),
                  frame, planes, block, colour);
      return;
    case SourceLayout::kRgb565:
      RgbToPlanes(ChooseRoutine<RgbPlanarConverter>(features, extensions, Rgb565ToYuv420, Rgb565ToYuv420Sse2,
                                                    Rgb565ToYuv420Avx2),
                  frame, planes, block, colour);
      return;
    case SourceLayout::kYv12:
      CopyYv12(
          frame, captured, block,
          ChooseRoutine<CopyRoutine>(features, extensions, CopyBuffer, CopyBufferMmx, CopyBufferSse2, CopyBufferAvx2));
      return;
    case SourceLayout::kNone: return;
  }
  planar(y, u, v, planes.lumaStride, planes.chromaStride, frame.data, frame.stride, width, frame.evenHeight);
}

void PackedYuvToRgb32(YuvRgb32Converter convert, const Frame& frame, uint8_t* block, const ColourConstants* colour) {
  convert(block, frame.data, frame.width, frame.evenHeight, frame.width * 4, frame.stride, colour);
}

void ToRgb32(const Frame& frame, uint8_t* block, uint32_t features, uint32_t extensions,
             const ColourConstants* colour) {
  Rgb32Converter convert = nullptr;
  switch (frame.layout) {
    case SourceLayout::kRgb32:
      convert = ChooseRoutine<Rgb32Converter>(features, extensions, Rgb32ToRgb32, Rgb32ToRgb32Sse2, Rgb32ToRgb32Avx2);
      break;
    case SourceLayout::kRgb24:
      convert = ChooseRoutine<Rgb32Converter>(features, extensions, Rgb24ToRgb32, Rgb24ToRgb32Sse2, Rgb24ToRgb32Avx2);
      break;
    case SourceLayout::kRgb555:
      convert =
          ChooseRoutine<Rgb32Converter>(features, extensions, Rgb555ToRgb32, Rgb555ToRgb32Sse2, Rgb555ToRgb32Avx2);
      break;
    case SourceLayout::kRgb565:
      convert =
          ChooseRoutine<Rgb32Converter>(features, extensions, Rgb565ToRgb32, Rgb565ToRgb32Sse2, Rgb565ToRgb32Avx2);
      break;
    case SourceLayout::kYuy2:
      PackedYuvToRgb32(
          ChooseRoutine<YuvRgb32Converter>(features, extensions, Yuy2ToRgb32, Yuy2ToRgb32Sse2, Yuy2ToRgb32Avx2), frame,
          block, colour);
      return;
    case SourceLayout::kUyvy:
      PackedYuvToRgb32(
          ChooseRoutine<YuvRgb32Converter>(features, extensions, UyvyToRgb32, UyvyToRgb32Sse2, UyvyToRgb32Avx2), frame,
          block, colour);
      return;
    case SourceLayout::kYv12: {
      // The planes lie where the sample has them, after every luma row, the last
      // row of an odd height too, which is not converted.
      const Yv12Planes& planes = frame.yv12;
      const auto yv12 =
          ChooseRoutine<Yv12Rgb32Converter>(features, extensions, Yv12ToRgb32, Yv12ToRgb32Sse2, Yv12ToRgb32Avx2);
      yv12(block, frame.data, frame.data + planes.uOffset, frame.data + planes.vOffset, frame.width, frame.evenHeight,
           frame.width * 4, planes.lumaStride, planes.chromaStride, colour);
      return;
    }
    case SourceLayout::kNone: return;
  }
  convert(block, frame.data, frame.width, frame.evenHeight, frame.width * 4, frame.stride);
}

// Where the route puts the frame in the block. `needed` is the frame's own size
// in the capture format.
CapturedFrame DescribeCapture(const Frame& frame, int32_t captureFormat, uint32_t needed, const GUID& subtype,
                              const SampleTimes& times) {
  CapturedFrame captured;
  captured.captureFormat = captureFormat;
  captured.width = frame.width;
  captured.times = times;
  captured.inputSubtype = subtype;
  if (captureFormat == kCaptureRgb32) {
    captured.rows = frame.evenHeight;
    captured.stride = frame.width * 4;
    captured.frameBytes = static_cast<uint32_t>(frame.width) * static_cast<uint32_t>(frame.evenHeight) * 4;
    return captured;
  }
  captured.stride = frame.width;
  captured.chromaStride = frame.width / 2;
  if (frame.layout == SourceLayout::kYv12) {
    // Copied as it came, every row of it, the planes where a tight frame has them;
    // with an odd height the needed size ends before the U plane's last row.
    Yv12Planes own{};
    TightYv12PlanesOf(frame.width, frame.height, &own);  // a frame of a valid needed size has 32-bit offsets
    captured.rows = frame.height;
    captured.frameBytes = needed;
    captured.vOffset = own.vOffset;
    captured.uOffset = own.uOffset;
    return captured;
  }
  const PlanarLayout planes = PlanarLayoutOf(frame.width, frame.evenHeight);
  captured.rows = frame.evenHeight;
  captured.vOffset = planes.vOffset;
  captured.uOffset = planes.uOffset;
  captured.frameBytes = planes.bytesWritten;
  return captured;
}

}  // namespace

HRESULT ConvertFrame(const AM_MEDIA_TYPE* inputType, const uint8_t* inputData, uint32_t inputLength,
                     int32_t captureFormat, uint32_t cpuFeatures, uint32_t cpuExtensions, CaptureBuffer& buffer,
                     const SampleTimes& times, const ColourChoice& application) {
  if (inputType == nullptr || inputData == nullptr) return E_POINTER;
  const BITMAPINFOHEADER* header = VideoBitmapHeader(*inputType);
  if (header == nullptr) return S_OK;
  if (captureFormat != kCaptureYuv420 && captureFormat != kCaptureRgb32) return S_OK;
  const SourceLayout layout = LayoutOf(inputType->subtype);
  if (layout == SourceLayout::kNone) return S_OK;

  const Frame frame = FrameOf(*header, layout, inputData);
  // A height of 0 has no rows; a negative one (top-down RGB) cannot be sized.
  if (frame.width <= 0 || frame.height <= 0) return S_OK;
  // The converters work on row pairs; only the YV12 copy moves a lone row.
  const bool copiesFrame = layout == SourceLayout::kYv12 && captureFormat == kCaptureYuv420;
  if (frame.evenHeight == 0 && !copiesFrame) return S_OK;
  if (SourceBytesRead(frame, captureFormat) > inputLength) return S_OK;

  uint32_t needed = 0;
  if (!NeededCaptureSize(captureFormat, frame.width, frame.height, &needed)) return S_OK;
  CapturedFrame captured = DescribeCapture(frame, captureFormat, needed, inputType->subtype, times);
  captured.visible = VisibleAreaOf(*inputType, captured.width, captured.rows);
  const VisibleArea& picture = captured.visible;
  const ColourChoice colour =
      DecideColour(*inputType, picture.right - picture.left, picture.bottom - picture.top, application);
  captured.matrix = colour.matrix;
  captured.range = colour.range;
  const ColourConstants* constants = &ColourConstantsOf(colour.matrix, colour.range);
  buffer.WriteFrame(needed, captured, [&](uint8_t* block, uint32_t /*blockSize*/) {
    if (captureFormat == kCaptureYuv420) {
      ToYuv420(frame, captured, block, cpuFeatures, cpuExtensions, constants);
    } else {
      ToRgb32(frame, block, cpuFeatures, cpuExtensions, constants);
    }
  });
  return S_OK;
}
