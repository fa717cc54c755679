// AVX2 row-pair kernels, sixteen pixels of each row per step, computing the same
// integers as the plain kernels. 16-bit pixels take the SSE2 kernels' arithmetic
// in registers twice as wide; 32-bit and 24-bit pixels take byte multiply-adds
// (below), which need fewer instructions than widening every channel to words.
//
// AVX2 works within 128-bit lanes: each kind of pixel leaves its results in the
// column order its loads give cheapest (CStepLayout), and one permute per store
// puts each row's bytes together.
#include <immintrin.h>

#include <cstddef>

#include "row_pair_entries.h"
#include "rgb_to_planar_kernels.h"

namespace {

__m128i Load16(const uint8_t* source) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
}

__m256i LoadHalves(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(low)), Load16(high), 1);
}

__m256i Words(int value) { return _mm256_set1_epi16(static_cast<short>(value)); }

// From memory the converters wait on their loads; see the SSE2 kernels. A frame
// small enough for the caches but not read lately wants its lines nearer: 512
// bytes ahead converted a 640x480 frame from memory about 20% faster than 1024,
// which a large frame, streaming from memory, wants (512 left it 8% slower).
enum { kCachedFramePrefetchBytes = 512, kLargeFramePrefetchBytes = 1024 };

// Inlined before the optimiser can judge a call to it free of effects and drop it.
template <int kBytesAhead>
__attribute__((always_inline)) inline void PrefetchAhead(const uint8_t* step) {
  _mm_prefetch(reinterpret_cast<const char*>(step + kBytesAhead), _MM_HINT_NTA);
}

// The sixteen columns of a step: luma words of each row, less kLumaOffset; the
// chroma of eight blocks as 32-bit lanes, the sample less 128.
struct CStep {
  __m256i lumaTop, lumaBottom;
  __m256i u, v;
};

// Where a kind of pixel leaves a step's results, in 4-byte groups once packed:
// each row's luma packs to 4 groups of 4 columns, top row's first, and the chroma
// words to 4 groups of 2 blocks, U's first; `order` lists the groups' places in
// the packed register, in column order. The luma words are signed (less the
// offset plus half the luma weights' sum, see LumaWordsOf) or unsigned (less the
// offset).
struct CStepLayout {
  int order[8];
  bool signedLuma;
};

// Sixteen 16-bit pixels, loaded as they lie: columns 0-7 | 8-15, blocks 0-3 | 4-7.
constexpr CStepLayout kInOrder = {{0, 1, 4, 5, 2, 3, 6, 7}, false};
// 32-bit and 24-bit pixels: columns 0-3, 8-11 | 4-7, 12-15, blocks 0, 1, 4, 5 |
// 2, 3, 6, 7.
constexpr CStepLayout kInterleaved = {{0, 4, 1, 5, 2, 6, 3, 7}, true};

// The frame's weights in the forms the steps take them, made once per row pair.
struct CWeights {
  __m256i lumaBytes;                             // per pixel: blue, green, red, 0 as unsigned bytes
  __m256i uDifferences, vDifferences;            // word pairs for (B - G, G - R)
  __m256i signedLumaOffset, unsignedLumaOffset;  // bytes
  int lumaRed, lumaGreen, lumaBlue;
  int uBlue, uGreen, uRed, vBlue, vGreen, vRed;
};

__m256i WordPair(int first, int second) {
  return _mm256_set1_epi32(static_cast<int>(
      static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16 | static_cast<uint16_t>(first)));
}

// Chroma weights add up to zero, so wB B + wG G + wR R = wB (B - G) - wR (G - R).
CWeights WeightsOf(const RgbToYuvConstants& k) {
  CWeights w;
  w.lumaBytes = _mm256_set1_epi32(k.lumaRed << 16 | k.lumaGreen << 8 | k.lumaBlue);
  w.uDifferences = WordPair(k.uBlue, -k.uRed);
  w.vDifferences = WordPair(k.vBlue, -k.vRed);
  const int lumaSum = k.lumaRed + k.lumaGreen + k.lumaBlue;
  w.signedLumaOffset = _mm256_set1_epi8(static_cast<char>(lumaSum / 2 + k.lumaOffset));
  w.unsignedLumaOffset = _mm256_set1_epi8(static_cast<char>(k.lumaOffset));
  w.lumaRed = k.lumaRed;
  w.lumaGreen = k.lumaGreen;
  w.lumaBlue = k.lumaBlue;
  w.uBlue = k.uBlue;
  w.uGreen = k.uGreen;
  w.uRed = k.uRed;
  w.vBlue = k.vBlue;
  w.vGreen = k.vGreen;
  w.vRed = k.vRed;
  return w;
}

