// What the capture core records of a frame beyond its layout: the shape its
// type states, the arrival the filter noted, and the capture buffer's own
// counts of frames captured and of frames a newer one replaced before anyone
// read them, whichever way a reader took them, with a queue of one or several.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture_buffer.h"
#include "conversion_dispatch.h"
#include "guarded_block_memory.h"
#include "guarded_buffer.h"
#include "media_types.h"
#include "picture_shape.h"
#include "video_type.h"

namespace {

// Two things are checked by hand-worked numbers: the shape PictureShapeOf derives from a media
// type and a visible area, and the record a CaptureBuffer keeps with its latest frame. The shape
// cases call the function directly on format blocks filled in by the test. The count cases push
// small frames through ConvertFrame into the buffer and read the record back through
// DescribeFrame. Start has to run before the first Write, and a read marks the latest frame as
// taken, so the order of reads and writes decides the replaced counts.
struct ShapeCase {
  const char* name;
  bool videoInfo2;
  // Written into the format block only when videoInfo2 is set; otherwise they merely show that the
  // row's values have no effect.
  DWORD interlace, aspectX, aspectY;
  VisibleArea visible;
  PictureShape expected;
};

// Each row ends in the expected flags and ratio. 64:36 divides by 4 to 16:9, although the visible
// 720x576 would give 5:4. A ratio with one zero term counts as unstated, so 0:9 falls back to
// 1920x1080, which is 16:9. The visible area is left, top, right, bottom: 8 to 1928 is 1920 wide,
// whereas taking 1928 as the width would give 241:135. In the last row the field bits are dropped
// because the interlaced bit is missing.
const ShapeCase kShapeCases[] = {
    {"VideoInfoIsSquare", false, AMINTERLACE_IsInterlaced, 16, 9, {0, 0, 720, 576}, {0, 5, 4}},
    {"StatedRatioReduced", true, 0, 64, 36, {0, 0, 720, 576}, {0, 16, 9}},
    {"HalfARatioIsNone", true, 0, 0, 9, {0, 0, 1920, 1080}, {0, 16, 9}},
    {"VisiblePartOnly", true, 0, 0, 0, {8, 0, 1928, 1080}, {0, 16, 9}},
    {"InterlacedEveryBit",
     true,
     AMINTERLACE_IsInterlaced | AMINTERLACE_1FieldPerSample | AMINTERLACE_Field1First,
     4,
     3,
     {0, 0, 8, 6},
     {kInterlaced | kOneFieldPerSample | kField1First, 4, 3}},
    {"FieldBitsAloneAreProgressive",
     true,
     AMINTERLACE_1FieldPerSample | AMINTERLACE_Field1First,
     4,
     3,
     {0, 0, 8, 6},
     {0, 4, 3}},
};

class PictureShapeCase : public testing::TestWithParam<ShapeCase> {};

TEST_P(PictureShapeCase, ComesFromTheTypeOrTheVisiblePicture) {
  const ShapeCase& c = GetParam();
  // The type is 8x6 in every case, so a 16:9 or 5:4 result cannot have come from its own
  // dimensions.
  VideoType type(MEDIASUBTYPE_YUY2, 8, 6, 16, c.videoInfo2);
  // A plain VIDEOINFOHEADER has no interlace or aspect fields, so the cast is valid only for the
  // second header form.
  if (c.videoInfo2) {
    auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type.get()->pbFormat);
    info->dwInterlaceFlags = c.interlace;
    info->dwPictAspectRatioX = c.aspectX;
    info->dwPictAspectRatioY = c.aspectY;
  }
  const PictureShape shape = PictureShapeOf(*type.get(), c.visible);
  EXPECT_EQ(shape.interlace, c.expected.interlace);
  EXPECT_EQ(shape.aspectX, c.expected.aspectX);
  EXPECT_EQ(shape.aspectY, c.expected.aspectY);
}

// GoogleTest builds the test names from these strings, so they must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Types, PictureShapeCase, testing::ValuesIn(kShapeCases),
                         [](const testing::TestParamInfo<ShapeCase>& c) { return std::string(c.param.name); });

// A short format block states nothing: it is read no further than it goes.
TEST(PictureShape, TruncatedVideoInfo2IsReadNoFurther) {
  VideoType type(MEDIASUBTYPE_YUY2, 8, 6, 16, true);
  // One byte short of the full header is enough for the ratio to come from the visible 8x6, which
  // reduces to 4:3.
  type.TruncateFormat(sizeof(VIDEOINFOHEADER2) - 1);
  const PictureShape shape = PictureShapeOf(*type.get(), VisibleArea{0, 0, 8, 6});
  EXPECT_EQ(shape.interlace, 0u);
  EXPECT_EQ(shape.aspectX, 4u);
  EXPECT_EQ(shape.aspectY, 3u);
}

