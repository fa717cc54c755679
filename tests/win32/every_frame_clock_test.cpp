// EVERY mode in a graph that keeps its clock, as an application's graph does:
// a file played through the system's splitter (and decoder) to the Null
// Renderer, read by an application slower than the frame rate. The renderer
// reports each late frame upstream; a source that heard it would drop frames
// before they reach the filter, and the reader would see start times jump
// although no sequence number is missing. Every frame must come, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avi_writer.h"
#include "capture_graph_fixture.h"
#include "decoded_files.h"
#include "quality_recorder.h"
#include "video_type.h"
#include "watchdog.h"
#include "windows_path.h"

namespace {

constexpr DWORD kReaderPaceMs = 50;  // slower than any frame rate played here
constexpr DWORD kBoundedMs = 30000;

struct FramesRead {
  std::vector<ULONGLONG> sequences;
  std::vector<LONGLONG> starts;
};

class EveryFrameClockTest : public CaptureGraphTest {
 protected:
  void TearDown() override {
    const Watchdog watchdog("stopping and taking apart the graph", Watchdog::kGraphStep);
    m_capture3.Reset();
    CaptureGraphTest::TearDown();
  }

  // The file's graph, connected intelligently, the graph's clock left in place.
  void BuildGraph(const std::wstring& path) {
    ASSERT_EQ(S_OK, m_capture->QueryInterface(IID_IFrameCapture3, reinterpret_cast<void**>(m_capture3.GetAddressOf())));
    const Watchdog watchdog("building the graph", Watchdog::kGraphStep);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(S_OK, m_graph->AddSourceFilter(path.c_str(), L"Source", &source));
    ASSERT_EQ(S_OK, m_graph->Connect(FilterPin(source.Get(), PINDIR_OUTPUT).Get(), m_input.Get()));
    ComPtr<IBaseFilter> renderer;
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer));
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_filter.Get(), renderer.Get()));
  }

  // Runs the graph with a queue of two in EVERY mode and reads each frame at the
  // reader's pace until no more can come.
  void ReadEveryFrame(FramesRead* read) {
    ASSERT_EQ(S_OK, m_capture3->SetFrameQueue(2, FRAME_CAPTURE_QUEUE_EVERY));
    const Watchdog watchdog("reading every frame of the file", Watchdog::kGraphStep);
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    ULONGLONG after = 0;
    for (;;) {
      FrameCaptureInfo info = {};
      info.size = sizeof(info);
      const BYTE* data = nullptr;
      const HRESULT hr = m_capture3->LockFrame(after, kBoundedMs, &info, &data);
      if (hr == FRAME_CAPTURE_E_NO_MORE_FRAMES) return;
      ASSERT_EQ(S_OK, hr) << "after frame " << after;
      read->sequences.push_back(info.sequence);
      read->starts.push_back(info.startTime);
      Sleep(kReaderPaceMs);
      ASSERT_EQ(S_OK, m_capture3->UnlockFrame(info.sequence));
      after = info.sequence;
    }
  }

  // `frames` frames numbered 1 to `frames`, each starting one frame duration
  // after the one before (within a tenth of it: timestamps are rounded).
  static void ExpectEveryFrame(const FramesRead& read, size_t frames, LONGLONG frameDuration) {
    ASSERT_EQ(frames, read.sequences.size()) << "frames lost before the filter";
    for (size_t i = 0; i < read.sequences.size(); ++i) {
      EXPECT_EQ(i + 1, read.sequences[i]) << "frame " << i + 1;
      if (i == 0) continue;
      const LONGLONG step = read.starts[i] - read.starts[i - 1];
      EXPECT_NEAR(frameDuration, step, frameDuration / 10) << "start time of frame " << i + 1;
    }
  }

  ComPtr<IFrameCapture3> m_capture3;
};

// A lateness message at the output pin goes upstream (to the input pin's sink)
// in LATEST mode, as the base classes pass it; in EVERY mode the filter takes
// it, S_OK, and tells no one.
TEST_F(EveryFrameClockTest, QualityMessagesStopAtTheFilterOnlyInEveryMode) {
  ASSERT_EQ(S_OK, m_capture->QueryInterface(IID_IFrameCapture3, reinterpret_cast<void**>(m_capture3.GetAddressOf())));
  ASSERT_NO_FATAL_FAILURE(
      ConnectSource(CMediaType(*VideoType(MEDIASUBTYPE_RGB32, 8, 4, 32).get()), TestAllocator::kGuarded));
  ComPtr<IQualityControl> inputQuality, outputQuality;
  ASSERT_EQ(S_OK, m_input.As(&inputQuality));
  ASSERT_EQ(S_OK, m_output.As(&outputQuality));
  CQualityRecorder upstream;
  ASSERT_EQ(S_OK, inputQuality->SetSink(&upstream));
  const Quality late = {Famine, 800, 2000000, 4000000};
  for (const LONG mode : {FRAME_CAPTURE_QUEUE_LATEST, FRAME_CAPTURE_QUEUE_EVERY, FRAME_CAPTURE_QUEUE_LATEST}) {
    SCOPED_TRACE(mode == FRAME_CAPTURE_QUEUE_EVERY ? "EVERY" : "LATEST");
    ASSERT_EQ(S_OK, m_capture3->SetFrameQueue(2, mode));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    const int before = upstream.m_notifies;
    EXPECT_EQ(S_OK, outputQuality->Notify(m_filter.Get(), late));
    EXPECT_EQ(before + (mode == FRAME_CAPTURE_QUEUE_EVERY ? 0 : 1), upstream.m_notifies);
    ASSERT_TRUE(StopGraph(m_graph.Get()));
  }
  ASSERT_EQ(S_OK, inputQuality->SetSink(nullptr));
}

// H.264 with B-frames through the platform's decoder, 60 frames at 30 fps.
TEST_F(EveryFrameClockTest, EveryFrameOfADecodedFileArrives) {
  const std::string name = "h264_160x90_fps30.mp4";
  ASSERT_NO_FATAL_FAILURE(BuildGraph(WindowsPath((std::string(VK_DECODED_FILES_DIR) + "/" + name).c_str())));
  FramesRead read;
  ASSERT_NO_FATAL_FAILURE(ReadEveryFrame(&read));
  ExpectEveryFrame(read, 60, 333333);
}

// An uncompressed YUY2 AVI through the platform's splitter alone, 30 frames at 30 fps.
TEST_F(EveryFrameClockTest, EveryFrameOfAnUncompressedFileArrives) {
  const AviVideoFormat format = {AviFourcc("YUY2"), 16, 64, 48, 33333};
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 30; ++i) frames.emplace_back(AviFrameSize(format), static_cast<uint8_t>(i * 8));
  CTemporaryFile file("every_frame_clock.avi");
  ASSERT_TRUE(WriteAviFile(file.Path(), format, frames));
  ASSERT_NO_FATAL_FAILURE(BuildGraph(std::wstring(file.Path().begin(), file.Path().end())));
  FramesRead read;
  ASSERT_NO_FATAL_FAILURE(ReadEveryFrame(&read));
  ExpectEveryFrame(read, 30, 333333);
}

}  // namespace