template <const CStepLayout& kLayout>
__m256i GroupsInOrder(__m256i packed) {
  const int* order = kLayout.order;
  return _mm256_permutevar8x32_epi32(
      packed, _mm256_setr_epi32(order[0], order[1], order[2], order[3], order[4], order[5],
                                order[6], order[7]));
}

// Two runs of sixteen columns' luma words as bytes in column order, the first
// run in the low lane: a step's two rows, or one row of two steps.
template <const CStepLayout& kLayout>
__m256i LumaBytes(__m256i first, __m256i second, const CWeights& w) {
  const __m256i packed =
      kLayout.signedLuma ? _mm256_packs_epi16(first, second) : _mm256_packus_epi16(first, second);
  return _mm256_add_epi8(GroupsInOrder<kLayout>(packed),
                         kLayout.signedLuma ? w.signedLumaOffset : w.unsignedLumaOffset);
}

// The step's chroma as words: U of blocks 0-7 in the low lane, V in the high one.
template <const CStepLayout& kLayout>
__m256i ChromaWords(const CStep& step) {
  return GroupsInOrder<kLayout>(_mm256_packs_epi32(step.u, step.v));
}

// The chroma less 128 lies in -128..127: signed saturation keeps it, flipping the
// top bit adds the 128. Each lane's low 8 bytes are the first words' samples.
__m256i ChromaBytes(__m256i firstWords, __m256i secondWords) {
  return _mm256_xor_si256(_mm256_packs_epi16(firstWords, secondWords),
                          _mm256_set1_epi8(static_cast<char>(0x80)));
}

// The two ways out, for sixteen bytes or thirty-two. A streaming destination is
// aligned to 16 bytes only, so thirty-two go out as two halves.
struct OrdinaryStores {
  __attribute__((always_inline)) static void Put(uint8_t* destination, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), bytes);
  }
  __attribute__((always_inline)) static void Put(uint8_t* destination, __m256i bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination), bytes);
  }
};
struct StreamingStores {
  __attribute__((always_inline)) static void Put(uint8_t* destination, __m128i bytes) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(destination), bytes);
  }
  __attribute__((always_inline)) static void Put(uint8_t* destination, __m256i bytes) {
    Put(destination, _mm256_castsi256_si128(bytes));
    Put(destination + 16, _mm256_extracti128_si256(bytes, 1));
  }
};

// `kInterleaved`: U and V side by side from `u` on (NV12), `v` unused.
template <const CStepLayout& kLayout, bool kInterleaved>
void StoreStep(const CStep& step, uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* u, uint8_t* v,
               const CWeights& w) {
  const __m256i luma = LumaBytes<kLayout>(step.lumaTop, step.lumaBottom, w);
  OrdinaryStores::Put(lumaTop, _mm256_castsi256_si128(luma));
  OrdinaryStores::Put(lumaBottom, _mm256_extracti128_si256(luma, 1));
  const __m256i words = ChromaWords<kLayout>(step);
  const __m256i chroma = ChromaBytes(words, words);
  if (kInterleaved) {
    OrdinaryStores::Put(
        u, _mm_unpacklo_epi8(_mm256_castsi256_si128(chroma), _mm256_extracti128_si256(chroma, 1)));
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u), _mm256_castsi256_si128(chroma));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v), _mm256_extracti128_si256(chroma, 1));
  }
}

// Each block's U and V, less 128, as the two words of its 32-bit lane.
__m256i ChromaPairWords(const CStep& step) {
  return _mm256_blend_epi16(step.u, _mm256_slli_epi32(step.v, 16), 0xAA);
}

