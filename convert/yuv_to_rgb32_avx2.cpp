// AVX2 kernels of the YUV to 32-bit RGB converters: the arithmetic of the SSE2
// kernels (see yuv_to_rgb32_sse2.cpp for why it is exact), sixteen pixels in
// each 128-bit lane. The packs and unpacks of AVX2 stay inside their lane, so
// the pixels are loaded with lane 0 holding the even 4-pixel groups of a step
// (0, 2, 4, 6 of a YV12 step's 32 pixels, 0 and 2 of a packed register's 16) and
// lane 1 the odd ones: the lanes' results then sit side by side in pixel order,
// and every store is one register as it stands.
#include <immintrin.h>

#include "rgb24_pack_avx2.h"
#include "yuv_to_rgb32_kernels.h"

namespace {

// A YV12 row pair, which goes over its rows in chunks, fetches the lines of its
// source and destination ahead, as in the SSE2 kernels: at AVX2's pace a frame
// from memory needs them 8 KiB of destination ahead (2 KiB left it about 15%
// slower, none about 45%). A packed row is one stream in and one out, which the
// processor's own prefetching follows: asking for their lines as well made a
// frame from memory about 7% slower there, and a cached one 2%.
enum { kPrefetchPairsAhead = 1024 };

// A YV12 row pair goes one row after the other, a chunk at a time, the top
// row's chroma parts kept for the bottom row's; a chunk covers a 2048-pixel row.
enum { kChromaChunkSteps = 64 };

inline void Prefetch(const unsigned char* address) {
  _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
}

inline __m256i Multiplier(const ColourLanes& lanes) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes.lane)));
}

// The frame's lane constants, read once per call: the destination's stores could
// alias the record, so constants taken from it in the loop would be read again
// after every store.
struct Constants {
  __m256i lumaScale, lumaOffset, blueFromU, greenFromU, greenFromV, redFromV, blueBias, greenBias,
      redBias;
};

inline Constants ConstantsOf(const YuvToRgbConstants& k) {
  return {Multiplier(k.lumaScale),  Multiplier(k.lumaOffset), Multiplier(k.blueFromU),
          Multiplier(k.greenFromU), Multiplier(k.greenFromV), Multiplier(k.redFromV),
          Multiplier(k.blueBias),   Multiplier(k.greenBias),  Multiplier(k.redBias)};
}

struct ChromaParts {
  __m256i blue, green, red;
};

// uHigh and vHigh hold sixteen chroma bytes in the upper bytes of 16-bit lanes.
inline ChromaParts ChromaPartsOf(__m256i uHigh, __m256i vHigh, const Constants& k) {
  ChromaParts parts;
  parts.blue = _mm256_add_epi16(_mm256_mulhi_epu16(uHigh, k.blueFromU), k.blueBias);
  parts.green =
      _mm256_sub_epi16(_mm256_sub_epi16(k.greenBias, _mm256_mulhi_epu16(uHigh, k.greenFromU)),
                       _mm256_mulhi_epu16(vHigh, k.greenFromV));
  parts.red = _mm256_add_epi16(_mm256_mulhi_epu16(vHigh, k.redFromV), k.redBias);
  return parts;
}

// In each lane, the parts of samples 0 to 3 (kHigh false) or 4 to 7, each doubled.
template <bool kHigh>
inline ChromaParts Spread(const ChromaParts& p) {
  ChromaParts out;
  out.blue = kHigh ? _mm256_unpackhi_epi16(p.blue, p.blue) : _mm256_unpacklo_epi16(p.blue, p.blue);
  out.green =
      kHigh ? _mm256_unpackhi_epi16(p.green, p.green) : _mm256_unpacklo_epi16(p.green, p.green);
  out.red = kHigh ? _mm256_unpackhi_epi16(p.red, p.red) : _mm256_unpacklo_epi16(p.red, p.red);
  return out;
}

struct Channels {
  __m256i blue, green, red;  // signed 16-bit, not yet clamped
};

inline Channels PixelsOf(__m256i luma, const ChromaParts& c, const Constants& k) {
  const __m256i a = _mm256_sub_epi16(_mm256_mullo_epi16(luma, k.lumaScale), k.lumaOffset);
  Channels out;
  out.blue = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_srai_epi16(a, 1), c.blue), 6);
  out.green = _mm256_srai_epi16(_mm256_adds_epi16(a, c.green), 7);
  out.red = _mm256_srai_epi16(_mm256_adds_epi16(a, c.red), 7);
  return out;
}

