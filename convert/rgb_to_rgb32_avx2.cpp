// AVX2 row kernels of the RGB to 32-bit RGB converters: sixteen pixels a step,
// every load inside the step's own source bytes, with cached or streaming stores.
// AVX2 shuffles bytes only within 128-bit lanes, so the loads put into each lane
// the pixels that its half of the destination wants.
#include <immintrin.h>

#include "rgb_to_rgb32_kernels.h"

namespace {

inline __m256i Load(const uint8_t* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

inline __m256i LoadHalves(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

template <bool kStream>
inline void Store(uint8_t* bytes, __m256i value) {
  if (kStream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(bytes), value);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), value);
  }
}

// See the SSE2 kernels: cached stores ask for their lines a few steps ahead.
enum { kCachedPrefetchBytes = 512 };

inline void Prefetch(const uint8_t* address) {
  _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0);
}

// After the last step: streaming stores are fenced so the row is visible to other
// threads in order, and the upper halves are cleared for the callers' SSE code.
template <bool kStream>
inline void EndRow() {
  if (kStream) _mm_sfence();
  _mm256_zeroupper();
}

inline __m256i OpaqueFourth() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }

template <bool kStream>
void Rgb32Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  for (uint32_t done = 0; done < count; done += kAvx2RgbPixelsPerStep) {
    const uint8_t* in = sourceRow + 4 * done;
    uint8_t* out = destinationRow + 4 * done;
    const __m256i low = Load(in), high = Load(in + 32);
    Store<kStream>(out, low);
    Store<kStream>(out + 32, high);
  }
  EndRow<kStream>();
}

// Each lane takes four 3-byte pixels and spreads them into 32-bit lanes. Pixels
// 0-3 and 4-7 are loaded from bytes 0 and 12, pixels 8-11 and 12-15 from bytes
// 24 and 32: that last load starts 4 bytes early, so that no load passes byte 47.
template <bool kStream>
void Rgb24Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  const __m256i spread =
      _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0, 1, 2, -128,
                       3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
  const __m256i spreadLate =
      _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 4, 5, 6, -128,
                       7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128);
  for (uint32_t done = 0; done < count; done += kAvx2RgbPixelsPerStep) {
    const uint8_t* in = sourceRow + 3 * done;
    uint8_t* out = destinationRow + 4 * done;
    if (!kStream) {
      Prefetch(out + kCachedPrefetchBytes);
      Prefetch(in + kCachedPrefetchBytes);
    }
    Store<kStream>(
        out, _mm256_or_si256(_mm256_shuffle_epi8(LoadHalves(in, in + 12), spread), OpaqueFourth()));
    Store<kStream>(out + 32,
                   _mm256_or_si256(_mm256_shuffle_epi8(LoadHalves(in + 24, in + 32), spreadLate),
                                   OpaqueFourth()));
  }
  EndRow<kStream>();
}

// 5-5-5 and 5-6-5 differ only in the green field's width and the red field's
// place. The load's quarters are reordered to pixels 0-3, 8-11 | 4-7, 12-15, so
// that interleaving within lanes gives pixels 0-7 and then 8-15.
template <bool kStream, bool kGreen6>
void Rgb16Row(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  const __m256i blueMask = _mm256_set1_epi16(0x00F8);
  const __m256i greenMask = _mm256_set1_epi16(static_cast<short>(kGreen6 ? 0xFC00 : 0xF800));
  const __m256i fourth = _mm256_set1_epi16(static_cast<short>(0xFF00));
  for (uint32_t done = 0; done < count; done += kAvx2RgbPixelsPerStep) {
    const __m256i p = _mm256_permute4x64_epi64(Load(sourceRow + 2 * done), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i green = kGreen6 ? _mm256_slli_epi16(p, 5) : _mm256_slli_epi16(p, 6);
    const __m256i red = kGreen6 ? _mm256_srli_epi16(p, 8) : _mm256_srli_epi16(p, 7);
    const __m256i blueGreen = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(p, 3), blueMask),
                                              _mm256_and_si256(green, greenMask));
    const __m256i redFourth = _mm256_or_si256(_mm256_and_si256(red, blueMask), fourth);
    uint8_t* out = destinationRow + 4 * done;
    Store<kStream>(out, _mm256_unpacklo_epi16(blueGreen, redFourth));
    Store<kStream>(out + 32, _mm256_unpackhi_epi16(blueGreen, redFourth));
  }
  EndRow<kStream>();
}

}  // namespace

void Rgb32ToRgb32RowAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb32Row<false>(destinationRow, sourceRow, count);
}

void Rgb32ToRgb32RowStreamAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb32Row<true>(destinationRow, sourceRow, count);
}

void Rgb24ToRgb32RowAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb24Row<false>(destinationRow, sourceRow, count);
}

void Rgb24ToRgb32RowStreamAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb24Row<true>(destinationRow, sourceRow, count);
}

void Rgb555ToRgb32RowAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb16Row<false, false>(destinationRow, sourceRow, count);
}

void Rgb555ToRgb32RowStreamAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb16Row<true, false>(destinationRow, sourceRow, count);
}

void Rgb565ToRgb32RowAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb16Row<false, true>(destinationRow, sourceRow, count);
}

void Rgb565ToRgb32RowStreamAvx2(uint8_t* destinationRow, const uint8_t* sourceRow, uint32_t count) {
  Rgb16Row<true, true>(destinationRow, sourceRow, count);
}
