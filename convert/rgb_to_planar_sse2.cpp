// SSE2 row-pair kernels, eight pixels of each row per step, stored as soon as
// they are converted so that little stays live within the eight registers of the
// 32-bit build.
//
// 32-bit and 24-bit rows: each step is split into its even and its odd columns,
// four pixels per register as 32-bit lanes. Masking gives blue and red as 16-bit
// words and a shift green and the fourth byte, so two multiply-adds give four luma
// sums, the fourth byte meeting a zero coefficient. The even and odd columns of
// both rows, added lane by lane, are the four 2 x 2 block sums: no shuffle is
// needed for the blocks, and the luma sums of the even and odd columns interleave
// back into column order with one shift and one or.
//
// 16-bit rows: eight pixels per register, one 16-bit lane each. Each field is
// masked where it lies and weighted by the unsigned high multiply: a field of
// weight 2^k times c, taken >> 16, is exactly the field times c / 2^(16 - k).
// (Constant low multiplies would be turned into chains of shifts by the compiler,
// which are slower here.)
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>

#include "rgb_to_planar_kernels.h"

namespace {

__m128i LoadUnaligned(const uint8_t* source) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
}

__m128i LoadLow8(const uint8_t* source) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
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

// The frame's weights as lane words, made once per row pair.
struct CWeights {
  __m128i lumaBlueRed, lumaGreen;  // pairs (blue, red), (green, 0)
  __m128i uBlueRed, uGreen, vBlueRed, vGreen;
  __m128i lumaOffset;  // bytes
  int lumaRed, lumaGreenFactor, lumaBlueFactor;
  int uBlue, uGreenWord, uRed, vBlue, vGreenWord, vRed;
};

CWeights WeightsOf(const RgbToYuvConstants& k) {
  CWeights w;
  w.lumaBlueRed = WordPairs(k.lumaBlue, k.lumaRed);
  w.lumaGreen = WordPairs(k.lumaGreen, 0);
  w.uBlueRed = WordPairs(k.uBlue, k.uRed);
  w.uGreen = WordPairs(k.uGreen, 0);
  w.vBlueRed = WordPairs(k.vBlue, k.vRed);
  w.vGreen = WordPairs(k.vGreen, 0);
  w.lumaOffset = _mm_set1_epi8(static_cast<char>(k.lumaOffset));
  w.lumaRed = k.lumaRed;
  w.lumaGreenFactor = k.lumaGreen << 8;
  w.lumaBlueFactor = k.lumaBlue << 8;
  w.uBlue = k.uBlue;
  w.uGreenWord = k.uGreen;
  w.uRed = k.uRed;
  w.vBlue = k.vBlue;
  w.vGreenWord = k.vGreen;
  w.vRed = k.vRed;
  return w;
}

// From memory the converters wait on their loads: a kilobyte ahead of the step
// measured faster than the next step, and the lines are wanted once only.
enum { kPrefetchBytesAhead = 1024 };

void PrefetchAhead(const uint8_t* step) {
  // A hint only: it never faults, also past the end of the row.
  _mm_prefetch(reinterpret_cast<const char*>(step + kPrefetchBytesAhead), _MM_HINT_NTA);
}

// The eight columns of a step: (sum >> 8) luma words of both rows in column
// order, (sum >> n) chroma of four blocks as 32-bit lanes, that is the sample
// less 128.
struct CStep {
  __m128i lumaTop, lumaBottom;
  __m128i u, v;
};

// Both luma rows in one pack, then the four U and four V bytes: the chroma less
// 128 lies in -128..127, so signed saturation keeps it exactly and flipping the
// top bit adds the 128.
// `kInterleaved`: U and V side by side from `u` on.
template <bool kInterleaved>
void StoreStep(const CStep& step, uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* u, uint8_t* v,
               const CWeights& w) {
  const __m128i luma = _mm_add_epi8(_mm_packus_epi16(step.lumaTop, step.lumaBottom), w.lumaOffset);
  StoreLow8(lumaTop, luma);
  _mm_storeh_pi(reinterpret_cast<__m64*>(lumaBottom), _mm_castsi128_ps(luma));
  const __m128i chroma = _mm_packs_epi32(step.u, step.v);
  const __m128i bytes =
      _mm_xor_si128(_mm_packs_epi16(chroma, chroma), _mm_set1_epi8(static_cast<char>(0x80)));
  if (kInterleaved) {
    StoreLow8(u, _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4)));
  } else {
    _mm_storeu_si32(u, bytes);
    _mm_storeu_si32(v, _mm_srli_si128(bytes, 4));
  }
}

