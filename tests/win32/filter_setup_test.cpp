// The registration record that the filter mapper stores.
#include <gtest/gtest.h>

#include <initializer_list>

#include "filter_setup.h"
#include "fourcc_subtypes.h"
#include "frame_capture.h"
#include "media_types.h"

namespace {

struct PinExpectation {
  const wchar_t* name;
  BOOL output;
  std::initializer_list<const GUID*> subtypes;
};

TEST(FilterSetup, FilterRecord) {
  EXPECT_TRUE(IsEqualGUID(CLSID_FrameCaptureFilter, *kFilterSetup.clsID));
  EXPECT_STREQ(L"Velcora Kestravindlor Filter 1.0", kFilterSetup.strName);
  EXPECT_EQ(0x00200000u, kFilterSetup.dwMerit);
  EXPECT_EQ(2u, kFilterSetup.nPins);
  EXPECT_EQ(kPinSetup, kFilterSetup.lpPin);
}

TEST(FilterSetup, PinRecordsListTheTableRowsInOrder) {
  const PinExpectation pins[] = {
      {L"Input",
       FALSE,
       {&MEDIASUBTYPE_YV12, &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_YUYV, &MEDIASUBTYPE_UYVY,
        &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555,
        &GUID_NULL, &MEDIASUBTYPE_NV12, &kSubtypeI420, &MEDIASUBTYPE_IYUV, &kSubtypeHdyc, &kSubtypeY800, &kSubtypeY8,
        &kSubtypeGrey}},
      {L"Output", TRUE, {&MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB24}},
  };
  for (int p = 0; p < 2; ++p) {
    const AMOVIESETUP_PIN& pin = kPinSetup[p];
    EXPECT_STREQ(pins[p].name, pin.strName);
    EXPECT_FALSE(pin.bRendered);
    EXPECT_EQ(pins[p].output, pin.bOutput);
    EXPECT_FALSE(pin.bZero);
    EXPECT_FALSE(pin.bMany);
    ASSERT_NE(nullptr, pin.clsConnectsToFilter);
    EXPECT_TRUE(IsEqualGUID(CLSID_NULL, *pin.clsConnectsToFilter));
    EXPECT_EQ(nullptr, pin.strConnectsToPin);
    ASSERT_EQ(pins[p].subtypes.size(), pin.nMediaTypes);
    int row = 0;
    for (const GUID* subtype : pins[p].subtypes) {
      EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, *pin.lpMediaType[row].clsMajorType)) << p << " " << row;
      EXPECT_TRUE(IsEqualGUID(*subtype, *pin.lpMediaType[row].clsMinorType)) << p << " " << row;
      ++row;
    }
  }
  // The output list is the table's own rows.
  EXPECT_EQ(&kMediaTypeTable[kFirstOutputRow], kPinSetup[1].lpMediaType);
}

}  // namespace
