// The test camera by itself, found as an application finds a camera: the
// device enumerator lists it, its pin says it is a capture pin and offers its
// formats through IAMStreamConfig, it answers Pause as a live source does, and
// it streams on the graph's clock (or on wall time without one) with stamps from
// the run's start, the frame's number in its picture, and a discontinuity after
// every frame it had to drop. Camera -> Sample Grabber -> Null Renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera_modes.h"
#include "camera_stamp.h"
#include "camera_subtypes.h"
#include "graph_helpers.h"
#include "sample_recorder.h"
#include "test_camera_device.h"
#include "watchdog.h"

namespace {

// The frame number in a picture of `mode` as the camera stored it.
int64_t StampInCameraFrame(const CameraMode& mode, const uint8_t* data) {
  // The row size is kept signed because the bottom-up case below negates it to step backwards
  // through memory.
  const ptrdiff_t rowBytes = CameraRowBytes(mode);
  switch (mode.layout) {
    // A pixel takes two bytes in both packed 4:2:2 layouts. YUY2 stores its luma in the even bytes
    // and HDYC in the odd ones, hence the final 0 here and 1 in the next case.
    case CameraLayout::kYuy2: return ReadCameraStamp(data, mode.width, mode.height, rowBytes, 2, 0);
    case CameraLayout::kHdyc: return ReadCameraStamp(data, mode.width, mode.height, rowBytes, 2, 1);
    case CameraLayout::kYv12:
    case CameraLayout::kNv12:
    case CameraLayout::kY800: return ReadCameraStamp(data, mode.width, mode.height, rowBytes, 1, 0);
    case CameraLayout::kRgb24:  // bottom-up: the top row is the last one stored
      // Reading starts at the last stored row and the negative stride walks towards the buffer's
      // start. With 4 rows of 12 bytes, the rows are read at offsets 36, 24, 12 and 0, which is
      // the picture from top to bottom.
      return ReadCameraStamp(data + (mode.height - 1) * rowBytes, mode.width, mode.height, -rowBytes, 3, 1);
  }
  // Reached only for a layout with no case above. A frame number is never negative, so CheckStream
  // reports the mismatch.
  return -1;
}

// Fixture that binds the camera and puts it in an empty graph, leaving the rest of the graph to
// BuildRecordingGraph. A test that records then sets the recorder's Inspect callback and calls
// Record, in that order, and hands the result to CheckStream. Tests of the pin or the filter alone
// need no more than SetUp.
class CameraSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(m_com.Result()));
    ASSERT_EQ(S_OK, m_registered.Result());
    ASSERT_TRUE(BindTestCamera(&m_camera));
    m_pin = FilterPin(m_camera.Get(), PINDIR_OUTPUT);
    ASSERT_TRUE(m_pin);
    ASSERT_EQ(S_OK, m_pin.As(&m_config));
    ASSERT_TRUE(CreateFilterGraph(&m_graph));
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_camera.Get(), kTestCameraName));
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the graph may not exist
    // yet.
    if (m_graph) {
      EXPECT_TRUE(StopGraph(m_graph.Get()));
      EXPECT_TRUE(DismantleGraph(m_graph.Get()));
    }
  }

  // Camera -> Sample Grabber (recording) -> Null Renderer, in mode `mode`.
  void BuildRecordingGraph(int mode) {
    // The format is chosen before anything is connected, so the connection below is made in the
    // wanted mode. The temporary that owns the type lives until the end of this statement, long
    // enough for the call.
    ASSERT_EQ(S_OK, m_config->SetFormat(ModeType(mode).get()));
    ComPtr<IBaseFilter> grabber, renderer;
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_SampleGrabber, L"Sample Grabber", &grabber));
    ComPtr<ISampleGrabber> grabbing;
    ASSERT_EQ(S_OK, grabber.As(&grabbing));
    // The 0 selects SampleCB, which receives the IMediaSample itself. The stamps, the sync point
    // and the discontinuity flag are read from it; BufferCB would give only a time and the bytes.
    ASSERT_EQ(S_OK, grabbing->SetCallback(&m_recorder, 0));
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer));
    // Connected from the source downwards, because the grabber's output type follows from what its
    // input was connected with.
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_camera.Get(), grabber.Get()));
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), grabber.Get(), renderer.Get()));
  }

  // The type IAMStreamConfig lists at `index`.
  std::unique_ptr<AM_MEDIA_TYPE, void (*)(AM_MEDIA_TYPE*)> ModeType(int index) {
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    // EXPECT rather than ASSERT, since a function that returns a value cannot use the fatal form.
    // If the call yields no type, the returned pointer is empty and callers that dereference it
    // must check first.
    EXPECT_EQ(S_OK, m_config->GetStreamCaps(index, &type, reinterpret_cast<BYTE*>(&caps)));
    return {type, DeleteType};
  }
  static void DeleteType(AM_MEDIA_TYPE* type) {
    // A unique_ptr does not call its deleter on null; the check covers direct calls such as the
    // one after GetFormat.
    if (!type) return;
    CoTaskMemFree(type->pbFormat);
    if (type->pUnk) type->pUnk->Release();
    // The structure goes last, because the format block and pUnk are reached through it.
    CoTaskMemFree(type);
  }

  // Runs until `count` samples are recorded, then stops.
  std::vector<RecordedSample> Record(size_t count) {
    // Covers the run, the polling and the stop, so a graph that hangs in one of them is caught
    // too.
    Watchdog watchdog("recording camera frames", Watchdog::kGraphStep);
    EXPECT_TRUE(RunGraph(m_graph.Get()));
    std::vector<RecordedSample> samples;
    // Polls every 10 ms, for 20000 ms of sleep at most. Running out of time is no failure here:
    // the result is merely short, so callers must assert its size before indexing.
    for (int waited = 0; waited < 20000 && (samples = m_recorder.Samples()).size() < count; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(StopGraph(m_graph.Get()));
    // Read afresh after the stop, since frames may have arrived after the last poll. The result
    // can therefore hold more than `count` samples.
    return m_recorder.Samples();
  }

  // The invariants of every recording, whatever the machine's load: stamps of
  // whole periods from the run's start, the picture telling the same number, and
  // a discontinuity at the first frame and after every gap. Returns the gaps.
  static int CheckStream(const std::vector<RecordedSample>& samples) {
    // Counts gaps, not lost frames. With starts at 0, 1, 2 and 5 periods, the last sample starts
    // at 5 while the one before stopped at 3: one gap, although two frames are missing.
    int gaps = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const RecordedSample& sample = samples[i];
      EXPECT_EQ(S_OK, sample.timeResult) << i;
      EXPECT_EQ(0, sample.start % kCameraFramePeriod) << i;
      EXPECT_EQ(kCameraFramePeriod, sample.stop - sample.start) << i;
      // The inspected value comes from the callback given to the recorder, so a recording made
      // without one cannot be checked here.
      EXPECT_EQ(sample.start / kCameraFramePeriod, sample.inspected) << "the picture's number, frame " << i;
      EXPECT_EQ(S_OK, sample.syncPoint) << i;
      if (i == 0) {
        EXPECT_EQ(S_OK, sample.discontinuity) << "the first frame of a run";
        continue;
      }
      EXPECT_GT(sample.start, samples[i - 1].start) << i;
      const bool gap = sample.start != samples[i - 1].stop;
      if (gap) ++gaps;
      // Checked both ways: a gap without the mark fails, and so does a mark on a frame that
      // follows its predecessor directly.
      EXPECT_EQ(gap ? S_OK : S_FALSE, sample.discontinuity) << "frame " << i;
    }
    return gaps;
  }

  // Declared first, so it is constructed before the members that use COM and destroyed after all
  // of them have released their interfaces.
  CComApartment m_com;
  RegisteredCamera m_registered;
  CSampleRecorder m_recorder;  // outlives the graph
  ComPtr<IBaseFilter> m_camera;
  ComPtr<IPin> m_pin;
  ComPtr<IAMStreamConfig> m_config;
  ComPtr<IGraphBuilder> m_graph;
};

