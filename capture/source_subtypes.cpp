/*
 * Looks a media subtype GUID up in one constant table to learn how its bytes are laid out and
 * which colour convention it implies. The search is linear and ends at the first match; a GUID
 * without a row gets a shared fallback row, so callers test the layout rather than a null.
 */
#include "source_subtypes.h"

#include "fourcc_subtypes.h"

namespace {

// Several GUIDs may share a layout: kSubtypeHdyc is read exactly as UYVY and differs only in
// carrying BT.709, the one row with a convention.
const SourceSubtype kSourceSubtypes[] = {
    {&MEDIASUBTYPE_YV12, SourceLayout::kYv12, SubtypeConvention::kNone},
    {&MEDIASUBTYPE_YUY2, SourceLayout::kYuy2, SubtypeConvention::kNone},
    {&MEDIASUBTYPE_YUYV, SourceLayout::kYuy2, SubtypeConvention::kNone},
    {&MEDIASUBTYPE_UYVY, SourceLayout::kUyvy, SubtypeConvention::kNone},
    {&MEDIASUBTYPE_ARGB32, SourceLayout::kRgb32, SubtypeConvention::kNone},
    {&MEDIASUBTYPE_RGB32, SourceLayout::kRgb32, SubtypeConvention::kNone},
    {&MEDIASUBTYPE_RGB24, SourceLayout::kRgb24, SubtypeConvention::kNone},
    {&MEDIASUBTYPE_RGB555, SourceLayout::kRgb555, SubtypeConvention::kNone},
    {&MEDIASUBTYPE_RGB565, SourceLayout::kRgb565, SubtypeConvention::kNone},
    {&MEDIASUBTYPE_NV12, SourceLayout::kNv12, SubtypeConvention::kNone},
    {&kSubtypeI420, SourceLayout::kI420, SubtypeConvention::kNone},
    {&MEDIASUBTYPE_IYUV, SourceLayout::kI420, SubtypeConvention::kNone},
    {&kSubtypeHdyc, SourceLayout::kUyvy, SubtypeConvention::kBt709},
    {&kSubtypeY800, SourceLayout::kGrey, SubtypeConvention::kNone},
    {&kSubtypeY8, SourceLayout::kGrey, SubtypeConvention::kNone},
    {&kSubtypeGrey, SourceLayout::kGrey, SubtypeConvention::kNone},
};

const SourceSubtype kUnread = {&GUID_NULL, SourceLayout::kNone, SubtypeConvention::kNone};

}  // namespace

// The reference is to a static row, so it stays valid and is not the caller's to free.
const SourceSubtype& SourceSubtypeOf(const GUID& subtype) {
  for (const SourceSubtype& row : kSourceSubtypes) {
    if (IsEqualGUID(subtype, *row.subtype)) return row;
  }
  return kUnread;
}
