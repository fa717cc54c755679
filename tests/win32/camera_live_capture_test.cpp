// The filter behind a live source: the test camera, found through the device
// enumerator, -> the filter -> Null Renderer, on the graph's default clock. A
// consumer copies every frame as WaitForFrame announces it; the test prints the
// rate, the wake latency and the gaps it sees, and asserts only what no load can
// change (the picture's number matches the frame's record, sequences rise, no
// more frames than the camera's periods allow) and bounds no machine misses.
// Stop, Run again and a change of the camera's format while stopped work as the
// header promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "camera_modes.h"
#include "camera_stamp.h"
#include "capture_graph_fixture.h"
#include "media_types.h"
#include "test_camera_device.h"
#include "watchdog.h"

namespace {

constexpr DWORD kFrameWaitMs = 5000;

// One frame as the consumer saw it.
struct Seen {
  FrameCaptureInfo info;
  int64_t stamp;           // the number in its picture
  REFERENCE_TIME woke;     // on the graph clock
  REFERENCE_TIME latency;  // from the frame's due time on the graph clock to the wake
};

int64_t StampInCapture(const std::vector<BYTE>& frame, const FrameCaptureInfo& info) {
  if (info.format == FRAME_CAPTURE_YUV420) {
    return ReadCameraStamp(frame.data(), info.width, info.height, info.stride, 1, 0);
  }
  return ReadCameraStamp(frame.data(), info.width, info.height, info.stride, 4, 1);
}

class CameraLiveCaptureTest : public CaptureGraphTest, public testing::WithParamInterface<LONG> {
 protected:
  void SetUp() override {
    CaptureGraphTest::SetUp();
    ASSERT_EQ(S_OK, m_registered.Result());
    ASSERT_EQ(S_OK, m_capture.As(&m_capture2));
    ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(GetParam()));
    ASSERT_TRUE(BindTestCamera(&m_camera));
    ASSERT_EQ(S_OK, FilterPin(m_camera.Get(), PINDIR_OUTPUT).As(&m_config));
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_camera.Get(), kTestCameraName));
  }
  void TearDown() override {
    m_config.Reset();
    m_clock.Reset();
    m_capture2.Reset();
    m_camera.Reset();
    CaptureGraphTest::TearDown();
  }

  void Connect(int mode) {
    ASSERT_NO_FATAL_FAILURE(ChooseMode(mode));
    ComPtr<IBaseFilter> renderer;
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer));
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_camera.Get(), m_filter.Get()));
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_filter.Get(), renderer.Get()));
    ComPtr<IFilterGraph2> graph2;
    ASSERT_EQ(S_OK, m_graph.As(&graph2));
    ASSERT_EQ(S_OK, graph2->SetDefaultSyncSource());
    ComPtr<IMediaFilter> timing;
    ASSERT_EQ(S_OK, m_graph.As(&timing));
    ASSERT_EQ(S_OK, timing->GetSyncSource(&m_clock));
    ASSERT_TRUE(m_clock) << "the graph chose no clock";
  }

  // The camera's mode `mode` through IAMStreamConfig; connected, it reconnects.
  void ChooseMode(int mode) {
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    ASSERT_EQ(S_OK, m_config->GetStreamCaps(mode, &type, reinterpret_cast<BYTE*>(&caps)));
    const HRESULT hr = m_config->SetFormat(type);
    DeleteMediaType(type);
    ASSERT_EQ(S_OK, hr);
  }

  // Runs the graph with stream time 0 a little ahead on the clock, so that each
  // frame's due time on the clock is known: the run's start plus its stamp.
  void Run() {
    ComPtr<IMediaFilter> timing;
    ASSERT_EQ(S_OK, m_graph.As(&timing));
    ASSERT_TRUE(SUCCEEDED(m_clock->GetTime(&m_runStart)));
    m_runStart += 200000;
    ASSERT_TRUE(SUCCEEDED(timing->Run(m_runStart)));
  }

  LONG FormatChanged() {
    LONG changed = -1;
    EXPECT_EQ(S_OK, m_capture->GetFormatChanged(&changed));
    return changed;
  }

  // Copies every frame the filter announces until `count` are seen or a wait fails.
  std::vector<Seen> Consume(size_t count, HRESULT* failure) {
    std::vector<Seen> seen;
    std::vector<BYTE> frame;
    // From the frame held now on: an earlier run's frame is no frame of this one.
    FrameCaptureInfo held = {};
    held.size = sizeof(held);
    m_capture2->GetFrameInfo(&held);
    ULONGLONG last = held.sequence;
    *failure = S_OK;
    while (seen.size() < count) {
      ULONGLONG latest = 0;
      const HRESULT hr = m_capture2->WaitForFrame(last, kFrameWaitMs, &latest);
      REFERENCE_TIME woke = 0;
      m_clock->GetTime(&woke);
      if (hr != S_OK) {
        *failure = hr;
        break;
      }
      Seen one = {};
      one.info.size = sizeof(one.info);
      HRESULT copied = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
      while (copied == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) {
        frame.resize(one.info.frameBytes);
        one.info.size = sizeof(one.info);
        copied = m_capture2->CopyFrameEx(frame.data(), static_cast<ULONG>(frame.size()), &one.info);
      }
      EXPECT_EQ(S_OK, copied);
      one.stamp = StampInCapture(frame, one.info);
      one.woke = woke;
      one.latency = woke - (m_runStart + one.info.startTime);
      seen.push_back(one);
      last = one.info.sequence;
    }
    return seen;
  }

  // The record and the picture agree on every frame; sequences rise. Prints the
  // figures and returns the frames the consumer missed.
  static int CheckAndPrint(const char* what, const std::vector<Seen>& seen, const CameraMode& mode) {
    int missed = 0, dropped = 0;
    std::vector<double> latencies;
    for (size_t i = 0; i < seen.size(); ++i) {
      const FrameCaptureInfo& info = seen[i].info;
      EXPECT_EQ(mode.width, info.width) << i;
      EXPECT_EQ(mode.height, info.height) << i;
      EXPECT_EQ(0, info.startTime % kCameraFramePeriod) << i;
      EXPECT_EQ(info.startTime / kCameraFramePeriod, seen[i].stamp) << "the picture's number, frame " << i;
      latencies.push_back(seen[i].latency / 1e4);
      if (i == 0) continue;
      EXPECT_GT(info.sequence, seen[i - 1].info.sequence) << i;
      missed += static_cast<int>(info.sequence - seen[i - 1].info.sequence - 1);
      dropped += static_cast<int>((info.startTime - seen[i - 1].info.startTime) / kCameraFramePeriod) - 1 -
                 static_cast<int>(info.sequence - seen[i - 1].info.sequence - 1);
    }
    std::sort(latencies.begin(), latencies.end());
    // Frames the filter captured over the time they took to come.
    const REFERENCE_TIME span = seen.back().woke - seen.front().woke;
    const double rate =
        span > 0 ? static_cast<double>(seen.back().info.sequence - seen.front().info.sequence) * 1e7 / span : 0;
    std::printf(
        "[ figures  ] %s: %zu frames of %dx%d, %.2f frames/s arriving, wake latency min %.2f / median %.2f / max %.2f "
        "ms, sequence gaps %d, camera drops %d\n",
        what, seen.size(), mode.width, mode.height, rate, latencies.front(), latencies[latencies.size() / 2],
        latencies.back(), missed, dropped);
    return missed;
  }

  RegisteredCamera m_registered;
  ComPtr<IFrameCapture2> m_capture2;
  ComPtr<IBaseFilter> m_camera;
  ComPtr<IAMStreamConfig> m_config;
  ComPtr<IReferenceClock> m_clock;
  REFERENCE_TIME m_runStart = 0;
  int m_latestMode = 0;
};

