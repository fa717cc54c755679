// IFrameCapture3 in a running graph (test source -> filter -> Null Renderer):
// the codes of bad calls, the streaming thread waiting in EVERY mode and freed
// by Stop and by a flush, frames locked across frames that keep coming, the
// reference a lock holds, and the frame event's rule. Every wait has a watchdog,
// and so has every case as a whole.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "capture_graph_fixture.h"
#include "case_watchdog.h"
#include "media_types.h"
#include "video_type.h"
#include "watchdog.h"

namespace {

constexpr auto kWatchdog = std::chrono::seconds(20);
constexpr DWORD kBoundedMs = 20000;
// A send that the streaming thread never finishes, or a future that waits for
// one, is outside every step's own watchdog.
const bool kCasesWatched = WatchEveryCase(std::chrono::seconds(90));

class FrameQueueGraphTest : public CaptureGraphTest {
 protected:
  void SetUp() override {
    CaptureGraphTest::SetUp();
    ASSERT_EQ(S_OK, m_capture->QueryInterface(IID_IFrameCapture3, reinterpret_cast<void**>(m_capture3.GetAddressOf())));
  }
  void TearDown() override {
    m_capture3.Reset();
    CaptureGraphTest::TearDown();
  }

  void Start(ULONG frames, LONG mode) {
    ASSERT_NO_FATAL_FAILURE(ConnectSource(m_type, TestAllocator::kGuarded));
    ASSERT_EQ(S_OK, m_capture3->SetFrameQueue(frames, mode));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
  }

  // Every byte of the frame holds `stamp`, and so does its start time.
  HRESULT SendStamped(uint8_t stamp) {
    std::vector<uint8_t> frame(m_type.lSampleSize, stamp);
    TestSample sample;
    sample.data = frame.data();
    sample.length = static_cast<long>(frame.size());
    sample.start = stamp;
    sample.stop = stamp + 1;
    return m_source->OutputPin()->Send(sample);
  }

  HRESULT Lock(ULONGLONG after, DWORD timeoutMs, FrameCaptureInfo* info, const BYTE** data) {
    info->size = sizeof(*info);
    return m_capture3->LockFrame(after, timeoutMs, info, data);
  }

  static bool Holds(const BYTE* data, const FrameCaptureInfo& info, uint8_t stamp) {
    for (ULONG i = 0; i < info.frameBytes; ++i) {
      if (data[i] != stamp) return false;
    }
    return info.frameBytes != 0 && info.startTime == stamp;
  }

