#include "conversion_dispatch.h"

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
};

// A source may announce no image size (allowed for uncompressed RGB); its rows
// then lie as in any bitmap, padded to whole 32-bit words.
int32_t SourceStride(const BITMAPINFOHEADER& header, SourceLayout layout) {
  if (header.biSizeImage != 0) return GeometryOf(header).sourceStride;
  const int64_t bits = static_cast<int64_t>(header.biWidth) * BitsPerPixel(layout);
  return static_cast<int32_t>((bits + 31) / 32 * 4);
}

// Bytes the route reads from the start of the sample.
int64_t SourceBytesRead(const Frame& frame, int32_t captureFormat) {
  if (frame.layout == SourceLayout::kYv12) {
    if (captureFormat == kCaptureYuv420) {
      uint32_t own = 0;
      NeededCaptureSize(kCaptureYuv420, frame.width, frame.height, &own);
      return own;
    }
    return PlanarLayoutOf(frame.width, frame.evenHeight).bytesWritten;
  }
  const int64_t rowBytes = static_cast<int64_t>(frame.width) * (BitsPerPixel(frame.layout) / 8);
  return static_cast<int64_t>(frame.evenHeight - 1) * frame.stride + rowBytes;
}

// `frameSize` is the frame's own size in this format; the block holds at least that.
void ToYuv420(const Frame& frame, uint8_t* block, uint32_t frameSize, uint32_t features, uint32_t extensions) {
  const PlanarLayout planes = PlanarLayoutOf(frame.width, frame.evenHeight);
  uint8_t* const y = block;
  uint8_t* const v = block + planes.vOffset;
  uint8_t* const u = block + planes.uOffset;
  const uint32_t width = static_cast<uint32_t>(frame.width);
  // Bottom-up RGB is read from its last row in memory, the top of the picture.
  const int32_t rgbHeight = -frame.evenHeight;
  PlanarConverter planar = nullptr;
  int32_t height = frame.evenHeight;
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
                    planes.lumaStride, kRgbVariant32, features, extensions);
        return;
      }
      planar = ChooseRoutine<PlanarConverter>(features, extensions, Rgb32ToYuv420, Rgb32ToYuv420Mmx, Rgb32ToYuv420Sse2,
                                              Rgb32ToYuv420Avx2);
      height = rgbHeight;
      break;
    case SourceLayout::kRgb24:
      RgbToYuv420(frame.data, width, frame.evenHeight, frame.stride, block, width, frame.evenHeight, planes.lumaStride,
                  kRgbVariant24, features, extensions);
      return;
    case SourceLayout::kRgb555:
      planar =
          ChooseRoutine<PlanarConverter>(features, extensions, Rgb555ToYuv420, Rgb555ToYuv420Sse2, Rgb555ToYuv420Avx2);
      height = rgbHeight;
      break;
    case SourceLayout::kRgb565:
      planar =
          ChooseRoutine<PlanarConverter>(features, extensions, Rgb565ToYuv420, Rgb565ToYuv420Sse2, Rgb565ToYuv420Avx2);
      height = rgbHeight;
      break;
    case SourceLayout::kYv12: {
      const auto copy = ChooseRoutine(features, extensions, CopyBuffer, CopyBufferMmx, CopyBufferSse2, CopyBufferAvx2);
      copy(block, frame.data, frameSize);
      return;
    }
    case SourceLayout::kNone: return;
  }
  planar(y, u, v, planes.lumaStride, planes.chromaStride, frame.data, frame.stride, width, height);
}

void ToRgb32(const Frame& frame, uint8_t* block, uint32_t features, uint32_t extensions) {
  Rgb32Converter convert = nullptr;
  int32_t stride = frame.stride;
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
      convert = ChooseRoutine<Rgb32Converter>(features, extensions, Yuy2ToRgb32, Yuy2ToRgb32Sse2, Yuy2ToRgb32Avx2);
      break;
    case SourceLayout::kUyvy:
      convert = ChooseRoutine<Rgb32Converter>(features, extensions, UyvyToRgb32, UyvyToRgb32Sse2, UyvyToRgb32Avx2);
      break;
    case SourceLayout::kYv12:
      convert = ChooseRoutine<Rgb32Converter>(features, extensions, Yv12ToRgb32, Yv12ToRgb32Sse2, Yv12ToRgb32Avx2);
      stride = frame.width;  // the luma pitch; the image size plays no part
      break;
    case SourceLayout::kNone: return;
  }
  convert(block, frame.data, frame.width, frame.evenHeight, frame.width * 4, stride);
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
    // Copied as it came, every row of it, in the source's own plane sizes.
    captured.rows = frame.height;
    captured.frameBytes = needed;
    captured.vOffset = static_cast<uint32_t>(frame.width) * static_cast<uint32_t>(frame.height);
    captured.uOffset = captured.vOffset + (needed - captured.vOffset) / 2;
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
                     const SampleTimes& times) {
  if (inputType == nullptr || inputData == nullptr) return E_POINTER;
  const BITMAPINFOHEADER* header = VideoBitmapHeader(*inputType);
  if (header == nullptr) return S_OK;
  if (captureFormat != kCaptureYuv420 && captureFormat != kCaptureRgb32) return S_OK;
  const SourceLayout layout = LayoutOf(inputType->subtype);
  if (layout == SourceLayout::kNone) return S_OK;

  const FrameGeometry geometry = GeometryOf(*header);
  // A height of 0 has no rows; a negative one (top-down RGB) cannot be sized.
  if (geometry.width <= 0 || geometry.height <= 0) return S_OK;
  // The converters work on row pairs; only the YV12 copy moves a lone row.
  const bool copiesFrame = layout == SourceLayout::kYv12 && captureFormat == kCaptureYuv420;
  if (geometry.evenHeight == 0 && !copiesFrame) return S_OK;
  const Frame frame{layout,          inputData,           geometry.width,
                    geometry.height, geometry.evenHeight, SourceStride(*header, layout)};
  if (SourceBytesRead(frame, captureFormat) > inputLength) return S_OK;

  uint32_t needed = 0;
  if (!NeededCaptureSize(captureFormat, frame.width, frame.height, &needed)) return S_OK;
  CapturedFrame captured = DescribeCapture(frame, captureFormat, needed, inputType->subtype, times);
  captured.visible = VisibleAreaOf(*inputType, captured.width, captured.rows);
  buffer.WriteFrame(needed, captured, [&](uint8_t* block, uint32_t /*blockSize*/) {
    if (captureFormat == kCaptureYuv420) {
      ToYuv420(frame, block, needed, cpuFeatures, cpuExtensions);
    } else {
      ToRgb32(frame, block, cpuFeatures, cpuExtensions);
    }
  });
  return S_OK;
}