// ---- Pixels as 32-bit lanes (blue, green, red, ignored) ----

struct CEvenOdd {
  __m128i even;  // columns 0, 2, 4, 6 of the step
  __m128i odd;   // columns 1, 3, 5, 7
};

__m128i EvenLanes(__m128i first, __m128i second) {
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(2, 0, 2, 0)));
}

__m128i OddLanes(__m128i first, __m128i second) {
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(3, 1, 3, 1)));
}

CEvenOdd EvenOddOfBgra32(const uint8_t* row) {
  const __m128i first = LoadUnaligned(row), second = LoadUnaligned(row + 16);
  return {EvenLanes(first, second), OddLanes(first, second)};
}

// Two 6-byte pixel pairs, one in each 64-bit lane.
__m128i PairLanes(const uint8_t* firstPair, const uint8_t* secondPair) {
  return _mm_unpacklo_epi64(LoadLow8(firstPair), LoadLow8(secondPair));
}

// The eight 24-bit pixels of a step. Each 8-byte load takes one pixel pair; an
// odd pixel starts 3 bytes after its even one, and the fourth byte of every lane
// is a neighbour's, which the arithmetic ignores. The last two pairs are loaded 2
// bytes early so that no load leaves the step's 24 bytes.
CEvenOdd EvenOddOfBgr24(const uint8_t* row) {
  const __m128i pairs01 = PairLanes(row, row + 6);
  const __m128i early23 = PairLanes(row + 10, row + 16);
  return {EvenLanes(pairs01, _mm_srli_epi64(early23, 16)),
          EvenLanes(_mm_srli_epi64(pairs01, 24), _mm_srli_epi64(early23, 40))};
}

struct CChannels {
  __m128i blueRed;     // words: blue, red
  __m128i greenOther;  // words: green, fourth byte
};

CChannels ChannelsOf(__m128i pixels) {
  return {_mm_and_si128(pixels, _mm_set1_epi32(0x00FF00FF)), _mm_srli_epi16(pixels, 8)};
}

CChannels AddChannels(const CChannels& a, const CChannels& b) {
  return {_mm_add_epi16(a.blueRed, b.blueRed), _mm_add_epi16(a.greenOther, b.greenOther)};
}

// The weighted sum of each pixel: its weights add up to at most 256, so the sum
// is below 65536 and the upper word is zero.
__m128i LumaSums(const CChannels& pixels, const CWeights& w) {
  return _mm_add_epi32(_mm_madd_epi16(pixels.blueRed, w.lumaBlueRed),
                       _mm_madd_epi16(pixels.greenOther, w.lumaGreen));
}

__m128i LumaWords(__m128i evenSums, __m128i oddSums) {
  return _mm_srli_epi16(_mm_or_si128(evenSums, _mm_slli_epi32(oddSums, 16)), 8);
}

// (sum >> 10) of four blocks with an arithmetic shift, as 32-bit lanes.
__m128i ChromaOf(const CChannels& blockSums, __m128i blueRed, __m128i green) {
  return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(blockSums.blueRed, blueRed),
                                      _mm_madd_epi16(blockSums.greenOther, green)),
                        10);
}

// One row of a step: its luma words, and its channels added to the block sums.
// Each column set is folded in as soon as it is weighed, so that few values are
// live at once. Called twice a step: the compiler would not inline it by itself,
// and a call passes its registers through memory.
__attribute__((always_inline)) inline __m128i ConvertRow(const CEvenOdd& row, CChannels& blockSums,
                                                         const CWeights& w) {
  const CChannels even = ChannelsOf(row.even);
  const __m128i evenLuma = LumaSums(even, w);
  blockSums = AddChannels(blockSums, even);
  const CChannels odd = ChannelsOf(row.odd);
  blockSums = AddChannels(blockSums, odd);
  return LumaWords(evenLuma, LumaSums(odd, w));
}