// The ways of reading that must all count as taking a frame, including kCopyTooSmall, where the
// copy itself is refused.
enum class Take { kDescribe, kCopyFrame, kCopyTooSmall, kCopyBlock, kLock };

class FrameCountsTest : public testing::Test {
 protected:
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void Start(uint32_t frames, QueueMode mode) {
    ASSERT_EQ(S_OK, m_buffer.SetQueue(frames, mode));
    ASSERT_EQ(S_OK, m_buffer.EnsureFor(m_type.get(), kCaptureRgb32));
  }

  // One frame, with the arrival the filter would have noted.
  void Write(int64_t n, const SampleArrival& arrival = SampleArrival{}) {
    // Every byte of the frame holds the low byte of n, and n also gives the sample its start time.
    std::vector<uint8_t> frame(m_type.get()->lSampleSize, static_cast<uint8_t>(n));
    ASSERT_EQ(S_OK, ConvertFrame(m_type.get(), frame.data(), static_cast<uint32_t>(frame.size()), kCaptureRgb32, 0, 0,
                                 m_buffer, SampleTimes{n, n + 1}, arrival));
  }

  // Reads the latest frame the way `take` says.
  void Read(Take take) {
    CapturedFrame frame;
    uint32_t bufferSize = 0;
    // An 8x4 frame at 4 bytes a pixel is 128 bytes, so it fits in 256 and cannot fit in the 1 byte
    // that kCopyTooSmall offers.
    std::vector<uint8_t> room(256);
    uint32_t count = 0;
    const uint8_t* data = nullptr;
    uint64_t latest = 0;
    switch (take) {
      case Take::kDescribe: m_buffer.DescribeFrame(&frame, &bufferSize); break;
      case Take::kCopyFrame:
        EXPECT_EQ(FrameCopy::kCopied, m_buffer.CopyFrameTo(room.data(), 256, 0, 0, &frame, &bufferSize));
        break;
      case Take::kCopyTooSmall:
        EXPECT_EQ(FrameCopy::kTooSmall, m_buffer.CopyFrameTo(room.data(), 1, 0, 0, &frame, &bufferSize));
        break;
      case Take::kCopyBlock: EXPECT_EQ(S_OK, m_buffer.CopyTo(room.data(), &count, 0, 0)); break;
      case Take::kLock:
        // The ASSERT returns before the unlock when no lock was gained, since frame.sequence,
        // which names the frame to release, is filled in by a successful lock.
        ASSERT_EQ(FrameLockResult::kLocked, m_buffer.LockFrame(0, &frame, &bufferSize, &data, &latest));
        EXPECT_TRUE(m_buffer.UnlockFrame(frame.sequence));
        break;
    }
  }

  // The latest frame's record; this look takes the frame too.
  CapturedFrame Latest() {
    CapturedFrame frame;
    uint32_t bufferSize = 0;
    m_buffer.DescribeFrame(&frame, &bufferSize);
    return frame;
  }

  ScopedBlockMemory m_memory;  // outlives the buffer
  // The 8x4 size is what makes the recorded shape 2:1.
  VideoType m_type{MEDIASUBTYPE_RGB32, 8, 4, 32};
  CaptureBuffer m_buffer;
};

TEST_F(FrameCountsTest, ArrivalAndShapeAreRecordedWithTheFrame) {
  Start(1, QueueMode::kLatest);
  SampleArrival arrival;
  arrival.flags = kSampleDiscontinuity | kSampleTimed;
  arrival.time = 123456789;
  arrival.streamTime = 4321;
  arrival.counts.received = 7;
  arrival.counts.untimed = 2;
  arrival.counts.discontinuities = 1;
  arrival.counts.captured = 99;  // the buffer's own counts take their place
  arrival.counts.replaced = 99;
  Write(1, arrival);
  const CapturedFrame frame = Latest();
  EXPECT_EQ(frame.arrival.flags, arrival.flags);
  EXPECT_EQ(frame.arrival.time, arrival.time);
  EXPECT_EQ(frame.arrival.streamTime, arrival.streamTime);
  EXPECT_EQ(frame.arrival.counts.received, 7u);
  EXPECT_EQ(frame.arrival.counts.untimed, 2u);
  EXPECT_EQ(frame.arrival.counts.discontinuities, 1u);
  // One Write has reached the buffer and nothing came before it, so its own counts are 1 and 0,
  // not the 99s passed in.
  EXPECT_EQ(frame.arrival.counts.captured, 1u);
  EXPECT_EQ(frame.arrival.counts.replaced, 0u);
  EXPECT_EQ(frame.shape.aspectX, 2u);
  EXPECT_EQ(frame.shape.aspectY, 1u);
  EXPECT_EQ(frame.matrix, kColourMatrixBt601);
  EXPECT_EQ(frame.range, kColourRangeLimited);
}

