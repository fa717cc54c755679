// SSE2 row kernels of the RGB to 32-bit RGB converters: sixteen pixels a step,
// every load inside the step's own source bytes, with cached or streaming stores.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "rgb_to_rgb32_kernels.h"

namespace {

inline __m128i Load(const uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

template <bool kStream>
inline void Store(uint8_t* bytes, __m128i value) {
  if (kStream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(bytes), value);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), value);
  }
}

inline __m128i OpaqueFourth() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }

// The four 3-byte pixels in bytes 0 to 11 of `packed`, widened to four bytes each.
// Each 64-bit lane takes two pixels: lane 0 bytes 0 to 7, lane 1 bytes 6 to 13.
inline __m128i WidenFour(__m128i packed) {
  const __m128i lanes = _mm_unpacklo_epi64(packed, _mm_srli_si128(packed, 6));
  const __m128i first = _mm_and_si128(lanes, _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF));
  const __m128i second =
      _mm_and_si128(_mm_slli_epi64(lanes, 8), _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0));
  return _mm_or_si128(_mm_or_si128(first, second), OpaqueFourth());
}

// Eight 16-bit pixels; blueGreen holds blue in the low and green in the high
// byte of each lane, redFourth red in the low byte.
template <bool kStream>
inline void StoreEight(uint8_t* destination, __m128i blueGreen, __m128i red) {
  const __m128i redFourth = _mm_or_si128(red, _mm_set1_epi16(static_cast<short>(0xFF00)));
  Store<kStream>(destination, _mm_unpacklo_epi16(blueGreen, redFourth));
  Store<kStream>(destination + 16, _mm_unpackhi_epi16(blueGreen, redFourth));
}

template <bool kStream>
void Rgb32Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  for (uint32_t done = 0; done < count; done += kSse2RgbPixelsPerStep) {
    const uint8_t* in = sourceRow + 4 * done;
    uint8_t* out = destinationRow + 4 * done;
    const __m128i x0 = Load(in), x1 = Load(in + 16), x2 = Load(in + 32), x3 = Load(in + 48);
    Store<kStream>(out, x0);
    Store<kStream>(out + 16, x1);
    Store<kStream>(out + 32, x2);
    Store<kStream>(out + 48, x3);
  }
  if (kStream) _mm_sfence();
}

template <bool kStream>
void Rgb24Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  for (uint32_t done = 0; done < count; done += kSse2RgbPixelsPerStep) {
    const uint8_t* in = sourceRow + 3 * done;
    uint8_t* out = destinationRow + 4 * done;
    // The last group is loaded from byte 32 so that no load passes byte 47.
    Store<kStream>(out, WidenFour(Load(in)));
    Store<kStream>(out + 16, WidenFour(Load(in + 12)));
    Store<kStream>(out + 32, WidenFour(Load(in + 24)));
    Store<kStream>(out + 48, WidenFour(_mm_srli_si128(Load(in + 32), 4)));
  }
  if (kStream) _mm_sfence();
}

// 5-5-5 and 5-6-5 differ only in the green field's width and the red field's place.
template <bool kStream, bool kGreen6>
void Rgb16Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  const __m128i blueMask = _mm_set1_epi16(0x00F8);
  const __m128i greenMask = _mm_set1_epi16(static_cast<short>(kGreen6 ? 0xFC00 : 0xF800));
  for (uint32_t done = 0; done < count; done += 8) {
    const __m128i p = Load(sourceRow + 2 * done);
    const __m128i green = kGreen6 ? _mm_slli_epi16(p, 5) : _mm_slli_epi16(p, 6);
    const __m128i red = kGreen6 ? _mm_srli_epi16(p, 8) : _mm_srli_epi16(p, 7);
    const __m128i blueGreen = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 3), blueMask),
                                           _mm_and_si128(green, greenMask));
    StoreEight<kStream>(destinationRow + 4 * done, blueGreen, _mm_and_si128(red, blueMask));
  }
  if (kStream) _mm_sfence();
}

}  // namespace

void Rgb32ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb32Row<false>(destinationRow, sourceRow, count);
}

void Rgb32ToRgb32RowStreamSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb32Row<true>(destinationRow, sourceRow, count);
}

void Rgb24ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb24Row<false>(destinationRow, sourceRow, count);
}

void Rgb24ToRgb32RowStreamSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb24Row<true>(destinationRow, sourceRow, count);
}

void Rgb555ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb16Row<false, false>(destinationRow, sourceRow, count);
}

void Rgb555ToRgb32RowStreamSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb16Row<true, false>(destinationRow, sourceRow, count);
}

void Rgb565ToRgb32RowSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb16Row<false, true>(destinationRow, sourceRow, count);
}

void Rgb565ToRgb32RowStreamSse2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb16Row<true, true>(destinationRow, sourceRow, count);
}