// A consumer that copies every 1080p frame keeps up; each frame wakes it soon
// after its time on the clock.
TEST_P(CameraLiveCaptureTest, ConsumerOfEvery1080pFrameKeepsUp) {
  constexpr int kMode = 3;
  constexpr size_t kFrames = 60;
  Watchdog watchdog("two seconds of 1080p frames", Watchdog::kGraphStep);
  ASSERT_NO_FATAL_FAILURE(Connect(kMode));
  ASSERT_NO_FATAL_FAILURE(Run());
  const auto began = std::chrono::steady_clock::now();
  HRESULT failure = S_OK;
  const std::vector<Seen> seen = Consume(kFrames, &failure);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  ASSERT_EQ(S_OK, failure) << "a wait for the next frame failed";
  ASSERT_EQ(kFrames, seen.size());
  const int missed =
      CheckAndPrint(GetParam() == FRAME_CAPTURE_YUV420 ? "1080p planar" : "1080p RGB32", seen, kCameraModes[kMode]);
  // The camera sends at most one frame a period, wherever the time goes.
  EXPECT_LE(static_cast<double>(seen.size() + missed), elapsed * 1e7 / kCameraFramePeriod + 2);
  // Bounds far from the figures: no loaded machine comes near them.
  EXPECT_LT(missed, static_cast<int>(kFrames)) << "the consumer kept up with hardly any frame";
  EXPECT_LT(seen[kFrames / 2].latency, 10000000) << "a wake a second after the frame is no wake";
}

