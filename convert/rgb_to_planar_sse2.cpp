// SSE2 row-pair kernels, sixteen pixels of each row per step. The 32-bit and
// 24-bit kernels hold four pixels per register as 32-bit lanes: masking gives the
// blue and red bytes as 16-bit words and a shift the green and fourth bytes, so
// two multiply-adds per four pixels give the luma sums, and the fourth byte meets
// a zero coefficient. The 16-bit kernels hold eight pixels per register as one
// 16-bit lane each, with the shifts of the widening folded into the coefficients.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "rgb_to_planar_kernels.h"

namespace {

__m128i LoadUnaligned(const uint8_t* source) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
}

void StoreLow8(uint8_t* destination, __m128i value) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), value);
}

// Eight 16-bit words: first, second, first, second...
__m128i WordPairs(int first, int second) {
  return _mm_setr_epi16(static_cast<short>(first), static_cast<short>(second),
                        static_cast<short>(first), static_cast<short>(second),
                        static_cast<short>(first), static_cast<short>(second),
                        static_cast<short>(first), static_cast<short>(second));
}

__m128i Words(int value) { return WordPairs(value, value); }

void PrefetchNextStep(const uint8_t* row, int stepBytes) {
  // A hint only: it never faults, also past the end of the row.
  _mm_prefetch(reinterpret_cast<const char*>(row + stepBytes), _MM_HINT_NTA);
}

// ---- Four pixels as 32-bit lanes (blue, green, red, ignored) ----

struct CQuad {
  __m128i blueRed;     // words: blue, red
  __m128i greenOther;  // words: green, fourth byte
};

CQuad SplitQuad(__m128i pixels) {
  return {_mm_and_si128(pixels, _mm_set1_epi32(0x00FF00FF)), _mm_srli_epi16(pixels, 8)};
}

// 66 R + 129 G + 25 B of each pixel, shifted right by 8.
__m128i ScaledLumaOf(const CQuad& quad) {
  const __m128i blueRed = _mm_madd_epi16(quad.blueRed, WordPairs(25, 66));
  const __m128i green = _mm_madd_epi16(quad.greenOther, WordPairs(129, 0));
  return _mm_srli_epi32(_mm_add_epi32(blueRed, green), 8);
}

// Sixteen luma bytes from four quads of one row.
__m128i LumaOf(const CQuad quads[4]) {
  const __m128i low = _mm_packs_epi32(ScaledLumaOf(quads[0]), ScaledLumaOf(quads[1]));
  const __m128i high = _mm_packs_epi32(ScaledLumaOf(quads[2]), ScaledLumaOf(quads[3]));
  return _mm_add_epi8(_mm_packus_epi16(low, high), _mm_set1_epi8(16));
}

// Channel sums of the four 2 x 2 blocks of eight columns: the two rows are added
// per pixel, then neighbouring pixels (even and odd lanes) per block.
__m128i BlockSums(__m128i rowSumLeft, __m128i rowSumRight) {
  const __m128 left = _mm_castsi128_ps(rowSumLeft);
  const __m128 right = _mm_castsi128_ps(rowSumRight);
  const __m128i even = _mm_castps_si128(_mm_shuffle_ps(left, right, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(left, right, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi16(even, odd);
}

// (sum >> 10) with an arithmetic shift, as 32-bit lanes.
__m128i ChromaOf(__m128i blueRed, __m128i greenOther, int blue, int green, int red) {
  const __m128i fromBlueRed = _mm_madd_epi16(blueRed, WordPairs(blue, red));
  const __m128i fromGreen = _mm_madd_epi16(greenOther, WordPairs(green, 0));
  return _mm_srai_epi32(_mm_add_epi32(fromBlueRed, fromGreen), 10);
}

// Eight U and eight V bytes from the quads of a top and a bottom row.
void StoreChroma(const CQuad top[4], const CQuad bottom[4], uint8_t* u, uint8_t* v) {
  __m128i blueRed[2], greenOther[2];
  for (int half = 0; half < 2; ++half) {
    const CQuad& t0 = top[2 * half];
    const CQuad& t1 = top[2 * half + 1];
    const CQuad& b0 = bottom[2 * half];
    const CQuad& b1 = bottom[2 * half + 1];
    blueRed[half] = BlockSums(_mm_add_epi16(t0.blueRed, b0.blueRed), _mm_add_epi16(t1.blueRed, b1.blueRed));
    greenOther[half] =
        BlockSums(_mm_add_epi16(t0.greenOther, b0.greenOther), _mm_add_epi16(t1.greenOther, b1.greenOther));
  }
  const __m128i offset = Words(128);
  const __m128i uWords = _mm_add_epi16(
      _mm_packs_epi32(ChromaOf(blueRed[0], greenOther[0], 112, -74, -38),
                      ChromaOf(blueRed[1], greenOther[1], 112, -74, -38)),
      offset);
  const __m128i vWords = _mm_add_epi16(
      _mm_packs_epi32(ChromaOf(blueRed[0], greenOther[0], -18, -94, 112),
                      ChromaOf(blueRed[1], greenOther[1], -18, -94, 112)),
      offset);
  const __m128i bytes = _mm_packus_epi16(uWords, vWords);
  StoreLow8(u, bytes);
  StoreLow8(v, _mm_srli_si128(bytes, 8));
}

void StoreStep(const CQuad top[4], const CQuad bottom[4], uint8_t* lumaTop, uint8_t* lumaBottom,
               uint8_t* u, uint8_t* v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaTop), LumaOf(top));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaBottom), LumaOf(bottom));
  StoreChroma(top, bottom, u, v);
}