struct TakeCase {
  const char* name;
  uint32_t queueFrames;
  Take take;
};

// FrameCountsTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FrameCountsTakes : public FrameCountsTest, public testing::WithParamInterface<TakeCase> {};

// Frames 1 to 6, the reader taking 1 and 4 only: 2, 3 and 5 are replaced
// unread by the time 6 comes.
TEST_P(FrameCountsTakes, ReplacedCountsTheFramesNoReaderTook) {
  const TakeCase& c = GetParam();
  Start(c.queueFrames, QueueMode::kLatest);
  for (int64_t n = 1; n <= 6; ++n) {
    Write(n);
    // Reading straight after the write makes n the latest frame, so exactly 1 and 4 are taken.
    if (n == 1 || n == 4) Read(c.take);
  }
  CapturedFrame frame = Latest();
  EXPECT_EQ(frame.sequence, 6u);
  EXPECT_EQ(frame.arrival.counts.captured, 6u);
  // The same 3 is expected with a queue of three. There 4, 5 and 6 could still be held, so
  // counting only overwritten slots would miss 5: a frame counts as replaced once a newer one
  // arrives.
  EXPECT_EQ(frame.arrival.counts.replaced, 3u);
  // That look took 6; 7 is not.
  Write(7);
  Write(8);
  frame = Latest();
  // Writing 7 replaces 6, which was taken and adds nothing; writing 8 replaces the unread 7, so 3
  // becomes 4.
  EXPECT_EQ(frame.arrival.counts.replaced, 4u);
  EXPECT_EQ(frame.arrival.counts.captured, 8u);
}

INSTANTIATE_TEST_SUITE_P(Readers, FrameCountsTakes,
                         testing::Values(TakeCase{"Describe", 1, Take::kDescribe},
                                         TakeCase{"CopyFrame", 1, Take::kCopyFrame},
                                         TakeCase{"CopyTooSmall", 1, Take::kCopyTooSmall},
                                         TakeCase{"CopyBlock", 1, Take::kCopyBlock}, TakeCase{"Lock", 1, Take::kLock},
                                         TakeCase{"DescribeOfAQueue", 3, Take::kDescribe},
                                         TakeCase{"LockOfAQueue", 3, Take::kLock}),
                         [](const testing::TestParamInfo<TakeCase>& c) { return std::string(c.param.name); });

TEST_F(FrameCountsTest, EveryModeReplacesNothingAndARestartCountsAfresh) {
  // Three unread frames fit in a queue of four, so none has to give way.
  Start(4, QueueMode::kEvery);
  for (int64_t n = 1; n <= 3; ++n) Write(n);
  CapturedFrame frame = Latest();
  EXPECT_EQ(frame.arrival.counts.replaced, 0u);
  EXPECT_EQ(frame.arrival.counts.captured, 3u);

  ASSERT_EQ(S_OK, m_buffer.SetQueue(1, QueueMode::kLatest));
  Write(4);  // never read
  // Frame 4 is still held unread here; when 5 replaces it, the fresh count must stay at 0.
  m_buffer.RestartCounts();
  Write(5);
  frame = Latest();
  // Restarting the counts leaves the sequence alone: this is frame 5 overall but the first
  // captured since the restart.
  EXPECT_EQ(frame.sequence, 5u);
  EXPECT_EQ(frame.arrival.counts.captured, 1u);
  EXPECT_EQ(frame.arrival.counts.replaced, 0u) << "the frame held at the start is not this start's loss";
  Write(6);
  Write(7);
  frame = Latest();
  EXPECT_EQ(frame.arrival.counts.replaced, 1u) << "6, not 5, which was taken";
  // Frames 5, 6 and 7 were captured since the restart.
  EXPECT_EQ(frame.arrival.counts.captured, 3u);
}

}  // namespace
