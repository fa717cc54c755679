#include <immintrin.h>

#include <cstddef>

#include "plane_rows.h"

namespace {

// The 256-bit packs work within 128-bit lanes; the permute puts the lanes'
// halves back in row order.
constexpr int kLaneOrder = 0xD8;

__m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
void Store(uint8_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }

// 32 pairs per step.
void SplitUvRowAvx2(uint8_t* u, uint8_t* v, const uint8_t* uv, uint32_t pairs) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const uint32_t steps = pairs / 32;
  for (uint32_t s = 0; s < steps; ++s) {
    const __m256i a = Load(uv + 64 * static_cast<size_t>(s));
    const __m256i b = Load(uv + 64 * static_cast<size_t>(s) + 32);
    // The next row pair's chroma: a frame's walk asks for one row at a time.
    _mm_prefetch(reinterpret_cast<const char*>(uv + 64 * static_cast<size_t>(s) + 2048),
                 _MM_HINT_T0);
    const __m256i us = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
    const __m256i vs = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
    Store(u + 32 * static_cast<size_t>(s), _mm256_permute4x64_epi64(us, kLaneOrder));
    Store(v + 32 * static_cast<size_t>(s), _mm256_permute4x64_epi64(vs, kLaneOrder));
  }
  _mm256_zeroupper();  // the SSE2 kernel finishes the row
  const size_t done = 32 * static_cast<size_t>(steps);
  kPlaneRowsSse2.splitUv(u + done, v + done, uv + 2 * done, pairs - static_cast<uint32_t>(done));
}

void MergeUvRowAvx2(uint8_t* uv, const uint8_t* u, const uint8_t* v, uint32_t pairs) {
  const uint32_t steps = pairs / 32;
  for (uint32_t s = 0; s < steps; ++s) {
    const __m256i a = Load(u + 32 * static_cast<size_t>(s));
    const __m256i b = Load(v + 32 * static_cast<size_t>(s));
    const __m256i low = _mm256_unpacklo_epi8(a, b), high = _mm256_unpackhi_epi8(a, b);
    uint8_t* out = uv + 64 * static_cast<size_t>(s);
    Store(out, _mm256_permute2x128_si256(low, high, 0x20));
    Store(out + 32, _mm256_permute2x128_si256(low, high, 0x31));
  }
  _mm256_zeroupper();  // the SSE2 kernel finishes the row
  const size_t done = 32 * static_cast<size_t>(steps);
  kPlaneRowsSse2.mergeUv(uv + 2 * done, u + done, v + done, pairs - static_cast<uint32_t>(done));
}

template <bool kOdd>
void PickBytesRowAvx2(uint8_t* destination, const uint8_t* source, uint32_t count) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const uint32_t steps = count / 32;
  for (uint32_t s = 0; s < steps; ++s) {
    const __m256i a = Load(source + 64 * static_cast<size_t>(s));
    const __m256i b = Load(source + 64 * static_cast<size_t>(s) + 32);
    const __m256i picked =
        kOdd ? _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8))
             : _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
    Store(destination + 32 * static_cast<size_t>(s), _mm256_permute4x64_epi64(picked, kLaneOrder));
  }
  _mm256_zeroupper();  // the SSE2 kernel finishes the row
  const size_t done = 32 * static_cast<size_t>(steps);
  (kOdd ? kPlaneRowsSse2.oddBytes : kPlaneRowsSse2.evenBytes)(destination + done, source + 2 * done,
                                                              count - static_cast<uint32_t>(done));
}

// Eight pixels per step: each lane packs its four pixels into its low 12 bytes,
// the permute joins the two lanes' 24 bytes, and exactly those are stored.
void Rgb32ToRgb24RowAvx2(uint8_t* destination, const uint8_t* source, uint32_t pixels) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const uint32_t steps = pixels / 8;
  for (uint32_t s = 0; s < steps; ++s) {
    const __m256i x = _mm256_shuffle_epi8(Load(source + 32 * static_cast<size_t>(s)), pack);
    const __m256i joined = _mm256_permutevar8x32_epi32(x, join);
    uint8_t* out = destination + 24 * static_cast<size_t>(s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(joined));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(joined, 1));
  }
  _mm256_zeroupper();
  const size_t done = 8 * static_cast<size_t>(steps);
  kPlaneRowsSse2.rgb32ToRgb24(destination + 3 * done, source + 4 * done,
                              pixels - static_cast<uint32_t>(done));
}

// Eight pixels per step as the kernel above, but in one 32-byte store whose last
// 8 bytes the next step overwrites: a large frame's rows are long, and one store
// less per step is what this pass costs beside the conversion. The steps stop
// while a store still ends inside the row, at least three pixels before its end,
// so that the exact kernel's bytes cover the last one's overhang. The line 8 KiB
// ahead, in the next row pair of a frame's walk, is asked for at each step: a
// store to a line that is not cached waits for it, and the processor's own
// fetching does not start a row's lines early enough (a 1080p frame from memory
// took about 15% longer without).
void Rgb32ToRgb24RowLargeFrameAvx2(uint8_t* destination, const uint8_t* source, uint32_t pixels) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  constexpr size_t kFetchAhead = 8192;
  size_t done = 0;
  for (; pixels - done >= 11; done += 8) {
    uint8_t* out = destination + 3 * done;
    _mm_prefetch(reinterpret_cast<const char*>(out + kFetchAhead), _MM_HINT_T0);
    const __m256i x = _mm256_shuffle_epi8(Load(source + 4 * done), pack);
    Store(out, _mm256_permutevar8x32_epi32(x, join));
  }
  Rgb32ToRgb24RowAvx2(destination + 3 * done, source + 4 * done,
                      pixels - static_cast<uint32_t>(done));
}

}  // namespace

const PlaneRowKernels kPlaneRowsAvx2 = {SplitUvRowAvx2,          MergeUvRowAvx2,
                                        PickBytesRowAvx2<false>, PickBytesRowAvx2<true>,
                                        Rgb32ToRgb24RowAvx2,     Rgb32ToRgb24RowLargeFrameAvx2};