void LoadQuads32(const uint8_t* row, CQuad quads[4]) {
  for (int i = 0; i < 4; ++i) quads[i] = SplitQuad(LoadUnaligned(row + 16 * i));
}

// Four 3-byte pixels from the low 12 bytes into 32-bit lanes; each lane's fourth
// byte is the next pixel's blue, which the arithmetic ignores.
__m128i WidenBgr24(__m128i bytes) {
  const __m128i first = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
  const __m128i rest = _mm_srli_si128(bytes, 6);
  const __m128i second = _mm_unpacklo_epi32(rest, _mm_srli_si128(rest, 3));
  return _mm_unpacklo_epi64(first, second);
}

// The last quad is loaded from 4 bytes earlier so that no load leaves the 48
// bytes of the step.
void LoadQuads24(const uint8_t* row, CQuad quads[4]) {
  quads[0] = SplitQuad(WidenBgr24(LoadUnaligned(row)));
  quads[1] = SplitQuad(WidenBgr24(LoadUnaligned(row + 12)));
  quads[2] = SplitQuad(WidenBgr24(LoadUnaligned(row + 24)));
  quads[3] = SplitQuad(WidenBgr24(_mm_srli_si128(LoadUnaligned(row + 32), 4)));
}

// ---- Eight 16-bit pixels per register ----

struct CFields {
  __m128i red;
  __m128i green;
  __m128i blue;
};

// Coefficients of the fields as stored: the widening shifts are folded in.
struct CFieldWeights {
  int greenShift;  // 5 for both layouts
  int redShift;    // 10 for 5-5-5, 11 for 5-6-5
  int greenMask;   // 0x1F or 0x3F
  int greenWiden;  // 3 or 2
};

constexpr CFieldWeights kRgb555Weights = {5, 10, 0x1F, 3};
constexpr CFieldWeights kRgb565Weights = {5, 11, 0x3F, 2};

CFields SplitWords(__m128i words, const CFieldWeights& weights) {
  const __m128i fiveBits = Words(0x1F);
  return {_mm_and_si128(_mm_srli_epi16(words, weights.redShift), fiveBits),
          _mm_and_si128(_mm_srli_epi16(words, weights.greenShift), Words(weights.greenMask)),
          _mm_and_si128(words, fiveBits)};
}

// The luma sum stays below 65536, so 16-bit lanes hold it exactly.
__m128i ScaledLumaOf(const CFields& fields, const CFieldWeights& weights) {
  const __m128i red = _mm_mullo_epi16(fields.red, Words(66 * 8));
  const __m128i green = _mm_mullo_epi16(fields.green, Words(129 << weights.greenWiden));
  const __m128i blue = _mm_mullo_epi16(fields.blue, Words(25 * 8));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(red, green), blue), 8);
}

