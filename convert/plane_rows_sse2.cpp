/*
 * Rearranges the bytes of pixel rows in 16-byte SSE2 registers: interleaved chroma is split or
 * merged, every second byte is picked out, and 32-bit pixels are packed to 24 bits. A kernel runs
 * the full vector steps that fit, then hands the rest of the row, pointers advanced by what is
 * done, to a plain routine; the fetching pack goes through the ordinary SSE2 pack first. Loads and
 * stores are unaligned, so rows may start anywhere. The table at the end publishes the kernels,
 * and the AVX2 kernels finish their own rows through it.
 */
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "plane_rows.h"

namespace {

// 16 pairs per step.
void SplitUvRowSse2(uint8_t* u, uint8_t* v, const uint8_t* uv, uint32_t pairs) {
  // U is the low byte of each 16-bit word. The pack saturates signed words, so V must be cleared
  // first: 0x1240 would pack to 255 instead of 0x40.
  const __m128i low = _mm_set1_epi16(0x00FF);
  const uint32_t steps = pairs / 16;
  for (uint32_t s = 0; s < steps; ++s) {
    const __m128i a =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(uv + 32 * static_cast<size_t>(s)));
    const __m128i b =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(uv + 32 * static_cast<size_t>(s) + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + 16 * static_cast<size_t>(s)),
                     _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
    // The shift must be logical: an arithmetic one would make a V of 128 or more negative, and the
    // pack would turn it into 0.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 16 * static_cast<size_t>(s)),
                     _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
  }
  // For 37 pairs, two steps do 32 and the plain routine gets 5, starting 64 bytes into `uv`.
  const size_t done = 16 * static_cast<size_t>(steps);
  SplitUvRow(u + done, v + done, uv + 2 * done, pairs - static_cast<uint32_t>(done));
}

void MergeUvRowSse2(uint8_t* uv, const uint8_t* u, const uint8_t* v, uint32_t pairs) {
  const uint32_t steps = pairs / 16;
  for (uint32_t s = 0; s < steps; ++s) {
    const __m128i a =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 16 * static_cast<size_t>(s)));
    const __m128i b =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 16 * static_cast<size_t>(s)));
    uint8_t* out = uv + 32 * static_cast<size_t>(s);
    // The operand order puts U before V in each pair; the low halves give pairs 0-7, the high
    // halves pairs 8-15.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(a, b));
  }
  const size_t done = 16 * static_cast<size_t>(steps);
  MergeUvRow(uv + 2 * done, u + done, v + done, pairs - static_cast<uint32_t>(done));
}

// `count` is the bytes written; the source spans twice as many. For 20, one step writes 16 and the
// plain routine takes 4 from `source + 32`.
template <bool kOdd>
void PickBytesRowSse2(uint8_t* destination, const uint8_t* source, uint32_t count) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const uint32_t steps = count / 16;
  for (uint32_t s = 0; s < steps; ++s) {
    const __m128i a =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 32 * static_cast<size_t>(s)));
    const __m128i b = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(source + 32 * static_cast<size_t>(s) + 16));
    const __m128i picked = kOdd ? _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8))
                                : _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 16 * static_cast<size_t>(s)), picked);
  }
  const size_t done = 16 * static_cast<size_t>(steps);
  (kOdd ? OddBytesRow : EvenBytesRow)(destination + done, source + 2 * done,
                                      count - static_cast<uint32_t>(done));
}

// Four pixels, their 12 bytes low and zeros above. Without a byte shuffle, each
// 64-bit lane first closes the gap between its two pixels, then the two lanes'
// six bytes are joined.
inline __m128i FourRgb24(const uint8_t* source) {
  const __m128i firstPixel = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i secondPixel = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                            static_cast<int>(0xFF000000u));
  const __m128i lowSix = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
  const __m128i nextSix = _mm_set_epi32(0, -1, static_cast<int>(0xFFFF0000u), 0);
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  // In each lane, bytes 0-2 stay and the shift by 8 bits brings bytes 4-6 down to 3-5, dropping
  // both fourth bytes.
  const __m128i lanes =
      _mm_or_si128(_mm_and_si128(x, firstPixel), _mm_and_si128(_mm_srli_epi64(x, 8), secondPixel));
  // Moving down by 2 bytes takes the upper lane's six from 8-13 to 6-11, right behind the lower
  // lane's 0-5.
  return _mm_or_si128(_mm_and_si128(lanes, lowSix),
                      _mm_and_si128(_mm_srli_si128(lanes, 2), nextSix));
}

void Rgb32ToRgb24RowSse2(uint8_t* destination, const uint8_t* source, uint32_t pixels) {
  const uint32_t steps = pixels / 4;
  for (uint32_t s = 0; s < steps; ++s) {
    const __m128i joined = FourRgb24(source + 16 * static_cast<size_t>(s));
    uint8_t* out = destination + 12 * static_cast<size_t>(s);
    // Stores of 8 and 4 bytes write exactly the 12 of four pixels, so even the last step stays
    // inside the row.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), joined);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(joined, 8));
    std::memcpy(out + 8, &last, 4);
  }
  const size_t done = 4 * static_cast<size_t>(steps);
  Rgb32ToRgb24Row(destination + 3 * done, source + 4 * done, pixels - static_cast<uint32_t>(done));
}

// Four pixels per step as the kernel above, but in one 16-byte store whose last
// 4 bytes the next step overwrites, the line 8 KiB ahead asked for at each
// step: see the AVX2 kernel for why. The steps stop while a store still ends
// inside the row, at least two pixels before its end.
void Rgb32ToRgb24RowFetchingOutputSse2(uint8_t* destination, const uint8_t* source,
                                       uint32_t pixels) {
  constexpr size_t kFetchAhead = 8192;
  size_t done = 0;
  // Six pixels are 18 bytes, enough for a 16-byte store; five are only 15. With 10 pixels, steps
  // run at 0 and 4, and the 2 left over rewrite bytes 24-27, which the last store zeroed.
  for (; pixels - done >= 6; done += 4) {
    uint8_t* out = destination + 3 * done;
    _mm_prefetch(reinterpret_cast<const char*>(out + kFetchAhead), _MM_HINT_T0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), FourRgb24(source + 4 * done));
  }
  Rgb32ToRgb24RowSse2(destination + 3 * done, source + 4 * done,
                      pixels - static_cast<uint32_t>(done));
}

}  // namespace

// The order is that of the struct's members. The odd-byte kernel and the ordinary pack each fill
// two slots, where the AVX2 table has separate forms for memory and large frames.
const PlaneRowKernels kPlaneRowsSse2 = {SplitUvRowSse2,          MergeUvRowSse2,
                                        PickBytesRowSse2<false>, PickBytesRowSse2<true>,
                                        PickBytesRowSse2<true>,  Rgb32ToRgb24RowSse2,
                                        Rgb32ToRgb24RowSse2,     Rgb32ToRgb24RowFetchingOutputSse2};
