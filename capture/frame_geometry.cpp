/*
 * Turns a video format block, or plain dimensions, into the numbers a frame copy needs: strides,
 * plane offsets and byte counts. Planar 4:2:0 input has two readings: the padded one applies only
 * when the stated image size matches it exactly, and the tight one is derived from width and
 * height alone. The functions that return bool work in 64 bits and check the range before they
 * narrow a result, so their outputs count only after true.
 */
#include "frame_geometry.h"

#include "media_types.h"

#include <cstddef>
#include <initializer_list>
#include <limits>

const BITMAPINFOHEADER* VideoBitmapHeader(const AM_MEDIA_TYPE& type) {
  if (type.pbFormat == nullptr) return nullptr;
  if (IsEqualGUID(type.formattype, FORMAT_VideoInfo)) {
    // The length is checked before the cast, so a caller can read the whole bitmap header through
    // the returned pointer. The pointer aims into the type's own format block and lasts no longer
    // than that block.
    if (type.cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  }
  if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2)) {
    if (type.cbFormat < sizeof(VIDEOINFOHEADER2)) return nullptr;
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  }
  return nullptr;
}

FrameGeometry GeometryOf(const BITMAPINFOHEADER& header) {
  FrameGeometry geometry;
  geometry.width = header.biWidth;
  geometry.height = header.biHeight;
  // On a negative height this moves away from zero: -5 becomes -6, while 5 becomes 4.
  geometry.evenHeight = header.biHeight & ~1;
  // Widening the unsigned image size first keeps the division signed, so a top-down frame gets a
  // negative stride: 1228800 bytes over -480 rows gives -2560.
  geometry.sourceStride =
      header.biHeight == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(header.biSizeImage) / header.biHeight);
  return geometry;
}

