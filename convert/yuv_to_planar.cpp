#include <cstddef>

#include "converters.h"
#include "large_frame.h"
#include "yuv_to_planar_kernels.h"

namespace {

// Byte positions inside one 4-byte group of two pixels.
struct PackedLayout {
  unsigned leftLuma, rightLuma, u, v;
};
constexpr PackedLayout kYuy2Layout = {0, 2, 1, 3};
constexpr PackedLayout kUyvyLayout = {1, 3, 0, 2};

// The sum needs 9 bits; unsigned arithmetic gives it room.
inline uint8_t RoundedMean(unsigned top, unsigned bottom) {
  return static_cast<uint8_t>((top + bottom + 1) >> 1);
}

// `kInterleaved`: NV12, the U, V pairs from `u` on, `v` unused.
template <const PackedLayout& kLayout, bool kInterleaved = false>
void PackedRowPairPlain(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                        uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  for (uint32_t j = 0; j < pairs; ++j) {
    const uint8_t* t = top + 4 * static_cast<size_t>(j);
    const uint8_t* b = bottom + 4 * static_cast<size_t>(j);
    lumaTop[2 * static_cast<size_t>(j)] = t[kLayout.leftLuma];
    lumaTop[2 * static_cast<size_t>(j) + 1] = t[kLayout.rightLuma];
    lumaBottom[2 * static_cast<size_t>(j)] = b[kLayout.leftLuma];
    lumaBottom[2 * static_cast<size_t>(j) + 1] = b[kLayout.rightLuma];
    if (kInterleaved) {
      u[2 * static_cast<size_t>(j)] = RoundedMean(t[kLayout.u], b[kLayout.u]);
      u[2 * static_cast<size_t>(j) + 1] = RoundedMean(t[kLayout.v], b[kLayout.v]);
    } else {
      u[j] = RoundedMean(t[kLayout.u], b[kLayout.u]);
      v[j] = RoundedMean(t[kLayout.v], b[kLayout.v]);
    }
  }
}

// One form of a converter: the kernels for whole steps (one for frames that stay
// cached, one for larger frames) and the plain kernel that finishes the pairs left
// over in each row pair.
struct PackedForm {
  PackedRowPairKernel steps;
  PackedRowPairKernel largeFrameSteps;
  uint32_t pairsPerStep;
  PackedRowPairKernel rest;
  size_t chromaBytesPerPair = 1;  // 2: NV12, one plane of U, V pairs
};

constexpr PackedRowPairKernel kYuy2PairPlain = PackedRowPairPlain<kYuy2Layout>;
constexpr PackedRowPairKernel kUyvyPairPlain = PackedRowPairPlain<kUyvyLayout>;
constexpr PackedForm kYuy2Plain = {kYuy2PairPlain, kYuy2PairPlain, 1, nullptr};
constexpr PackedForm kYuy2Mmx = {Yuy2RowPairMmx, Yuy2RowPairMmx, kMmxPairsPerStep, kYuy2PairPlain};
constexpr PackedForm kYuy2Sse2 = {Yuy2RowPairSse2, Yuy2RowPairSse2Streaming, kSse2PairsPerStep,
                                  kYuy2PairPlain};
constexpr PackedForm kYuy2Avx2 = {Yuy2RowPairAvx2, Yuy2RowPairAvx2Streaming, kSse2PairsPerStep,
                                  kYuy2PairPlain};
constexpr PackedForm kUyvyPlain = {kUyvyPairPlain, kUyvyPairPlain, 1, nullptr};
constexpr PackedForm kUyvyMmx = {UyvyRowPairMmx, UyvyRowPairMmx, kMmxPairsPerStep, kUyvyPairPlain};
constexpr PackedForm kUyvySse2 = {UyvyRowPairSse2, UyvyRowPairSse2Streaming, kSse2PairsPerStep,
                                  kUyvyPairPlain};
constexpr PackedForm kUyvyAvx2 = {UyvyRowPairAvx2, UyvyRowPairAvx2Streaming, kSse2PairsPerStep,
                                  kUyvyPairPlain};

constexpr PackedRowPairKernel kYuy2Nv12Plain = PackedRowPairPlain<kYuy2Layout, true>;
constexpr PackedRowPairKernel kUyvyNv12Plain = PackedRowPairPlain<kUyvyLayout, true>;
constexpr PackedForm kYuy2Nv12 = {kYuy2Nv12Plain, kYuy2Nv12Plain, 1, nullptr, 2};
constexpr PackedForm kYuy2Nv12Sse2 = {Yuy2RowPairNv12Sse2, Yuy2RowPairNv12Sse2Streaming,
                                      kSse2PairsPerStep, kYuy2Nv12Plain, 2};
constexpr PackedForm kYuy2Nv12Avx2 = {Yuy2RowPairNv12Avx2, Yuy2RowPairNv12Avx2Streaming,
                                      kSse2PairsPerStep, kYuy2Nv12Plain, 2};
constexpr PackedForm kUyvyNv12 = {kUyvyNv12Plain, kUyvyNv12Plain, 1, nullptr, 2};
constexpr PackedForm kUyvyNv12Sse2 = {UyvyRowPairNv12Sse2, UyvyRowPairNv12Sse2Streaming,
                                      kSse2PairsPerStep, kUyvyNv12Plain, 2};
constexpr PackedForm kUyvyNv12Avx2 = {UyvyRowPairNv12Avx2, UyvyRowPairNv12Avx2Streaming,
                                      kSse2PairsPerStep, kUyvyNv12Plain, 2};

// The frame walk shared by every form. Row addresses are computed from the row
// index rather than stepped, so no pointer is ever formed outside the buffers,
// also after the last row pair of a bottom-up walk.
void ConvertPackedFrame(const PackedForm& form, uint8_t* luma, uint8_t* u, uint8_t* v,
                        int32_t lumaStride, int32_t chromaStride, const uint8_t* source,
                        int32_t sourceStride, uint32_t width, int32_t height) {
  // Unsigned negation keeps INT32_MIN well-defined.
  const uint32_t rows =
      height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
  const uint32_t rowPairs = rows / 2;
  const uint32_t pairs = width / 2;
  if (rowPairs == 0 || pairs == 0) return;

  const ptrdiff_t sourceStep = height < 0 ? -static_cast<ptrdiff_t>(sourceStride) : sourceStride;
  const uint8_t* topRow =
      height < 0 ? source + static_cast<ptrdiff_t>(rows - 1) * sourceStride : source;
  const uint32_t stepPairs = pairs - pairs % form.pairsPerStep;
  const uint32_t restPairs = pairs - stepPairs;
  // Four luma bytes and two chroma bytes for each pixel pair of each row pair.
  const uint64_t planeBytes = static_cast<uint64_t>(rowPairs) * pairs * 6;
  const PackedRowPairKernel steps =
      planeBytes >= kLargeFramePlaneBytes ? form.largeFrameSteps : form.steps;

  for (uint32_t k = 0; k < rowPairs; ++k) {
    const uint8_t* top = topRow + static_cast<ptrdiff_t>(2 * k) * sourceStep;
    const uint8_t* bottom = top + sourceStep;
    uint8_t* lumaTop = luma + static_cast<ptrdiff_t>(2 * k) * lumaStride;
    uint8_t* lumaBottom = lumaTop + lumaStride;
    uint8_t* uRow = u + static_cast<ptrdiff_t>(k) * chromaStride;
    uint8_t* vRow = v + static_cast<ptrdiff_t>(k) * chromaStride;
    if (stepPairs != 0) steps(top, bottom, lumaTop, lumaBottom, uRow, vRow, stepPairs);
    if (restPairs != 0) {
      const size_t done = stepPairs;
      const size_t chromaDone = done * form.chromaBytesPerPair;
      form.rest(top + 4 * done, bottom + 4 * done, lumaTop + 2 * done, lumaBottom + 2 * done,
                uRow + chromaDone, vRow + chromaDone, restPairs);
    }
  }
}

}  // namespace