  CMediaType m_type = CMediaType(*VideoType(MEDIASUBTYPE_RGB32, 8, 4, 32).get());
  ComPtr<IFrameCapture3> m_capture3;
};

TEST_F(FrameQueueGraphTest, BadCallsGetClearCodesAndChangeNothing) {
  EXPECT_EQ(E_INVALIDARG, m_capture3->SetFrameQueue(0, FRAME_CAPTURE_QUEUE_LATEST));
  EXPECT_EQ(E_INVALIDARG, m_capture3->SetFrameQueue(FRAME_CAPTURE_QUEUE_MAX_FRAMES + 1, FRAME_CAPTURE_QUEUE_EVERY));
  EXPECT_EQ(E_INVALIDARG, m_capture3->SetFrameQueue(2, 7));
  EXPECT_EQ(S_OK, m_capture3->SetFrameQueue(FRAME_CAPTURE_QUEUE_MAX_FRAMES, FRAME_CAPTURE_QUEUE_EVERY)) << "the bound";
  FrameCaptureInfo info = {};
  const BYTE* data = reinterpret_cast<const BYTE*>(&info);
  // Every failure leaves `data` null, whatever it held before.
  EXPECT_EQ(E_POINTER, m_capture3->LockFrame(0, 0, nullptr, &data));
  EXPECT_EQ(nullptr, data) << "null record";
  EXPECT_EQ(E_POINTER, m_capture3->LockFrame(0, 0, &info, nullptr));
  data = reinterpret_cast<const BYTE*>(&info);
  info.size = FRAME_CAPTURE_INFO_SIZE_V1 - 1;
  EXPECT_EQ(E_INVALIDARG, m_capture3->LockFrame(0, 0, &info, &data));
  EXPECT_EQ(nullptr, data) << "short record";
  EXPECT_EQ(FRAME_CAPTURE_E_NOT_LOCKED, m_capture3->UnlockFrame(1));
  EXPECT_EQ(E_POINTER, m_capture3->GetFrameEvent(nullptr));

  ASSERT_NO_FATAL_FAILURE(Start(1, FRAME_CAPTURE_QUEUE_LATEST));
  EXPECT_EQ(VFW_E_NOT_STOPPED, m_capture3->SetFrameQueue(2, FRAME_CAPTURE_QUEUE_EVERY));
  // Still LATEST with one frame: frames keep coming without a reader.
  for (uint8_t n = 1; n <= 3; ++n) ASSERT_EQ(S_OK, SendStamped(n));
  ASSERT_EQ(S_OK, Lock(0, 0, &info, &data));
  EXPECT_TRUE(Holds(data, info, 3));
  EXPECT_EQ(FRAME_CAPTURE_E_LOCK_LIMIT, Lock(0, 0, &info, &data)) << "one frame locked of a queue of one";
  EXPECT_EQ(S_OK, m_capture3->UnlockFrame(3));
  EXPECT_EQ(FRAME_CAPTURE_E_NOT_LOCKED, m_capture3->UnlockFrame(3)) << "twice";
}

enum class End { kStop, kFlush };

class FrameQueueEnds : public FrameQueueGraphTest, public testing::WithParamInterface<End> {};

// A full queue in EVERY mode holds the streaming thread in Receive until a frame
// is unlocked, or frames stop coming.
TEST_P(FrameQueueEnds, FreeTheStreamingThreadWaitingForRoom) {
  ASSERT_NO_FATAL_FAILURE(Start(1, FRAME_CAPTURE_QUEUE_EVERY));
  ASSERT_EQ(S_OK, SendStamped(1));
  auto blocked = std::async(std::launch::async, [this] { return SendStamped(2); });
  EXPECT_EQ(std::future_status::timeout, blocked.wait_for(std::chrono::milliseconds(50))) << "the queue is full";
  switch (GetParam()) {
    case End::kStop: ASSERT_TRUE(StopGraph(m_graph.Get())); break;
    case End::kFlush: ASSERT_EQ(S_OK, m_source->OutputPin()->DeliverBeginFlush()); break;
  }
  ASSERT_EQ(std::future_status::ready, blocked.wait_for(kWatchdog)) << "the streaming thread was stranded";
  (void)blocked.get();
  FrameCaptureInfo info = {};
  const BYTE* data = nullptr;
  ASSERT_EQ(S_OK, Lock(0, kBoundedMs, &info, &data)) << "the frame kept stays to be read";
  EXPECT_TRUE(Holds(data, info, 1));
  EXPECT_EQ(1u, info.sequence) << "the frame that waited was not captured";
  EXPECT_EQ(S_OK, m_capture3->UnlockFrame(1));
  EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, Lock(1, kBoundedMs, &info, &data));
  if (GetParam() == End::kFlush) {
    ASSERT_EQ(S_OK, m_source->OutputPin()->DeliverEndFlush());
  }
}

INSTANTIATE_TEST_SUITE_P(Graph, FrameQueueEnds, testing::Values(End::kStop, End::kFlush),
                         [](const testing::TestParamInfo<End>& end) {
                           return std::string(end.param == End::kStop ? "Stop" : "Flush");
                         });

TEST_F(FrameQueueGraphTest, EveryModeWaitsForTheReaderAndLosesNothing) {
  constexpr int kFrames = 600;
  ASSERT_NO_FATAL_FAILURE(Start(2, FRAME_CAPTURE_QUEUE_EVERY));
  auto sending = std::async(std::launch::async, [this] {
    for (int n = 1; n <= kFrames; ++n) {
      if (SendStamped(static_cast<uint8_t>(n)) != S_OK) return n;
    }
    return 0;
  });
  ULONGLONG after = 0;
  int wrong = 0;
  for (int n = 1; n <= kFrames; ++n) {
    FrameCaptureInfo info = {};
    const BYTE* data = nullptr;
    ASSERT_EQ(S_OK, Lock(after, kBoundedMs, &info, &data)) << n;
    if (info.sequence != after + 1 || !Holds(data, info, static_cast<uint8_t>(n))) ++wrong;
    if (n % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    after = info.sequence;
    ASSERT_EQ(S_OK, m_capture3->UnlockFrame(after));
  }
  ASSERT_EQ(std::future_status::ready, sending.wait_for(kWatchdog));
  EXPECT_EQ(0, sending.get());
  EXPECT_EQ(0, wrong);
}

// An event handed out after a frame came is set, as if it had been set by it;
// from then on each frame sets it again.
TEST_F(FrameQueueGraphTest, AnEventHandedOutLateIsSetForTheFrameBefore) {
  ASSERT_NO_FATAL_FAILURE(Start(1, FRAME_CAPTURE_QUEUE_LATEST));
  ASSERT_EQ(S_OK, SendStamped(1));
  HANDLE event = nullptr;
  ASSERT_EQ(S_OK, m_capture3->GetFrameEvent(&event));
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, 0)) << "the frame before";
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0)) << "a wait resets it";
  HANDLE second = nullptr;
  ASSERT_EQ(S_OK, m_capture3->GetFrameEvent(&second));
  EXPECT_NE(event, second) << "each caller gets a handle of its own";
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(second, 0)) << "the same event, reset";
  CloseHandle(event);
  ASSERT_EQ(S_OK, SendStamped(2));
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(second, 0)) << "closing the first kept the second";
  CloseHandle(second);
}

