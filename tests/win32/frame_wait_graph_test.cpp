// WaitForFrame in a running graph (test source -> filter -> Null Renderer): it
// wakes on a frame, times out, and returns with the no-more-frames code when the
// filter stops, flushes, reaches the end of the stream or loses its input, with
// several threads waiting at once; then a stress run of waiters and copiers
// against a fast source that changes format on the live connection. Every wait
// has a watchdog, so a stranded waiter fails the test instead of hanging it,
// and so has every case as a whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "capture_graph_fixture.h"
#include "case_watchdog.h"
#include "expected_capture.h"
#include "media_types.h"
#include "video_type.h"

namespace {

using std::chrono::milliseconds;

constexpr auto kWatchdog = std::chrono::seconds(20);
// For waits on the test's own thread that must return at once: bounded, so that
// a wrong answer fails the test as a time-out instead of hanging it.
constexpr DWORD kBoundedMs = 20000;
// A stalled streaming thread strands the test's own sends and the joins of its
// threads, which no step's watchdog covers.
const bool kCasesWatched = WatchEveryCase(std::chrono::seconds(90));

struct WaitResult {
  HRESULT hr = E_PENDING;
  ULONGLONG sequence = 0;
};

CMediaType Rgb32Type(int32_t width, int32_t height) {
  VideoType type(MEDIASUBTYPE_RGB32, width, height, 32);
  return CMediaType(*type.get());
}

class FrameWaitGraphTest : public CaptureGraphTest {
 protected:
  void TearDown() override {
    m_capture2.Reset();
    CaptureGraphTest::TearDown();
  }

  void Start() {
    ASSERT_EQ(S_OK, m_capture->QueryInterface(IID_IFrameCapture2,
                                              reinterpret_cast<void**>(m_capture2.ReleaseAndGetAddressOf())));
    ASSERT_NO_FATAL_FAILURE(ConnectSource(m_type, TestAllocator::kGuarded));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
  }

  HRESULT SendFrame(REFERENCE_TIME start) {
    std::vector<uint8_t> frame(m_type.lSampleSize, static_cast<uint8_t>(start));
    TestSample sample;
    sample.data = frame.data();
    sample.length = static_cast<long>(frame.size());
    sample.start = start;
    sample.stop = start + 1;
    return m_source->OutputPin()->Send(sample);
  }

  // Waiters on their own threads, each in its own apartment as an application's
  // are. A waiter that is never woken must fail the test, not hang it: each
  // thread is detached and holds its own reference to the filter, so a stranded
  // one is left behind safely until the process ends.
  std::vector<std::future<WaitResult>> StartWaiters(int count, ULONGLONG after, DWORD timeoutMs) {
    std::vector<std::future<WaitResult>> waiters;
    for (int i = 0; i < count; ++i) {
      auto promise = std::make_shared<std::promise<WaitResult>>();
      waiters.push_back(promise->get_future());
      ComPtr<IFrameCapture2> capture = m_capture2;
      std::thread([promise, capture, after, timeoutMs] {
        CComApartment com;
        WaitResult result;
        result.hr = capture->WaitForFrame(after, timeoutMs, &result.sequence);
        promise->set_value(result);
      }).detach();
    }
    // Long enough for them to be asleep; one that is not yet is answered from the
    // state all the same.
    std::this_thread::sleep_for(milliseconds(50));
    return waiters;
  }

  void ExpectEvery(std::vector<std::future<WaitResult>>& waiters, HRESULT hr, ULONGLONG sequence) {
    for (auto& waiter : waiters) {
      ASSERT_EQ(std::future_status::ready, waiter.wait_for(kWatchdog)) << "a waiter was stranded";
      const WaitResult result = waiter.get();
      EXPECT_EQ(hr, result.hr) << HresultText(result.hr);
      EXPECT_EQ(sequence, result.sequence);
    }
  }

  CMediaType m_type = Rgb32Type(8, 4);
  ComPtr<IFrameCapture2> m_capture2;
};

TEST_F(FrameWaitGraphTest, WakesOnTheNextFrameAndAnswersAtOnceForOneHeld) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto waiters = StartWaiters(3, 0, INFINITE);
  ASSERT_EQ(S_OK, SendFrame(1));
  ExpectEvery(waiters, S_OK, 1);
  ULONGLONG sequence = 0;
  EXPECT_EQ(S_OK, m_capture2->WaitForFrame(0, 0, &sequence));
  EXPECT_EQ(1u, sequence);
}

