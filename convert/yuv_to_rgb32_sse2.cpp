// SSE2 kernels of the YUV to 32-bit RGB converters, exact to the integer
// equations in 16-bit lanes. With y = Y - 16, u = U - 128, v = V - 128 each sum
// splits into a multiple of 256 and a remainder that fits a signed 16-bit lane:
//   298y + 516u + 128        = 256(y + 2u) + (42y + 4u + 128)
//   298y - 100u - 208v + 128 = 256(y - v)  + (42y - 100u + 48v + 128)
//   298y + 409v + 128        = 256(y + v)  + (42y + 153v + 128)
// For integers a and b, (256a + b) >> 8 == a + (b >> 8) with an arithmetic shift,
// so the shifted sums are exact. Over y in -16..239 and u, v in -128..127 the
// remainders stay within -20128..29597 and every product within one lane, and
// the shifted results within -412..534, which the unsigned saturating pack
// clamps to 0..255 as the equations do.
#include <emmintrin.h>

#include "yuv_to_rgb32_kernels.h"

namespace {

inline __m128i Multiplier(const int16_t (&lanes)[8]) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
}

// The chroma parts of eight pixels: the remainders (low) and the multiples of
// 256 (high; green's is -v, taken straight from v).
struct ChromaTerms {
  __m128i blueLow, greenLow, redLow;
  __m128i blueHigh, v;
};

// u and v hold one signed chroma value per pixel.
inline ChromaTerms TermsOf(__m128i u, __m128i v) {
  const YuvLaneMultipliers& k = kYuvLaneMultipliers;
  ChromaTerms terms;
  terms.blueLow = _mm_slli_epi16(u, 2);
  terms.greenLow = _mm_add_epi16(_mm_mullo_epi16(u, Multiplier(k.greenFromU)),
                                 _mm_mullo_epi16(v, Multiplier(k.greenFromV)));
  terms.redLow = _mm_mullo_epi16(v, Multiplier(k.redFromV));
  terms.blueHigh = _mm_add_epi16(u, u);
  terms.v = v;
  return terms;
}

struct Channels {
  __m128i blue, green, red;  // signed 16-bit, not yet clamped
};

// luma holds eight unsigned luma values in 16-bit lanes.
inline Channels PixelsOf(__m128i luma, const ChromaTerms& c) {
  const __m128i y = _mm_sub_epi16(luma, _mm_set1_epi16(16));
  // 42y + 128 == 42 luma - 544
  const __m128i scaled = _mm_add_epi16(_mm_mullo_epi16(luma, Multiplier(kYuvLaneMultipliers.luma)),
                                       _mm_set1_epi16(-544));
  Channels out;
  out.blue = _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(scaled, c.blueLow), 8),
                           _mm_add_epi16(y, c.blueHigh));
  out.green = _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(scaled, c.greenLow), 8),
                            _mm_sub_epi16(y, c.v));
  out.red = _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(scaled, c.redLow), 8),
                          _mm_add_epi16(y, c.v));
  return out;
}

inline void MergeFour(unsigned char* destination, __m128i pixels, __m128i fourthMask) {
  __m128i* out = reinterpret_cast<__m128i*>(destination);
  const __m128i kept = _mm_and_si128(_mm_loadu_si128(out), fourthMask);
  _mm_storeu_si128(out, _mm_or_si128(kept, pixels));
}

// Clamps sixteen pixels and merges them into the destination, whose fourth
// bytes are read back and kept.
inline void StoreSixteen(unsigned char* destination, const Channels& first, const Channels& second) {
  const __m128i blue = _mm_packus_epi16(first.blue, second.blue);
  const __m128i green = _mm_packus_epi16(first.green, second.green);
  const __m128i red = _mm_packus_epi16(first.red, second.red);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bgLow = _mm_unpacklo_epi8(blue, green), bgHigh = _mm_unpackhi_epi8(blue, green);
  const __m128i rLow = _mm_unpacklo_epi8(red, zero), rHigh = _mm_unpackhi_epi8(red, zero);
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  MergeFour(destination, _mm_unpacklo_epi16(bgLow, rLow), fourth);
  MergeFour(destination + 16, _mm_unpackhi_epi16(bgLow, rLow), fourth);
  MergeFour(destination + 32, _mm_unpacklo_epi16(bgHigh, rHigh), fourth);
  MergeFour(destination + 48, _mm_unpackhi_epi16(bgHigh, rHigh), fourth);
}

// Four 4-byte groups in 16-bit lanes; the luma bytes sit low for YUY2, high for UYVY.
template <bool kLumaInHighByte>
inline Channels FourGroups(__m128i words) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i luma = kLumaInHighByte ? _mm_srli_epi16(words, 8) : _mm_and_si128(words, lowBytes);
  const __m128i chromaBytes = kLumaInHighByte ? _mm_and_si128(words, lowBytes) : _mm_srli_epi16(words, 8);
  const __m128i chroma = _mm_sub_epi16(chromaBytes, _mm_set1_epi16(128));
  // chroma lanes run u0 v0 u1 v1 ...: spread each over its two pixels.
  const __m128i u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(chroma, 0xA0), 0xA0);
  const __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(chroma, 0xF5), 0xF5);
  return PixelsOf(luma, TermsOf(u, v));
}

template <bool kLumaInHighByte>
void PackedPairs(unsigned char* destination, const unsigned char* source, unsigned int pairs) {
  for (unsigned int done = 0; done < pairs; done += kSse2YuvPairsPerStep) {
    const __m128i* in = reinterpret_cast<const __m128i*>(source + 4 * done);
    StoreSixteen(destination + 8 * done, FourGroups<kLumaInHighByte>(_mm_loadu_si128(in)),
                 FourGroups<kLumaInHighByte>(_mm_loadu_si128(in + 1)));
  }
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
  const __m128i zero = _mm_setzero_si128();
  const __m128i chromaBias = _mm_set1_epi16(128);
  for (uint32_t done = 0; done < pairs; done += kSse2YuvPairsPerStep) {
    const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + done));
    const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + done));
    // Each chroma byte serves two columns: doubling it gives one lane per pixel.
    const __m128i uPixels = _mm_unpacklo_epi8(u8, u8), vPixels = _mm_unpacklo_epi8(v8, v8);
    const ChromaTerms left = TermsOf(_mm_sub_epi16(_mm_unpacklo_epi8(uPixels, zero), chromaBias),
                                     _mm_sub_epi16(_mm_unpacklo_epi8(vPixels, zero), chromaBias));
    const ChromaTerms right = TermsOf(_mm_sub_epi16(_mm_unpackhi_epi8(uPixels, zero), chromaBias),
                                      _mm_sub_epi16(_mm_unpackhi_epi8(vPixels, zero), chromaBias));
    const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lumaTop + 2 * done));
    const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lumaBottom + 2 * done));
    StoreSixteen(destinationTop + 8 * done, PixelsOf(_mm_unpacklo_epi8(top, zero), left),
                 PixelsOf(_mm_unpackhi_epi8(top, zero), right));
    StoreSixteen(destinationBottom + 8 * done, PixelsOf(_mm_unpacklo_epi8(bottom, zero), left),
                 PixelsOf(_mm_unpackhi_epi8(bottom, zero), right));
  }
}
