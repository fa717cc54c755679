#include <gtest/gtest.h>

#include <cstring>

#include "fourcc_subtypes.h"
#include "media_types.h"

namespace {

// A subtype the filter has never taken.
const GUID kSubtypeAyuv = {0x56555941, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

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
      {&MEDIASUBTYPE_NV12, 0, true},
      {&MEDIASUBTYPE_NV12, 14, true},
      {&MEDIASUBTYPE_NV12, 15, false},
      {&kSubtypeI420, 15, true},
      {&MEDIASUBTYPE_IYUV, 15, false},
      {&MEDIASUBTYPE_IYUV, 16, true},
      {&kSubtypeHdyc, 17, true},
      {&MEDIASUBTYPE_UYVY, 17, false},
      {&kSubtypeY800, 18, true},
      {&kSubtypeY8, 19, true},
      {&kSubtypeGrey, 20, true},
      {&kSubtypeGrey, 0, true},
      {&kSubtypeY800, 21, false},
      {&MEDIASUBTYPE_NV12, 13, false},
  };
  for (const AdmissionCase& c : cases) {
    EXPECT_EQ(InputSubtypeAdmitted(*c.subtype, c.index), c.admitted) << "index " << c.index;
  }
}

TEST(InputSubtypeAdmitted, SubtypesOutsideTheTableAreRefusedUnderEveryIndex) {
  for (int32_t index = 0; index <= kLastRestrictionIndex; ++index) {
    EXPECT_FALSE(InputSubtypeAdmitted(MEDIASUBTYPE_RGB8, index)) << index;
    EXPECT_FALSE(InputSubtypeAdmitted(kSubtypeAyuv, index)) << index;
  }
}

TEST(MediaTypeTable, RowsAreVideoAndOutputRowsCarryTheirBitCounts) {
  for (const MediaTypeRow& row : kMediaTypeTable) EXPECT_TRUE(IsEqualGUID(*row.clsMajorType, MEDIATYPE_Video));
  EXPECT_TRUE(IsEqualGUID(*kMediaTypeTable[0].clsMinorType, MEDIASUBTYPE_YV12));
  EXPECT_TRUE(IsEqualGUID(*kMediaTypeTable[10].clsMinorType, GUID_NULL));
  EXPECT_TRUE(IsEqualGUID(*kMediaTypeTable[13].clsMinorType, MEDIASUBTYPE_RGB24));
  EXPECT_TRUE(IsEqualGUID(*kMediaTypeTable[14].clsMinorType, MEDIASUBTYPE_NV12));
  EXPECT_TRUE(IsEqualGUID(*kMediaTypeTable[20].clsMinorType, kSubtypeGrey));
  EXPECT_EQ(kOutputBitCounts[0], 32);
  EXPECT_EQ(kOutputBitCounts[1], 32);
  EXPECT_EQ(kOutputBitCounts[2], 24);
}

// The registration record's input list is every input row, in row order.
TEST(MediaTypeTable, TheInputPinListHoldsEveryInputRowOnce) {
  int next = 0;
  for (int row = 0; row < kMediaTypeRowCount; ++row) {
    if (row >= kFirstOutputRow && row < kFirstAddedInputRow) continue;
    ASSERT_LT(next, kInputPinTypeCount);
    EXPECT_EQ(kInputPinTypes[next].clsMinorType, kMediaTypeTable[row].clsMinorType) << row;
    ++next;
  }
  EXPECT_EQ(next, kInputPinTypeCount);
}

// The FOURCC subtypes are the FOURCC in the first word of the common base.
TEST(FourccSubtypes, SpellTheirCodes) {
  const struct {
    const GUID* subtype;
    const char* code;
  } cases[] = {{&kSubtypeI420, "I420"}, {&kSubtypeHdyc, "HDYC"}, {&kSubtypeY800, "Y800"},
               {&kSubtypeY8, "Y8  "},   {&kSubtypeGrey, "GREY"}, {&MEDIASUBTYPE_NV12, "NV12"}};
  for (const auto& c : cases) {
    GUID expected = MEDIASUBTYPE_YUY2;
    std::memcpy(&expected.Data1, c.code, 4);
    EXPECT_TRUE(IsEqualGUID(*c.subtype, expected)) << c.code;
  }
}

}  // namespace