TEST_F(FrameWaitGraphTest, TimesOutWithTheLatestSequence) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(S_OK, SendFrame(1));
  ULONGLONG sequence = 0;
  EXPECT_EQ(FRAME_CAPTURE_E_TIMEOUT, m_capture2->WaitForFrame(1, 0, &sequence));
  EXPECT_EQ(1u, sequence);
  auto waiters = StartWaiters(2, 1, 100);
  ExpectEvery(waiters, FRAME_CAPTURE_E_TIMEOUT, 1);
}

enum class End { kStop, kFlush, kEndOfStream };

class FrameWaitEnds : public FrameWaitGraphTest, public testing::WithParamInterface<End> {};

// Each way the stream ends, with waiters asleep when it happens, and the state
// it leaves for the next waiter.
TEST_P(FrameWaitEnds, WakeEveryWaiterWithNoMoreFrames) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(S_OK, SendFrame(1));
  auto waiters = StartWaiters(3, 1, INFINITE);
  switch (GetParam()) {
    case End::kStop: ASSERT_TRUE(StopGraph(m_graph.Get())); break;
    case End::kFlush: ASSERT_EQ(S_OK, m_source->OutputPin()->DeliverBeginFlush()); break;
    case End::kEndOfStream: ASSERT_EQ(S_OK, m_source->OutputPin()->DeliverEndOfStream()); break;
  }
  ExpectEvery(waiters, FRAME_CAPTURE_E_NO_MORE_FRAMES, 1);
  ULONGLONG sequence = 0;
  EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, m_capture2->WaitForFrame(1, kBoundedMs, &sequence))
      << "a waiter that comes later is answered at once";
  EXPECT_EQ(S_OK, m_capture2->WaitForFrame(0, kBoundedMs, &sequence)) << "the frame held is still there";
  if (GetParam() == End::kStop) {
    // A flush of a stopped filter brings no frames back.
    ASSERT_EQ(S_OK, m_source->OutputPin()->DeliverBeginFlush());
    ASSERT_EQ(S_OK, m_source->OutputPin()->DeliverEndFlush());
    EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, m_capture2->WaitForFrame(1, 0, &sequence));
  }
  if (GetParam() == End::kFlush) {
    // The end of a flush (a seek) lets frames come again.
    ASSERT_EQ(S_OK, m_source->OutputPin()->DeliverEndFlush());
    EXPECT_EQ(FRAME_CAPTURE_E_TIMEOUT, m_capture2->WaitForFrame(1, 20, &sequence));
    auto next = StartWaiters(1, 1, INFINITE);
    ASSERT_EQ(S_OK, SendFrame(2));
    ExpectEvery(next, S_OK, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Graph, FrameWaitEnds, testing::Values(End::kStop, End::kFlush, End::kEndOfStream),
                         [](const testing::TestParamInfo<End>& testCase) {
                           switch (testCase.param) {
                             case End::kStop: return std::string("Stop");
                             case End::kFlush: return std::string("Flush");
                             case End::kEndOfStream: break;
                           }
                           return std::string("EndOfStream");
                         });

// A flush that ends while the filter is stopping, after the waits have ended:
// the filter ends stopped, so it must end without frames, or a waiter that
// comes then would wait out its whole time.
TEST_F(FrameWaitGraphTest, AFlushEndingWhileTheFilterStopsBringsNoFramesBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(S_OK, SendFrame(1));
  // The graph runs the filters on its own thread once the renderer holds the
  // frame; a run that reached this filter after its Stop would start it again.
  ASSERT_TRUE(WaitUntilRunning(m_graph.Get(), kBoundedMs));
  FILTER_STATE state = State_Stopped;
  ASSERT_EQ(S_OK, m_filter->GetState(0, &state));
  ASSERT_EQ(State_Running, state);
  ASSERT_EQ(S_OK, m_source->OutputPin()->DeliverBeginFlush());
  CFrameCaptureFilter* const filter = static_cast<CFrameCaptureFilter*>(m_filter.Get());
  std::promise<void> flusherReady;
  std::promise<HRESULT> flushEnded;
  std::future<HRESULT> flushEnd = flushEnded.get_future();
  std::thread flusher;
  filter->SetAfterStopEndsWaitsForTesting([&] {
    flusher = std::thread([&] {
      CComApartment com;
      flusherReady.set_value();
      flushEnded.set_value(m_source->OutputPin()->DeliverEndFlush());
    });
    // The thread's start is not part of the race: only the flush itself is
    // given its time, which it needs all of only where the filter lock keeps
    // it out until Stop is through.
    flusherReady.get_future().wait_for(kWatchdog);
    flushEnd.wait_for(milliseconds(300));
  });
  EXPECT_EQ(S_OK, m_filter->Stop());
  filter->SetAfterStopEndsWaitsForTesting(nullptr);
  ASSERT_EQ(std::future_status::ready, flushEnd.wait_for(kWatchdog)) << "the flush never ended";
  flusher.join();
  EXPECT_EQ(S_OK, flushEnd.get());
  ULONGLONG sequence = 0;
  EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, m_capture2->WaitForFrame(1, 0, &sequence))
      << "a stopped filter was left waiting for frames";
  EXPECT_EQ(1u, sequence);
}

