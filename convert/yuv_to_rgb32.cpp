// YUV frames into 32-bit RGB, row order unchanged, every pixel opaque (fourth byte
// 0xFF), as from the RGB routes: a reader that takes the frame as BGRA sees no
// stale bytes of whatever the block held before.
// One frame walk per family; the forms differ only in the kernel for whole steps.
#include <cstddef>

#include "converters.h"
#include "large_frame.h"
#include "yuv_to_rgb32_kernels.h"

namespace {

uint8_t ClampToByte(int32_t value) {
  return value < 0 ? 0 : value > 255 ? 255 : static_cast<uint8_t>(value);
}

int32_t Lane(const ColourLanes& lanes) { return lanes.lane[0]; }
int32_t SignedLane(const ColourLanes& lanes) { return static_cast<int16_t>(lanes.lane[0]); }

// The high multiply of a byte in the upper half of a lane.
int32_t HighProduct(int32_t byte, const ColourLanes& factor) { return (byte * Lane(factor)) >> 8; }

// The chroma parts of one chroma sample, shared by every pixel that uses it:
// the lane arithmetic of the SIMD forms (colour_constants.h), in plain integers.
struct ChromaTerms {
  int32_t blue;
  int32_t green;
  int32_t red;
};

ChromaTerms TermsOf(int32_t cb, int32_t cr, const YuvToRgbConstants& k) {
  return {HighProduct(cb, k.blueFromU) + SignedLane(k.blueBias),
          SignedLane(k.greenBias) - HighProduct(cb, k.greenFromU) - HighProduct(cr, k.greenFromV),
          HighProduct(cr, k.redFromV) + SignedLane(k.redBias)};
}

// A lone trailing chroma byte stands for both U and V.
ChromaTerms TermsOfSingle(int32_t chroma, const YuvToRgbConstants& k) {
  return TermsOf(chroma, chroma, k);
}

void StorePixel(uint8_t* pixel, int32_t luma, const ChromaTerms& chroma,
                const YuvToRgbConstants& k) {
  const int32_t scaled = Lane(k.lumaScale) * luma - Lane(k.lumaOffset);
  pixel[0] = ClampToByte(((scaled >> 1) + chroma.blue) >> 6);
  pixel[1] = ClampToByte((scaled + chroma.green) >> 7);
  pixel[2] = ClampToByte((scaled + chroma.red) >> 7);
  pixel[3] = 0xFF;
}

// Byte positions inside a packed 4-byte group, and of the trailing pixel's two bytes.
struct PackedLayout {
  int luma0, u, luma1, v;
  int trailingLuma, trailingChroma;
};
constexpr PackedLayout kYuy2Layout = {0, 1, 2, 3, 0, 1};
constexpr PackedLayout kUyvyLayout = {1, 0, 3, 2, 1, 0};

template <const PackedLayout& kLayout>
void PackedPairsPlain(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                      const ColourConstants* colour) {
  const YuvToRgbConstants& k = colour->toRgb;
  for (; pairs != 0; --pairs) {
    const ChromaTerms chroma = TermsOf(source[kLayout.u], source[kLayout.v], k);
    StorePixel(destination, source[kLayout.luma0], chroma, k);
    StorePixel(destination + 4, source[kLayout.luma1], chroma, k);
    source += 4;
    destination += 8;
  }
}

void WalkPacked(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,
                int32_t destinationStride, int32_t sourceStride, const PackedLayout& layout,
                PackedPairsKernel plain, PackedPairsKernel stepKernel, uint32_t pairsPerStep,
                const ColourConstants* colour) {
  if (width <= 0 || height <= 0) return;
  const uint32_t pairs = static_cast<uint32_t>(width) / 2;
  const uint32_t stepped = pairs - pairs % pairsPerStep;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* in = source + static_cast<ptrdiff_t>(row) * sourceStride;
    uint8_t* out = destination + static_cast<ptrdiff_t>(row) * destinationStride;
    stepKernel(out, in, stepped, colour);
    plain(out + 8 * stepped, in + 4 * stepped, pairs - stepped, colour);
    if (width % 2 != 0) {
      const uint8_t* last = in + 4 * pairs;
      StorePixel(out + 8 * pairs, last[layout.trailingLuma],
                 TermsOfSingle(last[layout.trailingChroma], colour->toRgb), colour->toRgb);
    }
  }
}

void Yv12RowPairPlain(uint8_t* destinationTop, uint8_t* destinationBottom, const uint8_t* lumaTop,
                      const uint8_t* lumaBottom, const uint8_t* u, const uint8_t* v, uint32_t pairs,
                      const ColourConstants* colour) {
  const YuvToRgbConstants& k = colour->toRgb;
  for (uint32_t j = 0; j < pairs; ++j) {
    const ChromaTerms chroma = TermsOf(u[j], v[j], k);
    StorePixel(destinationTop + 8 * j, lumaTop[2 * j], chroma, k);
    StorePixel(destinationTop + 8 * j + 4, lumaTop[2 * j + 1], chroma, k);
    StorePixel(destinationBottom + 8 * j, lumaBottom[2 * j], chroma, k);
    StorePixel(destinationBottom + 8 * j + 4, lumaBottom[2 * j + 1], chroma, k);
  }
}

