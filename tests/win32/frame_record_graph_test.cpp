// The frame record's facts in a running graph (test source -> filter -> Null
// Renderer): each frame's own sample flags, the interlacing and aspect ratio its
// type states, when it arrived, and the counts of the run that explain every
// frame an application did not get; every earlier record size filled exactly as
// those versions were.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "capture_graph_fixture.h"
#include "media_types.h"
#include "video_type.h"
#include "watchdog.h"

namespace {

constexpr auto kWatchdog = std::chrono::seconds(30);
constexpr DWORD kBoundedMs = 20000;

// The performance counter in 100 ns units, reckoned apart from the filter's way.
LONGLONG CounterNow() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<LONGLONG>(static_cast<long double>(counter.QuadPart) * 1e7L /
                               static_cast<long double>(frequency.QuadPart));
}

struct Flags {
  BOOL syncPoint = TRUE;
  BOOL preroll = FALSE;
  BOOL discontinuity = FALSE;
};

class FrameRecordGraphTest : public CaptureGraphTest {
 protected:
  void SetUp() override {
    CaptureGraphTest::SetUp();
    ASSERT_EQ(S_OK, m_capture->QueryInterface(IID_IFrameCapture3, reinterpret_cast<void**>(m_capture3.GetAddressOf())));
  }
  void TearDown() override {
    m_capture3.Reset();
    CaptureGraphTest::TearDown();
  }

  void Start(ULONG frames = 1, LONG mode = FRAME_CAPTURE_QUEUE_LATEST) {
    ASSERT_NO_FATAL_FAILURE(ConnectSource(m_type, TestAllocator::kGuarded));
    ASSERT_EQ(S_OK, m_capture3->SetFrameQueue(frames, mode));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
  }

  // Every byte of the frame holds `stamp`, and so does its start time; an
  // untimed sample has neither time.
  HRESULT Send(uint8_t stamp, const Flags& flags = Flags{}, bool timed = true) {
    std::vector<uint8_t> frame(m_type.lSampleSize, stamp);
    TestSample sample;
    sample.data = frame.data();
    sample.length = static_cast<long>(frame.size());
    sample.start = stamp;
    sample.stop = stamp + 1;
    sample.hasStart = sample.hasStop = timed;
    sample.syncPoint = flags.syncPoint;
    sample.preroll = flags.preroll;
    sample.discontinuity = flags.discontinuity;
    return m_source->OutputPin()->Send(sample);
  }

  FrameCaptureInfo Latest() {
    FrameCaptureInfo info = {};
    info.size = sizeof(info);
    EXPECT_EQ(S_OK, m_capture3->GetFrameInfo(&info));
    return info;
  }

  HRESULT Lock(ULONGLONG after, FrameCaptureInfo* info, const BYTE** data) {
    info->size = sizeof(*info);
    return m_capture3->LockFrame(after, kBoundedMs, info, data);
  }

  // Captured as it comes: every byte of a frame is its stamp.
  CMediaType m_type = CMediaType(*VideoType(MEDIASUBTYPE_RGB32, 8, 4, 32).get());
  ComPtr<IFrameCapture3> m_capture3;
};

ULONG ExpectedFlags(const Flags& flags) {
  return (flags.discontinuity ? FRAME_CAPTURE_SAMPLE_DISCONTINUITY : 0) |
         (flags.syncPoint ? FRAME_CAPTURE_SAMPLE_SYNC_POINT : 0) | (flags.preroll ? FRAME_CAPTURE_SAMPLE_PREROLL : 0) |
         FRAME_CAPTURE_SAMPLE_TIMED | FRAME_CAPTURE_SAMPLE_NO_STREAM_TIME;
}

// Set and cleared in turn, so that a flag left over from the sample before, or
// read from the wrong one, shows.
const Flags kFlagSequence[] = {
    {TRUE, FALSE, FALSE}, {FALSE, TRUE, TRUE},  {TRUE, FALSE, TRUE}, {FALSE, FALSE, FALSE},
    {TRUE, TRUE, FALSE},  {FALSE, TRUE, FALSE}, {TRUE, TRUE, TRUE},  {FALSE, FALSE, TRUE},
};

