// The filter's vocabulary of media types and capture formats.
#pragma once

#include <cstdint>

#include "platform_types.h"

#ifdef _WIN32
// The rows serve directly as the pin type lists of the registration record.
using MediaTypeRow = REGPINTYPES;
#else
struct MediaTypeRow {
  const GUID* clsMajorType;
  const GUID* clsMinorType;
};
#endif

// Rows 0 to 10 are the input list, 11 to 13 the output list. The row order is
// part of the interface: applications restrict the input by row number.
constexpr int kMediaTypeRowCount = 14;
constexpr int kInputRowCount = 11;
constexpr int kFirstOutputRow = 11;
constexpr int kOutputRowCount = 3;
extern const MediaTypeRow kMediaTypeTable[kMediaTypeRowCount];
// Bit counts of the output rows 11, 12 and 13.
extern const int32_t kOutputBitCounts[kOutputRowCount];

// Capture formats; both keep the top row of the picture first.
constexpr int32_t kCaptureYuv420 = 1;  // planar 4:2:0, planes Y, V, U
constexpr int32_t kCaptureRgb32 = 10;  // blue, green, red, fourth byte

// Restriction indices: 0 admits every input row, n from 1 to 13 only row n.
constexpr int32_t kNoInputRestriction = 0;
constexpr int32_t kLastRestrictionIndex = 13;

// Whether `subtype` passes the input restriction `restrictionIndex`.
bool InputSubtypeAdmitted(const GUID& subtype, int32_t restrictionIndex);