bool FrameImageSize(const BITMAPINFOHEADER& header, uint32_t* size) {
  *size = header.biSizeImage;
  if (header.biSizeImage == 0) {
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take
    // 4 words or 16 bytes. A negative width shows up as a negative row and is refused below.
    const int64_t rowBytes = (static_cast<int64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    // Widened before the sign is changed, because the lowest 32-bit height has no positive
    // counterpart in 32 bits.
    const int64_t rows = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    if (rowBytes < 0 || rowBytes > std::numeric_limits<int32_t>::max()) return false;
    const int64_t bytes = rowBytes * rows;  // both below 2^32
    if (bytes > std::numeric_limits<int32_t>::max()) return false;
    *size = static_cast<uint32_t>(bytes);
  }
  // A size the header states itself skips the checks above and meets its only limit here.
  return *size <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
}

bool NeededCaptureSize(int32_t captureFormat, int32_t width, int32_t height, uint32_t* size) {
  *size = 0;
  if (!IsCaptureFormat(captureFormat)) return true;
  const int64_t pixels = static_cast<int64_t>(width) * height;  // |pixels| <= 2^62
  // A frame this large needs more than a signed 32-bit size in every format;
  // refusing it first keeps the products below from overflowing 64 bits.
  if (pixels < 0 || pixels > std::numeric_limits<int32_t>::max()) return false;
  // Four bytes a pixel unless a format below says otherwise. A 1920 x 1080 frame has 2073600
  // pixels and needs 8294400 bytes here, 3110400 as planar 4:2:0 and 6220800 as 24-bit.
  int64_t needed = pixels * 4;
  if (IsChromaPlanarCapture(captureFormat)) needed = pixels * 3 / 2;
  if (captureFormat == kCaptureGray8) needed = pixels;
  if (captureFormat == kCaptureBgr24) needed = pixels * 3;
  if (needed > std::numeric_limits<int32_t>::max()) return false;
  *size = static_cast<uint32_t>(needed);
  return true;
}

PlanarLayout PlanarLayoutOf(int32_t width, int32_t evenHeight) {
  PlanarLayout layout;
  // Expects an even, non-negative height and a size that has already been found to fit. For 640 x
  // 480, V starts at 307200, U at 384000, and 460800 bytes are written.
  const uint32_t lumaBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(evenHeight);
  const uint32_t chromaBytes = static_cast<uint32_t>(width / 2) * static_cast<uint32_t>(evenHeight / 2);
  layout.vOffset = lumaBytes;
  layout.uOffset = lumaBytes + chromaBytes;
  layout.lumaStride = width;
  layout.chromaStride = width / 2;
  layout.bytesWritten = lumaBytes + 2 * chromaBytes;
  return layout;
}

bool TightYv12PlanesOf(int32_t width, int32_t height, Yv12Planes* planes) {
  if (width <= 0 || height <= 0) return false;
  // An odd width drops its last half pair, while an odd height gains a chroma row. A 5 x 3 frame
  // has 15 luma bytes and chroma planes of 2 x 2, so V is at 15, U at 19, and the frame ends at
  // 23.
  const int64_t chromaStride = width / 2, chromaRows = (static_cast<int64_t>(height) + 1) / 2;
  const int64_t lumaBytes = static_cast<int64_t>(width) * height, chromaBytes = chromaStride * chromaRows;
  if (lumaBytes + 2 * chromaBytes > std::numeric_limits<uint32_t>::max()) return false;
  planes->lumaStride = width;
  planes->chromaStride = static_cast<int32_t>(chromaStride);
  planes->chromaRows = static_cast<uint32_t>(chromaRows);
  planes->vOffset = static_cast<uint32_t>(lumaBytes);
  planes->uOffset = static_cast<uint32_t>(lumaBytes + chromaBytes);
  planes->bytes = static_cast<uint32_t>(lumaBytes + 2 * chromaBytes);
  return true;
}

namespace {

// `chromaRowBytes` is the bytes a chroma row of the width holds before padding;
// `chromaPlanes` how many chroma planes follow the luma plane.
bool PaddedPlanesOf(const BITMAPINFOHEADER& header, int64_t chromaRowBytes, int64_t chromaPlanes, Yv12Planes* planes) {
  const int64_t width = header.biWidth, height = header.biHeight;
  const int64_t lumaStride = (width + 3) / 4 * 4;
  const int64_t chromaStride = (chromaRowBytes + 3) / 4 * 4;
  const int64_t chromaRows = (height + 1) / 2;
  const int64_t chromaBytes = chromaStride * chromaRows;  // below 2^63
  // Tries the height's own luma rows first, then the count rounded up to even; for an even height
  // the two are equal. A 6 x 5 YV12 frame has 8-byte luma rows and 12 bytes in each chroma plane,
  // so it matches a stated size of 64 or 72.
  for (const int64_t lumaRows : {height, chromaRows * 2}) {
    const int64_t lumaBytes = lumaStride * lumaRows;
    if (lumaBytes + chromaPlanes * chromaBytes != header.biSizeImage) continue;
    // The image size is a 32-bit word, so every figure below fits one.
    planes->lumaStride = static_cast<int32_t>(lumaStride);
    planes->chromaStride = static_cast<int32_t>(chromaStride);
    planes->chromaRows = static_cast<uint32_t>(chromaRows);
    planes->vOffset = static_cast<uint32_t>(lumaBytes);
    // With a single chroma plane the added term is zero, and both offsets name that plane.
    planes->uOffset = static_cast<uint32_t>(lumaBytes + (chromaPlanes - 1) * chromaBytes);
    planes->bytes = header.biSizeImage;
    return true;
  }
  return false;
}

}  // namespace

bool PaddedYv12PlanesOf(const BITMAPINFOHEADER& header, Yv12Planes* planes) {
  if (header.biWidth <= 0 || header.biHeight <= 0) return false;
  return PaddedPlanesOf(header, (static_cast<int64_t>(header.biWidth) + 1) / 2, 2, planes);
}

bool PaddedNv12PlanesOf(const BITMAPINFOHEADER& header, Yv12Planes* planes) {
  if (header.biWidth <= 0 || header.biHeight <= 0) return false;
  // A row of pairs holds an even number of bytes: a width of 5 gives 6, which padding then takes
  // to 8.
  return PaddedPlanesOf(header, (static_cast<int64_t>(header.biWidth) + 1) / 2 * 2, 1, planes);
}

bool TightNv12PlanesOf(int32_t width, int32_t height, Yv12Planes* planes) {
  if (!TightYv12PlanesOf(width, height, planes)) return false;
  // One row of pairs takes the place of a V row and a U row, so the row count and the total bytes
  // stay as the YV12 layout set them.
  planes->chromaStride *= 2;
  planes->uOffset = planes->vOffset;
  return true;
}
