// SSE2 row-pair kernels, sixteen pixels of each row per step. The 32-bit and
// 24-bit kernels hold four pixels per register as 32-bit lanes: masking gives the
// blue and red bytes as 16-bit words and a shift the green and fourth bytes, so
// two multiply-adds per four pixels give the luma sums, and the fourth byte meets
// a zero coefficient. The 16-bit kernels hold eight pixels per register as one
// 16-bit lane each, with the shifts of the widening folded into the coefficients.
// A step is worked in two halves of eight columns to stay within the registers.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "rgb_to_planar_kernels.h"

namespace {

__m128i LoadUnaligned(const uint8_t* source) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
}

void StoreUnaligned(uint8_t* destination, __m128i value) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), value);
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

// Sixteen luma bytes from the (sum >> 8) words of the two halves of a row.
__m128i LumaBytes(__m128i leftWords, __m128i rightWords) {
  return _mm_add_epi8(_mm_packus_epi16(leftWords, rightWords), _mm_set1_epi8(16));
}

// Eight U bytes then eight V bytes from the (sum >> 10) lanes of both halves.
void StoreChroma(uint8_t* u, uint8_t* v, __m128i uWords, __m128i vWords) {
  const __m128i offset = Words(128);
  const __m128i bytes = _mm_packus_epi16(_mm_add_epi16(uWords, offset), _mm_add_epi16(vWords, offset));
  StoreLow8(u, bytes);
  StoreLow8(v, _mm_srli_si128(bytes, 8));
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

// Channel sums of four 2 x 2 blocks: the two rows are added per pixel, then
// neighbouring pixels (even and odd lanes) per block.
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

// Eight columns of a row pair: luma words of both rows, U and V of four blocks.
struct CHalfStep {
  __m128i lumaTop, lumaBottom;  // (sum >> 8) as 16-bit words
  __m128i u, v;                 // (sum >> 10) as 32-bit lanes
};

CHalfStep ConvertHalfStep(__m128i topLeft, __m128i topRight, __m128i bottomLeft, __m128i bottomRight) {
  const CQuad t0 = SplitQuad(topLeft), t1 = SplitQuad(topRight);
  const CQuad b0 = SplitQuad(bottomLeft), b1 = SplitQuad(bottomRight);
  const __m128i blueRed =
      BlockSums(_mm_add_epi16(t0.blueRed, b0.blueRed), _mm_add_epi16(t1.blueRed, b1.blueRed));
  const __m128i greenOther =
      BlockSums(_mm_add_epi16(t0.greenOther, b0.greenOther), _mm_add_epi16(t1.greenOther, b1.greenOther));
  return {_mm_packs_epi32(ScaledLumaOf(t0), ScaledLumaOf(t1)),
          _mm_packs_epi32(ScaledLumaOf(b0), ScaledLumaOf(b1)),
          ChromaOf(blueRed, greenOther, 112, -74, -38), ChromaOf(blueRed, greenOther, -18, -94, 112)};
}

void StoreStep(const CHalfStep& left, const CHalfStep& right, uint8_t* lumaTop, uint8_t* lumaBottom,
               uint8_t* u, uint8_t* v) {
  StoreUnaligned(lumaTop, LumaBytes(left.lumaTop, right.lumaTop));
  StoreUnaligned(lumaBottom, LumaBytes(left.lumaBottom, right.lumaBottom));
  StoreChroma(u, v, _mm_packs_epi32(left.u, right.u), _mm_packs_epi32(left.v, right.v));
}

// Four 3-byte pixels from the low 12 bytes into 32-bit lanes; each lane's fourth
// byte is the next pixel's blue, which the arithmetic ignores.
__m128i WidenBgr24(__m128i bytes) {
  const __m128i first = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
  const __m128i rest = _mm_srli_si128(bytes, 6);
  const __m128i second = _mm_unpacklo_epi32(rest, _mm_srli_si128(rest, 3));
  return _mm_unpacklo_epi64(first, second);
}

// Pixels 0 to 7 or 8 to 15 of a 24-bit step. The last quad is loaded from 4
// bytes earlier so that no load leaves the 48 bytes of the step.
__m128i LoadBgr24Quad(const uint8_t* row, int quad) {
  if (quad == 3) return WidenBgr24(_mm_srli_si128(LoadUnaligned(row + 32), 4));
  return WidenBgr24(LoadUnaligned(row + 12 * quad));
}

// ---- Eight 16-bit pixels per register ----

struct CFields {
  __m128i red;
  __m128i green;
  __m128i blue;
};

// Where the fields sit and how far green is widened.
struct CFieldLayout {
  int redShift;    // 10 for 5-5-5, 11 for 5-6-5
  int greenMask;   // 0x1F or 0x3F
  int greenWiden;  // 3 or 2
};

constexpr CFieldLayout kRgb555Layout = {10, 0x1F, 3};
constexpr CFieldLayout kRgb565Layout = {11, 0x3F, 2};

CFields SplitWords(__m128i words, const CFieldLayout& layout) {
  const __m128i fiveBits = Words(0x1F);
  return {_mm_and_si128(_mm_srli_epi16(words, layout.redShift), fiveBits),
          _mm_and_si128(_mm_srli_epi16(words, 5), Words(layout.greenMask)), _mm_and_si128(words, fiveBits)};
}

// The luma sum stays below 65536, so 16-bit lanes hold it exactly.
__m128i ScaledLumaOf(const CFields& fields, const CFieldLayout& layout) {
  const __m128i red = _mm_mullo_epi16(fields.red, Words(66 * 8));
  const __m128i green = _mm_mullo_epi16(fields.green, Words(129 << layout.greenWiden));
  const __m128i blue = _mm_mullo_epi16(fields.blue, Words(25 * 8));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(red, green), blue), 8);
}

