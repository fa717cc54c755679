#include "visible_picture.h"

#include <cstddef>

namespace {

// `rows` rows of `rowBytes` from `source` (rows `stride` apart) appended to `out`.
void AppendRows(const BYTE* source, LONG stride, LONG rowBytes, LONG rows, std::vector<BYTE>* out) {
  for (LONG row = 0; row < rows; ++row) {
    const BYTE* line = source + static_cast<std::ptrdiff_t>(row) * stride;
    out->insert(out->end(), line, line + rowBytes);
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
  if (info.format == FRAME_CAPTURE_RGB32) {
    visible.stride = width * 4;
    AppendRows(bytes + static_cast<std::ptrdiff_t>(top) * info.stride + left * 4, info.stride, width * 4, height,
               &visible.bytes);
    return visible;
  }
  visible.stride = width;
  AppendRows(bytes + static_cast<std::ptrdiff_t>(top) * info.stride + left, info.stride, width, height, &visible.bytes);
  const LONG chromaRows = info.chromaStride > 0
                              ? static_cast<LONG>((info.uOffset - info.vOffset) / static_cast<ULONG>(info.chromaStride))
                              : 0;
  const LONG chromaTop = top / 2;
  const LONG chromaLeft = left / 2;
  LONG chromaHeight = height / 2;
  if (chromaTop + chromaHeight > chromaRows) chromaHeight = chromaRows - chromaTop;
  LONG chromaWidth = width / 2;
  if (chromaLeft + chromaWidth > info.chromaStride) chromaWidth = info.chromaStride - chromaLeft;
  const std::ptrdiff_t chromaStart = static_cast<std::ptrdiff_t>(chromaTop) * info.chromaStride + chromaLeft;
  AppendRows(bytes + info.vOffset + chromaStart, info.chromaStride, chromaWidth, chromaHeight, &visible.bytes);
  AppendRows(bytes + info.uOffset + chromaStart, info.chromaStride, chromaWidth, chromaHeight, &visible.bytes);
  return visible;
}