__m128i LumaOf(const CFields& left, const CFields& right, const CFieldWeights& weights) {
  const __m128i luma = _mm_packus_epi16(ScaledLumaOf(left, weights), ScaledLumaOf(right, weights));
  return _mm_add_epi8(luma, _mm_set1_epi8(16));
}

// A multiply-add over the row sums adds the two pixels of each block as it weighs
// them; the result is (sum >> 10) per block, four blocks per register.
__m128i ChromaOf(const CFields& rowSum, const CFieldWeights& weights, int blue, int green, int red) {
  const __m128i fromRed = _mm_madd_epi16(rowSum.red, Words(red * 8));
  const __m128i fromGreen =
      _mm_madd_epi16(rowSum.green, Words(green * (1 << weights.greenWiden)));
  const __m128i fromBlue = _mm_madd_epi16(rowSum.blue, Words(blue * 8));
  return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(fromRed, fromGreen), fromBlue), 10);
}

CFields AddFields(const CFields& a, const CFields& b) {
  return {_mm_add_epi16(a.red, b.red), _mm_add_epi16(a.green, b.green), _mm_add_epi16(a.blue, b.blue)};
}

void ConvertRowPair16(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                      uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs,
                      const CFieldWeights& weights) {
  const __m128i offset = Words(128);
  for (uint32_t step = 0; step < pairs; step += kRgbSse2PairsPerStep) {
    PrefetchNextStep(top, 32);
    PrefetchNextStep(bottom, 32);
    const CFields topLeft = SplitWords(LoadUnaligned(top), weights);
    const CFields topRight = SplitWords(LoadUnaligned(top + 16), weights);
    const CFields bottomLeft = SplitWords(LoadUnaligned(bottom), weights);
    const CFields bottomRight = SplitWords(LoadUnaligned(bottom + 16), weights);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaTop), LumaOf(topLeft, topRight, weights));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaBottom), LumaOf(bottomLeft, bottomRight, weights));
    const CFields left = AddFields(topLeft, bottomLeft);
    const CFields right = AddFields(topRight, bottomRight);
    const __m128i uWords = _mm_add_epi16(_mm_packs_epi32(ChromaOf(left, weights, 112, -74, -38),
                                                         ChromaOf(right, weights, 112, -74, -38)),
                                         offset);
    const __m128i vWords = _mm_add_epi16(_mm_packs_epi32(ChromaOf(left, weights, -18, -94, 112),
                                                         ChromaOf(right, weights, -18, -94, 112)),
                                         offset);
    const __m128i bytes = _mm_packus_epi16(uWords, vWords);
    StoreLow8(u, bytes);
    StoreLow8(v, _mm_srli_si128(bytes, 8));
    top += 32;
    bottom += 32;
    lumaTop += 16;
    lumaBottom += 16;
    u += 8;
    v += 8;
  }
}

}  // namespace

void Rgb32RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                      uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  for (uint32_t step = 0; step < pairs; step += kRgbSse2PairsPerStep) {
    PrefetchNextStep(top, 64);
    PrefetchNextStep(bottom, 64);
    CQuad topQuads[4], bottomQuads[4];
    LoadQuads32(top, topQuads);
    LoadQuads32(bottom, bottomQuads);
    StoreStep(topQuads, bottomQuads, lumaTop, lumaBottom, u, v);
    top += 64;
    bottom += 64;
    lumaTop += 16;
    lumaBottom += 16;
    u += 8;
    v += 8;
  }
}

void Rgb24RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                      uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  for (uint32_t step = 0; step < pairs; step += kRgbSse2PairsPerStep) {
    PrefetchNextStep(top, 48);
    PrefetchNextStep(bottom, 48);
    CQuad topQuads[4], bottomQuads[4];
    LoadQuads24(top, topQuads);
    LoadQuads24(bottom, bottomQuads);
    StoreStep(topQuads, bottomQuads, lumaTop, lumaBottom, u, v);
    top += 48;
    bottom += 48;
    lumaTop += 16;
    lumaBottom += 16;
    u += 8;
    v += 8;
  }
}

void Rgb555RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                       uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  ConvertRowPair16(top, bottom, lumaTop, lumaBottom, u, v, pairs, kRgb555Weights);
}

void Rgb565RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                       uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  ConvertRowPair16(top, bottom, lumaTop, lumaBottom, u, v, pairs, kRgb565Weights);
}