// Shared by the 32-bit and 24-bit kernels, so forced inline as well. The bottom
// row is loaded only once the top row is done.
template <typename RowLoader>
__attribute__((always_inline)) inline CStep ConvertStep(const uint8_t* top, const uint8_t* bottom,
                                                        RowLoader load, const CWeights& w) {
  CChannels blockSums = {_mm_setzero_si128(), _mm_setzero_si128()};
  const __m128i lumaTop = ConvertRow(load(top), blockSums, w);
  const __m128i lumaBottom = ConvertRow(load(bottom), blockSums, w);
  return {lumaTop, lumaBottom, ChromaOf(blockSums, w.uBlueRed, w.uGreen),
          ChromaOf(blockSums, w.vBlueRed, w.vGreen)};
}

// ---- Eight 16-bit pixels per register ----

// Where the fields lie. Chroma takes red and green at weight 32 and blue at
// weight 1, so its sums are (wB SB + wG SG + wR SR) / 8 x 32: that is (sum >> 10)
// as (sum' >> 12).
struct CFieldLayout {
  int redMask;    // 0x7C00 for 5-5-5, 0xF800 for 5-6-5
  int redTo32;    // right shift from the masked red to weight 32
  int redToLuma;  // the masked red weighs 2^(16 - redToLuma) per unit
  int greenMask;  // green's bits where they lie
  int greenTo32;  // right shift from the masked green to weight 32
};

// Luma: each field, placed high in its lane, weighs a whole power of two per
// unit, and the unsigned high multiply by its weight times the complement of that
// power gives the field times its weight exactly: green shifted to weight 2^8 and
// blue shifted to weight 2^8 take their weights times 256, red as it is masked
// its weight times 512 (5-5-5) or 256 (5-6-5).
constexpr CFieldLayout kRgb555Layout = {0x7C00, 5, 9, 0x03E0, 0};
constexpr CFieldLayout kRgb565Layout = {0xF800, 6, 8, 0x07E0, 1};

struct CFields {
  __m128i red;    // weight 32
  __m128i green;  // weight 32
  __m128i blue;   // weight 1
};

template <const CFieldLayout& kLayout>
__m128i ScaledLumaOf(__m128i words, __m128i green, const CWeights& w) {
  const __m128i red = _mm_mulhi_epu16(_mm_and_si128(words, Words(kLayout.redMask)),
                                      Words(w.lumaRed << kLayout.redToLuma));
  const __m128i greenPart = _mm_mulhi_epu16(_mm_slli_epi16(green, 6), Words(w.lumaGreenFactor));
  const __m128i blue = _mm_mulhi_epu16(_mm_slli_epi16(words, 11), Words(w.lumaBlueFactor));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(red, greenPart), blue), 8);
}

template <const CFieldLayout& kLayout>
CFields FieldsOf(__m128i words) {
  return {_mm_srli_epi16(_mm_and_si128(words, Words(kLayout.redMask)), kLayout.redTo32),
          _mm_srli_epi16(_mm_and_si128(words, Words(kLayout.greenMask)), kLayout.greenTo32),
          _mm_and_si128(words, Words(0x1F))};
}

// A multiply-add over the sums of the two rows adds the two columns of each block
// as it weighs them.
__m128i ChromaOf(const CFields& rowSums, int blue, int green, int red) {
  const __m128i fromRed = _mm_madd_epi16(rowSums.red, Words(red));
  const __m128i fromGreen = _mm_madd_epi16(rowSums.green, Words(green));
  const __m128i fromBlue = _mm_madd_epi16(rowSums.blue, Words(blue * 32));
  return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(fromRed, fromGreen), fromBlue), 12);
}

