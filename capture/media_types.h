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

// Rows 0 to 10 and 14 on are the input list, 11 to 13 the output list. The row
// order is part of the interface: applications restrict the input by row number,
// so subtypes added later take rows after the last one.
constexpr int kMediaTypeRowCount = 21;
constexpr int kInputRowCount = 11;
constexpr int kFirstOutputRow = 11;
constexpr int kOutputRowCount = 3;
constexpr int kFirstAddedInputRow = 14;
extern const MediaTypeRow kMediaTypeTable[kMediaTypeRowCount];
// The input list in one piece, for the registration record: rows 0 to 10, then
// the added input rows.
constexpr int kInputPinTypeCount = kInputRowCount + kMediaTypeRowCount - kFirstAddedInputRow;
extern const MediaTypeRow kInputPinTypes[kInputPinTypeCount];
// Bit counts of the output rows 11, 12 and 13.
extern const int32_t kOutputBitCounts[kOutputRowCount];

// Capture formats; every one keeps the top row of the picture first.
constexpr int32_t kCaptureYuv420 = 1;  // planar 4:2:0, planes Y, V, U
constexpr int32_t kCaptureI420 = 2;    // planar 4:2:0, planes Y, U, V
constexpr int32_t kCaptureNv12 = 3;    // the Y plane, then one plane of U, V byte pairs
constexpr int32_t kCaptureGray8 = 4;   // the Y plane alone
constexpr int32_t kCaptureRgb32 = 10;  // blue, green, red, fourth byte
constexpr int32_t kCaptureBgr24 = 11;  // blue, green, red

bool IsCaptureFormat(int32_t captureFormat);
// The formats that hold chroma planes of 4:2:0 after the Y plane.
bool IsChromaPlanarCapture(int32_t captureFormat);

// Restriction indices: 0 admits every input row, n from 1 to 20 only row n.
constexpr int32_t kNoInputRestriction = 0;
constexpr int32_t kLastRestrictionIndex = 20;

// Whether `subtype` passes the input restriction `restrictionIndex`.
bool InputSubtypeAdmitted(const GUID& subtype, int32_t restrictionIndex);