// Two steps, a whole 32-byte store for each luma row and, side by side, for
// the chroma, or sixteen chroma bytes of each plane; through `Stores` (ordinary
// or streaming). Inline, as the steps would otherwise go through memory.
template <const CStepLayout& kLayout, bool kInterleaved, typename Stores>
__attribute__((always_inline)) inline void StoreTwoSteps(const CStep& first, const CStep& second,
                                                         uint8_t* lumaTop, uint8_t* lumaBottom,
                                                         uint8_t* u, uint8_t* v,
                                                         const CWeights& w) {
  Stores::Put(lumaTop, LumaBytes<kLayout>(first.lumaTop, second.lumaTop, w));
  Stores::Put(lumaBottom, LumaBytes<kLayout>(first.lumaBottom, second.lumaBottom, w));
  if (kInterleaved) {
    Stores::Put(
        u, GroupsInOrder<kLayout>(ChromaBytes(ChromaPairWords(first), ChromaPairWords(second))));
  } else {
    const __m256i chroma = ChromaBytes(ChromaWords<kLayout>(first), ChromaWords<kLayout>(second));
    Stores::Put(u, _mm256_castsi256_si128(chroma));
    Stores::Put(v, _mm256_extracti128_si256(chroma, 1));
  }
}

// ---- 32-bit and 24-bit pixels: byte multiply-adds ----
//
// A step's sixteen pixels of a row lie in two registers, columns 0-3 | 4-7 and
// 8-11 | 12-15, as 32-bit pixels load; horizontal adds within lanes then leave
// columns 0-3, 8-11 | 4-7, 12-15 (kInterleaved).
//
// Luma: the multiply-add of unsigned by signed bytes cannot take a weight above
// 127 as a signed factor, so the pixels are the signed side, less 128 (their top
// bit flipped), and the weights the unsigned side. Each pixel gives wB B' + wG G'
// and wR R' with no saturation (the weights add up to at most 256); their sum is
// the weighted sum less 128 times the weights' sum, within 16 bits, and as that
// sum is even the amount is a whole multiple of 256: the arithmetic shift by 8 is
// the luma less the offset and half the sum.
//
// Chroma: a byte shuffle puts each channel of two neighbouring pixels side by
// side, a multiply-add by ones sums the pair, the bottom row's pairs are added
// (at most 1020 per channel): the block sums. Each row of chroma weights adds up
// to zero, so it weighs two differences alone:
//   wB B + wG G + wR R = wB (B - G) - wR (G - R)
// and one word multiply-add of the differences gives each sample's sum.

struct CRowPixels {
  __m256i bgra[2];   // pixels as 32-bit lanes, fourth byte ignored
  __m256i pairs[2];  // per two pixels: blue, blue, green, green, red, red, x, x
};

__m256i LumaWordsOf(const CRowPixels& row, const CWeights& w) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i weights = w.lumaBytes;
  const __m256i first = _mm256_maddubs_epi16(weights, _mm256_xor_si256(row.bgra[0], flip));
  const __m256i second = _mm256_maddubs_epi16(weights, _mm256_xor_si256(row.bgra[1], flip));
  return _mm256_srai_epi16(_mm256_hadd_epi16(first, second), 8);
}

// Channel sums of each pixel pair: blue, green, red, ignored words.
__m256i PairSums(__m256i pairs) { return _mm256_maddubs_epi16(pairs, _mm256_set1_epi8(1)); }

// Blue less green, then green less red, of each block, in its first two words.
__m256i Differences(__m256i blockSums) {
  return _mm256_sub_epi16(blockSums, _mm256_srli_epi64(blockSums, 16));
}

// `weights`: the pair of 16-bit weights for the two differences.
__m256i ChromaOf(__m256i differences, __m256i weights) {
  return _mm256_srai_epi32(_mm256_madd_epi16(differences, weights), 10);
}