TEST_F(FrameRecordGraphTest, EachFrameHasItsOwnSamplesFlagsAsCapturedAndAsKept) {
  // EVERY mode keeps every frame: read as each comes, then again from the queue.
  ASSERT_NO_FATAL_FAILURE(Start(8, FRAME_CAPTURE_QUEUE_EVERY));
  uint8_t stamp = 0;
  for (const Flags& flags : kFlagSequence) {
    ASSERT_EQ(S_OK, Send(++stamp, flags));
    const FrameCaptureInfo info = Latest();
    EXPECT_EQ(stamp, info.sequence);
    EXPECT_EQ(ExpectedFlags(flags), info.sampleFlags) << "frame " << int{stamp};
  }
  ULONGLONG after = 0;
  for (const Flags& flags : kFlagSequence) {
    FrameCaptureInfo info = {};
    const BYTE* data = nullptr;
    ASSERT_EQ(S_OK, Lock(after, &info, &data));
    EXPECT_EQ(after + 1, info.sequence);
    EXPECT_EQ(ExpectedFlags(flags), info.sampleFlags) << "kept frame " << info.sequence;
    EXPECT_EQ(static_cast<LONGLONG>(info.sequence), info.startTime);
    after = info.sequence;
    ASSERT_EQ(S_OK, m_capture3->UnlockFrame(after));
  }
}

struct ShapeCase {
  const char* name;
  bool videoInfo2;
  int32_t width, height;
  DWORD interlaceFlags, aspectX, aspectY;  // stated in the VIDEOINFOHEADER2
  RECT source;
  ULONG expectInterlace, expectAspectX, expectAspectY;
};

const ShapeCase kShapeCases[] = {
    {"VideoInfoIsSquarePixels", false, 16, 12, 0, 0, 0, {}, 0, 4, 3},
    {"VideoInfo2WithoutAspectIsSquarePixels", true, 16, 12, 0, 0, 0, {}, 0, 4, 3},
    {"SquarePixelsOfTheVisiblePicture", false, 16, 12, 0, 0, 0, {0, 0, 12, 12}, 0, 1, 1},
    {"AnamorphicSixteenByNine", true, 16, 12, 0, 16, 9, {}, 0, 16, 9},
    {"StatedRatioInLowestTerms", true, 16, 12, 0, 32, 18, {}, 0, 16, 9},
    {"OneSideOfARatioIsNoRatio", true, 16, 12, 0, 16, 0, {}, 0, 4, 3},
    {"InterlacedBothFieldsFieldOneFirst",
     true,
     16,
     12,
     AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First,
     4,
     3,
     {},
     FRAME_CAPTURE_INTERLACED | FRAME_CAPTURE_INTERLACE_FIELD1_FIRST,
     4,
     3},
    {"InterlacedBothFieldsFieldTwoFirst",
     true,
     16,
     12,
     AMINTERLACE_IsInterlaced,
     4,
     3,
     {},
     FRAME_CAPTURE_INTERLACED,
     4,
     3},
    {"InterlacedOneFieldPerSample",
     true,
     16,
     12,
     AMINTERLACE_IsInterlaced | AMINTERLACE_1FieldPerSample | AMINTERLACE_FieldPatField2Only,
     4,
     3,
     {},
     FRAME_CAPTURE_INTERLACED | FRAME_CAPTURE_INTERLACE_ONE_FIELD_PER_SAMPLE,
     4,
     3},
    {"FieldBitsWithoutInterlacedMeanProgressive",
     true,
     16,
     12,
     AMINTERLACE_1FieldPerSample | AMINTERLACE_Field1First | AMINTERLACE_DisplayModeWeaveOnly,
     4,
     3,
     {},
     0,
     4,
     3},
};

class FrameRecordShape : public FrameRecordGraphTest, public testing::WithParamInterface<ShapeCase> {};

