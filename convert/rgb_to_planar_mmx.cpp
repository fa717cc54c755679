// MMX row-pair kernels, eight pixels of each row per step. Every pixel is widened
// to four 16-bit lanes (blue, green, red, fourth) and meets the coefficient words
// in multiply-adds; the zero fourth coefficient discards the alpha byte of 32-bit
// pixels and the neighbour's byte that a 24-bit load carries along.
#include <mmintrin.h>

#include "rgb_to_planar_kernels.h"

namespace {

typedef __m64 UnalignedM64 __attribute__((aligned(1), may_alias));
typedef uint32_t UnalignedU32 __attribute__((aligned(1), may_alias));

__m64 Load8(const uint8_t* source) { return *reinterpret_cast<const UnalignedM64*>(source); }

// Coefficient words in the order blue, green, red, fourth.
__m64 Coefficients(int blue, int green, int red) {
  return _mm_setr_pi16(static_cast<short>(blue), static_cast<short>(green), static_cast<short>(red),
                       0);
}

struct CPixelPair {
  __m64 left;  // words: blue, green, red, fourth
  __m64 right;
};

CPixelPair WidenBgra32(__m64 bytes) {
  const __m64 zero = _mm_setzero_si64();
  return {_mm_unpacklo_pi8(bytes, zero), _mm_unpackhi_pi8(bytes, zero)};
}

// Two 3-byte pixels from the low 6 bytes.
CPixelPair WidenBgr24(__m64 bytes) {
  const __m64 zero = _mm_setzero_si64();
  return {_mm_unpacklo_pi8(bytes, zero), _mm_unpacklo_pi8(_mm_srli_si64(bytes, 24), zero)};
}

void LoadStep32(const uint8_t* row, CPixelPair pairs[4]) {
  for (int i = 0; i < 4; ++i) pairs[i] = WidenBgra32(Load8(row + 8 * i));
}

// The last pair is loaded from 2 bytes earlier so that no load leaves the 24
// bytes of the step.
void LoadStep24(const uint8_t* row, CPixelPair pairs[4]) {
  pairs[0] = WidenBgr24(Load8(row));
  pairs[1] = WidenBgr24(Load8(row + 6));
  pairs[2] = WidenBgr24(Load8(row + 12));
  pairs[3] = WidenBgr24(_mm_srli_si64(Load8(row + 16), 16));
}

// The two 32-bit partial sums of each multiply-add, totalled per pixel or block.
__m64 Totals(__m64 first, __m64 second) {
  return _mm_add_pi32(_mm_unpacklo_pi32(first, second), _mm_unpackhi_pi32(first, second));
}

// The frame's weights as coefficient words, made once per row pair.
struct CWeights {
  __m64 luma, lumaOffset;  // lumaOffset: the offset times 256, in both 32-bit lanes
  __m64 blue, red;         // of U and of V
};

CWeights WeightsOf(const RgbToYuvConstants& k) {
  return {Coefficients(k.lumaBlue, k.lumaGreen, k.lumaRed), _mm_set1_pi32(k.lumaOffset << 8),
          Coefficients(k.uBlue, k.uGreen, k.uRed), Coefficients(k.vBlue, k.vGreen, k.vRed)};
}

// (sum + offset x 256) >> 8 is (sum >> 8) + offset: two luma values as 32-bit lanes.
__m64 LumaOf(const CPixelPair& pair, const CWeights& w) {
  const __m64 sums = Totals(_mm_madd_pi16(pair.left, w.luma), _mm_madd_pi16(pair.right, w.luma));
  return _mm_srli_pi32(_mm_add_pi32(sums, w.lumaOffset), 8);
}

void StoreLuma(uint8_t* luma, const CPixelPair pairs[4], const CWeights& w) {
  const __m64 low = _mm_packs_pi32(LumaOf(pairs[0], w), LumaOf(pairs[1], w));
  const __m64 high = _mm_packs_pi32(LumaOf(pairs[2], w), LumaOf(pairs[3], w));
  *reinterpret_cast<UnalignedM64*>(luma) = _mm_packs_pu16(low, high);
}

__m64 BlockSum(const CPixelPair& top, const CPixelPair& bottom) {
  return _mm_add_pi16(_mm_add_pi16(top.left, top.right), _mm_add_pi16(bottom.left, bottom.right));
}

// Two blocks' (sum >> 10), arithmetic shift, as 32-bit lanes.
__m64 ChromaOf(__m64 firstBlock, __m64 secondBlock, __m64 weights) {
  return _mm_srai_pi32(
      Totals(_mm_madd_pi16(firstBlock, weights), _mm_madd_pi16(secondBlock, weights)), 10);
}

void StoreChroma(uint8_t* u, uint8_t* v, const CPixelPair top[4], const CPixelPair bottom[4],
                 const CWeights& w) {
  const __m64 blueWeights = w.blue;
  const __m64 redWeights = w.red;
  const __m64 block0 = BlockSum(top[0], bottom[0]);
  const __m64 block1 = BlockSum(top[1], bottom[1]);
  const __m64 block2 = BlockSum(top[2], bottom[2]);
  const __m64 block3 = BlockSum(top[3], bottom[3]);
  const __m64 offset = _mm_set1_pi16(128);
  const __m64 uWords = _mm_add_pi16(
      _mm_packs_pi32(ChromaOf(block0, block1, blueWeights), ChromaOf(block2, block3, blueWeights)),
      offset);
  const __m64 vWords = _mm_add_pi16(
      _mm_packs_pi32(ChromaOf(block0, block1, redWeights), ChromaOf(block2, block3, redWeights)),
      offset);
  const __m64 bytes = _mm_packs_pu16(uWords, vWords);
  *reinterpret_cast<UnalignedU32*>(u) = static_cast<uint32_t>(_mm_cvtsi64_si32(bytes));
  *reinterpret_cast<UnalignedU32*>(v) =
      static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_srli_si64(bytes, 32)));
}

