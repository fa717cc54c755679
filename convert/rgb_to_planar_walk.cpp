#include "rgb_to_planar_walk.h"

#include <cstddef>

#include "large_frame.h"

void WalkRgbRowPairs(const CRgbRowPairKernels& kernels, uint8_t* luma, uint8_t* u, uint8_t* v,
                     int32_t lumaStride, int32_t chromaStride, const uint8_t* firstRow,
                     int32_t sourceStep, uint32_t width, uint32_t rowPairs,
                     const ColourConstants* colour) {
  const uint32_t pairs = width / 2;
  // Four luma bytes and two chroma bytes for each pixel pair of each row pair.
  const uint64_t planeBytes = static_cast<uint64_t>(rowPairs) * pairs * 6;
  const RgbRowPairKernel wide =
      planeBytes >= kLargeFramePlaneBytes && kernels.largeFrameSimd != nullptr
          ? kernels.largeFrameSimd
          : kernels.simd;
  const uint32_t simdPairs = kernels.simd != nullptr ? pairs - pairs % kernels.simdPairsPerStep : 0;
  const uint32_t rest = pairs - simdPairs;
  const uint32_t narrowPairs =
      kernels.narrow != nullptr ? rest - rest % kernels.narrowPairsPerStep : 0;
  const uint32_t wholePairs = simdPairs + narrowPairs;
  const ptrdiff_t narrowSource = static_cast<ptrdiff_t>(simdPairs) * 2 * kernels.bytesPerPixel;
  const ptrdiff_t narrowLuma = static_cast<ptrdiff_t>(simdPairs) * 2;
  const ptrdiff_t tailSource = static_cast<ptrdiff_t>(wholePairs) * 2 * kernels.bytesPerPixel;
  const ptrdiff_t tailLuma = static_cast<ptrdiff_t>(wholePairs) * 2;
  const ptrdiff_t narrowChroma = static_cast<ptrdiff_t>(simdPairs) * kernels.chromaBytesPerPair;
  const ptrdiff_t tailChroma = static_cast<ptrdiff_t>(wholePairs) * kernels.chromaBytesPerPair;
  const ptrdiff_t lastLuma = static_cast<ptrdiff_t>(pairs) * 2;
  const ptrdiff_t lastSource = lastLuma * kernels.bytesPerPixel;
  // Every address is formed from its row number, so none is ever computed for a
  // row outside the frame.
  for (uint32_t pair = 0; pair < rowPairs; ++pair) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(pair) * 2;
    const uint8_t* top = firstRow + row * sourceStep;
    const uint8_t* bottom = firstRow + (row + 1) * sourceStep;
    uint8_t* lumaTop = luma + row * lumaStride;
    uint8_t* lumaBottom = luma + (row + 1) * lumaStride;
    uint8_t* uRow = u + static_cast<ptrdiff_t>(pair) * chromaStride;
    uint8_t* vRow = v + static_cast<ptrdiff_t>(pair) * chromaStride;
    if (simdPairs != 0) wide(top, bottom, lumaTop, lumaBottom, uRow, vRow, simdPairs, colour);
    if (narrowPairs != 0) {
      kernels.narrow(top + narrowSource, bottom + narrowSource, lumaTop + narrowLuma,
                     lumaBottom + narrowLuma, uRow + narrowChroma, vRow + simdPairs, narrowPairs,
                     colour);
    }
    if (wholePairs != pairs) {
      kernels.plain(top + tailSource, bottom + tailSource, lumaTop + tailLuma,
                    lumaBottom + tailLuma, uRow + tailChroma, vRow + wholePairs, pairs - wholePairs,
                    colour);
    }
    if (width % 2 != 0) {
      kernels.lastColumnLuma(lumaTop + lastLuma, top + lastSource, 1, colour);
      kernels.lastColumnLuma(lumaBottom + lastLuma, bottom + lastSource, 1, colour);
    }
  }
}

void WalkRgbFrame(const CRgbRowPairKernels& kernels, uint8_t* luma, uint8_t* u, uint8_t* v,
                  int32_t lumaStride, int32_t chromaStride, const uint8_t* source,
                  int32_t sourceStride, uint32_t width, int32_t height,
                  const ColourConstants* colour) {
  // Unsigned magnitude: also the most negative height has one.
  const uint32_t rows =
      height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
  if (rows < 2) return;
  const uint8_t* firstRow = source;
  int32_t step = sourceStride;
  if (height < 0) {
    firstRow = source + static_cast<ptrdiff_t>(rows - 1) * sourceStride;
    step = -sourceStride;
  }
  WalkRgbRowPairs(kernels, luma, u, v, lumaStride, chromaStride, firstRow, step, width, rows / 2,
                  colour);
}