TEST_P(FrameRecordShape, InterlacingAndAspectComeFromTheType) {
  const ShapeCase& c = GetParam();
  VideoType video(MEDIASUBTYPE_YUY2, c.width, c.height, 16, c.videoInfo2);
  video.sourceRectangle() = c.source;
  if (c.videoInfo2) {
    auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(video.get()->pbFormat);
    info->dwInterlaceFlags = c.interlaceFlags;
    info->dwPictAspectRatioX = c.aspectX;
    info->dwPictAspectRatioY = c.aspectY;
  }
  m_type = CMediaType(*video.get());
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(S_OK, Send(1));
  const FrameCaptureInfo info = Latest();
  ASSERT_EQ(1u, info.sequence);
  EXPECT_EQ(c.expectInterlace, info.interlaceFlags);
  EXPECT_EQ(c.expectAspectX, info.aspectX);
  EXPECT_EQ(c.expectAspectY, info.aspectY);
  EXPECT_EQ(FRAME_CAPTURE_MATRIX_BT601, info.matrix);
  EXPECT_EQ(FRAME_CAPTURE_RANGE_LIMITED, info.range);
}

INSTANTIATE_TEST_SUITE_P(Graph, FrameRecordShape, testing::ValuesIn(kShapeCases),
                         [](const testing::TestParamInfo<ShapeCase>& c) { return std::string(c.param.name); });

enum class Reader { kNone, kInfo, kCopyEx, kCopy, kLock, kBufferAddress };

// One frame sent, then one read of the latest, the way an application might.
struct CountStep {
  Reader reader;
  ULONGLONG expectReplaced;  // in the record of the frame just sent
};

// Frames 2, 3, 5 and 8 are replaced before anyone takes them; the buffer's
// address is no read of a frame.
const CountStep kLatestSteps[] = {
    {Reader::kInfo, 0}, {Reader::kNone, 0}, {Reader::kNone, 1},          {Reader::kCopyEx, 2}, {Reader::kNone, 2},
    {Reader::kLock, 3}, {Reader::kCopy, 3}, {Reader::kBufferAddress, 3}, {Reader::kInfo, 4},   {Reader::kInfo, 4},
};

TEST_F(FrameRecordGraphTest, LatestModeCountsExactlyTheFramesReplacedUnread) {
  ASSERT_NO_FATAL_FAILURE(Start(2, FRAME_CAPTURE_QUEUE_LATEST));
  uint8_t stamp = 0;
  for (const CountStep& step : kLatestSteps) {
    ASSERT_EQ(S_OK, Send(++stamp));
    // The reads that give a record check it; the others show only in the
    // records of later frames, by what they took.
    FrameCaptureInfo info = {};
    const BYTE* data = nullptr;
    switch (step.reader) {
      case Reader::kNone: break;
      case Reader::kInfo: info = Latest(); break;
      case Reader::kCopyEx: {
        std::vector<BYTE> copy(128);
        info.size = sizeof(info);
        ASSERT_EQ(S_OK, m_capture3->CopyFrameEx(copy.data(), 128, &info));
        break;
      }
      case Reader::kCopy: {
        std::vector<BYTE> copy(128);
        ULONG count = 0;
        ASSERT_EQ(S_OK, m_capture3->CopyFrame(copy.data(), &count));
        EXPECT_EQ(stamp, copy[0]);
        break;
      }
      case Reader::kLock:
        ASSERT_EQ(S_OK, Lock(0, &info, &data));
        EXPECT_EQ(stamp, data[0]);
        ASSERT_EQ(S_OK, m_capture3->UnlockFrame(info.sequence));
        break;
      case Reader::kBufferAddress: {
        BYTE* buffer = nullptr;
        ASSERT_EQ(S_OK, m_capture3->GetFrameBuffer(&buffer));
        break;
      }
    }
    if (info.size != 0) {
      EXPECT_EQ(stamp, info.sequence);
      EXPECT_EQ(step.expectReplaced, info.framesReplaced) << "frame " << int{stamp};
      EXPECT_EQ(stamp, info.framesCaptured);
      EXPECT_EQ(stamp, info.framesReceived);
    }
  }
  const FrameCaptureInfo last = Latest();
  EXPECT_EQ(kLatestSteps[9].expectReplaced, last.framesReplaced);
  EXPECT_EQ(0u, last.framesUntimed);
}