// Stop ends a wait at once; the next run starts its stamps from 0 again while
// the filter's sequence goes on.
TEST_P(CameraLiveCaptureTest, StopEndsWaitsAndRunStartsAgain) {
  Watchdog watchdog("stop and run the camera", Watchdog::kGraphStep);
  ASSERT_NO_FATAL_FAILURE(Connect(0));
  ASSERT_NO_FATAL_FAILURE(Run());
  HRESULT failure = S_OK;
  const std::vector<Seen> first = Consume(10, &failure);
  ASSERT_EQ(S_OK, failure);

  const ULONGLONG last = first.back().info.sequence;
  auto waiter = std::async(std::launch::async, [this, last] {
    CComApartment com;
    ULONGLONG latest = 0;
    HRESULT hr = S_OK;
    // Past every frame still to come before the stop.
    for (ULONGLONG after = last; hr == S_OK; after = latest) hr = m_capture2->WaitForFrame(after, 30000, &latest);
    return std::make_pair(hr, std::chrono::steady_clock::now());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(StopGraph(m_graph.Get()));
  const auto ended = waiter.get();
  EXPECT_EQ(FRAME_CAPTURE_E_NO_MORE_FRAMES, ended.first);
  const double afterStop = std::chrono::duration<double, std::milli>(ended.second - stopped).count();
  std::printf("[ figures  ] the wait ended %.2f ms after Stop was called\n", afterStop);
  EXPECT_LT(afterStop, 10000.0) << "long before its time-out";

  ASSERT_NO_FATAL_FAILURE(Run());
  const std::vector<Seen> second = Consume(10, &failure);
  ASSERT_EQ(S_OK, failure);
  EXPECT_GT(second.front().info.sequence, first.back().info.sequence);
  // Stamped from the earlier run's start, the new frames would lie ten periods
  // and more ahead of the new run's clock.
  for (const Seen& one : second) EXPECT_GT(one.latency, -kCameraFramePeriod) << "stamps from the new run's start";
  CheckAndPrint("after Stop and Run", second, kCameraModes[0]);
}

// The camera's format changed while stopped reconnects it: the flag rises at
// the reconnection, the frames that follow describe the new size and subtype,
// and their pictures carry their numbers. Choosing the same format again changes
// nothing.
TEST_P(CameraLiveCaptureTest, FormatChangeWhileStoppedRaisesTheFlag) {
  Watchdog watchdog("the camera's formats one after another", Watchdog::kGraphStep);
  const GUID subtypes[] = {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YV12};
  ASSERT_NO_FATAL_FAILURE(Connect(0));
  ASSERT_EQ(0, FormatChanged());
  for (int mode : {0, 1, 2, 2}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const bool reconnected = mode != 0 && mode != m_latestMode;
    if (mode != 0) {
      ASSERT_TRUE(StopGraph(m_graph.Get()));
      ASSERT_NO_FATAL_FAILURE(ChooseMode(mode));
    }
    EXPECT_EQ(reconnected ? 1 : 0, FormatChanged()) << "at the reconnection, before any frame";
    ASSERT_NO_FATAL_FAILURE(Run());
    HRESULT failure = S_OK;
    const std::vector<Seen> seen = Consume(5, &failure);
    ASSERT_EQ(S_OK, failure);
    EXPECT_EQ(0, FormatChanged()) << "frames of the adopted type";
    for (const Seen& one : seen) EXPECT_TRUE(IsEqualGUID(subtypes[mode], one.info.inputSubtype));
    CheckAndPrint("after a reconnection", seen, kCameraModes[mode]);
    m_latestMode = mode;
  }
}

// EVERY mode with a reader slower than the camera: the camera does not wait for
// the reader, it drops frames before the filter sees them, as the header says.
// The frames that come are in order with no gap in their sequence numbers; the
// start times and the pictures' numbers show the frames the camera dropped.
TEST_P(CameraLiveCaptureTest, LiveSourceInEveryModeDropsBeforeTheFilter) {
  constexpr size_t kFrames = 20;
  constexpr DWORD kReaderPaceMs = 50;  // slower than the camera's period
  Watchdog watchdog("a slow reader of every camera frame", Watchdog::kGraphStep);
  ComPtr<IFrameCapture3> queue;
  ASSERT_EQ(S_OK, m_capture.As(&queue));
  ASSERT_EQ(S_OK, queue->SetFrameQueue(2, FRAME_CAPTURE_QUEUE_EVERY));
  ASSERT_NO_FATAL_FAILURE(Connect(0));
  ASSERT_NO_FATAL_FAILURE(Run());
  std::vector<Seen> seen;
  ULONGLONG after = 0;
  while (seen.size() < kFrames) {
    Seen one = {};
    one.info.size = sizeof(one.info);
    const BYTE* data = nullptr;
    ASSERT_EQ(S_OK, queue->LockFrame(after, kFrameWaitMs, &one.info, &data));
    one.stamp = StampInCapture(std::vector<BYTE>(data, data + one.info.frameBytes), one.info);
    m_clock->GetTime(&one.woke);
    one.latency = one.woke - (m_runStart + one.info.startTime);
    Sleep(kReaderPaceMs);
    ASSERT_EQ(S_OK, queue->UnlockFrame(one.info.sequence));
    after = one.info.sequence;
    seen.push_back(one);
  }
  EXPECT_EQ(0, CheckAndPrint("EVERY mode, slow reader", seen, kCameraModes[0])) << "no gap in the sequence";
  const REFERENCE_TIME periods = (seen.back().info.startTime - seen.front().info.startTime) / kCameraFramePeriod;
  EXPECT_GT(periods, static_cast<REFERENCE_TIME>(kFrames - 1)) << "the camera waited for the reader";
  // What the camera dropped never reached the filter, which lost none of the rest.
  const FrameCaptureInfo& last = seen.back().info;
  EXPECT_EQ(last.framesReceived, last.framesCaptured);
  EXPECT_EQ(0u, last.framesReplaced + last.framesUntimed);
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraLiveCaptureTest, testing::Values(FRAME_CAPTURE_RGB32, FRAME_CAPTURE_YUV420),
                         [](const testing::TestParamInfo<LONG>& testCase) {
                           return std::string(testCase.param == FRAME_CAPTURE_YUV420 ? "Yuv420" : "Rgb32");
                         });

}  // namespace