template <typename RowLoader>
__attribute__((always_inline)) inline CStep ConvertStep(const uint8_t* top, const uint8_t* bottom,
                                                        RowLoader load, const CWeights& w) {
  const CRowPixels topRow = load(top);
  const __m256i lumaTop = LumaWordsOf(topRow, w);
  __m256i blockSums[2] = {PairSums(topRow.pairs[0]), PairSums(topRow.pairs[1])};
  const CRowPixels bottomRow = load(bottom);
  const __m256i lumaBottom = LumaWordsOf(bottomRow, w);
  blockSums[0] = _mm256_add_epi16(blockSums[0], PairSums(bottomRow.pairs[0]));
  blockSums[1] = _mm256_add_epi16(blockSums[1], PairSums(bottomRow.pairs[1]));
  // Blocks 0, 1 | 2, 3 and 4, 5 | 6, 7: their differences as 0, 1, 4, 5 | 2, 3, 6, 7.
  const __m256i differences = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(Differences(blockSums[0])),
                        _mm256_castsi256_ps(Differences(blockSums[1])), _MM_SHUFFLE(2, 0, 2, 0)));
  return {lumaTop, lumaBottom, ChromaOf(differences, w.uDifferences),
          ChromaOf(differences, w.vDifferences)};
}

CRowPixels PixelsOfBgra32(const uint8_t* row) {
  const __m256i pairMask = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0,
                                            4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32));
  return {{first, second},
          {_mm256_shuffle_epi8(first, pairMask), _mm256_shuffle_epi8(second, pairMask)}};
}

// Columns 0-3 and 4-7 come from bytes 0 and 12, columns 8-11 and 12-15 from
// bytes 24 and 36; that last load starts 4 bytes early, so that no load leaves
// the step's 48 bytes. Shuffles spread each lane's four 3-byte pixels into 32-bit
// lanes, and into pairs.
CRowPixels PixelsOfBgr24(const uint8_t* row) {
  const __m256i spread =
      _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0, 1, 2, -128,
                       3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
  const __m256i spreadLate =
      _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 4, 5, 6, -128,
                       7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128);
  const __m256i pairs =
      _mm256_setr_epi8(0, 3, 1, 4, 2, 5, -128, -128, 6, 9, 7, 10, 8, 11, -128, -128, 0, 3, 1, 4, 2,
                       5, -128, -128, 6, 9, 7, 10, 8, 11, -128, -128);
  const __m256i pairsLate =
      _mm256_setr_epi8(0, 3, 1, 4, 2, 5, -128, -128, 6, 9, 7, 10, 8, 11, -128, -128, 4, 7, 5, 8, 6,
                       9, -128, -128, 10, 13, 11, 14, 12, 15, -128, -128);
  const __m256i first = LoadHalves(row, row + 12), second = LoadHalves(row + 24, row + 32);
  return {{_mm256_shuffle_epi8(first, spread), _mm256_shuffle_epi8(second, spreadLate)},
          {_mm256_shuffle_epi8(first, pairs), _mm256_shuffle_epi8(second, pairsLate)}};
}

// ---- Sixteen 16-bit pixels per register ----
// The fields and factors of the SSE2 kernels: masked where they lie and weighted
// by the unsigned high multiply, chroma at (sum' >> 12).

struct CFieldLayout {
  int redMask;
  int redTo32;
  int redToLuma;
  int greenMask;
  int greenTo32;
};

constexpr CFieldLayout kRgb555Layout = {0x7C00, 5, 9, 0x03E0, 0};
constexpr CFieldLayout kRgb565Layout = {0xF800, 6, 8, 0x07E0, 1};

struct CFields {
  __m256i red;    // weight 32
  __m256i green;  // weight 32
  __m256i blue;   // weight 1
};

template <const CFieldLayout& kLayout>
__m256i ScaledLumaOf(__m256i words, __m256i green, const CWeights& w) {
  const __m256i red = _mm256_mulhi_epu16(_mm256_and_si256(words, Words(kLayout.redMask)),
                                         Words(w.lumaRed << kLayout.redToLuma));
  const __m256i greenPart =
      _mm256_mulhi_epu16(_mm256_slli_epi16(green, 6), Words(w.lumaGreen << 8));
  const __m256i blue = _mm256_mulhi_epu16(_mm256_slli_epi16(words, 11), Words(w.lumaBlue << 8));
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(red, greenPart), blue), 8);
}

template <const CFieldLayout& kLayout>
CFields FieldsOf(__m256i words) {
  return {_mm256_srli_epi16(_mm256_and_si256(words, Words(kLayout.redMask)), kLayout.redTo32),
          _mm256_srli_epi16(_mm256_and_si256(words, Words(kLayout.greenMask)), kLayout.greenTo32),
          _mm256_and_si256(words, Words(0x1F))};
}