// A flush that ends while Stop waits for the filter lock: Stop ends the waits
// only once it holds the lock, so the flush cannot bring frames back to a
// filter that then stops. The test holds the lock while it ends the flush (the
// pin takes the lock again on this thread); Stop is given time to get to it.
TEST_F(FrameWaitGraphTest, AFlushEndingWhileStopWaitsForTheFilterLockBringsNoFramesBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(S_OK, SendFrame(1));
  ASSERT_TRUE(WaitUntilRunning(m_graph.Get(), kBoundedMs));
  ASSERT_EQ(S_OK, m_source->OutputPin()->DeliverBeginFlush());
  CFrameCaptureFilter* const filter = static_cast<CFrameCaptureFilter*>(m_filter.Get());
  std::future<HRESULT> stopped;
  {
    CAutoLock held(filter->FilterLockForTesting());
    stopped = std::async(std::launch::async, [this] {
      CComApartment com;
      return m_filter->Stop();
    });
    EXPECT_EQ(std::future_status::timeout, stopped.wait_for(milliseconds(300))) << "Stop went past the lock";
    EXPECT_EQ(S_OK, m_source->OutputPin()->DeliverEndFlush());
  }
  ASSERT_EQ(std::future_status::ready, stopped.wait_for(kWatchdog)) << "Stop never got the lock";
  EXPECT_EQ(S_OK, stopped.get());
  ULONGLONG sequence = 0;
  EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, m_capture2->WaitForFrame(1, 0, &sequence))
      << "a stopped filter was left waiting for frames";
}

// A filter whose input or output is not connected has no frames to wait for,
// running or not; a new connection and a start bring them back.
TEST_F(FrameWaitGraphTest, WithoutBothConnectionsNoFrameCanCome) {
  ASSERT_EQ(S_OK, m_capture->QueryInterface(IID_IFrameCapture2, reinterpret_cast<void**>(m_capture2.GetAddressOf())));
  ULONGLONG sequence = 99;
  EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, m_capture2->WaitForFrame(0, kBoundedMs, &sequence));
  EXPECT_EQ(0u, sequence);
  ASSERT_EQ(S_OK, m_filter->Pause());
  EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, m_capture2->WaitForFrame(0, kBoundedMs, &sequence));
  ASSERT_EQ(S_OK, m_filter->Stop());

  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(StopGraph(m_graph.Get()));
  ASSERT_EQ(S_OK, m_graph->Disconnect(FilterPin(m_source.Get(), PINDIR_OUTPUT).Get()));
  ASSERT_EQ(S_OK, m_graph->Disconnect(m_input.Get()));
  EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, m_capture2->WaitForFrame(0, kBoundedMs, &sequence));
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_source.Get(), m_filter.Get(), &m_type));
  ASSERT_TRUE(RunGraph(m_graph.Get()));
  EXPECT_EQ(FRAME_CAPTURE_E_TIMEOUT, m_capture2->WaitForFrame(0, 20, &sequence));

  // Only the input connected: nothing is passed on, so nothing streams.
  ASSERT_TRUE(StopGraph(m_graph.Get()));
  ComPtr<IPin> downstream;
  ASSERT_EQ(S_OK, m_output->ConnectedTo(downstream.GetAddressOf()));
  ASSERT_EQ(S_OK, m_graph->Disconnect(downstream.Get()));
  ASSERT_EQ(S_OK, m_graph->Disconnect(m_output.Get()));
  ASSERT_EQ(S_OK, m_filter->Pause());
  EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, m_capture2->WaitForFrame(0, 0, &sequence));
  ASSERT_EQ(S_OK, m_filter->Stop());
}

