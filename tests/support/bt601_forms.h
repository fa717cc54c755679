// The colour routes as they were called before frames stated their colours:
// each form bound to BT.601 limited range, with the parameter lists the tests of
// geometry, guard pages and forms were written for.
#pragma once

#include "converters.h"

template <RgbPlanarConverter kForm>
void Bt601(uint8_t* luma, uint8_t* u, uint8_t* v, int32_t lumaStride, int32_t chromaStride, const uint8_t* source,
           int32_t sourceStride, uint32_t width, int32_t height) {
  kForm(luma, u, v, lumaStride, chromaStride, source, sourceStride, width, height, &kBt601Limited);
}

template <RgbRowsConverter kForm>
void Bt601(uint8_t* luma, uint8_t* u, uint8_t* v, const uint8_t* firstRow, uint32_t rows, uint32_t sourceWidth,
           uint32_t destinationWidth, int32_t lumaStride, int32_t sourceStep) {
  kForm(luma, u, v, firstRow, rows, sourceWidth, destinationWidth, lumaStride, sourceStep, &kBt601Limited);
}

template <YuvRgb32Converter kForm>
void Bt601(uint8_t* destination, const uint8_t* source, int32_t width, int32_t height, int32_t destinationStride,
           int32_t sourceStride) {
  kForm(destination, source, width, height, destinationStride, sourceStride, &kBt601Limited);
}

// The row workers' parameter list without the colour.
using Bt601RowsConverter = void (*)(uint8_t* luma, uint8_t* u, uint8_t* v, const uint8_t* firstRow, uint32_t rows,
                                    uint32_t sourceWidth, uint32_t destinationWidth, int32_t lumaStride,
                                    int32_t sourceStep);