template <const CFieldLayout& kLayout>
CStep ConvertStep16(__m128i top, __m128i bottom, const CWeights& w) {
  const CFields topFields = FieldsOf<kLayout>(top), bottomFields = FieldsOf<kLayout>(bottom);
  const CFields sums = {_mm_add_epi16(topFields.red, bottomFields.red),
                        _mm_add_epi16(topFields.green, bottomFields.green),
                        _mm_add_epi16(topFields.blue, bottomFields.blue)};
  return {ScaledLumaOf<kLayout>(top, topFields.green, w),
          ScaledLumaOf<kLayout>(bottom, bottomFields.green, w),
          ChromaOf(sums, w.uBlue, w.uGreenWord, w.uRed),
          ChromaOf(sums, w.vBlue, w.vGreenWord, w.vRed)};
}

// The whole steps of a row pair: `convert` turns the two source rows of a step
// into its eight columns. Every address is indexed by the pair, so one counter
// serves all six streams.
template <uint32_t kBytesPerPixel, typename StepConverter, bool kInterleaved = false>
void ConvertSteps(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                  uint8_t* u, uint8_t* v, uint32_t pairs, const RgbToYuvConstants& k,
                  StepConverter convert) {
  const CWeights w = WeightsOf(k);
  for (uint32_t pair = 0; pair < pairs; pair += kRgbSse2PairsPerStep) {
    const uint32_t source = 2 * kBytesPerPixel * pair;
    PrefetchAhead(top + source);
    PrefetchAhead(bottom + source);
    StoreStep<kInterleaved>(convert(top + source, bottom + source, w), lumaTop + 2 * pair,
                            lumaBottom + 2 * pair, u + (kInterleaved ? 2 : 1) * pair, v + pair, w);
  }
}

// Sixteen pixels' luma bytes from four registers of four: the sums, below 65536,
// shifted down to bytes' values and packed in column order.
__m128i LumaBytesOf(const uint8_t* row, const CWeights& w) {
  __m128i words[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i first = LumaSums(ChannelsOf(LoadUnaligned(row + 32 * half)), w);
    const __m128i second = LumaSums(ChannelsOf(LoadUnaligned(row + 32 * half + 16)), w);
    words[half] = _mm_packs_epi32(_mm_srli_epi32(first, 8), _mm_srli_epi32(second, 8));
  }
  return _mm_add_epi8(_mm_packus_epi16(words[0], words[1]), w.lumaOffset);
}

// The luma words of eight pixels, in column order, from `row` on.
__m128i LumaWordsOfBgr24(const uint8_t* row, const CWeights& w) {
  const CEvenOdd pixels = EvenOddOfBgr24(row);
  return LumaWords(LumaSums(ChannelsOf(pixels.even), w), LumaSums(ChannelsOf(pixels.odd), w));
}

template <const CFieldLayout& kLayout>
__m128i LumaWordsOf16(const uint8_t* row, const CWeights& w) {
  const __m128i words = LoadUnaligned(row);
  return ScaledLumaOf<kLayout>(words, FieldsOf<kLayout>(words).green, w);
}

// Sixteen pixels a step, as two sets of eight luma words; `finish` (the plain
// row) takes the rest.
template <uint32_t kBytesPerPixel, typename LumaWordsOfEight, typename RestOfRow>
void LumaRowSteps(uint8_t* luma, const uint8_t* row, uint32_t pixels, const ColourConstants* colour,
                  LumaWordsOfEight words, RestOfRow finish) {
  const CWeights w = WeightsOf(colour->toYuv);
  const uint32_t steps = pixels / 16;
  for (uint32_t s = 0; s < steps; ++s) {
    const size_t at = 16 * static_cast<size_t>(s);
    const uint8_t* pixelsAt = row + kBytesPerPixel * at;
    PrefetchAhead(pixelsAt);
    const __m128i bytes =
        _mm_packus_epi16(words(pixelsAt, w), words(pixelsAt + 8 * kBytesPerPixel, w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + at), _mm_add_epi8(bytes, w.lumaOffset));
  }
  const size_t done = 16 * static_cast<size_t>(steps);
  finish(luma + done, row + kBytesPerPixel * done, pixels - static_cast<uint32_t>(done), colour);
}

}  // namespace

void Rgb24LumaRowSse2(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                      const ColourConstants* colour) {
  LumaRowSteps<3>(luma, row, pixels, colour, LumaWordsOfBgr24, Rgb24LumaRow);
}

