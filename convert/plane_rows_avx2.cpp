#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "plane_rows.h"
#include "rgb24_pack_avx2.h"

namespace {

// The 256-bit packs work within 128-bit lanes; the permute puts the lanes'
// halves back in row order.
constexpr int kLaneOrder = 0xD8;

// From memory a row is read faster with the lines two kilobytes ahead asked for;
// from the caches the hint costs more than it gives.
constexpr size_t kPrefetchBytesAhead = 2048;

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

// Thirty-two bytes at even places, or at odd ones by a shift, or at odd ones as
// the even ones of a load one byte on. From memory those loads, straddling
// lines, keep more lines in flight, and a 1080p frame is read about 15% faster;
// from the caches the split loads cost more than the shifts. Such a load reads
// one byte past its 64.
template <bool kOdd, bool kLoadOneOn>
__m256i PickedBytes(const uint8_t* source) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  __m256i a, b;
  if (kOdd && !kLoadOneOn) {
    a = _mm256_srli_epi16(Load(source), 8);
    b = _mm256_srli_epi16(Load(source + 32), 8);
  } else {
    const size_t at = kOdd ? 1 : 0;
    a = _mm256_and_si256(Load(source + at), low);
    b = _mm256_and_si256(Load(source + at + 32), low);
  }
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), kLaneOrder);
}

// A row's last step shifts, so as to read nothing past the row.
template <bool kOdd, bool kFromMemory>
void PickBytesRowAvx2(uint8_t* destination, const uint8_t* source, uint32_t count) {
  size_t done = 0;
  for (; done + 32 < count; done += 32) {
    Store(destination + done, PickedBytes<kOdd, kFromMemory>(source + 2 * done));
  }
  if (count - done == 32) {
    Store(destination + done, PickedBytes<kOdd, false>(source + 2 * done));
    done += 32;
  }
  _mm256_zeroupper();  // the SSE2 kernel finishes the row
  (kOdd ? kPlaneRowsSse2.oddBytes : kPlaneRowsSse2.evenBytes)(destination + done, source + 2 * done,
                                                              count - static_cast<uint32_t>(done));
}

__m256i PackedLanes(const uint8_t* source) { return Rgb24PackedLanes(Load(source)); }

// Thirty-two pixels, four registers of eight, into three stores of 32 bytes.
template <bool kLargeFrame, bool kStream>
void Rgb24Steps(uint8_t* destination, const uint8_t* source, uint32_t steps) {
  for (uint32_t s = 0; s < steps; ++s) {
    const uint8_t* in = source + 128 * static_cast<size_t>(s);
    if (kLargeFrame) {
      for (int line = 0; line < 2; ++line) {
        _mm_prefetch(reinterpret_cast<const char*>(in + kPrefetchBytesAhead + 64 * line),
                     _MM_HINT_T0);
      }
    }
    const __m256i pixels[4] = {Load(in), Load(in + 32), Load(in + 64), Load(in + 96)};
    __m256i joined[3];
    PackRgb24(pixels, joined);
    uint8_t* out = destination + 96 * static_cast<size_t>(s);
    for (int k = 0; k < 3; ++k) {
      if (kStream) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 32 * k), joined[k]);
      } else {
        Store(out + 32 * k, joined[k]);
      }
    }
  }
}

// What the 32-pixel steps leave, eight pixels at a time, then the SSE2 kernel.
void Rgb24Rest(uint8_t* destination, const uint8_t* source, uint32_t pixels) {
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const uint32_t steps = pixels / 8;
  for (uint32_t s = 0; s < steps; ++s) {
    const __m256i joined =
        _mm256_permutevar8x32_epi32(PackedLanes(source + 32 * static_cast<size_t>(s)), join);
    uint8_t* out = destination + 24 * static_cast<size_t>(s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(joined));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(joined, 1));
  }
  _mm256_zeroupper();
  const size_t done = 8 * static_cast<size_t>(steps);
  kPlaneRowsSse2.rgb32ToRgb24(destination + 3 * done, source + 4 * done,
                              pixels - static_cast<uint32_t>(done));
}

void Rgb32ToRgb24RowAvx2(uint8_t* destination, const uint8_t* source, uint32_t pixels) {
  const uint32_t steps = pixels / 32;
  Rgb24Steps<false, false>(destination, source, steps);
  const size_t done = 32 * static_cast<size_t>(steps);
  Rgb24Rest(destination + 3 * done, source + 4 * done, pixels - static_cast<uint32_t>(done));
}

// A row whose output starts at a 32-byte boundary is stored past the caches.
void Rgb32ToRgb24RowAvx2LargeFrame(uint8_t* destination, const uint8_t* source, uint32_t pixels) {
  const uint32_t steps = pixels / 32;
  if ((reinterpret_cast<uintptr_t>(destination) & 31) == 0) {
    Rgb24Steps<true, true>(destination, source, steps);
    // Streaming stores are weakly ordered: make them visible before whatever the
    // caller does next with the frame.
    _mm_sfence();
  } else {
    Rgb24Steps<true, false>(destination, source, steps);
  }
  const size_t done = 32 * static_cast<size_t>(steps);
  Rgb24Rest(destination + 3 * done, source + 4 * done, pixels - static_cast<uint32_t>(done));
}

// Eight pixels per step, each in one 32-byte store whose last
// 8 bytes the next step overwrites: a large frame's rows are long, and one store
// less per step is what this pass costs beside the conversion. The steps stop
// while a store still ends inside the row, at least three pixels before its end,
// so that the exact kernel's bytes cover the last one's overhang. The line 8 KiB
// ahead, in the next row pair of a frame's walk, is asked for at each step: a
// store to a line that is not cached waits for it, and the processor's own
// fetching does not start a row's lines early enough (a 1080p frame from memory
// took about 15% longer without).
void Rgb32ToRgb24RowFetchingOutputAvx2(uint8_t* destination, const uint8_t* source,
                                       uint32_t pixels) {
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  constexpr size_t kFetchAhead = 8192;
  size_t done = 0;
  for (; pixels - done >= 11; done += 8) {
    uint8_t* out = destination + 3 * done;
    _mm_prefetch(reinterpret_cast<const char*>(out + kFetchAhead), _MM_HINT_T0);
    Store(out, _mm256_permutevar8x32_epi32(PackedLanes(source + 4 * done), join));
  }
  Rgb32ToRgb24RowAvx2(destination + 3 * done, source + 4 * done,
                      pixels - static_cast<uint32_t>(done));
}

}  // namespace

const PlaneRowKernels kPlaneRowsAvx2 = {SplitUvRowAvx2,
                                        MergeUvRowAvx2,
                                        PickBytesRowAvx2<false, false>,
                                        PickBytesRowAvx2<true, false>,
                                        PickBytesRowAvx2<true, true>,
                                        Rgb32ToRgb24RowAvx2,
                                        Rgb32ToRgb24RowAvx2LargeFrame,
                                        Rgb32ToRgb24RowFetchingOutputAvx2};