// An event handed out while a frame is being signalled, between the streaming
// thread's look at whether anyone has it and the note it leaves: set either way.
TEST_F(FrameQueueGraphTest, AnEventHandedOutWhileAFrameIsSignalledIsSetForIt) {
  ASSERT_NO_FATAL_FAILURE(Start(1, FRAME_CAPTURE_QUEUE_LATEST));
  CFrameCaptureFilter* const filter = static_cast<CFrameCaptureFilter*>(m_filter.Get());
  HANDLE event = nullptr;
  filter->SetBeforeFrameEventNoteForTesting([&] {
    if (event == nullptr) {
      EXPECT_EQ(S_OK, m_capture3->GetFrameEvent(&event));
    }
  });
  ASSERT_EQ(S_OK, SendStamped(1));
  filter->SetBeforeFrameEventNoteForTesting(nullptr);
  ASSERT_NE(nullptr, event);
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, 0)) << "the frame it came during";
  CloseHandle(event);
}

// EVERY mode: with every frame read, a lock after an older frame has nothing
// newer to wait for than the latest, and times out.
TEST_F(FrameQueueGraphTest, ALockWhenEveryFrameWasReadTimesOut) {
  ASSERT_NO_FATAL_FAILURE(Start(2, FRAME_CAPTURE_QUEUE_EVERY));
  ASSERT_EQ(S_OK, SendStamped(1));
  FrameCaptureInfo info = {};
  const BYTE* data = nullptr;
  ASSERT_EQ(S_OK, Lock(0, kBoundedMs, &info, &data));
  ASSERT_EQ(S_OK, m_capture3->UnlockFrame(info.sequence));
  Watchdog watchdog("LockFrame(0, 200) once every frame was read", kWatchdog);
  EXPECT_EQ(FRAME_CAPTURE_E_TIMEOUT, Lock(0, 200, &info, &data));
  EXPECT_EQ(nullptr, data);
}

TEST_F(FrameQueueGraphTest, ALockHoldsTheFilterAndTheEventSignalsFramesAndTheirEnd) {
  ASSERT_NO_FATAL_FAILURE(Start(2, FRAME_CAPTURE_QUEUE_LATEST));
  HANDLE event = nullptr;
  ASSERT_EQ(S_OK, m_capture3->GetFrameEvent(&event));
  ASSERT_NE(nullptr, event);
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0)) << "no frame yet";
  ASSERT_EQ(S_OK, SendStamped(1));
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, 0));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0)) << "a wait resets it";

  const ULONG before = ReferenceCount(m_filter.Get());
  FrameCaptureInfo info = {};
  const BYTE* data = nullptr;
  ASSERT_EQ(S_OK, Lock(0, 0, &info, &data));
  EXPECT_EQ(before + 1, ReferenceCount(m_filter.Get()));
  for (uint8_t n = 2; n <= 5; ++n) ASSERT_EQ(S_OK, SendStamped(n));
  EXPECT_TRUE(Holds(data, info, 1)) << "frames kept coming into other blocks";
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, 0)) << "frames 2 to 5";
  ASSERT_TRUE(StopGraph(m_graph.Get()));
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, 0)) << "set when frames stop";
  EXPECT_TRUE(Holds(data, info, 1));
  EXPECT_EQ(S_OK, m_capture3->UnlockFrame(1));
  EXPECT_EQ(before, ReferenceCount(m_filter.Get()));
  CloseHandle(event);
}

}  // namespace
