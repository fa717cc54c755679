// The routes from every input layout into every capture format. Each route walks
// the frame once and takes the kernels of one form, chosen for the frame.
#pragma once

#include <cstdint>

#include "captured_frame.h"
#include "converters.h"
#include "plane_rows.h"
#include "rgb_to_planar_kernels.h"
#include "source_frame.h"

using CopyRoutine = void (*)(uint8_t* destination, const uint8_t* source, uint32_t size);

// The kernels of one form for every route.
struct RouteForms {
  uint32_t features;  // for the RGB front end, which chooses its own worker
  uint32_t extensions;
  CopyRoutine copy;
  const PlaneRowKernels* rows;
  PlanarConverter yuy2ToPlanes, uyvyToPlanes;
  RgbPlanarConverter rgb32ToPlanes, rgb555ToPlanes, rgb565ToPlanes;
  RgbPlanarConverter rgb32ToNv12, rgb24ToNv12, rgb555ToNv12, rgb565ToNv12;
  RgbLumaRowKernel rgb32ToLuma, rgb32ToLumaLargeFrame, rgb24ToLuma, rgb555ToLuma, rgb565ToLuma;
  PlanarConverter yuy2ToNv12, uyvyToNv12;
  YuvRgb32Converter yuy2ToRgb32, uyvyToRgb32;
  Rgb32Converter rgb32ToRgb32, rgb24ToRgb32, rgb555ToRgb32, rgb565ToRgb32;
  Yv12Rgb32Converter yv12ToRgb32;
  Nv12Rgb32Converter nv12ToRgb32;
  // Into 24-bit pixels directly: null in the SSE2 form, which has no kernel for it.
  Yv12Rgb32Converter yv12ToRgb24;
  Nv12Rgb32Converter nv12ToRgb24;
};
RouteForms RouteFormsFor(uint32_t features, uint32_t extensions);

// Each writes the frame where `captured` says its planes or rows lie in `block`.
void ToChromaPlanes(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms);
void ToNv12(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms);
void ToGray8(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms);
void ToRgb32(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms);
void ToBgr24(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms);
