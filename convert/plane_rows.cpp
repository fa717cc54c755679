#include "plane_rows.h"

#include <cstddef>

void SplitUvRow(uint8_t* u, uint8_t* v, const uint8_t* uv, uint32_t pairs) {
  for (size_t i = 0; i < pairs; ++i) {
    u[i] = uv[2 * i];
    v[i] = uv[2 * i + 1];
  }
}

void MergeUvRow(uint8_t* uv, const uint8_t* u, const uint8_t* v, uint32_t pairs) {
  for (size_t i = 0; i < pairs; ++i) {
    uv[2 * i] = u[i];
    uv[2 * i + 1] = v[i];
  }
}

void EvenBytesRow(uint8_t* destination, const uint8_t* source, uint32_t count) {
  for (size_t i = 0; i < count; ++i) destination[i] = source[2 * i];
}

void OddBytesRow(uint8_t* destination, const uint8_t* source, uint32_t count) {
  for (size_t i = 0; i < count; ++i) destination[i] = source[2 * i + 1];
}

void Rgb32ToRgb24Row(uint8_t* destination, const uint8_t* source, uint32_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    destination[3 * i] = source[4 * i];
    destination[3 * i + 1] = source[4 * i + 1];
    destination[3 * i + 2] = source[4 * i + 2];
  }
}

// Plain code leaves the fetching to the processor: one kernel for every frame.
const PlaneRowKernels kPlaneRowsPlain = {SplitUvRow,      MergeUvRow,     EvenBytesRow,
                                         OddBytesRow,     OddBytesRow,    Rgb32ToRgb24Row,
                                         Rgb32ToRgb24Row, Rgb32ToRgb24Row};