// A packed row is worked in its own order, 16 pixels to a register, each 32-bit
// lane one pixel pair: its chroma bytes moved to the upper bytes of their 16-bit
// lanes (U<<8 for the first pixel, V<<8 for the second) are one high multiply by
// the blue and red factors side by side, and one by the two green factors, for
// eight pairs at once. A byte shuffle then hands each pixel its pair's blue or
// red part, and green's two products, summed by a multiply-add, its green part,
// so no chroma is packed together or spread out again.
//
// The luma product (scale x Y) is used unshifted and without its offset, which
// each channel's constant takes instead: blue halves it (the offset is even),
// green and red work in unsigned lanes, where the product fits.
struct PackedConstants {
  __m256i lumaScale, lumaScaleHigh;  // the second shifted up by 8, for luma in the upper byte
  __m256i blueRedFactors,
      blueRedBias;  // blue's in the first 16 bits of a pair, red's in the second
  __m256i greenFactors, greenLift;
};

// The record's own packed lanes (colour_constants.h), read once per row.
inline PackedConstants PackedConstantsOf(const ColourConstants& colour) {
  const PackedYuvToRgbLanes& packed = colour.toRgbPacked;
  return {
      Multiplier(colour.toRgb.lumaScale), _mm256_slli_epi16(Multiplier(colour.toRgb.lumaScale), 8),
      Multiplier(packed.blueRedFactors),  Multiplier(packed.blueRedBias),
      Multiplier(packed.greenFactors),    Multiplier(packed.greenLift)};
}

// What 16 pixels of a packed source register take from their bytes: the luma
// product, the pairs' blue and red parts side by side, and green's two products
// summed by one multiply-add and spread to both pixels of their pair.
struct PackedParts {
  __m256i scaled, blueRed, greenTaken;
};

inline __m256i FirstOfPair() {
  return _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4,
                          5, 8, 9, 8, 9, 12, 13, 12, 13);
}

template <bool kLumaInHighByte>
inline PackedParts PackedPartsOf(__m256i words, const PackedConstants& k) {
  const __m256i chromaHigh =
      kLumaInHighByte ? _mm256_slli_epi16(words, 8)
                      : _mm256_and_si256(words, _mm256_set1_epi16(static_cast<short>(0xFF00)));
  const __m256i greenSums =
      _mm256_madd_epi16(_mm256_mulhi_epu16(chromaHigh, k.greenFactors), _mm256_set1_epi16(1));
  // Luma in the upper byte (UYVY) is masked and high-multiplied by the scale
  // shifted up by 8 rather than shifted down and multiplied: the vector shifts
  // share their units with the shuffles, and the shift made a cached UYVY row
  // about 1% slower.
  const __m256i scaled =
      kLumaInHighByte
          ? _mm256_mulhi_epu16(
                _mm256_and_si256(words, _mm256_set1_epi16(static_cast<short>(0xFF00))),
                k.lumaScaleHigh)
          : _mm256_mullo_epi16(_mm256_and_si256(words, _mm256_set1_epi16(0x00FF)), k.lumaScale);
  return {scaled, _mm256_add_epi16(_mm256_mulhi_epu16(chromaHigh, k.blueRedFactors), k.blueRedBias),
          _mm256_shuffle_epi8(greenSums, FirstOfPair())};
}

// The 16 pixels of those parts: blue unclamped, green not yet capped at 255,
// red with 0xFF above it.
// Blue: half the luma product plus its part, in signed lanes as in the SSE2 kernels.
// Green: the luma product plus the lift, never negative and within 16 bits,
// less the pair's green products with unsigned saturation, which clamps the sum
// below at 0 as the plain form's clamp does.
// Red: its sum is kept 32768 higher, as the luma product plus the raised chroma
// part in unsigned lanes: saturation caps it at 65535, a floor of 32768 clamps
// the sum below at 0, and the arithmetic shift of that, its top bit set, leaves
// red in the low byte and 0xFF in the high one, the pixel's red and fourth bytes
// as they are stored.
inline Channels PackedPixelsOf(const PackedParts& p, const PackedConstants& k) {
  const __m256i secondOfPair =
      _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6, 7, 6,
                       7, 10, 11, 10, 11, 14, 15, 14, 15);
  Channels out;
  out.blue = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_srli_epi16(p.scaled, 1),
                                                 _mm256_shuffle_epi8(p.blueRed, FirstOfPair())),
                               6);
  out.green = _mm256_srli_epi16(
      _mm256_subs_epu16(_mm256_add_epi16(p.scaled, k.greenLift), p.greenTaken), 7);
  out.red = _mm256_srai_epi16(
      _mm256_max_epu16(_mm256_adds_epu16(p.scaled, _mm256_shuffle_epi8(p.blueRed, secondOfPair)),
                       _mm256_set1_epi16(static_cast<short>(0x8000))),
      7);
  return out;
}

