#include "media_types.h"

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
};

const int32_t kOutputBitCounts[kOutputRowCount] = {32, 32, 24};

bool InputSubtypeAdmitted(const GUID& subtype, int32_t restrictionIndex) {
  if (restrictionIndex == kNoInputRestriction) {
    for (int row = 0; row < kInputRowCount; ++row) {
      if (IsEqualGUID(subtype, *kMediaTypeTable[row].clsMinorType)) return true;
    }
    return false;
  }
  if (restrictionIndex < 1 || restrictionIndex > kLastRestrictionIndex) return false;
  return IsEqualGUID(subtype, *kMediaTypeTable[restrictionIndex].clsMinorType);
}