// A fast source that changes frame size on the live connection every few
// frames, an application thread that switches the capture format, waiters that
// follow the frames and copy each one they are told of: every copy is one
// frame, and its record matches its bytes.
TEST_F(FrameWaitGraphTest, WaitersAndCopiersFollowAFastSourceThroughFormatChanges) {
  constexpr int kFrames = 2000;
  constexpr int kFramesPerChange = 50;
  const CMediaType types[2] = {Rgb32Type(8, 4), Rgb32Type(16, 8)};
  ASSERT_NO_FATAL_FAILURE(Start());

  std::atomic<bool> streaming{true};
  std::atomic<int> badSends{0}, badWaits{0}, badCopies{0}, mismatches{0}, copies{0};
  std::thread streamer([&] {
    CComApartment com;
    for (int n = 1; n <= kFrames; ++n) {
      if (n % kFramesPerChange == 0 && m_source->OutputPin()->ProposeType(types[(n / kFramesPerChange) % 2]) != S_OK) {
        ++badSends;
      }
      const CMediaType& type = types[(n / kFramesPerChange) % 2];
      std::vector<uint8_t> frame(type.lSampleSize, static_cast<uint8_t>(n));
      TestSample sample;
      sample.data = frame.data();
      sample.length = static_cast<long>(frame.size());
      sample.start = n;
      sample.stop = n + 1;
      if (m_source->OutputPin()->Send(sample) != S_OK) ++badSends;
    }
    streaming = false;
  });
  std::thread switcher([&] {
    CComApartment com;
    for (int i = 0; streaming; ++i) {
      m_capture->SetCaptureFormat(i % 2 ? kCaptureYuv420 : kCaptureRgb32);
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  std::vector<std::thread> waiters;
  for (int w = 0; w < 3; ++w) {
    waiters.emplace_back([&] {
      CComApartment com;
      std::vector<uint8_t> copy(types[1].lSampleSize);
      ULONGLONG seen = 0;
      while (streaming) {
        ULONGLONG sequence = 0;
        const HRESULT hr = m_capture2->WaitForFrame(seen, 1000, &sequence);
        if (hr == FRAME_CAPTURE_E_TIMEOUT) continue;
        // The stop after the last frame ends the waits; nothing else may.
        if (hr == FRAME_CAPTURE_E_NO_MORE_FRAMES && !streaming) break;
        if (hr != S_OK || sequence <= seen) {
          ++badWaits;
          break;
        }
        FrameCaptureInfo info = {};
        info.size = sizeof(info);
        if (m_capture2->CopyFrameEx(copy.data(), static_cast<ULONG>(copy.size()), &info) != S_OK ||
            info.sequence < sequence) {
          ++badCopies;
          continue;
        }
        seen = info.sequence;
        ++copies;
        // The record names the frame (its start time) and its type: the bytes
        // must be that frame, converted in the format the record gives.
        const CMediaType& type = info.width == 8 ? types[0] : types[1];
        const std::vector<uint8_t> frame(type.lSampleSize, static_cast<uint8_t>(info.startTime));
        const std::vector<uint8_t> expected =
            ExpectedCapture(type, frame.data(), static_cast<uint32_t>(frame.size()), info.format);
        bool same = info.frameBytes <= expected.size() && info.stopTime == info.startTime + 1;
        for (ULONG i = 0; same && i < info.frameBytes; ++i) {
          same = (info.format == kCaptureRgb32 && i % 4 == 3) || copy[i] == expected[i];
        }
        if (!same) ++mismatches;
      }
    });
  }
  streamer.join();
  switcher.join();
  // The stop wakes a waiter that is asleep for the frame that never comes.
  ASSERT_TRUE(StopGraph(m_graph.Get()));
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(0, badSends.load());
  EXPECT_EQ(0, badWaits.load());
  EXPECT_EQ(0, badCopies.load());
  EXPECT_EQ(0, mismatches.load()) << "of " << copies.load() << " copies";
  EXPECT_GT(copies.load(), 0);
  ULONGLONG sequence = 0;
  EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, m_capture2->WaitForFrame(kFrames, kBoundedMs, &sequence));
  EXPECT_EQ(static_cast<ULONGLONG>(kFrames), sequence);
}

}  // namespace