// Clamps 32 pixels and stores them, each with 0xFF as its fourth byte (red
// as in the SSE2 kernels). Each lane holds the 4-pixel groups 0, 2, 4, 6 (lane
// 0) or 1, 3, 5, 7 (lane 1), so that the lanes' 4-pixel results side by side
// are 8 pixels in order.
inline void StoreThirtyTwo(unsigned char* destination, const Channels& first,
                           const Channels& second) {
  const __m256i blue = _mm256_packus_epi16(first.blue, second.blue);
  const __m256i green = _mm256_packus_epi16(first.green, second.green);
  const __m256i red = _mm256_packus_epi16(first.red, second.red);
  const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i bgLow = _mm256_unpacklo_epi8(blue, green),
                bgHigh = _mm256_unpackhi_epi8(blue, green);
  const __m256i raLow = _mm256_unpacklo_epi8(red, opaque),
                raHigh = _mm256_unpackhi_epi8(red, opaque);
  __m256i* out = reinterpret_cast<__m256i*>(destination);
  _mm256_storeu_si256(out, _mm256_unpacklo_epi16(bgLow, raLow));
  _mm256_storeu_si256(out + 1, _mm256_unpackhi_epi16(bgLow, raLow));
  _mm256_storeu_si256(out + 2, _mm256_unpacklo_epi16(bgHigh, raHigh));
  _mm256_storeu_si256(out + 3, _mm256_unpackhi_epi16(bgHigh, raHigh));
}

// 16 pixels whose red lanes already hold red and the fourth byte, each lane
// holding two 4-pixel groups in order (0 and 2 in lane 0, 1 and 3 in lane 1):
// blue and green packed side by side in each lane and their bytes interleaved
// are each pixel's first two bytes, and the red lanes beside them its last two.
inline void StoreRedHighSixteen(unsigned char* destination, const Channels& c) {
  const __m256i interleave = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,
                                              0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  const __m256i blueGreen = _mm256_shuffle_epi8(_mm256_packus_epi16(c.blue, c.green), interleave);
  __m256i* out = reinterpret_cast<__m256i*>(destination);
  _mm256_storeu_si256(out, _mm256_unpacklo_epi16(blueGreen, c.red));
  _mm256_storeu_si256(out + 1, _mm256_unpackhi_epi16(blueGreen, c.red));
}

// 32 source bytes with their 8-byte groups (4 pixels each) as 0, 2 | 1, 3.
inline __m256i LoadInterleaved(const unsigned char* source) {
  return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(source)),
                                  0xD8);
}

// A register's way from its load to its stores is long (the permute, two
// multiplies one after the other, the shuffles and the packs), and the processor
// holds only so many waiting instructions. In a cached frame each step therefore
// starts the next register's parts before it finishes the current one's pixels,
// which made a cached row about 6% faster than taking each register from load
// to store. In a frame from memory the same order made the row about 20%
// slower: a next register still on its way from memory holds its instructions,
// and the current one's stores behind them, back; there each register goes from
// load to store in turn.
template <bool kLumaInHighByte, bool kLargeFrame>
void PackedPairs(unsigned char* destination, const unsigned char* source, unsigned int pairs,
                 const PackedConstants& k) {
  const unsigned int registers = pairs / kSse2YuvPairsPerStep;
  if (kLargeFrame) {
    for (unsigned int done = 0; done < registers; ++done) {
      StoreRedHighSixteen(
          destination + 64 * done,
          PackedPixelsOf(PackedPartsOf<kLumaInHighByte>(LoadInterleaved(source + 32 * done), k),
                         k));
    }
    return;
  }
  if (registers == 0) return;
  PackedParts next = PackedPartsOf<kLumaInHighByte>(LoadInterleaved(source), k);
  for (unsigned int done = 1; done < registers; ++done) {
    const PackedParts current = next;
    next = PackedPartsOf<kLumaInHighByte>(LoadInterleaved(source + 32 * done), k);
    StoreRedHighSixteen(destination + 64 * (done - 1), PackedPixelsOf(current, k));
  }
  StoreRedHighSixteen(destination + 64 * (registers - 1), PackedPixelsOf(next, k));
}