TEST_F(CameraSourceTest, IsListedAsAVideoInputDevice) {
  const std::vector<std::wstring> names = VideoInputDeviceNames();
  EXPECT_NE(std::find(names.begin(), names.end(), kTestCameraName), names.end());
  CLSID clsid = {};
  ASSERT_EQ(S_OK, m_camera->GetClassID(&clsid));
  EXPECT_TRUE(IsEqualCLSID(kTestCameraClsid, clsid));
}

TEST_F(CameraSourceTest, PinIsACapturePin) {
  ComPtr<IKsPropertySet> properties;
  ASSERT_EQ(S_OK, m_pin.As(&properties));
  GUID category = GUID_NULL;
  DWORD returned = 0;
  ASSERT_EQ(S_OK, properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category),
                                  &returned));
  EXPECT_TRUE(IsEqualGUID(PIN_CATEGORY_CAPTURE, category));
  EXPECT_EQ(sizeof(GUID), returned);
  DWORD support = 0;
  EXPECT_EQ(S_OK, properties->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support));
  // Equality, not a bit test: the property can be read and must not claim to be settable.
  EXPECT_EQ(static_cast<DWORD>(KSPROPERTY_SUPPORT_GET), support);
  // Each refusal from here on changes one thing in the call that succeeded: first a buffer of 4
  // bytes for a 16-byte GUID, then an unknown property in the right set, then an unknown set.
  EXPECT_EQ(E_UNEXPECTED,
            properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 4, &returned));
  EXPECT_EQ(E_PROP_ID_UNSUPPORTED,
            properties->Get(AMPROPSETID_Pin, 1, nullptr, 0, &category, sizeof(category), &returned));
  EXPECT_EQ(E_PROP_SET_UNSUPPORTED, properties->Get(PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                                    &category, sizeof(category), &returned));
  EXPECT_EQ(E_NOTIMPL, properties->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16));
}