void Rgb555LumaRowSse2(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                       const ColourConstants* colour) {
  LumaRowSteps<2>(luma, row, pixels, colour, LumaWordsOf16<kRgb555Layout>, Rgb555LumaRow);
}

void Rgb565LumaRowSse2(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                       const ColourConstants* colour) {
  LumaRowSteps<2>(luma, row, pixels, colour, LumaWordsOf16<kRgb565Layout>, Rgb565LumaRow);
}

void Rgb32LumaRowSse2(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                      const ColourConstants* colour) {
  const CWeights w = WeightsOf(colour->toYuv);
  const uint32_t steps = pixels / 16;
  for (uint32_t s = 0; s < steps; ++s) {
    const size_t at = 16 * static_cast<size_t>(s);
    PrefetchAhead(row + 4 * at);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + at), LumaBytesOf(row + 4 * at, w));
  }
  const size_t done = 16 * static_cast<size_t>(steps);
  Rgb32LumaRow(luma + done, row + 4 * done, pixels - static_cast<uint32_t>(done), colour);
}

void Rgb32RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                      uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs,
                      const ColourConstants* colour) {
  ConvertSteps<4>(top, bottom, lumaTop, lumaBottom, u, v, pairs, colour->toYuv,
                  [](const uint8_t* topRow, const uint8_t* bottomRow, const CWeights& w) {
                    return ConvertStep(topRow, bottomRow, EvenOddOfBgra32, w);
                  });
}

void Rgb32RowPairNv12Sse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                          uint8_t* lumaBottom, uint8_t* uv, uint8_t* v, uint32_t pairs,
                          const ColourConstants* colour) {
  const auto step = [](const uint8_t* topRow, const uint8_t* bottomRow, const CWeights& w) {
    return ConvertStep(topRow, bottomRow, EvenOddOfBgra32, w);
  };
  ConvertSteps<4, decltype(step), true>(top, bottom, lumaTop, lumaBottom, uv, v, pairs,
                                        colour->toYuv, step);
}

// Each layout's step, as a lambda so that it is inlined into the loop.
constexpr auto kBgr24Step = [](const uint8_t* topRow, const uint8_t* bottomRow, const CWeights& w) {
  return ConvertStep(topRow, bottomRow, EvenOddOfBgr24, w);
};
constexpr auto kRgb555Step = [](const uint8_t* topRow, const uint8_t* bottomRow,
                                const CWeights& w) {
  return ConvertStep16<kRgb555Layout>(LoadUnaligned(topRow), LoadUnaligned(bottomRow), w);
};
constexpr auto kRgb565Step = [](const uint8_t* topRow, const uint8_t* bottomRow,
                                const CWeights& w) {
  return ConvertStep16<kRgb565Layout>(LoadUnaligned(topRow), LoadUnaligned(bottomRow), w);
};

// Each layout into planes and into NV12, the two differing in the store alone.
#define VK_DEFINE_RGB_ROW_PAIRS_SSE2(layout, bytesPerPixel, step)                              \
  void layout##RowPairSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,        \
                           uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs,        \
                           const ColourConstants* colour) {                                    \
    ConvertSteps<bytesPerPixel>(top, bottom, lumaTop, lumaBottom, u, v, pairs, colour->toYuv,  \
                                step);                                                         \
  }                                                                                            \
  void layout##RowPairNv12Sse2(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,    \
                               uint8_t* lumaBottom, uint8_t* uv, uint8_t* v, uint32_t pairs,   \
                               const ColourConstants* colour) {                                \
    ConvertSteps<bytesPerPixel, decltype(step), true>(top, bottom, lumaTop, lumaBottom, uv, v, \
                                                      pairs, colour->toYuv, step);             \
  }

VK_DEFINE_RGB_ROW_PAIRS_SSE2(Rgb24, 3, kBgr24Step)
VK_DEFINE_RGB_ROW_PAIRS_SSE2(Rgb555, 2, kRgb555Step)
VK_DEFINE_RGB_ROW_PAIRS_SSE2(Rgb565, 2, kRgb565Step)

#undef VK_DEFINE_RGB_ROW_PAIRS_SSE2
