// Which part of a captured frame is picture: rcSource when it is set and lies
// inside the bitmap, cut to the rows captured; otherwise the whole frame.
#include <gtest/gtest.h>

#include "media_types.h"
#include "video_type.h"
#include "visible_area.h"

namespace {

// Builds a video media type with a chosen source rectangle, hands it to VisibleAreaOf with the
// bitmap width and the number of captured rows, and compares the area that comes back. A table
// covers the rectangles, and two separate tests cover the sign of the height and a format block
// cut short. A rectangle that fails the checks is dropped whole, not clamped, and the result is
// then the full width by the captured rows.
struct AreaCase {
  // Becomes the suffix of the test's name, so GoogleTest needs it unique and made of letters,
  // digits or underscores.
  const char* name;
  bool videoInfo2;
  int32_t bitmapWidth, bitmapHeight;
  RECT source;
  // Passed apart from the bitmap height, because a frame may be captured with fewer rows than its
  // type declares.
  int32_t capturedRows;
  VisibleArea expected;
};

class VisibleAreaCases : public testing::TestWithParam<AreaCase> {};

TEST_P(VisibleAreaCases, ComeFromTheSourceRectangleOrTheWholeFrame) {
  const AreaCase& c = GetParam();
  VideoType type(MEDIASUBTYPE_YV12, c.bitmapWidth, c.bitmapHeight, 12, c.videoInfo2);
  type.sourceRectangle() = c.source;
  const VisibleArea area = VisibleAreaOf(*type.get(), c.bitmapWidth, c.capturedRows);
  EXPECT_EQ(c.expected.left, area.left);
  EXPECT_EQ(c.expected.top, area.top);
  EXPECT_EQ(c.expected.right, area.right);
  EXPECT_EQ(c.expected.bottom, area.bottom);
}

// The rectangle is checked against the bitmap before it is cut. Bottom 33 in a bitmap of 33 rows
// is accepted and cut to 32, while bottom 33 in one of 32 rows loses the whole rectangle, its top
// of 2 included. Rows 32 to 33 cut at 32 leave nothing, so the whole frame is used.
INSTANTIATE_TEST_SUITE_P(
    Core, VisibleAreaCases,
    testing::Values(AreaCase{"Unset", false, 864, 480, {0, 0, 0, 0}, 480, {0, 0, 864, 480}},
                    AreaCase{"PaddedRows", false, 864, 480, {0, 0, 854, 480}, 480, {0, 0, 854, 480}},
                    AreaCase{"PaddedRowsInVideoInfo2", true, 1920, 1088, {0, 0, 1920, 1080}, 1088, {0, 0, 1920, 1080}},
                    AreaCase{"Inner", false, 64, 32, {2, 4, 62, 30}, 32, {2, 4, 62, 30}},
                    AreaCase{"WholeBitmap", false, 64, 32, {0, 0, 64, 32}, 32, {0, 0, 64, 32}},
                    AreaCase{"CutToTheRowsCaptured", false, 64, 33, {0, 0, 60, 33}, 32, {0, 0, 60, 32}},
                    AreaCase{"NothingLeftOnceCut", false, 64, 33, {0, 32, 60, 33}, 32, {0, 0, 64, 32}},
                    AreaCase{"WiderThanTheBitmap", false, 64, 32, {2, 0, 65, 32}, 32, {0, 0, 64, 32}},
                    AreaCase{"TallerThanTheBitmap", false, 64, 32, {0, 2, 64, 33}, 32, {0, 0, 64, 32}},
                    AreaCase{"NegativeCorner", false, 64, 32, {-1, 0, 64, 32}, 32, {0, 0, 64, 32}},
                    AreaCase{"Inverted", false, 64, 32, {40, 0, 20, 32}, 32, {0, 0, 64, 32}},
                    AreaCase{"EmptyRow", false, 64, 32, {0, 8, 64, 8}, 32, {0, 0, 64, 32}}),
    [](const testing::TestParamInfo<AreaCase>& testCase) { return std::string(testCase.param.name); });

// A bitmap stored bottom-up still has its rectangle in picture coordinates,
// which are the captured frame's.
TEST(VisibleArea, BottomUpAndTopDownBitmapsShareTheirCoordinates) {
  // A negative height marks a top-down bitmap. Its magnitude has to bound the rectangle: compared
  // with -32 as it stands, bottom 30 would be rejected and top would come back as 0.
  for (int32_t height : {32, -32}) {
    VideoType type(MEDIASUBTYPE_RGB32, 64, height, 32);
    type.sourceRectangle() = RECT{0, 2, 64, 30};
    const VisibleArea area = VisibleAreaOf(*type.get(), 64, 32);
    EXPECT_EQ(2, area.top) << height;
    EXPECT_EQ(30, area.bottom) << height;
  }
}

// Without a complete format block there is no rectangle to read.
TEST(VisibleArea, ShortFormatBlockGivesTheWholeFrame) {
  VideoType type(MEDIASUBTYPE_YV12, 64, 32, 12);
  type.sourceRectangle() = RECT{0, 0, 32, 16};
  // One byte short of the header. The rectangle written before would be valid, so getting 64 by 32
  // instead of 32 by 16 shows it was not used.
  type.TruncateFormat(sizeof(VIDEOINFOHEADER) - 1);
  const VisibleArea area = VisibleAreaOf(*type.get(), 64, 32);
  EXPECT_EQ(64, area.right);
  EXPECT_EQ(32, area.bottom);
}

}  // namespace
