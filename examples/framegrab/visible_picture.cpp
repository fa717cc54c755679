#include "visible_picture.h"

#include <algorithm>
#include <cstddef>

namespace {

// `rows` rows of `rowBytes` from `source` (rows `stride` apart) appended to `out`.
void AppendRows(const BYTE* source, LONG stride, LONG rowBytes, LONG rows, std::vector<BYTE>* out) {
  for (LONG row = 0; row < rows; ++row) {
    const BYTE* line = source + static_cast<std::ptrdiff_t>(row) * stride;
    out->insert(out->end(), line, line + rowBytes);
  }
}

LONG BytesPerPixel(LONG format) {
  switch (format) {
    case FRAME_CAPTURE_RGB32: return 4;
    case FRAME_CAPTURE_FORMAT_BGR24: return 3;
    default: return 1;
  }
}

}  // namespace

Frame VisiblePicture(const Frame& captured, const FrameCaptureInfo& info) {
  const LONG left = info.visibleLeft;
  const LONG top = info.visibleTop;
  const LONG width = info.visibleRight - left;
  const LONG height = info.visibleBottom - top;
  const bool whole = left == 0 && top == 0 && width == captured.width && height == captured.height;
  if (info.size < FRAME_CAPTURE_INFO_SIZE_V2 || whole || width <= 0 || height <= 0) return captured;
  Frame visible;
  visible.width = width;
  visible.height = height;
  const BYTE* bytes = captured.bytes.data();
  const LONG pixelBytes = BytesPerPixel(info.format);
  visible.stride = width * pixelBytes;
  AppendRows(bytes + static_cast<std::ptrdiff_t>(top) * info.stride + left * pixelBytes, info.stride,
             width * pixelBytes, height, &visible.bytes);
  const bool nv12 = info.format == FRAME_CAPTURE_FORMAT_NV12;
  if (info.format != FRAME_CAPTURE_YUV420 && info.format != FRAME_CAPTURE_FORMAT_I420 && !nv12) return visible;
  // The chroma planes in the order the capture holds them (NV12: its one plane).
  const ULONG first = nv12 ? info.uOffset : std::min(info.uOffset, info.vOffset);
  const ULONG second = nv12 ? info.frameBytes : std::max(info.uOffset, info.vOffset);
  const LONG chromaRows =
      info.chromaStride > 0 ? static_cast<LONG>((second - first) / static_cast<ULONG>(info.chromaStride)) : 0;
  const LONG chromaTop = top / 2;
  LONG chromaHeight = height / 2;
  if (chromaTop + chromaHeight > chromaRows) chromaHeight = chromaRows - chromaTop;
  // NV12 keeps two bytes, U and V, for each chroma sample.
  const LONG sampleBytes = nv12 ? 2 : 1;
  const LONG chromaLeft = left / 2 * sampleBytes;
  LONG chromaWidth = width / 2 * sampleBytes;
  if (chromaLeft + chromaWidth > info.chromaStride) chromaWidth = info.chromaStride - chromaLeft;
  const std::ptrdiff_t chromaStart = static_cast<std::ptrdiff_t>(chromaTop) * info.chromaStride + chromaLeft;
  AppendRows(bytes + first + chromaStart, info.chromaStride, chromaWidth, chromaHeight, &visible.bytes);
  if (!nv12) AppendRows(bytes + second + chromaStart, info.chromaStride, chromaWidth, chromaHeight, &visible.bytes);
  return visible;
}

Frame PictureAsWritten(const Frame& picture, LONG format) {
  if (format != FRAME_CAPTURE_FORMAT_BGR24 && format != FRAME_CAPTURE_FORMAT_GRAY8) return picture;
  Frame rgb;
  rgb.width = picture.width;
  rgb.height = picture.height;
  rgb.stride = picture.width * 4;
  rgb.bytes.resize(static_cast<size_t>(rgb.stride) * static_cast<size_t>(rgb.height));
  const bool grey = format == FRAME_CAPTURE_FORMAT_GRAY8;
  for (LONG row = 0; row < picture.height; ++row) {
    const BYTE* in = picture.bytes.data() + static_cast<std::ptrdiff_t>(row) * picture.stride;
    BYTE* out = rgb.bytes.data() + static_cast<std::ptrdiff_t>(row) * rgb.stride;
    for (LONG x = 0; x < picture.width; ++x) {
      const BYTE* pixel = grey ? in + x : in + 3 * static_cast<std::ptrdiff_t>(x);
      out[4 * x] = pixel[0];
      out[4 * x + 1] = grey ? pixel[0] : pixel[1];
      out[4 * x + 2] = grey ? pixel[0] : pixel[2];
      out[4 * x + 3] = 0xFF;
    }
  }
  return rgb;
}