// 32 pixels of one YV12 row from their luma bytes and the parts of their chroma,
// the lanes holding the 4-pixel groups as StoreThirtyTwo wants them.
inline void Yv12ThirtyTwoToRgb32(unsigned char* destination, const unsigned char* luma,
                                 const ChromaParts& chroma, const Constants& k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bytes =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma)),
                                  _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  StoreThirtyTwo(destination, PixelsOf(_mm256_unpacklo_epi8(bytes, zero), Spread<false>(chroma), k),
                 PixelsOf(_mm256_unpackhi_epi8(bytes, zero), Spread<true>(chroma), k));
}

// Sixteen chroma bytes in the upper bytes of 16-bit lanes, in the pairs of samples
// that the luma's 4-pixel groups need: 0, 1, 4, 5, 8, 9, 12, 13 in lane 0, the
// others in lane 1.
inline __m256i ChromaWords(const unsigned char* samples) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
  const __m128i pairs =
      _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15));
  return _mm256_slli_epi16(_mm256_cvtepu8_epi16(pairs), 8);
}

// A last step of 8 pairs of a YV12 row pair goes to the SSE2 kernel.
inline uint32_t WholeSteps(uint32_t pairs) { return pairs - pairs % kAvx2YuvPairsPerStep; }

// The same words from NV12's sixteen U, V pairs, whose 16-bit lanes hold U in
// the lower byte and V in the upper one: the 32-bit lanes of two pairs each go
// where the samples' pairs of ChromaWords do.
inline ChromaParts InterleavedChromaPartsOf(const unsigned char* pairs, const Constants& k) {
  const __m256i words =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs)),
                                  _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  return ChromaPartsOf(_mm256_slli_epi16(words, 8),
                       _mm256_and_si256(words, _mm256_set1_epi16(static_cast<short>(0xFF00))), k);
}

// The same 32 pixels as 24-bit ones: their 32-bit pixels go through a scratch
// that stays in the first-level cache, if the compiler keeps it in memory at all.
inline void Yv12ThirtyTwoToRgb24(unsigned char* destination, const unsigned char* luma,
                                 const ChromaParts& chroma, const Constants& k) {
  alignas(32) unsigned char bgra[128];
  Yv12ThirtyTwoToRgb32(bgra, luma, chroma, k);
  const __m256i* in = reinterpret_cast<const __m256i*>(bgra);
  const __m256i pixels[4] = {_mm256_load_si256(in), _mm256_load_si256(in + 1),
                             _mm256_load_si256(in + 2), _mm256_load_si256(in + 3)};
  __m256i packed[3];
  PackRgb24(pixels, packed);
  __m256i* out = reinterpret_cast<__m256i*>(destination);
  for (int i = 0; i < 3; ++i) _mm256_storeu_si256(out + i, packed[i]);
}

template <int kBytesPerPixel>
inline void Yv12ThirtyTwoTo(unsigned char* destination, const unsigned char* luma,
                            const ChromaParts& chroma, const Constants& k) {
  if (kBytesPerPixel == 4) {
    Yv12ThirtyTwoToRgb32(destination, luma, chroma, k);
  } else {
    Yv12ThirtyTwoToRgb24(destination, luma, chroma, k);
  }
}