// An odd width's last column has a chroma sample of its own where the chroma
// rows hold one more than the pairs (decoders give them ceil(w / 2) samples); in
// a tight frame, whose chroma rows are w / 2 long, it has none and stays
// unwritten. An odd height's last row has none either and stays unwritten.
void WalkYv12(uint8_t* destination, const uint8_t* luma, const uint8_t* uPlane,
              const uint8_t* vPlane, int32_t width, int32_t height, int32_t destinationStride,
              int32_t lumaStride, int32_t chromaStride, PlanarRowPairKernel stepKernel,
              uint32_t pairsPerStep, const ColourConstants* colour) {
  if (width <= 0 || height <= 0) return;
  const uint32_t pairs = static_cast<uint32_t>(width) / 2;
  const uint32_t stepped = pairs - pairs % pairsPerStep;
  const bool lastColumnHasChroma = width % 2 != 0 && chromaStride > static_cast<int32_t>(pairs);
  for (int32_t i = 0; i < height / 2; ++i) {
    const uint8_t* lumaTop = luma + static_cast<ptrdiff_t>(2 * i) * lumaStride;
    const uint8_t* lumaBottom = lumaTop + lumaStride;
    uint8_t* top = destination + static_cast<ptrdiff_t>(2 * i) * destinationStride;
    uint8_t* bottom = top + destinationStride;
    const uint8_t* u = uPlane + static_cast<ptrdiff_t>(i) * chromaStride;
    const uint8_t* v = vPlane + static_cast<ptrdiff_t>(i) * chromaStride;
    stepKernel(top, bottom, lumaTop, lumaBottom, u, v, stepped, colour);
    Yv12RowPairPlain(top + 8 * stepped, bottom + 8 * stepped, lumaTop + 2 * stepped,
                     lumaBottom + 2 * stepped, u + stepped, v + stepped, pairs - stepped, colour);
    if (lastColumnHasChroma) {
      const ChromaTerms chroma = TermsOf(u[pairs], v[pairs], colour->toRgb);
      StorePixel(top + 8 * pairs, lumaTop[2 * pairs], chroma, colour->toRgb);
      StorePixel(bottom + 8 * pairs, lumaBottom[2 * pairs], chroma, colour->toRgb);
    }
  }
}

// The AVX2 packed kernels work in an order of their own for a frame whose RGB32
// picture is kLargeFramePlaneBytes or more, which comes from and goes to memory.
PackedPairsKernel Avx2PackedKernelFor(int32_t width, int32_t height, PackedPairsKernel cached,
                                      PackedPairsKernel largeFrame) {
  const bool large =
      width > 0 && height > 0 &&
      static_cast<uint64_t>(width) * 4 * static_cast<uint64_t>(height) >= kLargeFramePlaneBytes;
  return large ? largeFrame : cached;
}

}  // namespace

#define VK_DEFINE_PACKED(name, layout, sse2Kernel, avx2Kernel)                                \
  void name(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,       \
            int32_t destinationStride, int32_t sourceStride, const ColourConstants* colour) { \
    WalkPacked(destination, source, width, height, destinationStride, sourceStride, layout,   \
               PackedPairsPlain<layout>, PackedPairsPlain<layout>, 1, colour);                \
  }                                                                                           \
  void name##Sse2(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height, \
                  int32_t destinationStride, int32_t sourceStride,                            \
                  const ColourConstants* colour) {                                            \
    WalkPacked(destination, source, width, height, destinationStride, sourceStride, layout,   \
               PackedPairsPlain<layout>, sse2Kernel, kSse2YuvPairsPerStep, colour);           \
  }                                                                                           \
  void name##Avx2(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height, \
                  int32_t destinationStride, int32_t sourceStride,                            \
                  const ColourConstants* colour) {                                            \
    WalkPacked(destination, source, width, height, destinationStride, sourceStride, layout,   \
               PackedPairsPlain<layout>,                                                      \
               Avx2PackedKernelFor(width, height, avx2Kernel, avx2Kernel##LargeFrame),        \
               kSse2YuvPairsPerStep, colour);                                                 \
  }

VK_DEFINE_PACKED(Yuy2ToRgb32, kYuy2Layout, Yuy2PairsToRgb32Sse2, Yuy2PairsToRgb32Avx2)
VK_DEFINE_PACKED(UyvyToRgb32, kUyvyLayout, UyvyPairsToRgb32Sse2, UyvyPairsToRgb32Avx2)

#undef VK_DEFINE_PACKED

#define VK_DEFINE_YV12(name, kernel, pairsPerStep)                                                \
  void name(uint8_t* destination, const uint8_t* luma, const uint8_t* u, const uint8_t* v,        \
            int32_t width, int32_t height, int32_t destinationStride, int32_t lumaStride,         \
            int32_t chromaStride, const ColourConstants* colour) {                                \
    WalkYv12(destination, luma, u, v, width, height, destinationStride, lumaStride, chromaStride, \
             kernel, pairsPerStep, colour);                                                       \
  }

VK_DEFINE_YV12(Yv12ToRgb32, Yv12RowPairPlain, 1)
VK_DEFINE_YV12(Yv12ToRgb32Sse2, Yv12RowPairToRgb32Sse2, kSse2YuvPairsPerStep)
VK_DEFINE_YV12(Yv12ToRgb32Avx2, Yv12RowPairToRgb32Avx2, kSse2YuvPairsPerStep)

#undef VK_DEFINE_YV12