__m256i ChromaOf(const CFields& rowSums, int blue, int green, int red) {
  const __m256i fromRed = _mm256_madd_epi16(rowSums.red, Words(red));
  const __m256i fromGreen = _mm256_madd_epi16(rowSums.green, Words(green));
  const __m256i fromBlue = _mm256_madd_epi16(rowSums.blue, Words(blue * 32));
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(fromRed, fromGreen), fromBlue), 12);
}

// Columns 0-7 | 8-15 as loaded (kInOrder): the step's 32 bytes in one load. A
// call would pass the step's four registers through memory, so it is forced inline.
template <const CFieldLayout& kLayout>
__attribute__((always_inline)) inline CStep ConvertStep16(const uint8_t* topRow,
                                                          const uint8_t* bottomRow,
                                                          const CWeights& w) {
  const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(topRow));
  const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottomRow));
  const CFields topFields = FieldsOf<kLayout>(top), bottomFields = FieldsOf<kLayout>(bottom);
  const CFields sums = {_mm256_add_epi16(topFields.red, bottomFields.red),
                        _mm256_add_epi16(topFields.green, bottomFields.green),
                        _mm256_add_epi16(topFields.blue, bottomFields.blue)};
  return {ScaledLumaOf<kLayout>(top, topFields.green, w),
          ScaledLumaOf<kLayout>(bottom, bottomFields.green, w),
          ChromaOf(sums, w.uBlue, w.uGreen, w.uRed), ChromaOf(sums, w.vBlue, w.vGreen, w.vRed)};
}

// Two steps at a time, then a last single step.
template <uint32_t kBytesPerPixel, const CStepLayout& kLayout, bool kInterleaved, int kBytesAhead,
          typename Stores, typename StepConverter>
__attribute__((always_inline)) inline void ConvertSteps(const uint8_t* top, const uint8_t* bottom,
                                                        uint8_t* lumaTop, uint8_t* lumaBottom,
                                                        uint8_t* u, uint8_t* v, uint32_t pairs,
                                                        const RgbToYuvConstants& k,
                                                        StepConverter convert) {
  const CWeights w = WeightsOf(k);
  uint32_t pair = 0;
  for (; pair + 2 * kRgbAvx2PairsPerStep <= pairs; pair += 2 * kRgbAvx2PairsPerStep) {
    const uint32_t source = 2 * kBytesPerPixel * pair;
    const uint32_t next = source + 2 * kBytesPerPixel * kRgbAvx2PairsPerStep;
    PrefetchAhead<kBytesAhead>(top + source);
    PrefetchAhead<kBytesAhead>(bottom + source);
    const CStep first = convert(top + source, bottom + source, w);
    PrefetchAhead<kBytesAhead>(top + next);
    PrefetchAhead<kBytesAhead>(bottom + next);
    StoreTwoSteps<kLayout, kInterleaved, Stores>(first, convert(top + next, bottom + next, w),
                                                 lumaTop + 2 * pair, lumaBottom + 2 * pair,
                                                 u + (kInterleaved ? 2 : 1) * pair, v + pair, w);
  }
  if (pair != pairs) {
    const uint32_t source = 2 * kBytesPerPixel * pair;
    PrefetchAhead<kBytesAhead>(top + source);
    PrefetchAhead<kBytesAhead>(bottom + source);
    StoreStep<kLayout, kInterleaved>(convert(top + source, bottom + source, w), lumaTop + 2 * pair,
                                     lumaBottom + 2 * pair, u + (kInterleaved ? 2 : 1) * pair,
                                     v + pair, w);
  }
}

template <uint32_t kBytesPerPixel, const CStepLayout& kLayout, bool kInterleaved,
          typename StepConverter>
void CachedRowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,
                   uint8_t* u, uint8_t* v, uint32_t pairs, const RgbToYuvConstants& k,
                   StepConverter convert) {
  ConvertSteps<kBytesPerPixel, kLayout, kInterleaved, kCachedFramePrefetchBytes, OrdinaryStores>(
      top, bottom, lumaTop, lumaBottom, u, v, pairs, k, convert);
  // The callers' SSE code would pay for dirty upper halves.
  _mm256_zeroupper();
}