// A multiply-add over the row sums adds the two pixels of each block as it weighs
// them; the result is (sum >> 10) per block, four blocks per register.
__m128i ChromaOf(const CFields& rowSum, const CFieldLayout& layout, int blue, int green, int red) {
  const __m128i fromRed = _mm_madd_epi16(rowSum.red, Words(red * 8));
  const __m128i fromGreen = _mm_madd_epi16(rowSum.green, Words(green * (1 << layout.greenWiden)));
  const __m128i fromBlue = _mm_madd_epi16(rowSum.blue, Words(blue * 8));
  return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(fromRed, fromGreen), fromBlue), 10);
}

CFields AddFields(const CFields& a, const CFields& b) {
  return {_mm_add_epi16(a.red, b.red), _mm_add_epi16(a.green, b.green), _mm_add_epi16(a.blue, b.blue)};
}

CHalfStep ConvertHalfStep16(__m128i top, __m128i bottom, const CFieldLayout& layout) {
  const CFields topFields = SplitWords(top, layout);
  const CFields bottomFields = SplitWords(bottom, layout);
  const CFields sum = AddFields(topFields, bottomFields);
  return {ScaledLumaOf(topFields, layout), ScaledLumaOf(bottomFields, layout),
          ChromaOf(sum, layout, 112, -74, -38), ChromaOf(sum, layout, -18, -94, 112)};
}

// The whole steps of a row pair: `convert` turns the two source rows of a step
// into its two halves.
template <typename ConvertStep>
void ConvertSteps(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                  uint8_t* u, uint8_t* v, uint32_t pairs, int sourceBytesPerStep, ConvertStep convert) {
  for (uint32_t step = 0; step < pairs; step += kRgbSse2PairsPerStep) {
    PrefetchNextStep(top, sourceBytesPerStep);
    PrefetchNextStep(bottom, sourceBytesPerStep);
    CHalfStep left, right;
    convert(top, bottom, left, right);
    StoreStep(left, right, lumaTop, lumaBottom, u, v);
    top += sourceBytesPerStep;
    bottom += sourceBytesPerStep;
    lumaTop += 2 * kRgbSse2PairsPerStep;
    lumaBottom += 2 * kRgbSse2PairsPerStep;
    u += kRgbSse2PairsPerStep;
    v += kRgbSse2PairsPerStep;
  }
}

void ConvertSteps16(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                    uint8_t* u, uint8_t* v, uint32_t pairs, const CFieldLayout& layout) {
  ConvertSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, 32,
               [&layout](const uint8_t* topRow, const uint8_t* bottomRow, CHalfStep& left, CHalfStep& right) {
                 left = ConvertHalfStep16(LoadUnaligned(topRow), LoadUnaligned(bottomRow), layout);
                 right = ConvertHalfStep16(LoadUnaligned(topRow + 16), LoadUnaligned(bottomRow + 16), layout);
               });
}

}  // namespace

void Rgb32RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                      uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  ConvertSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, 64,
               [](const uint8_t* topRow, const uint8_t* bottomRow, CHalfStep& left, CHalfStep& right) {
                 left = ConvertHalfStep(LoadUnaligned(topRow), LoadUnaligned(topRow + 16),
                                        LoadUnaligned(bottomRow), LoadUnaligned(bottomRow + 16));
                 right = ConvertHalfStep(LoadUnaligned(topRow + 32), LoadUnaligned(topRow + 48),
                                         LoadUnaligned(bottomRow + 32), LoadUnaligned(bottomRow + 48));
               });
}

void Rgb24RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                      uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  ConvertSteps(top, bottom, lumaTop, lumaBottom, u, v, pairs, 48,
               [](const uint8_t* topRow, const uint8_t* bottomRow, CHalfStep& left, CHalfStep& right) {
                 left = ConvertHalfStep(LoadBgr24Quad(topRow, 0), LoadBgr24Quad(topRow, 1),
                                        LoadBgr24Quad(bottomRow, 0), LoadBgr24Quad(bottomRow, 1));
                 right = ConvertHalfStep(LoadBgr24Quad(topRow, 2), LoadBgr24Quad(topRow, 3),
                                         LoadBgr24Quad(bottomRow, 2), LoadBgr24Quad(bottomRow, 3));
               });
}

void Rgb555RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                       uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  ConvertSteps16(top, bottom, lumaTop, lumaBottom, u, v, pairs, kRgb555Layout);
}

void Rgb565RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                       uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs) {
  ConvertSteps16(top, bottom, lumaTop, lumaBottom, u, v, pairs, kRgb565Layout);
}