#define VK_DEFINE_PACKED_CONVERTER(name, form)                                                  \
  void name(uint8_t* luma, uint8_t* u, uint8_t* v, int32_t lumaStride, int32_t chromaStride,    \
            const uint8_t* source, int32_t sourceStride, uint32_t width, int32_t height) {      \
    ConvertPackedFrame(form, luma, u, v, lumaStride, chromaStride, source, sourceStride, width, \
                       height);                                                                 \
  }

VK_DEFINE_PACKED_CONVERTER(Yuy2ToYuv420, kYuy2Plain)
VK_DEFINE_PACKED_CONVERTER(Yuy2ToYuv420Mmx, kYuy2Mmx)
VK_DEFINE_PACKED_CONVERTER(Yuy2ToYuv420Sse2, kYuy2Sse2)
VK_DEFINE_PACKED_CONVERTER(Yuy2ToYuv420Avx2, kYuy2Avx2)
VK_DEFINE_PACKED_CONVERTER(UyvyToYuv420, kUyvyPlain)
VK_DEFINE_PACKED_CONVERTER(UyvyToYuv420Mmx, kUyvyMmx)
VK_DEFINE_PACKED_CONVERTER(UyvyToYuv420Sse2, kUyvySse2)
VK_DEFINE_PACKED_CONVERTER(UyvyToYuv420Avx2, kUyvyAvx2)
VK_DEFINE_PACKED_CONVERTER(Yuy2ToNv12, kYuy2Nv12)
VK_DEFINE_PACKED_CONVERTER(Yuy2ToNv12Sse2, kYuy2Nv12Sse2)
VK_DEFINE_PACKED_CONVERTER(Yuy2ToNv12Avx2, kYuy2Nv12Avx2)
VK_DEFINE_PACKED_CONVERTER(UyvyToNv12, kUyvyNv12)
VK_DEFINE_PACKED_CONVERTER(UyvyToNv12Sse2, kUyvyNv12Sse2)
VK_DEFINE_PACKED_CONVERTER(UyvyToNv12Avx2, kUyvyNv12Avx2)

#undef VK_DEFINE_PACKED_CONVERTER