void StoreStep(const CPixelPair top[4], const CPixelPair bottom[4], uint8_t* lumaTop,
               uint8_t* lumaBottom, uint8_t* u, uint8_t* v, const CWeights& w) {
  StoreLuma(lumaTop, top, w);
  StoreLuma(lumaBottom, bottom, w);
  StoreChroma(u, v, top, bottom, w);
}

// The whole steps of a row pair; `Load` widens the eight pixels of a step of one
// row. The MMX state is emptied also when there was no step.
template <void (*Load)(const uint8_t* row, CPixelPair pairs[4])>
void ConvertSteps(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                  uint8_t* u, uint8_t* v, uint32_t pairs, int sourceBytesPerStep,
                  const RgbToYuvConstants& k) {
  const CWeights weights = WeightsOf(k);
  for (uint32_t step = 0; step < pairs; step += kRgbMmxPairsPerStep) {
    CPixelPair topPairs[4], bottomPairs[4];
    Load(top, topPairs);
    Load(bottom, bottomPairs);
    StoreStep(topPairs, bottomPairs, lumaTop, lumaBottom, u, v, weights);
    top += sourceBytesPerStep;
    bottom += sourceBytesPerStep;
    lumaTop += 2 * kRgbMmxPairsPerStep;
    lumaBottom += 2 * kRgbMmxPairsPerStep;
    u += kRgbMmxPairsPerStep;
    v += kRgbMmxPairsPerStep;
  }
  _mm_empty();
}

}  // namespace

void Rgb32RowPairMmx(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                     uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs,
                     const ColourConstants* colour) {
  ConvertSteps<LoadStep32>(top, bottom, lumaTop, lumaBottom, u, v, pairs, 32, colour->toYuv);
}

void Rgb24RowPairMmx(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                     uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs,
                     const ColourConstants* colour) {
  ConvertSteps<LoadStep24>(top, bottom, lumaTop, lumaBottom, u, v, pairs, 24, colour->toYuv);
}