TEST_F(CameraSourceTest, StreamConfigListsEveryMode) {
  int count = 0, size = 0;
  ASSERT_EQ(S_OK, m_config->GetNumberOfCapabilities(&count, &size));
  ASSERT_EQ(kCameraModeCount, count);
  EXPECT_EQ(static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)), size);
  const GUID subtypes[] = {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YV12, MEDIASUBTYPE_YUY2,
                           MEDIASUBTYPE_NV12, kCameraSubtypeHdyc, kCameraSubtypeY800};
  // The subtypes are matched to the modes by index, so a mode added to the table must get its
  // entry here at the same position.
  static_assert(sizeof(subtypes) / sizeof(subtypes[0]) == kCameraModeCount, "a subtype for every mode");
  for (int i = 0; i < count; ++i) {
    const auto type = ModeType(i);
    ASSERT_NE(nullptr, type);
    ASSERT_TRUE(IsEqualGUID(FORMAT_VideoInfo, type->formattype));
    EXPECT_TRUE(IsEqualGUID(subtypes[i], type->subtype)) << i;
    const VIDEOINFOHEADER* format = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    EXPECT_EQ(kCameraModes[i].width, format->bmiHeader.biWidth) << i;
    EXPECT_EQ(kCameraModes[i].height, format->bmiHeader.biHeight) << "positive: RGB bottom-up, YUV top-down";
    EXPECT_EQ(kCameraFramePeriod, format->AvgTimePerFrame) << i;
    EXPECT_EQ(CameraFrameBytes(kCameraModes[i]), type->lSampleSize) << i;
  }
  AM_MEDIA_TYPE* type = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps = {};
  // The two ends of the index range answer differently. With seven modes, 0 to 6 are valid, 7 is
  // the end of the list and gives S_FALSE, while a negative index is an error.
  EXPECT_EQ(S_FALSE, m_config->GetStreamCaps(count, &type, reinterpret_cast<BYTE*>(&caps)));
  EXPECT_EQ(E_INVALIDARG, m_config->GetStreamCaps(-1, &type, reinterpret_cast<BYTE*>(&caps)));
}

TEST_F(CameraSourceTest, SetFormatTakesOnlyItsModesAndOnlyWhileStopped) {
  // Kept to the end of the test, because the same type is offered again once the graph runs.
  auto type = ModeType(2);
  ASSERT_EQ(S_OK, m_config->SetFormat(type.get()));
  AM_MEDIA_TYPE* current = nullptr;
  ASSERT_EQ(S_OK, m_config->GetFormat(&current));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YV12, current->subtype));
  DeleteType(current);

  auto other = ModeType(0);
  // Only the width is altered, so the refusal shows that the size is compared and not just the
  // subtype.
  reinterpret_cast<VIDEOINFOHEADER*>(other->pbFormat)->bmiHeader.biWidth = 800;
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, m_config->SetFormat(other.get()));
  EXPECT_EQ(E_POINTER, m_config->SetFormat(nullptr));

  ASSERT_NO_FATAL_FAILURE(BuildRecordingGraph(1));
  ASSERT_TRUE(RunGraph(m_graph.Get()));
  // This very type was accepted above while stopped, so the refusal can only come from the running
  // state.
  EXPECT_EQ(VFW_E_NOT_STOPPED, m_config->SetFormat(type.get()));
}

