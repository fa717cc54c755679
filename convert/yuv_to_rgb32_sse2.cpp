// SSE2 kernels of the YUV to 32-bit RGB converters, exact to the lane
// arithmetic of colour_constants.h in signed 16-bit lanes: one multiply for
// luma per pixel, and an add and a shift per channel; the chroma parts are
// computed once per chroma sample and spread over the pixels that share it.
// Each chroma byte enters its multiplies from the upper byte of a lane, so one
// unsigned high multiply weighs it with all eight fraction bits of its
// coefficient. The saturating add of a luma part and a chroma part is the exact
// sum wherever it fits a lane; beyond, it stops at the lane's end, which still
// shifts to a value that clamps the same. The unsigned saturating pack then
// clamps each channel to 0..255.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "yuv_to_rgb32_kernels.h"

namespace {

// A store to a line that is not cached first reads it, so the destination's
// lines are fetched ahead like the source's: a step is too short for the
// hardware alone to keep up.
enum { kPrefetchPairsAhead = 256 };

// A YV12 row pair is converted one row after the other, a chunk at a time, the
// chroma parts of the top row's steps kept for the bottom row's: from memory,
// four streams at once are served faster than six, and the chroma is still
// worked out once. A chunk covers a 2048-pixel row whole.
enum { kChromaChunkSteps = 128 };

inline void Prefetch(const unsigned char* address) {
  _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
}

inline __m128i Multiplier(const ColourLanes& lanes) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.lane));
}

// The frame's lane constants, read once per call: the destination's stores could
// alias the record, so constants taken from it in the loop would be read again
// after every store.
struct Constants {
  __m128i lumaScale, lumaOffset, blueFromU, greenFromU, greenFromV, redFromV, blueBias, greenBias,
      redBias;
};

inline Constants ConstantsOf(const YuvToRgbConstants& k) {
  return {Multiplier(k.lumaScale),  Multiplier(k.lumaOffset), Multiplier(k.blueFromU),
          Multiplier(k.greenFromU), Multiplier(k.greenFromV), Multiplier(k.redFromV),
          Multiplier(k.blueBias),   Multiplier(k.greenBias),  Multiplier(k.redBias)};
}

// The chroma parts of eight chroma samples, one sample per lane.
struct ChromaParts {
  __m128i blue, green, red;
};

// uHigh and vHigh hold eight chroma bytes in the upper bytes of 16-bit lanes.
inline ChromaParts ChromaPartsOf(__m128i uHigh, __m128i vHigh, const Constants& k) {
  ChromaParts parts;
  parts.blue = _mm_add_epi16(_mm_mulhi_epu16(uHigh, k.blueFromU), k.blueBias);
  parts.green = _mm_sub_epi16(_mm_sub_epi16(k.greenBias, _mm_mulhi_epu16(uHigh, k.greenFromU)),
                              _mm_mulhi_epu16(vHigh, k.greenFromV));
  parts.red = _mm_add_epi16(_mm_mulhi_epu16(vHigh, k.redFromV), k.redBias);
  return parts;
}

// The parts of samples 0 to 3 (kHigh false) or 4 to 7, each doubled for its two columns.
template <bool kHigh>
inline ChromaParts Spread(const ChromaParts& p) {
  ChromaParts out;
  out.blue = kHigh ? _mm_unpackhi_epi16(p.blue, p.blue) : _mm_unpacklo_epi16(p.blue, p.blue);
  out.green = kHigh ? _mm_unpackhi_epi16(p.green, p.green) : _mm_unpacklo_epi16(p.green, p.green);
  out.red = kHigh ? _mm_unpackhi_epi16(p.red, p.red) : _mm_unpacklo_epi16(p.red, p.red);
  return out;
}

struct Channels {
  __m128i blue, green, red;  // signed 16-bit, not yet clamped
};

// luma holds eight unsigned luma bytes in 16-bit lanes, c the parts of their chroma.
inline Channels PixelsOf(__m128i luma, const ChromaParts& c, const Constants& k) {
  const __m128i a = _mm_sub_epi16(_mm_mullo_epi16(luma, k.lumaScale), k.lumaOffset);
  Channels out;
  out.blue = _mm_srai_epi16(_mm_adds_epi16(_mm_srai_epi16(a, 1), c.blue), 6);
  out.green = _mm_srai_epi16(_mm_adds_epi16(a, c.green), 7);
  out.red = _mm_srai_epi16(_mm_adds_epi16(a, c.red), 7);
  return out;
}

// Clamps sixteen pixels and stores them, each with 0xFF as its fourth byte.
inline void StoreSixteen(unsigned char* destination, const Channels& first,
                         const Channels& second) {
  const __m128i blue = _mm_packus_epi16(first.blue, second.blue);
  const __m128i green = _mm_packus_epi16(first.green, second.green);
  const __m128i red = _mm_packus_epi16(first.red, second.red);
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i bgLow = _mm_unpacklo_epi8(blue, green), bgHigh = _mm_unpackhi_epi8(blue, green);
  const __m128i raLow = _mm_unpacklo_epi8(red, opaque), raHigh = _mm_unpackhi_epi8(red, opaque);
  __m128i* out = reinterpret_cast<__m128i*>(destination);
  _mm_storeu_si128(out, _mm_unpacklo_epi16(bgLow, raLow));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLow, raLow));
  _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
  _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
}

// The chroma bytes sit high in each 16-bit lane for YUY2, low for UYVY, and
// alternate U, V. Packed into one register of U, V byte pairs, each plane is then
// one shift or one mask away from the upper bytes.
template <bool kLumaInHighByte>
inline __m128i ChromaPairsOf(__m128i first, __m128i second) {
  if (kLumaInHighByte) {
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    return _mm_packus_epi16(_mm_and_si128(first, lowByte), _mm_and_si128(second, lowByte));
  }
  return _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
}

