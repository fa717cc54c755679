/*
 * Holds the table of media types and answers from it which input subtypes pass a restriction. Row
 * numbers carry meaning: they serve as restriction indices, and the input and output lists are
 * ranges of rows. The capture format checks stand apart from the table and work on plain numbers.
 */
#include "media_types.h"

#include "fourcc_subtypes.h"

// Rows hold the addresses of the GUIDs, so the order in which the subtype constants of another
// source file are initialized does not matter here.
const MediaTypeRow kMediaTypeTable[kMediaTypeRowCount] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},    // 0: any input row (index 0 only)
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},    // 1
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},    // 2
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YUYV},    // 3
    {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY},    // 4
    {&MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32},  // 5
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},   // 6
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},   // 7
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565},  // 8
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB555},  // 9
    {&MEDIATYPE_Video, &GUID_NULL},            // 10
    {&MEDIATYPE_Video, &MEDIASUBTYPE_ARGB32},  // 11: output position 0
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},   // 12: output position 1
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},   // 13: output position 2
    {&MEDIATYPE_Video, &MEDIASUBTYPE_NV12},    // 14
    {&MEDIATYPE_Video, &kSubtypeI420},         // 15
    {&MEDIATYPE_Video, &MEDIASUBTYPE_IYUV},    // 16
    {&MEDIATYPE_Video, &kSubtypeHdyc},         // 17
    {&MEDIATYPE_Video, &kSubtypeY800},         // 18
    {&MEDIATYPE_Video, &kSubtypeY8},           // 19
    {&MEDIATYPE_Video, &kSubtypeGrey},         // 20
};

// Skips the output rows 11 to 13, which leaves 11 + 7 = 18 entries. The rows are copied, so the
// table must stay defined above this list.
const MediaTypeRow kInputPinTypes[kInputPinTypeCount] = {
    kMediaTypeTable[0],  kMediaTypeTable[1],  kMediaTypeTable[2],  kMediaTypeTable[3],  kMediaTypeTable[4],
    kMediaTypeTable[5],  kMediaTypeTable[6],  kMediaTypeTable[7],  kMediaTypeTable[8],  kMediaTypeTable[9],
    kMediaTypeTable[10], kMediaTypeTable[14], kMediaTypeTable[15], kMediaTypeTable[16], kMediaTypeTable[17],
    kMediaTypeTable[18], kMediaTypeTable[19], kMediaTypeTable[20],
};

// In the order of the output rows: ARGB32, RGB32, RGB24.
const int32_t kOutputBitCounts[kOutputRowCount] = {32, 32, 24};

bool IsCaptureFormat(int32_t captureFormat) {
  switch (captureFormat) {
    case kCaptureYuv420:
    case kCaptureI420:
    case kCaptureNv12:
    case kCaptureGray8:
    case kCaptureRgb32:
    case kCaptureBgr24: return true;
    default: return false;
  }
}

bool IsChromaPlanarCapture(int32_t captureFormat) {
  return captureFormat == kCaptureYuv420 || captureFormat == kCaptureI420 || captureFormat == kCaptureNv12;
}

namespace {

// Leaves out rows 11 to 13, so a subtype listed only for output would not be admitted as input.
bool IsInputRow(int row) { return row < kInputRowCount || row >= kFirstAddedInputRow; }

}  // namespace

bool InputSubtypeAdmitted(const GUID& subtype, int32_t restrictionIndex) {
  if (restrictionIndex == kNoInputRestriction) {
    for (int row = 0; row < kMediaTypeRowCount; ++row) {
      // Row 10 holds GUID_NULL and is compared like the others: it matches a null subtype and is
      // no wildcard.
      if (IsInputRow(row) && IsEqualGUID(subtype, *kMediaTypeTable[row].clsMinorType)) return true;
    }
    return false;
  }
  // Zero was handled above, so what remains must name a row from 1 to 20; any other number admits
  // nothing. Index 14, for instance, admits NV12 alone.
  if (restrictionIndex < 1 || restrictionIndex > kLastRestrictionIndex) return false;
  return IsEqualGUID(subtype, *kMediaTypeTable[restrictionIndex].clsMinorType);
}