// A live source cannot cue a frame: paused, it answers VFW_S_CANT_CUE, and the
// graph says so too.
TEST_F(CameraSourceTest, PauseAnswersCantCue) {
  ASSERT_NO_FATAL_FAILURE(BuildRecordingGraph(0));
  // The filter is first paused on its own, without the graph, then stopped again so that the
  // graph's Pause below starts from a stopped camera.
  EXPECT_EQ(VFW_S_CANT_CUE, m_camera->Pause());
  FILTER_STATE state = State_Stopped;
  EXPECT_EQ(VFW_S_CANT_CUE, m_camera->GetState(0, &state));
  EXPECT_EQ(State_Paused, state);
  EXPECT_EQ(S_OK, m_camera->Stop());

  ComPtr<IMediaControl> control;
  ASSERT_EQ(S_OK, m_graph.As(&control));
  control->Pause();
  OAFilterState graphState = State_Stopped;
  // Only the state query is checked, not what Pause returned, as a graph may still be in
  // transition when Pause returns. The query waits up to 1000 ms for it.
  EXPECT_EQ(VFW_S_CANT_CUE, control->GetState(1000, &graphState));
  EXPECT_EQ(State_Paused, graphState);
  // Several camera periods, long enough for a camera that wrongly streamed while paused to be
  // noticed.
  Sleep(200);
  EXPECT_TRUE(m_recorder.Samples().empty()) << "no frame while paused";
}

// One streaming run. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores; the mode indexes both kCameraModes and the list of
// IAMStreamConfig.
struct StreamCase {
  const char* name;
  int mode;
  bool clock;
};

// Adds the parameter in a derived class, so the plain TEST_F cases of the base still run once
// each.
class CameraStreamTest : public CameraSourceTest, public testing::WithParamInterface<StreamCase> {};

TEST_P(CameraStreamTest, StampsAndPicturesTellTheFrameNumber) {
  const CameraMode& mode = kCameraModes[GetParam().mode];
  ASSERT_NO_FATAL_FAILURE(BuildRecordingGraph(GetParam().mode));
  if (!GetParam().clock) {
    ASSERT_TRUE(RemoveClock(m_graph.Get()));
  }
  // Set before Record starts the graph, so that no frame passes uninspected. The -2 for an
  // unreadable or wrongly sized sample can match no frame number, and differs from the -1 of an
  // unknown layout.
  m_recorder.Inspect([&](IMediaSample* sample) -> int64_t {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) ||
        sample->GetActualDataLength() != static_cast<long>(CameraFrameBytes(mode))) {
      return -2;
    }
    return StampInCameraFrame(mode, data);
  });
  const std::vector<RecordedSample> samples = Record(20);
  ASSERT_GE(samples.size(), 20u);
  // Stamps count units of 100 ns, so the bound is ten seconds, wide enough for a slow start.
  EXPECT_LT(samples[0].start, 10 * 10000000) << "stamped from the run's start";
  const int gaps = CheckStream(samples);
  std::printf("[ figures  ] %s: %zu frames, first stamp %.1f ms, %d gaps\n", GetParam().name, samples.size(),
              samples[0].start / 1e4, gaps);
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraStreamTest,
                         testing::Values(StreamCase{"Yuy2OnTheGraphClock", 0, true},
                                         StreamCase{"Rgb24BottomUpOnTheGraphClock", 1, true},
                                         StreamCase{"Yv12OnWallTime", 2, false}),
                         [](const testing::TestParamInfo<StreamCase>& testCase) {
                           return std::string(testCase.param.name);
                         });

// A downstream filter that holds the streaming thread for several periods makes
// the camera drop the frames it missed; the next one says so.
TEST_F(CameraSourceTest, LateDeliveryDropsFramesAndMarksTheNext) {
  ASSERT_NO_FATAL_FAILURE(BuildRecordingGraph(0));
  int seen = 0;
  m_recorder.Inspect([&](IMediaSample* sample) -> int64_t {
    BYTE* data = nullptr;
    // Sleeps inside the grabber's callback on the streaming thread, so the camera cannot deliver
    // meanwhile. Dividing by 10000 turns 100 ns units into milliseconds: a period of 333333 would
    // give 166 ms. The fifth call is samples[4], so its successor samples[5] shows the effect.
    if (++seen == 5) Sleep(static_cast<DWORD>(5 * kCameraFramePeriod / 10000));
    return SUCCEEDED(sample->GetPointer(&data)) ? StampInCameraFrame(kCameraModes[0], data) : -2;
  });
  const std::vector<RecordedSample> samples = Record(12);
  ASSERT_GE(samples.size(), 12u);
  // One period less than the hold, which leaves room for rounding and for where in a period the
  // hold began.
  EXPECT_GE(samples[5].start - samples[4].start, 4 * kCameraFramePeriod) << "the frames missed are not sent late";
  EXPECT_EQ(S_OK, samples[5].discontinuity);
  // The number of gaps is not asserted, as a loaded machine may add others; each must still be
  // marked.
  CheckStream(samples);
}

}  // namespace