// A reader slower than the frames: every record it gets accounts for every
// frame it did not get.
TEST_F(FrameRecordGraphTest, ASlowReadersGapsAreTheReplacedCount) {
  constexpr int kFrames = 400;
  // A failed step leaves the sender to a future that waits for it.
  const Watchdog watchdog("a slow reader of LATEST frames", Watchdog::kGraphStep);
  ASSERT_NO_FATAL_FAILURE(Start());
  auto sending = std::async(std::launch::async, [this] {
    for (int n = 1; n <= kFrames; ++n) {
      if (Send(static_cast<uint8_t>(n)) != S_OK) return n;
      if (n % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
  });
  ULONGLONG seen = 0;
  ULONGLONG gotten = 0;
  int unexplained = 0;
  while (seen < kFrames) {
    ULONGLONG latest = 0;
    ASSERT_EQ(S_OK, m_capture3->WaitForFrame(seen, kBoundedMs, &latest));
    const FrameCaptureInfo info = Latest();
    ASSERT_GT(info.sequence, seen);
    // Each frame before this one was either gotten or replaced unread.
    if (info.framesReplaced != info.sequence - 1 - gotten) ++unexplained;
    ++gotten;
    seen = info.sequence;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(std::future_status::ready, sending.wait_for(kWatchdog));
  EXPECT_EQ(0, sending.get());
  EXPECT_EQ(0, unexplained);
  EXPECT_LT(gotten, static_cast<ULONGLONG>(kFrames)) << "the reader was never slower: nothing tested";
}

TEST_F(FrameRecordGraphTest, EveryModeLosesNoneAndCountsUntimedSamplesAndBreaks) {
  const Watchdog watchdog("a reader of every frame", Watchdog::kGraphStep);
  ASSERT_NO_FATAL_FAILURE(Start(2, FRAME_CAPTURE_QUEUE_EVERY));
  const Flags plain;
  const Flags discontinuity{TRUE, FALSE, TRUE};
  // Samples, then the counts in the record of each frame captured.
  struct Arrival {
    bool timed;
    Flags flags;
  };
  const Arrival arrivals[] = {{true, plain}, {false, plain}, {false, discontinuity}, {true, discontinuity},
                              {true, plain}, {false, plain}, {true, plain}};
  struct Counts {
    ULONGLONG received, captured, untimed, discontinuities;
  };
  const Counts expected[] = {{1, 1, 0, 0}, {4, 2, 2, 2}, {5, 3, 2, 2}, {7, 4, 3, 2}};
  auto sending = std::async(std::launch::async, [&] {
    uint8_t stamp = 0;
    for (const Arrival& arrival : arrivals) {
      if (Send(++stamp, arrival.flags, arrival.timed) != S_OK) return static_cast<int>(stamp);
    }
    return 0;
  });
  ULONGLONG after = 0;
  for (const Counts& counts : expected) {
    FrameCaptureInfo info = {};
    const BYTE* data = nullptr;
    ASSERT_EQ(S_OK, Lock(after, &info, &data));
    EXPECT_EQ(after + 1, info.sequence) << "no frame lost";
    EXPECT_EQ(counts.received, info.framesReceived) << "frame " << info.sequence;
    EXPECT_EQ(counts.captured, info.framesCaptured) << "frame " << info.sequence;
    EXPECT_EQ(counts.untimed, info.framesUntimed) << "frame " << info.sequence;
    EXPECT_EQ(counts.discontinuities, info.discontinuities) << "frame " << info.sequence;
    EXPECT_EQ(0u, info.framesReplaced);
    after = info.sequence;
    // Slow, so that the queue fills and the sender waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(S_OK, m_capture3->UnlockFrame(after));
  }
  ASSERT_EQ(std::future_status::ready, sending.wait_for(kWatchdog));
  EXPECT_EQ(0, sending.get());
}

TEST_F(FrameRecordGraphTest, CountsBeginAgainWithEachStart) {
  ASSERT_NO_FATAL_FAILURE(Start());
  for (uint8_t n = 1; n <= 3; ++n) ASSERT_EQ(S_OK, Send(n, Flags{}, n != 2));
  ASSERT_TRUE(StopGraph(m_graph.Get()));
  ASSERT_TRUE(RunGraph(m_graph.Get()));
  // The frame held from before was never read: not this start's loss.
  ASSERT_EQ(S_OK, Send(4, Flags{TRUE, FALSE, TRUE}));
  const FrameCaptureInfo info = Latest();
  EXPECT_EQ(3u, info.sequence) << "sequences go on for the filter's life";
  EXPECT_EQ(1u, info.framesReceived);
  EXPECT_EQ(1u, info.framesCaptured);
  EXPECT_EQ(0u, info.framesReplaced);
  EXPECT_EQ(0u, info.framesUntimed);
  EXPECT_EQ(1u, info.discontinuities);
}

TEST_F(FrameRecordGraphTest, ArrivalTimesLieWithinThePushesAndALockedRecordStays) {
  ASSERT_NO_FATAL_FAILURE(Start(4, FRAME_CAPTURE_QUEUE_EVERY));
  LONGLONG before[3], after[3];
  for (int n = 0; n < 3; ++n) {
    before[n] = CounterNow();
    ASSERT_EQ(S_OK, Send(static_cast<uint8_t>(n + 1), kFlagSequence[n]));
    after[n] = CounterNow();
  }
  FrameCaptureInfo first = {};
  const BYTE* data = nullptr;
  ASSERT_EQ(S_OK, Lock(0, &first, &data));
  EXPECT_EQ(1u, first.sequence);
  // A frame sent while the first is locked changes nothing of its record.
  ASSERT_EQ(S_OK, Send(4, kFlagSequence[3]));
  FrameCaptureInfo again = {};
  ASSERT_EQ(S_OK, Lock(0, &again, &data)) << "the locked frame is still the oldest unread";
  EXPECT_EQ(0, std::memcmp(&first, &again, sizeof(first))) << "the kept record changed";
  ASSERT_EQ(S_OK, m_capture3->UnlockFrame(1));
  ASSERT_EQ(S_OK, m_capture3->UnlockFrame(1));
  LONGLONG previous = 0;
  for (int n = 0; n < 3; ++n) {
    FrameCaptureInfo info = {};
    if (n == 0) {
      info = first;
    } else {
      ASSERT_EQ(S_OK, Lock(static_cast<ULONGLONG>(n), &info, &data));
      ASSERT_EQ(S_OK, m_capture3->UnlockFrame(info.sequence));
    }
    EXPECT_EQ(static_cast<ULONGLONG>(n + 1), info.sequence);
    // The counter conversions may differ by a rounding.
    EXPECT_GE(info.arrivalTime, before[n] - 1) << "frame " << n + 1;
    EXPECT_LE(info.arrivalTime, after[n] + 1) << "frame " << n + 1;
    EXPECT_GT(info.arrivalTime, previous);
    EXPECT_EQ(0, info.arrivalStreamTime) << "no clock";
    EXPECT_NE(0u, info.sampleFlags & FRAME_CAPTURE_SAMPLE_NO_STREAM_TIME);
    previous = info.arrivalTime;
  }
}

TEST_F(FrameRecordGraphTest, StreamTimeOfArrivalWithTheGraphsClock) {
  // With a clock the renderer holds each sample until its time.
  const Watchdog watchdog("frames presented on the graph's clock", Watchdog::kGraphStep);
  ASSERT_NO_FATAL_FAILURE(ConnectSource(m_type, TestAllocator::kGuarded));
  ComPtr<IReferenceClock> clock;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                   reinterpret_cast<void**>(clock.GetAddressOf())));
  ComPtr<IMediaFilter> timing;
  ASSERT_EQ(S_OK, m_graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(timing.GetAddressOf())));
  ASSERT_EQ(S_OK, timing->SetSyncSource(clock.Get()));
  REFERENCE_TIME start = 0;
  ASSERT_TRUE(SUCCEEDED(clock->GetTime(&start)));
  ASSERT_TRUE(SUCCEEDED(timing->Run(start)));
  // The renderer may hold the graph paused until its first sample.
  ASSERT_EQ(S_OK, Send(0));
  ASSERT_TRUE(WaitUntilRunning(m_graph.Get(), kBoundedMs));
  for (uint8_t n = 1; n <= 3; ++n) {
    REFERENCE_TIME sentFrom = 0, sentTo = 0;
    // S_FALSE: the same time as the last call.
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&sentFrom)));
    ASSERT_EQ(S_OK, Send(n));
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&sentTo)));
    const FrameCaptureInfo info = Latest();
    EXPECT_EQ(0u, info.sampleFlags & FRAME_CAPTURE_SAMPLE_NO_STREAM_TIME);
    EXPECT_GE(info.arrivalStreamTime, sentFrom - start);
    EXPECT_LE(info.arrivalStreamTime, sentTo - start);
  }
  ASSERT_TRUE(RemoveClock(m_graph.Get()));
}

