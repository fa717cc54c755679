#include <gtest/gtest.h>

#include "media_types.h"

namespace {

struct AdmissionCase {
  const GUID* subtype;
  int32_t index;
  bool admitted;
};

TEST(InputSubtypeAdmitted, FollowsTheRestrictionIndex) {
  const AdmissionCase cases[] = {
      {&GUID_NULL, 0, true},
      {&GUID_NULL, 10, true},
      {&MEDIASUBTYPE_YUY2, 10, false},
      {&MEDIASUBTYPE_YV12, 1, true},
      {&MEDIASUBTYPE_YUY2, 1, false},
      {&MEDIASUBTYPE_YUYV, 3, true},
      {&MEDIASUBTYPE_YUY2, 3, false},
      {&MEDIASUBTYPE_UYVY, 4, true},
      {&MEDIASUBTYPE_RGB565, 8, true},
      {&MEDIASUBTYPE_RGB555, 9, true},
      {&MEDIASUBTYPE_RGB555, 8, false},
      {&MEDIASUBTYPE_ARGB32, 11, true},
      {&MEDIASUBTYPE_RGB32, 11, false},
      {&MEDIASUBTYPE_RGB32, 12, true},
      {&MEDIASUBTYPE_RGB24, 13, true},
      {&MEDIASUBTYPE_RGB565, 0, true},
      {&MEDIASUBTYPE_RGB24, 14, false},
      {&MEDIASUBTYPE_RGB24, -1, false},
  };
  for (const AdmissionCase& c : cases) {
    EXPECT_EQ(InputSubtypeAdmitted(*c.subtype, c.index), c.admitted) << "index " << c.index;
  }
}

TEST(InputSubtypeAdmitted, SubtypesOutsideTheTableAreRefusedUnderEveryIndex) {
  for (int32_t index = 0; index <= kLastRestrictionIndex; ++index) {
    EXPECT_FALSE(InputSubtypeAdmitted(MEDIASUBTYPE_RGB8, index)) << index;
    EXPECT_FALSE(InputSubtypeAdmitted(MEDIASUBTYPE_IYUV, index)) << index;
  }
}

TEST(MediaTypeTable, RowsAreVideoAndOutputRowsCarryTheirBitCounts) {
  for (const MediaTypeRow& row : kMediaTypeTable) EXPECT_TRUE(IsEqualGUID(*row.clsMajorType, MEDIATYPE_Video));
  EXPECT_TRUE(IsEqualGUID(*kMediaTypeTable[0].clsMinorType, MEDIASUBTYPE_YV12));
  EXPECT_TRUE(IsEqualGUID(*kMediaTypeTable[10].clsMinorType, GUID_NULL));
  EXPECT_TRUE(IsEqualGUID(*kMediaTypeTable[13].clsMinorType, MEDIASUBTYPE_RGB24));
  EXPECT_EQ(kOutputBitCounts[0], 32);
  EXPECT_EQ(kOutputBitCounts[1], 32);
  EXPECT_EQ(kOutputBitCounts[2], 24);
}

}  // namespace
