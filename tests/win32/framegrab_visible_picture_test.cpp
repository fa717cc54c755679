// framegrab writes only the visible rectangle of a captured frame: rows of
// 32-bit pixels, or the planes Y, V, U, each cut to the rectangle and packed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "visible_picture.h"

namespace {

// A frame whose every byte says where it is: plane, row and column.
struct Captured {
  Frame frame;
  // Zeroed, so whatever a builder does not set, such as the chroma fields of an RGB32 frame, reads
  // as 0.
  FrameCaptureInfo info = {};
};

// Here a column is one byte, not one pixel: an 8 x 6 frame has 32 of them per row, and its largest
// value, 5 * 16 + 31 = 111, fits a BYTE without wrapping.
Captured Rgb32Frame(LONG width, LONG height) {
  Captured c;
  c.frame.width = width;
  c.frame.height = height;
  c.frame.stride = width * 4;
  for (LONG row = 0; row < height; ++row) {
    for (LONG column = 0; column < width * 4; ++column) c.frame.bytes.push_back(static_cast<BYTE>(row * 16 + column));
  }
  c.info.size = sizeof(c.info);
  c.info.format = FRAME_CAPTURE_RGB32;
  c.info.width = width;
  c.info.height = height;
  c.info.stride = width * 4;
  return c;
}

// Width and height must be even, since the chroma sizes are halved by integer division. At 12 x 8
// the luma values run from 0 to 81, V from 100 to 135 and U from 200 to 235, so a byte taken from
// the wrong plane shows by its value.
Captured PlanarFrame(LONG width, LONG height) {
  Captured c;
  c.frame.width = width;
  c.frame.height = height;
  c.frame.stride = width;
  auto plane = [&](BYTE base, LONG planeWidth, LONG rows) {
    for (LONG row = 0; row < rows; ++row) {
      for (LONG column = 0; column < planeWidth; ++column)
        c.frame.bytes.push_back(static_cast<BYTE>(base + row * 10 + column));
    }
  };
  plane(0, width, height);
  plane(100, width / 2, height / 2);
  plane(200, width / 2, height / 2);
  c.info.size = sizeof(c.info);
  c.info.format = FRAME_CAPTURE_YUV420;
  c.info.width = width;
  c.info.height = height;
  c.info.stride = width;
  c.info.chromaStride = width / 2;
  // V follows the luma directly and U follows V: at 12 x 8, V starts at 96 and U at 96 + 6 * 4 =
  // 120.
  c.info.vOffset = static_cast<ULONG>(width * height);
  c.info.uOffset = c.info.vOffset + static_cast<ULONG>(width / 2 * (height / 2));
  return c;
}

// Right and bottom are exclusive: 1 to 6 is five columns wide.
void SetVisible(Captured* c, LONG left, LONG top, LONG right, LONG bottom) {
  c->info.visibleLeft = left;
  c->info.visibleTop = top;
  c->info.visibleRight = right;
  c->info.visibleBottom = bottom;
}

TEST(FramegrabVisiblePicture, Rgb32KeepsTheRectanglesRows) {
  Captured c = Rgb32Frame(8, 6);
  SetVisible(&c, 1, 2, 6, 5);
  const Frame visible = VisiblePicture(c.frame, c.info);
  EXPECT_EQ(5, visible.width);
  EXPECT_EQ(3, visible.height);
  EXPECT_EQ(20, visible.stride);
  std::vector<BYTE> expected;
  for (LONG row = 2; row < 5; ++row) {
    // Pixels 1 to 5 are bytes 4 to 23 of the row.
    for (LONG column = 4; column < 24; ++column) expected.push_back(static_cast<BYTE>(row * 16 + column));
  }
  EXPECT_EQ(expected, visible.bytes);
}

// 854 of 864 columns, 1080 of 1088 rows, in small.
TEST(FramegrabVisiblePicture, PlanarKeepsTheRectanglesLumaAndChroma) {
  Captured c = PlanarFrame(12, 8);
  SetVisible(&c, 2, 2, 8, 6);
  const Frame visible = VisiblePicture(c.frame, c.info);
  EXPECT_EQ(6, visible.width);
  EXPECT_EQ(4, visible.height);
  std::vector<BYTE> expected;
  for (LONG row = 2; row < 6; ++row) {
    for (LONG column = 2; column < 8; ++column) expected.push_back(static_cast<BYTE>(row * 10 + column));
  }
  // Halving the rectangle gives chroma columns 1 to 3 and rows 1 and 2; V comes before U.
  for (BYTE base : {100, 200}) {
    for (LONG row = 1; row < 3; ++row) {
      for (LONG column = 1; column < 4; ++column) expected.push_back(static_cast<BYTE>(base + row * 10 + column));
    }
  }
  EXPECT_EQ(expected, visible.bytes);
}

// A rectangle that starts on an odd column or row takes the chroma of the pair
// it starts in.
TEST(FramegrabVisiblePicture, PlanarOddCornerTakesItsPairsChroma) {
  Captured c = PlanarFrame(12, 8);
  SetVisible(&c, 3, 1, 9, 5);
  const Frame visible = VisiblePicture(c.frame, c.info);
  // 24 luma bytes, then 6 each of V and U, so V begins at index 24. The corner (3, 1) halves down
  // to chroma column 1, row 0.
  ASSERT_EQ(static_cast<size_t>(6 * 4 + 2 * 3 * 2), visible.bytes.size());
  EXPECT_EQ(1 * 10 + 3, visible.bytes[0]);
  EXPECT_EQ(100 + 0 * 10 + 1, visible.bytes[24]) << "V from chroma row 0, column 1";
  EXPECT_EQ(200 + 1 * 10 + 3, visible.bytes.back()) << "U ends at chroma row 1, column 3";
}

TEST(FramegrabVisiblePicture, WholeFrameOrOlderRecordIsLeftAsItIs) {
  for (bool olderRecord : {false, true}) {
    Captured c = Rgb32Frame(8, 6);
    // The older record's rectangle starts at column 1, so a width of 8 below shows that it was
    // ignored.
    SetVisible(&c, olderRecord ? 1 : 0, 0, 8, 6);
    if (olderRecord) c.info.size = FRAME_CAPTURE_INFO_SIZE_V1;
    const Frame visible = VisiblePicture(c.frame, c.info);
    EXPECT_EQ(8, visible.width) << olderRecord;
    EXPECT_EQ(c.frame.bytes, visible.bytes) << olderRecord;
  }
}

}  // namespace
