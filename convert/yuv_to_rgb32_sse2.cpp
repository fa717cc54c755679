// SSE2 kernels of the YUV to 32-bit RGB converters, exact to the integer
// equations in signed 16-bit lanes. With Y, U, V the raw bytes, each sum is
// even (blue's a multiple of four), so it can be scaled down before the lanes
// see it and still shift to the same result:
//   blue  (298y + 516u + 128) >> 8        == (floor(149Y/2) + 129U - 17672) >> 6
//   green (298y - 100u - 208v + 128) >> 8 == (149Y - 50U - 104V + 17392) >> 7
//   red   (298y + 409v + 128) >> 8        == (149Y + floor(409V/2) - 28496) >> 7
// Each scaled sum is one luma part plus one chroma part, both within a signed
// lane once 8192 moves from the chroma to the luma part: a = 149Y - 8192 lies in
// -8192..29803 and blue's luma part a >> 1 == floor(149Y/2) - 4096. The
// saturating add of the two is the exact sum wherever it fits a lane; above
// 32767 it stops there, which still shifts to 255 or more, and no sum falls
// below -32768. The unsigned saturating pack then clamps blue and green to
// 0..255 (red needs only its floor, see StoreSixteen), so the only per-pixel
// work is one multiply for luma and an add and a shift per channel. The
// chroma parts are computed once per chroma sample and spread over the pixels
// that share it.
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

inline __m128i Multiplier(const int16_t (&lanes)[8]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// The chroma parts of eight chroma samples, one sample per lane.
struct ChromaParts {
  __m128i blue, green, red;
};

// u and v hold eight unsigned chroma bytes in 16-bit lanes.
inline ChromaParts ChromaPartsOf(__m128i u, __m128i v) {
  const YuvLaneMultipliers& k = kYuvLaneMultipliers;
  ChromaParts parts;
  parts.blue = _mm_add_epi16(_mm_mullo_epi16(u, Multiplier(k.blueFromU)), _mm_set1_epi16(-13576));
  parts.green = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(u, Multiplier(k.greenFromU)),
                                            _mm_mullo_epi16(v, Multiplier(k.greenFromV))),
                              _mm_set1_epi16(25584));
  // (V << 8) * 52352 >> 16 == floor(409V/2)
  parts.red = _mm_add_epi16(_mm_mulhi_epu16(_mm_slli_epi16(v, 8), _mm_set1_epi16(-13184)),
                            _mm_set1_epi16(-20304));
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
inline Channels PixelsOf(__m128i luma, const ChromaParts& c) {
  const __m128i a = _mm_sub_epi16(_mm_mullo_epi16(luma, Multiplier(kYuvLaneMultipliers.luma)),
                                  _mm_set1_epi16(8192));
  Channels out;
  out.blue = _mm_srai_epi16(_mm_adds_epi16(_mm_srai_epi16(a, 1), c.blue), 6);
  out.green = _mm_srai_epi16(_mm_adds_epi16(a, c.green), 7);
  out.red = _mm_srai_epi16(_mm_adds_epi16(a, c.red), 7);
  return out;
}

// Clamps sixteen pixels and stores them, each with 0xFF as its fourth byte.
// Red, shifted from a sum of at most 32767, needs the pack only for its floor
// of 0; paired with the 0xFF bytes its words are the upper words of the pixels.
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
// one mask or one shift away.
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
void PackedPairs(unsigned char* destination, const unsigned char* source, unsigned int pairs) {
  for (unsigned int done = 0; done < pairs; done += kSse2YuvPairsPerStep) {
    const __m128i* in = reinterpret_cast<const __m128i*>(source + 4 * done);
    Prefetch(source + 4 * (done + kPrefetchPairsAhead));
    Prefetch(destination + 8 * (done + kPrefetchPairsAhead));
    const __m128i first = _mm_loadu_si128(in), second = _mm_loadu_si128(in + 1);
    const __m128i chromaPairs = ChromaPairsOf<kLumaInHighByte>(first, second);
    const ChromaParts chroma = ChromaPartsOf(_mm_and_si128(chromaPairs, _mm_set1_epi16(0x00FF)),
                                             _mm_srli_epi16(chromaPairs, 8));
    StoreSixteen(destination + 8 * done,
                 PixelsOf(LumaOf<kLumaInHighByte>(first), Spread<false>(chroma)),
                 PixelsOf(LumaOf<kLumaInHighByte>(second), Spread<true>(chroma)));
  }
}

// Sixteen pixels of one YV12 row from their luma bytes and the parts of their chroma.
inline void Yv12SixteenToRgb32(unsigned char* destination, const unsigned char* luma,
                               const ChromaParts& chroma) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
  StoreSixteen(destination, PixelsOf(_mm_unpacklo_epi8(bytes, zero), Spread<false>(chroma)),
               PixelsOf(_mm_unpackhi_epi8(bytes, zero), Spread<true>(chroma)));
}

}  // namespace

void Yuy2PairsToRgb32Sse2(uint8_t* destination, const uint8_t* source, uint32_t pairs) {
  PackedPairs<false>(destination, source, pairs);
}

void UyvyPairsToRgb32Sse2(uint8_t* destination, const uint8_t* source, uint32_t pairs) {
  PackedPairs<true>(destination, source, pairs);
}

void Yv12RowPairToRgb32Sse2(uint8_t* destinationTop, uint8_t* destinationBottom,
                            const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* u,
                            const uint8_t* v, uint32_t pairs) {
  const uint32_t chunkPairs = kChromaChunkSteps * kSse2YuvPairsPerStep;
  const __m128i zero = _mm_setzero_si128();
  ChromaParts chunk[kChromaChunkSteps];
  for (uint32_t first = 0; first < pairs; first += chunkPairs) {
    const uint32_t end = pairs - first < chunkPairs ? pairs : first + chunkPairs;
    ChromaParts* parts = chunk;
    for (uint32_t done = first; done < end; done += kSse2YuvPairsPerStep, ++parts) {
      const uint32_t ahead = done + kPrefetchPairsAhead;
      Prefetch(lumaTop + 2 * ahead);
      Prefetch(u + ahead);
      Prefetch(v + ahead);
      Prefetch(destinationTop + 8 * ahead);
      const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + done));
      const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + done));
      *parts = ChromaPartsOf(_mm_unpacklo_epi8(u8, zero), _mm_unpacklo_epi8(v8, zero));
      Yv12SixteenToRgb32(destinationTop + 8 * done, lumaTop + 2 * done, *parts);
    }
    parts = chunk;
    for (uint32_t done = first; done < end; done += kSse2YuvPairsPerStep, ++parts) {
      const uint32_t ahead = done + kPrefetchPairsAhead;
      Prefetch(lumaBottom + 2 * ahead);
      Prefetch(destinationBottom + 8 * ahead);
      Yv12SixteenToRgb32(destinationBottom + 8 * done, lumaBottom + 2 * done, *parts);
    }
  }
}
