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

// A 24-bit pixel (`kBytesPerPixel` 3) is a 32-bit one's first three bytes.
template <int kBytesPerPixel = 4>
void StorePixel(uint8_t* pixel, int32_t luma, const ChromaTerms& chroma,
                const YuvToRgbConstants& k) {
  const int32_t scaled = Lane(k.lumaScale) * luma - Lane(k.lumaOffset);
  pixel[0] = ClampToByte(((scaled >> 1) + chroma.blue) >> 6);
  pixel[1] = ClampToByte((scaled + chroma.green) >> 7);
  pixel[2] = ClampToByte((scaled + chroma.red) >> 7);
  if (kBytesPerPixel == 4) pixel[3] = 0xFF;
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
  uint32_t pairs = static_cast<uint32_t>(width) / 2;
  // Rows of whole pairs without gaps between them are one long row: a kernel's
  // set-up and its finishing steps come once a frame, not once a row.
  if (width % 2 == 0 && sourceStride == 2 * width && destinationStride == 4 * width) {
    pairs *= static_cast<uint32_t>(height);
    height = 1;
  }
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

// `kChromaStep` 1: the planes' samples; 2: NV12's U, V pairs, `v` one past `u`.
template <uint32_t kChromaStep, int kBytesPerPixel>
void PlanarRowPairPlain(uint8_t* destinationTop, uint8_t* destinationBottom, const uint8_t* lumaTop,
                        const uint8_t* lumaBottom, const uint8_t* u, const uint8_t* v,
                        uint32_t pairs, const ColourConstants* colour) {
  const YuvToRgbConstants& k = colour->toRgb;
  for (uint32_t j = 0; j < pairs; ++j) {
    const ChromaTerms chroma = TermsOf(u[kChromaStep * j], v[kChromaStep * j], k);
    const size_t at = 2 * kBytesPerPixel * static_cast<size_t>(j);
    StorePixel<kBytesPerPixel>(destinationTop + at, lumaTop[2 * j], chroma, k);
    StorePixel<kBytesPerPixel>(destinationTop + at + kBytesPerPixel, lumaTop[2 * j + 1], chroma, k);
    StorePixel<kBytesPerPixel>(destinationBottom + at, lumaBottom[2 * j], chroma, k);
    StorePixel<kBytesPerPixel>(destinationBottom + at + kBytesPerPixel, lumaBottom[2 * j + 1],
                               chroma, k);
  }
}

// An odd width's last column has a chroma sample of its own where the chroma
// rows hold one more than the pairs (decoders give them ceil(w / 2) samples); in
// a tight frame, whose chroma rows are w / 2 long, it has none and stays
// unwritten. An odd height's last row has none either and stays unwritten.
// `kBytesPerPixel` 3 writes 24-bit pixels. NV12's rows (`kChromaStep` 2) hold pairs, each V one
// byte past its U: the SIMD kernels take them from `uPlane` alone, and `vPlane` is not used.
template <uint32_t kChromaStep, int kBytesPerPixel>
void WalkPlanar(uint8_t* destination, const uint8_t* luma, const uint8_t* uPlane,
                const uint8_t* vPlane, int32_t width, int32_t height, int32_t destinationStride,
                int32_t lumaStride, int32_t chromaStride, PlanarRowPairKernel stepKernel,
                uint32_t pairsPerStep, const ColourConstants* colour) {
  if (width <= 0 || height <= 0) return;
  const uint32_t pairs = static_cast<uint32_t>(width) / 2;
  const uint32_t stepped = pairs - pairs % pairsPerStep;
  const bool lastColumnHasChroma =
      width % 2 != 0 && static_cast<int64_t>(chromaStride) >= int64_t{kChromaStep} * (pairs + 1);
  for (int32_t i = 0; i < height / 2; ++i) {
    const uint8_t* lumaTop = luma + static_cast<ptrdiff_t>(2 * i) * lumaStride;
    const uint8_t* lumaBottom = lumaTop + lumaStride;
    uint8_t* top = destination + static_cast<ptrdiff_t>(2 * i) * destinationStride;
    uint8_t* bottom = top + destinationStride;
    const uint8_t* u = uPlane + static_cast<ptrdiff_t>(i) * chromaStride;
    const uint8_t* v = kChromaStep == 2 ? u + 1 : vPlane + static_cast<ptrdiff_t>(i) * chromaStride;
    stepKernel(top, bottom, lumaTop, lumaBottom, u, v, stepped, colour);
    const size_t chromaDone = size_t{kChromaStep} * stepped;
    const size_t done = 2 * kBytesPerPixel * static_cast<size_t>(stepped);
    PlanarRowPairPlain<kChromaStep, kBytesPerPixel>(
        top + done, bottom + done, lumaTop + 2 * stepped, lumaBottom + 2 * stepped, u + chromaDone,
        v + chromaDone, pairs - stepped, colour);
    if (lastColumnHasChroma) {
      const size_t last = size_t{kChromaStep} * pairs;
      const ChromaTerms chroma = TermsOf(u[last], v[last], colour->toRgb);
      const size_t at = 2 * kBytesPerPixel * static_cast<size_t>(pairs);
      StorePixel<kBytesPerPixel>(top + at, lumaTop[2 * pairs], chroma, colour->toRgb);
      StorePixel<kBytesPerPixel>(bottom + at, lumaBottom[2 * pairs], chroma, colour->toRgb);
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

#define VK_DEFINE_YV12(name, bytesPerPixel, kernel, pairsPerStep)                           \
  void name(uint8_t* destination, const uint8_t* luma, const uint8_t* u, const uint8_t* v,  \
            int32_t width, int32_t height, int32_t destinationStride, int32_t lumaStride,   \
            int32_t chromaStride, const ColourConstants* colour) {                          \
    WalkPlanar<1, bytesPerPixel>(destination, luma, u, v, width, height, destinationStride, \
                                 lumaStride, chromaStride, kernel, pairsPerStep, colour);   \
  }

VK_DEFINE_YV12(Yv12ToRgb32, 4, (PlanarRowPairPlain<1, 4>), 1)
VK_DEFINE_YV12(Yv12ToRgb32Sse2, 4, Yv12RowPairToRgb32Sse2, kSse2YuvPairsPerStep)
VK_DEFINE_YV12(Yv12ToRgb32Avx2, 4, Yv12RowPairToRgb32Avx2, kSse2YuvPairsPerStep)
VK_DEFINE_YV12(Yv12ToRgb24, 3, (PlanarRowPairPlain<1, 3>), 1)
VK_DEFINE_YV12(Yv12ToRgb24Avx2, 3, Yv12RowPairToRgb24Avx2, kAvx2YuvPairsPerStep)

#undef VK_DEFINE_YV12

#define VK_DEFINE_NV12(name, bytesPerPixel, kernel, pairsPerStep)                                  \
  void name(uint8_t* destination, const uint8_t* luma, const uint8_t* uv, int32_t width,           \
            int32_t height, int32_t destinationStride, int32_t lumaStride, int32_t chromaStride,   \
            const ColourConstants* colour) {                                                       \
    WalkPlanar<2, bytesPerPixel>(destination, luma, uv, nullptr, width, height, destinationStride, \
                                 lumaStride, chromaStride, kernel, pairsPerStep, colour);          \
  }

VK_DEFINE_NV12(Nv12ToRgb32, 4, (PlanarRowPairPlain<2, 4>), 1)
VK_DEFINE_NV12(Nv12ToRgb32Sse2, 4, Nv12RowPairToRgb32Sse2, kSse2YuvPairsPerStep)
VK_DEFINE_NV12(Nv12ToRgb32Avx2, 4, Nv12RowPairToRgb32Avx2, kSse2YuvPairsPerStep)
VK_DEFINE_NV12(Nv12ToRgb24, 3, (PlanarRowPairPlain<2, 3>), 1)
VK_DEFINE_NV12(Nv12ToRgb24Avx2, 3, Nv12RowPairToRgb24Avx2, kAvx2YuvPairsPerStep)

#undef VK_DEFINE_NV12