// The stores of two steps are 16 bytes wide; a last single step is stored as usual.
template <uint32_t kBytesPerPixel, const CStepLayout& kLayout, bool kInterleaved,
          typename StepConverter>
void StreamingRowPair(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,
                      uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs,
                      const RgbToYuvConstants& k, StepConverter convert) {
  if (RowPairStreams(16, lumaTop, lumaBottom, u, v)) {
    ConvertSteps<kBytesPerPixel, kLayout, kInterleaved, kLargeFramePrefetchBytes, StreamingStores>(
        top, bottom, lumaTop, lumaBottom, u, v, pairs, k, convert);
  } else {
    ConvertSteps<kBytesPerPixel, kLayout, kInterleaved, kLargeFramePrefetchBytes, OrdinaryStores>(
        top, bottom, lumaTop, lumaBottom, u, v, pairs, k, convert);
  }
  // Streaming stores are weakly ordered: make them visible before whatever the
  // caller does next with the frame.
  _mm_sfence();
  _mm256_zeroupper();
}

// Each layout's step, as a lambda so that it is inlined into the loops.
constexpr auto kBgra32Step = [](const uint8_t* topRow, const uint8_t* bottomRow,
                                const CWeights& w) {
  return ConvertStep(topRow, bottomRow, PixelsOfBgra32, w);
};
constexpr auto kBgr24Step = [](const uint8_t* topRow, const uint8_t* bottomRow, const CWeights& w) {
  return ConvertStep(topRow, bottomRow, PixelsOfBgr24, w);
};
constexpr auto kRgb555Step = [](const uint8_t* topRow, const uint8_t* bottomRow,
                                const CWeights& w) {
  return ConvertStep16<kRgb555Layout>(topRow, bottomRow, w);
};
constexpr auto kRgb565Step = [](const uint8_t* topRow, const uint8_t* bottomRow,
                                const CWeights& w) {
  return ConvertStep16<kRgb565Layout>(topRow, bottomRow, w);
};

// Sixteen pixels of a row as the luma words take them: 32-bit pixels as they
// load; 24-bit pixels spread to 32-bit lanes (their pairs, unused, fold away).
struct CBgra32Pixels {
  static constexpr uint32_t kBytes = 4;
  static CRowPixels Load(const uint8_t* pixels) {
    return {{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels)),
             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32))},
            {}};
  }
};
struct CBgr24Pixels {
  static constexpr uint32_t kBytes = 3;
  static CRowPixels Load(const uint8_t* pixels) { return PixelsOfBgr24(pixels); }
};

// Thirty-two pixels' luma bytes: the row-pair kernels' luma words of two times
// sixteen pixels, packed and put in column order as a row pair's two rows are.
template <typename Pixels>
__m256i LumaBytesOf(const uint8_t* row, const CWeights& w) {
  const auto words = [&](const uint8_t* pixels) { return LumaWordsOf(Pixels::Load(pixels), w); };
  return _mm256_add_epi8(
      GroupsInOrder<kInterleaved>(_mm256_packs_epi16(words(row), words(row + 16 * Pixels::kBytes))),
      w.signedLumaOffset);
}

// From memory a row is read faster with the lines two kilobytes ahead asked for;
// from the caches the hint costs more than it gives. The frame's walk goes up
// through memory, so ahead of a row's end lies the next row it reads.
template <bool kLargeFrame, bool kStream, typename Pixels = CBgra32Pixels>
void LumaSteps(uint8_t* luma, const uint8_t* row, uint32_t steps, const CWeights& w) {
  for (uint32_t s = 0; s < steps; ++s) {
    const size_t at = 32 * static_cast<size_t>(s);
    if (kLargeFrame) {
      _mm_prefetch(reinterpret_cast<const char*>(row + Pixels::kBytes * at + 2048), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(row + Pixels::kBytes * at + 2048 + 64),
                   _MM_HINT_T0);
    }
    const __m256i bytes = LumaBytesOf<Pixels>(row + Pixels::kBytes * at, w);
    if (kStream) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(luma + at), bytes);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + at), bytes);
    }
  }
}

}  // namespace