// The second version's record as it was, declared apart from the header.
struct RecordV2 {
  ULONG size;
  LONG format, width, height, stride, chromaStride;
  ULONG vOffset, uOffset, frameBytes, bufferBytes;
  ULONGLONG sequence;
  LONGLONG startTime, stopTime;
  GUID inputSubtype;
  LONG visibleLeft, visibleTop, visibleRight, visibleBottom;
};
static_assert(sizeof(RecordV2) == FRAME_CAPTURE_INFO_SIZE_V2, "the second version's size");

enum class Filler { kInfo, kCopyEx, kLock };

// Each record size in memory that ends where the record does: a byte written
// past it faults. The bytes are those of the second version's fields where the
// record reaches them, then of the third version's, and nothing beyond.
TEST_F(FrameRecordGraphTest, EverySizeGetsExactlyItsBytesFromEachCall) {
  m_type = CMediaType(*VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16).get());
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(S_OK, Send(7, Flags{TRUE, TRUE, TRUE}));
  const FrameCaptureInfo whole = Latest();
  RecordV2 old = {};
  old.format = FRAME_CAPTURE_RGB32;
  old.width = 8;
  old.height = 4;
  old.stride = 32;
  old.frameBytes = old.bufferBytes = 128;
  old.sequence = 1;
  old.startTime = 7;
  old.stopTime = 8;
  old.inputSubtype = MEDIASUBTYPE_YUY2;
  old.visibleRight = 8;
  old.visibleBottom = 4;
  const ULONG sizes[] = {FRAME_CAPTURE_INFO_SIZE_V1,     FRAME_CAPTURE_INFO_SIZE_V1 + 8, FRAME_CAPTURE_INFO_SIZE_V2,
                         FRAME_CAPTURE_INFO_SIZE_V2 + 8, FRAME_CAPTURE_INFO_SIZE_V3 - 8, FRAME_CAPTURE_INFO_SIZE_V3};
  for (Filler filler : {Filler::kInfo, Filler::kCopyEx, Filler::kLock}) {
    for (ULONG size : sizes) {
      SCOPED_TRACE(testing::Message() << "size " << size << ", call " << static_cast<int>(filler));
      GuardedBuffer room(size);
      room.Fill(0xCC);
      auto* info = reinterpret_cast<FrameCaptureInfo*>(room.data());
      info->size = size;
      std::vector<BYTE> copy(128);
      const BYTE* data = nullptr;
      switch (filler) {
        case Filler::kInfo: ASSERT_EQ(S_OK, m_capture3->GetFrameInfo(info)); break;
        case Filler::kCopyEx: ASSERT_EQ(S_OK, m_capture3->CopyFrameEx(copy.data(), 128, info)); break;
        case Filler::kLock:
          ASSERT_EQ(S_OK, m_capture3->LockFrame(0, 0, info, &data));
          ASSERT_EQ(S_OK, m_capture3->UnlockFrame(1));
          break;
      }
      EXPECT_EQ(size, info->size) << "the bytes filled";
      old.size = size;
      const size_t oldBytes = std::min<size_t>(size, sizeof(old));
      EXPECT_EQ(0, std::memcmp(&old, room.data(), oldBytes)) << "the earlier fields";
      if (size > sizeof(old)) {
        EXPECT_EQ(0, std::memcmp(reinterpret_cast<const BYTE*>(&whole) + sizeof(old), room.data() + sizeof(old),
                                 size - sizeof(old)))
            << "the third version's fields";
      }
    }
  }
  EXPECT_EQ(ExpectedFlags(Flags{TRUE, TRUE, TRUE}), whole.sampleFlags);
  EXPECT_EQ(1u, whole.framesCaptured);
}

}  // namespace
