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

// Cached stores to lines that are not yet in the nearest caches stall on the
// line fills; asking for them a few steps ahead hides that.
enum { kCachedPrefetchBytes = 512 };

inline void Prefetch(const uint8_t* address) {
  _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
}

inline __m128i OpaqueFourth() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }

// A load at byte 3k of a 3-byte row holds pixel k in its first and pixel k + 4
// in its last 4-byte lane, so four loads give eight pixels with no byte moves:
// only lanes are picked, and shufps picks two from each of two registers.
template <int kFirst, int kSecond, int kThird, int kFourth>
inline __m128i PickLanes(__m128i low, __m128i high) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high),
                                         _MM_SHUFFLE(kFourth, kThird, kSecond, kFirst)));
}

// Eight pixels from `pixel0` to `pixel3` (loads at bytes 0, 3, 6, 9 of the
// group) into two registers of four, fourth bytes set.
template <bool kStream>
inline void StoreEightOf24(uint8_t* destination, __m128i pixel0, __m128i pixel1, __m128i pixel2,
                           __m128i pixel3) {
  const __m128i evens = PickLanes<0, 3, 0, 3>(pixel0, pixel1);  // 0 4 1 5
  const __m128i odds = PickLanes<0, 3, 0, 3>(pixel2, pixel3);   // 2 6 3 7
  Store<kStream>(destination, _mm_or_si128(PickLanes<0, 2, 0, 2>(evens, odds), OpaqueFourth()));
  Store<kStream>(destination + 16,
                 _mm_or_si128(PickLanes<1, 3, 1, 3>(evens, odds), OpaqueFourth()));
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
    if (!kStream) {
      Prefetch(out + kCachedPrefetchBytes);
      Prefetch(in + kCachedPrefetchBytes);
    }
    StoreEightOf24<kStream>(out, Load(in), Load(in + 3), Load(in + 6), Load(in + 9));
    // The step's last load starts a byte early and is moved back, so that no
    // load passes byte 47.
    StoreEightOf24<kStream>(out + 32, Load(in + 24), Load(in + 27), Load(in + 30),
                            _mm_srli_si128(Load(in + 32), 1));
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