void Rgb32LumaRowAvx2(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                      const ColourConstants* colour) {
  const uint32_t steps = pixels / 32;
  LumaSteps<false, false>(luma, row, steps, WeightsOf(colour->toYuv));
  _mm256_zeroupper();  // the SSE2 kernel finishes the row
  const size_t done = 32 * static_cast<size_t>(steps);
  Rgb32LumaRowSse2(luma + done, row + 4 * done, pixels - static_cast<uint32_t>(done), colour);
}

// A row whose luma starts at a 32-byte boundary is stored past the caches.
void Rgb32LumaRowAvx2LargeFrame(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                                const ColourConstants* colour) {
  const uint32_t steps = pixels / 32;
  if ((reinterpret_cast<uintptr_t>(luma) & 31) == 0) {
    LumaSteps<true, true>(luma, row, steps, WeightsOf(colour->toYuv));
    // Streaming stores are weakly ordered: make them visible before whatever the
    // caller does next with the frame.
    _mm_sfence();
  } else {
    LumaSteps<true, false>(luma, row, steps, WeightsOf(colour->toYuv));
  }
  _mm256_zeroupper();  // the SSE2 kernel finishes the row
  const size_t done = 32 * static_cast<size_t>(steps);
  Rgb32LumaRowSse2(luma + done, row + 4 * done, pixels - static_cast<uint32_t>(done), colour);
}

void Rgb24LumaRowAvx2(uint8_t* luma, const uint8_t* row, uint32_t pixels,
                      const ColourConstants* colour) {
  const uint32_t steps = pixels / 32;
  LumaSteps<false, false, CBgr24Pixels>(luma, row, steps, WeightsOf(colour->toYuv));
  _mm256_zeroupper();  // the SSE2 kernel finishes the row
  const size_t done = 32 * static_cast<size_t>(steps);
  Rgb24LumaRowSse2(luma + done, row + 3 * done, pixels - static_cast<uint32_t>(done), colour);
}

#define VK_DEFINE_RGB_ROW_PAIR_AVX2(name, bytesPerPixel, layout, interleaved, step)              \
  void name(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop, uint8_t* lumaBottom,    \
            uint8_t* u, uint8_t* v, uint32_t pairs, const ColourConstants* colour) {             \
    CachedRowPair<bytesPerPixel, layout, interleaved>(top, bottom, lumaTop, lumaBottom, u, v,    \
                                                      pairs, colour->toYuv, step);               \
  }                                                                                              \
  void name##Streaming(const uint8_t* top, const uint8_t* bottom, uint8_t* lumaTop,              \
                       uint8_t* lumaBottom, uint8_t* u, uint8_t* v, uint32_t pairs,              \
                       const ColourConstants* colour) {                                          \
    StreamingRowPair<bytesPerPixel, layout, interleaved>(top, bottom, lumaTop, lumaBottom, u, v, \
                                                         pairs, colour->toYuv, step);            \
  }

VK_DEFINE_RGB_ROW_PAIR_AVX2(Rgb32RowPairAvx2, 4, kInterleaved, false, kBgra32Step)
VK_DEFINE_RGB_ROW_PAIR_AVX2(Rgb32RowPairNv12Avx2, 4, kInterleaved, true, kBgra32Step)
VK_DEFINE_RGB_ROW_PAIR_AVX2(Rgb24RowPairAvx2, 3, kInterleaved, false, kBgr24Step)
VK_DEFINE_RGB_ROW_PAIR_AVX2(Rgb555RowPairAvx2, 2, kInOrder, false, kRgb555Step)
VK_DEFINE_RGB_ROW_PAIR_AVX2(Rgb565RowPairAvx2, 2, kInOrder, false, kRgb565Step)
VK_DEFINE_RGB_ROW_PAIR_AVX2(Rgb24RowPairNv12Avx2, 3, kInterleaved, true, kBgr24Step)
VK_DEFINE_RGB_ROW_PAIR_AVX2(Rgb555RowPairNv12Avx2, 2, kInOrder, true, kRgb555Step)
VK_DEFINE_RGB_ROW_PAIR_AVX2(Rgb565RowPairNv12Avx2, 2, kInOrder, true, kRgb565Step)

#undef VK_DEFINE_RGB_ROW_PAIR_AVX2
