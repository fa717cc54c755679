// The RGB front end: lays out the planes in the capture buffer, turns a
// bottom-up bitmap the right way up and limits the rows to the destination.
#include <cstddef>

#include "converters.h"

// Places V straight after the luma rows and U after V, with chroma rows half a luma stride apart.
// For a stride of 640 and a height of 480, V starts at byte 307200 and U at 384000.
void RgbToYuv420(const uint8_t* source, uint32_t sourceWidth, int32_t sourceHeight,
                 int32_t sourceStride, uint8_t* destination, uint32_t destinationWidth,
                 int32_t destinationHeight, int32_t lumaStride, uint32_t variant,
                 uint32_t cpuFeatures, uint32_t cpuExtensions, const ColourConstants* colour) {
  // Clearing the low bit rounds down to whole row pairs, 481 to 480. Plane offsets use this even
  // height, so an odd last row takes no space in the layout.
  const int32_t evenHeight = destinationHeight & ~1;
  if (evenHeight < 2) return;
  uint8_t* const vPlane = destination + static_cast<ptrdiff_t>(lumaStride) * evenHeight;
  uint8_t* const uPlane = vPlane + static_cast<ptrdiff_t>(evenHeight / 2) * (lumaStride / 2);
  RgbToPlanes(source, sourceWidth, sourceHeight, sourceStride, destination, uPlane, vPlane,
              destinationWidth, destinationHeight, lumaStride, variant, cpuFeatures, cpuExtensions,
              colour);
}

// Picks the worker by pixel format and processor features, then hands it the rows in top-down
// order. An unknown variant, or fewer than two rows on either side, returns with nothing written.
void RgbToPlanes(const uint8_t* source, uint32_t sourceWidth, int32_t sourceHeight,
                 int32_t sourceStride, uint8_t* luma, uint8_t* uPlane, uint8_t* vPlane,
                 uint32_t destinationWidth, int32_t destinationHeight, int32_t lumaStride,
                 uint32_t variant, uint32_t cpuFeatures, uint32_t cpuExtensions,
                 const ColourConstants* colour) {
  RgbRowsConverter worker = nullptr;
  switch (variant) {
    case kRgbVariant24:
      worker =
          ChooseRoutine<RgbRowsConverter>(cpuFeatures, cpuExtensions, Rgb24ToYuv420,
                                          Rgb24ToYuv420Mmx, Rgb24ToYuv420Sse2, Rgb24ToYuv420Avx2);
      break;
    case kRgbVariant32:
      worker = ChooseRoutine<RgbRowsConverter>(cpuFeatures, cpuExtensions, Rgb32ToYuv420AnyWidth,
                                               Rgb32ToYuv420AnyWidthMmx, Rgb32ToYuv420AnyWidthSse2,
                                               Rgb32ToYuv420AnyWidthAvx2);
      break;
    default: return;
  }
  const int32_t evenHeight = destinationHeight & ~1;
  if (evenHeight < 2) return;

  // Unsigned magnitude: also the most negative height has one.
  const uint32_t sourceRows = sourceHeight < 0 ? 0u - static_cast<uint32_t>(sourceHeight)
                                               : static_cast<uint32_t>(sourceHeight);
  // `evenHeight` is at least 2 here, so the cast to unsigned keeps its value.
  const uint32_t rows = sourceRows < static_cast<uint32_t>(evenHeight)
                            ? sourceRows
                            : static_cast<uint32_t>(evenHeight);
  if (rows < 2) return;
  // A positive height is a bottom-up bitmap: its top row is the last in memory.
  const uint8_t* firstRow = source;
  int32_t step = sourceStride;
  if (sourceHeight > 0) {
    // For 480 rows at a stride of 1920 in a destination as high, reading starts at byte 919680 and
    // steps by -1920. The widening cast keeps the product out of 32-bit arithmetic.
    firstRow = source + static_cast<ptrdiff_t>(rows - 1) * sourceStride;
    step = -sourceStride;
  }
  worker(luma, uPlane, vPlane, firstRow, rows, sourceWidth, destinationWidth, lumaStride, step,
         colour);
}
