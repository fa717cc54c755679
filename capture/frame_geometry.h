// How an input frame's size and rows are read from its video format block.
#pragma once

#include <cstdint>

#include "platform_types.h"

// The bitmap header of a FORMAT_VideoInfo or FORMAT_VideoInfo2 block, or null when
// the format type is neither, or the block is missing or shorter than its type.
const BITMAPINFOHEADER* VideoBitmapHeader(const AM_MEDIA_TYPE& type);

struct FrameGeometry {
  int32_t width;         // biWidth; also the luma pitch of planar frames
  int32_t height;        // biHeight as given (negative: top-down RGB)
  int32_t evenHeight;    // biHeight with its lowest bit cleared
  int32_t sourceStride;  // biSizeImage / biHeight; 0 when biHeight is 0
};
FrameGeometry GeometryOf(const BITMAPINFOHEADER& header);

// Bytes one frame takes in a sample: the image size the header states, or, when
// it states none (allowed for uncompressed RGB), the bitmap's own size with rows
// padded to 32-bit words. False when that size does not fit in a signed 32-bit
// number.
bool FrameImageSize(const BITMAPINFOHEADER& header, uint32_t* size);

// Size of the capture buffer that a frame of `width` x `height` needs in
// `captureFormat` (0 for an unknown format). False when the size is negative or
// does not fit in a signed 32-bit number: such a frame cannot be captured.
bool NeededCaptureSize(int32_t captureFormat, int32_t width, int32_t height, uint32_t* size);

// Where the planes of a planar 4:2:0 capture lie in the capture buffer.
struct PlanarLayout {
  uint32_t vOffset;
  uint32_t uOffset;
  int32_t lumaStride;
  int32_t chromaStride;
  uint32_t bytesWritten;  // luma plus both chroma planes
};
PlanarLayout PlanarLayoutOf(int32_t width, int32_t evenHeight);

// Where the planes of a YV12 frame lie in its sample, and the bytes up to the end
// of its U plane. An I420 frame lies the same with the two chroma planes
// swapped; an NV12 frame has one chroma plane of U, V pairs, at uOffset and
// vOffset alike, with rows chromaStride apart.
struct Yv12Planes {
  int32_t lumaStride;
  int32_t chromaStride;
  uint32_t chromaRows;
  uint32_t vOffset;
  uint32_t uOffset;
  uint32_t bytes;
};

// A YV12 frame whose sample states no padded layout lies tight: luma rows of the
// width, chroma rows of half of it, each chroma plane of half the height rounded
// up (the last row of an odd height has chroma rows of its own, as in the padded
// layout); V, then U. False when the planes do not fit 32-bit offsets.
bool TightYv12PlanesOf(int32_t width, int32_t height, Yv12Planes* planes);

// Decoders pad the rows of every plane of a 4:2:0 frame to whole 32-bit words
// (luma rows of the width, chroma rows of half the width rounded up, by half the
// height rounded up) and say so only through the image size. Of an odd height,
// some give the luma plane the height's rows, the platform's own decoders one
// more, an even number. True, with the layout whose size `header` states
// exactly; false for any other size, whose frame lies tight, the planes derived
// from the width alone. The first chroma plane lies at vOffset, the second at
// uOffset, whichever plane a subtype puts first.
bool PaddedYv12PlanesOf(const BITMAPINFOHEADER& header, Yv12Planes* planes);

// The same two rules for NV12: padded, rows of every plane to whole 32-bit words
// (the chroma rows hold a pair for every two pixels, rounded up); tight, luma
// rows of the width and chroma rows of twice the YV12 chroma row.
bool PaddedNv12PlanesOf(const BITMAPINFOHEADER& header, Yv12Planes* planes);
bool TightNv12PlanesOf(int32_t width, int32_t height, Yv12Planes* planes);