// The luma bytes sit low in each 16-bit lane for YUY2, high for UYVY.
template <bool kLumaInHighByte>
inline __m128i LumaOf(__m128i words) {
  return kLumaInHighByte ? _mm_srli_epi16(words, 8) : _mm_and_si128(words, _mm_set1_epi16(0x00FF));
}

template <bool kLumaInHighByte>
void PackedPairs(unsigned char* destination, const unsigned char* source, unsigned int pairs,
                 const Constants& k) {
  for (unsigned int done = 0; done < pairs; done += kSse2YuvPairsPerStep) {
    const __m128i* in = reinterpret_cast<const __m128i*>(source + 4 * done);
    Prefetch(source + 4 * (done + kPrefetchPairsAhead));
    Prefetch(destination + 8 * (done + kPrefetchPairsAhead));
    const __m128i first = _mm_loadu_si128(in), second = _mm_loadu_si128(in + 1);
    const __m128i chromaPairs = ChromaPairsOf<kLumaInHighByte>(first, second);
    const ChromaParts chroma =
        ChromaPartsOf(_mm_slli_epi16(chromaPairs, 8),
                      _mm_and_si128(chromaPairs, _mm_set1_epi16(static_cast<short>(0xFF00))), k);
    StoreSixteen(destination + 8 * done,
                 PixelsOf(LumaOf<kLumaInHighByte>(first), Spread<false>(chroma), k),
                 PixelsOf(LumaOf<kLumaInHighByte>(second), Spread<true>(chroma), k));
  }
}

// Sixteen pixels of one YV12 row from their luma bytes and the parts of their chroma.
inline void Yv12SixteenToRgb32(unsigned char* destination, const unsigned char* luma,
                               const ChromaParts& chroma, const Constants& k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
  StoreSixteen(destination, PixelsOf(_mm_unpacklo_epi8(bytes, zero), Spread<false>(chroma), k),
               PixelsOf(_mm_unpackhi_epi8(bytes, zero), Spread<true>(chroma), k));
}

// The chroma parts of eight blocks: each plane's eight samples widened into the
// upper bytes of 16-bit lanes, or NV12's eight U, V pairs, whose 16-bit lanes
// hold U in the lower byte and V in the upper one.
template <bool kInterleaved>
inline ChromaParts ChromaPartsAt(const unsigned char* u, const unsigned char* v, uint32_t done,
                                 const Constants& k) {
  if (kInterleaved) {
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 2 * done));
    return ChromaPartsOf(_mm_slli_epi16(pairs, 8),
                         _mm_and_si128(pairs, _mm_set1_epi16(static_cast<short>(0xFF00))), k);
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + done));
  const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + done));
  return ChromaPartsOf(_mm_unpacklo_epi8(zero, u8), _mm_unpacklo_epi8(zero, v8), k);
}

// `kInterleaved`: NV12, the U, V pairs from `u` on, `v` unused.
template <bool kInterleaved>
void PlanarRowPair(uint8_t* destinationTop, uint8_t* destinationBottom, const uint8_t* lumaTop,
                   const uint8_t* lumaBottom, const uint8_t* u, const uint8_t* v, uint32_t pairs,
                   const ColourConstants* colour) {
  const Constants k = ConstantsOf(colour->toRgb);
  const uint32_t chunkPairs = kChromaChunkSteps * kSse2YuvPairsPerStep;
  ChromaParts chunk[kChromaChunkSteps];
  for (uint32_t first = 0; first < pairs; first += chunkPairs) {
    const uint32_t end = pairs - first < chunkPairs ? pairs : first + chunkPairs;
    ChromaParts* parts = chunk;
    for (uint32_t done = first; done < end; done += kSse2YuvPairsPerStep, ++parts) {
      const uint32_t ahead = done + kPrefetchPairsAhead;
      Prefetch(lumaTop + 2 * ahead);
      if (kInterleaved) {
        Prefetch(u + 2 * ahead);
      } else {
        Prefetch(u + ahead);
        Prefetch(v + ahead);
      }
      Prefetch(destinationTop + 8 * ahead);
      *parts = ChromaPartsAt<kInterleaved>(u, v, done, k);
      Yv12SixteenToRgb32(destinationTop + 8 * done, lumaTop + 2 * done, *parts, k);
    }
    parts = chunk;
    for (uint32_t done = first; done < end; done += kSse2YuvPairsPerStep, ++parts) {
      const uint32_t ahead = done + kPrefetchPairsAhead;
      Prefetch(lumaBottom + 2 * ahead);
      Prefetch(destinationBottom + 8 * ahead);
      Yv12SixteenToRgb32(destinationBottom + 8 * done, lumaBottom + 2 * done, *parts, k);
    }
  }
}

}  // namespace

void Yuy2PairsToRgb32Sse2(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                          const ColourConstants* colour) {
  PackedPairs<false>(destination, source, pairs, ConstantsOf(colour->toRgb));
}

void UyvyPairsToRgb32Sse2(uint8_t* destination, const uint8_t* source, uint32_t pairs,
                          const ColourConstants* colour) {
  PackedPairs<true>(destination, source, pairs, ConstantsOf(colour->toRgb));
}

void Yv12RowPairToRgb32Sse2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* u,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour) {
  PlanarRowPair<false>(destinationTop, destinationBottom, lumaTop, lumaBottom, u, v, pairs, colour);
}

void Nv12RowPairToRgb32Sse2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* uv,
                            const uint8_t* v, uint32_t pairs, const ColourConstants* colour) {
  PlanarRowPair<true>(destinationTop, destinationBottom, lumaTop, lumaBottom, uv, v, pairs, colour);
}