// `kInterleaved`: NV12, the U, V pairs from `u` on, `v` unused. `kBytesPerPixel`
// 3: 24-bit pixels, whole steps only, as no SSE2 kernel finishes such rows.
template <bool kInterleaved, int kBytesPerPixel = 4>
void PlanarRowPair(uint8_t* destinationTop, uint8_t* destinationBottom, const uint8_t* lumaTop,
                   const uint8_t* lumaBottom, const uint8_t* u, const uint8_t* v, uint32_t pairs,
                   const ColourConstants* colour) {
  const Constants k = ConstantsOf(colour->toRgb);
  const uint32_t whole = WholeSteps(pairs);
  const uint32_t chunkPairs = kChromaChunkSteps * kAvx2YuvPairsPerStep;
  ChromaParts chunk[kChromaChunkSteps];
  for (uint32_t first = 0; first < whole; first += chunkPairs) {
    const uint32_t end = whole - first < chunkPairs ? whole : first + chunkPairs;
    ChromaParts* parts = chunk;
    for (uint32_t done = first; done < end; done += kAvx2YuvPairsPerStep, ++parts) {
      const uint32_t ahead = done + kPrefetchPairsAhead;
      Prefetch(lumaTop + 2 * ahead);
      if (kInterleaved) {
        Prefetch(u + 2 * ahead);
      } else {
        Prefetch(u + ahead);
        Prefetch(v + ahead);
      }
      Prefetch(destinationTop + 2 * kBytesPerPixel * ahead);
      Prefetch(destinationTop + 2 * kBytesPerPixel * ahead + 64);
      *parts = kInterleaved ? InterleavedChromaPartsOf(u + 2 * done, k)
                            : ChromaPartsOf(ChromaWords(u + done), ChromaWords(v + done), k);
      Yv12ThirtyTwoTo<kBytesPerPixel>(destinationTop + 2 * kBytesPerPixel * done,
                                      lumaTop + 2 * done, *parts, k);
    }
    parts = chunk;
    for (uint32_t done = first; done < end; done += kAvx2YuvPairsPerStep, ++parts) {
      const uint32_t ahead = done + kPrefetchPairsAhead;
      Prefetch(lumaBottom + 2 * ahead);
      Prefetch(destinationBottom + 2 * kBytesPerPixel * ahead);
      Prefetch(destinationBottom + 2 * kBytesPerPixel * ahead + 64);
      Yv12ThirtyTwoTo<kBytesPerPixel>(destinationBottom + 2 * kBytesPerPixel * done,
                                      lumaBottom + 2 * done, *parts, k);
    }
  }
  _mm256_zeroupper();
  if (kBytesPerPixel == 4 && whole != pairs) {
    const uint32_t chromaDone = (kInterleaved ? 2 : 1) * whole;
    (kInterleaved ? Nv12RowPairToRgb32Sse2 : Yv12RowPairToRgb32Sse2)(
        destinationTop + 8 * whole, destinationBottom + 8 * whole, lumaTop + 2 * whole,
        lumaBottom + 2 * whole, u + chromaDone, kInterleaved ? v : v + whole, pairs - whole,
        colour);
  }
}

}  // namespace

// Every kernel leaves the upper halves of the YMM registers clean before SSE2
// code runs or the caller continues, whatever the build's optimisation does.

void Yuy2PairsToRgb32Avx2(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                          const ColourConstants* colour) {
  PackedPairs<false, false>(destination, source, pairs, PackedConstantsOf(*colour));
  _mm256_zeroupper();
}

void Yuy2PairsToRgb32Avx2LargeFrame(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                                    const ColourConstants* colour) {
  PackedPairs<false, true>(destination, source, pairs, PackedConstantsOf(*colour));
  _mm256_zeroupper();
}

void UyvyPairsToRgb32Avx2(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                          const ColourConstants* colour) {
  PackedPairs<true, false>(destination, source, pairs, PackedConstantsOf(*colour));
  _mm256_zeroupper();
}

void UyvyPairsToRgb32Avx2LargeFrame(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                                    const ColourConstants* colour) {
  PackedPairs<true, true>(destination, source, pairs, PackedConstantsOf(*colour));
  _mm256_zeroupper();
}

void Yv12RowPairToRgb32Avx2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* u,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour) {
  PlanarRowPair<false>(destinationTop, destinationBottom, lumaTop, lumaBottom, u, v, pairs, colour);
}

void Nv12RowPairToRgb32Avx2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* uv,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour) {
  PlanarRowPair<true>(destinationTop, destinationBottom, lumaTop, lumaBottom, uv, v, pairs, colour);
}

void Yv12RowPairToRgb24Avx2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* u,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour) {
  PlanarRowPair<false, 3>(destinationTop, destinationBottom, lumaTop, lumaBottom, u, v, pairs,
                          colour);
}

void Nv12RowPairToRgb24Avx2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* uv,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour) {
  PlanarRowPair<true, 3>(destinationTop, destinationBottom, lumaTop, lumaBottom, uv, v, pairs,
                         colour);
}
