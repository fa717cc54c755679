// Streaming, reading and live format changes at once: a streaming thread sends a
// few thousand frames whose every byte is the frame's number, changing the frame
// geometry every few hundred frames, while application threads copy the frame,
// take its address, set the capture format and poll the format-changed flag.
// Every copy must hold the bytes of exactly one frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "capture_graph_fixture.h"
#include "media_types.h"
#include "task_memory_spy.h"
#include "test_sink_filter.h"
#include "video_type.h"
#include "watchdog.h"

namespace {

constexpr int kFrames = 3000;
constexpr int kFramesPerChange = 300;

// Two YV12 geometries of one size: a change never resizes the capture buffer, so
// every frame rewrites all of it. A YV12 frame captured as planar 4:2:0 is copied
// unchanged, so a frame of constant bytes gives a capture of the same bytes.
CMediaType Yv12Type(int32_t width, int32_t height) {
  VideoType type(MEDIASUBTYPE_YV12, width, height, 12);
  return CMediaType(*type.get());
}

bool AllBytesEqual(const uint8_t* data, size_t size) {
  for (size_t i = 1; i < size; ++i) {
    if (data[i] != data[0]) return false;
  }
  return true;
}

// Freed task memory blocks, format blocks of media types among them, fault too.
class StressTest : public CaptureGraphTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_taskMemory.Armed());
    CaptureGraphTest::SetUp();
  }

  ScopedTaskMemorySpy m_taskMemory;  // after COM, before the graph: armed for the whole test
};

TEST_F(StressTest, EveryCopyHoldsExactlyOneFrame) {
  const CMediaType types[2] = {Yv12Type(16, 8), Yv12Type(32, 4)};
  const size_t frameBytes = types[0].lSampleSize;
  ASSERT_EQ(frameBytes, types[1].lSampleSize);
  ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(kCaptureYuv420));
  ASSERT_NO_FATAL_FAILURE(ConnectSource(types[0], TestAllocator::kGuarded));
  ASSERT_TRUE(RunGraph(m_graph.Get()));

  std::atomic<bool> streaming{true};
  std::atomic<int> badSends{0}, badChanges{0}, badCopies{0}, tornCopies{0}, badAddresses{0}, badSetters{0};
  std::atomic<int> copies{0}, changesSeen{0};

  std::thread streamer([&] {
    CComApartment com;
    std::vector<uint8_t> frame(frameBytes);
    for (int n = 0; n < kFrames; ++n) {
      if (n % kFramesPerChange == kFramesPerChange - 1) {
        if (m_source->OutputPin()->ProposeType(types[(n / kFramesPerChange + 1) % 2]) != S_OK) ++badChanges;
      }
      std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(n % 251 + 1));
      TestSample sample;
      sample.data = frame.data();
      sample.length = static_cast<long>(frame.size());
      sample.start = n;
      sample.stop = n + 1;
      if (m_source->OutputPin()->Send(sample) != S_OK) ++badSends;
    }
    streaming = false;
  });
  std::thread copier([&] {
    GuardedBuffer copy(frameBytes);  // exactly the capture's size: a longer copy faults
    while (streaming) {
      ULONG count = 0;
      if (m_capture->CopyFrame(copy.data(), &count) != S_OK || count != frameBytes) {
        ++badCopies;
        continue;
      }
      ++copies;
      if (!AllBytesEqual(copy.data(), frameBytes)) ++tornCopies;
    }
  });
  std::thread poller([&] {
    while (streaming) {
      BYTE* buffer = nullptr;
      if (m_capture->GetFrameBuffer(&buffer) != S_OK || buffer == nullptr) ++badAddresses;
      LONG changed = 0;
      if (m_capture->GetFormatChanged(&changed) != S_OK) ++badSetters;
      changesSeen += changed;
    }
  });
  std::thread setter([&] {
    while (streaming) {
      if (m_capture->SetCaptureFormat(kCaptureYuv420) != S_OK) ++badSetters;
      std::this_thread::yield();
    }
  });
  streamer.join();
  copier.join();
  poller.join();
  setter.join();
  ASSERT_TRUE(StopGraph(m_graph.Get()));

  LONG changed = 0;
  ASSERT_EQ(S_OK, m_capture->GetFormatChanged(&changed));
  changesSeen += changed;
  EXPECT_EQ(0, badSends.load());
  EXPECT_EQ(0, badChanges.load());
  EXPECT_EQ(0, badCopies.load());
  EXPECT_EQ(0, tornCopies.load()) << "of " << copies.load() << " copies";
  EXPECT_EQ(0, badAddresses.load());
  EXPECT_EQ(0, badSetters.load());
  EXPECT_GT(copies.load(), 0);
  // Several changes before one read are reported as one.
  EXPECT_GE(changesSeen.load(), 1);
  EXPECT_LE(changesSeen.load(), kFrames / kFramesPerChange);
  EXPECT_TRUE(m_source->OutputPin()->GuardedAllocator()->CanariesIntact());

  // The last frame is the one that stays.
  const std::vector<uint8_t> last = CopyCapture();
  ASSERT_EQ(frameBytes, last.size());
  EXPECT_EQ(static_cast<uint8_t>((kFrames - 1) % 251 + 1), last[0]);
  EXPECT_TRUE(AllBytesEqual(last.data(), last.size()));
}

// One frame in one capture format: a planar capture of a frame of constant
// bytes is its first `planarBytes` bytes all equal; a 32-bit RGB capture of it
// is one colour repeated over `rgbBytes` (the fourth byte of a pixel is no part
// of the colour).
bool HoldsOneFrame(const uint8_t* copy, uint32_t count, uint32_t planarBytes, uint32_t rgbBytes) {
  if (count >= planarBytes && AllBytesEqual(copy, planarBytes)) return true;
  if (count < rgbBytes) return false;
  for (uint32_t i = 4; i < rgbBytes; ++i) {
    if (i % 4 != 3 && copy[i] != copy[i % 4]) return false;
  }
  return true;
}

// Everything a graph does at once: upstream streams, attaches types to samples
// and changes the type on the live connection from another thread; downstream
// asks for the output types and whether one is accepted; the application copies
// the frame, reads through addresses it keeps and switches the capture format;
// and the graph is stopped, run and flushed. No fault (freed blocks fault), no
// hang (a watchdog), every copy one frame.
TEST_F(StressTest, DynamicGraphUnderEveryKindOfThread) {
  const Watchdog watchdog("the dynamic graph stress run", std::chrono::seconds(180));
  const CMediaType types[2] = {Yv12Type(16, 8), Yv12Type(32, 4)};
  constexpr uint32_t kPlanarBytes = 16 * 8 * 3 / 2, kRgbBytes = 16 * 8 * 4;
  ComPtr<CTestSinkFilter> sink(new CTestSinkFilter());
  ASSERT_NO_FATAL_FAILURE(ConnectSource(types[0], TestAllocator::kGuarded, 0, sink.Get()));
  ComPtr<IMediaControl> control;
  ASSERT_EQ(S_OK, m_graph.As(&control));
  ASSERT_TRUE(RunGraph(m_graph.Get()));

  std::atomic<bool> streaming{true};
  std::atomic<int> sent{0}, badChanges{0}, badQuestions{0}, badCopies{0}, tornCopies{0}, copies{0}, badControl{0};
  auto whileStreaming = [&](auto&& step) {
    return std::thread([&, step] {
      CComApartment com;
      while (streaming.load()) step();
    });
  };

  std::thread streamer([&] {
    CComApartment com;
    std::vector<uint8_t> frame(kPlanarBytes);
    for (int n = 0; sent.load() < kFrames; ++n) {
      std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(n % 251 + 1));
      TestSample sample;
      sample.data = frame.data();
      sample.length = static_cast<long>(frame.size());
      sample.start = n;
      sample.stop = n + 1;
      if (n % 7 == 3) sample.mediaType = &types[(n / 7) % 2];
      // Refused while the graph is stopped or flushing, as a pushing source
      // finds; it tries again a moment later.
      if (m_source->OutputPin()->Send(sample) == S_OK) {
        ++sent;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    streaming = false;
  });
  std::vector<std::thread> threads;
  int proposals = 0;
  threads.push_back(whileStreaming([&] {
    // Equal to the type in force (after an attached type, say): no change, refused as such.
    const HRESULT hr = m_source->OutputPin()->ProposeType(types[++proposals % 2]);
    if (hr != S_OK && hr != VFW_E_ALREADY_CONNECTED) ++badChanges;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  const CMediaType planarOutput = Yv12Type(1, 1);
  VideoType rgbOutput(MEDIASUBTYPE_RGB32, 1, 1, 32);
  threads.push_back(whileStreaming([&] {
    ComPtr<IEnumMediaTypes> enumerator;
    AM_MEDIA_TYPE* offered[3] = {};
    ULONG fetched = 0;
    if (m_output->EnumMediaTypes(&enumerator) != S_OK || enumerator->Next(3, offered, &fetched) != S_OK) ++badQuestions;
    for (ULONG i = 0; i < fetched; ++i) DeleteMediaType(offered[i]);
    if (m_output->QueryAccept(rgbOutput.get()) != S_OK || m_output->QueryAccept(&planarOutput) != S_FALSE) {
      ++badQuestions;
    }
  }));
  // Each buffer belongs to the one thread that copies into it.
  GuardedBuffer guardedCopy(kRgbBytes);  // the largest capture: a longer copy faults
  std::vector<uint8_t> heldCopy(kRgbBytes);
  threads.push_back(whileStreaming([&] {
    GuardedBuffer& copy = guardedCopy;
    ULONG count = 0;
    if (m_capture->CopyFrame(copy.data(), &count) != S_OK || (count != kPlanarBytes && count != kRgbBytes)) {
      ++badCopies;
      return;
    }
    ++copies;
    if (!HoldsOneFrame(copy.data(), count, kPlanarBytes, kRgbBytes)) ++tornCopies;
  }));
  threads.push_back(whileStreaming([&] {
    // Whatever CopyFrame counted before the address was taken, the block at the
    // address holds: blocks only grow, and a replaced one is kept.
    std::vector<uint8_t>& copy = heldCopy;
    ULONG count = 0;
    BYTE* held = nullptr;
    if (m_capture->CopyFrame(copy.data(), &count) != S_OK || m_capture->GetFrameBuffer(&held) != S_OK) {
      ++badCopies;
      return;
    }
    LONG changed = 0;
    m_capture->GetFormatChanged(&changed);
    std::this_thread::yield();
    std::memcpy(copy.data(), held, count);
  }));
  int switches = 0;
  threads.push_back(whileStreaming([&] {
    m_capture->SetCaptureFormat(++switches % 2 ? kCaptureRgb32 : kCaptureYuv420);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }));
  int cycles = 0;
  threads.push_back(whileStreaming([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (++cycles % 2) {
      if (m_source->OutputPin()->DeliverBeginFlush() != S_OK || m_source->OutputPin()->DeliverEndFlush() != S_OK) {
        ++badControl;
      }
    } else if (FAILED(control->Stop()) || FAILED(control->Run())) {
      ++badControl;
    }
  }));
  streamer.join();
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(0, badChanges.load());
  EXPECT_EQ(0, badQuestions.load());
  EXPECT_EQ(0, badCopies.load());
  EXPECT_EQ(0, tornCopies.load()) << "of " << copies.load() << " copies";
  EXPECT_EQ(0, badControl.load());
  EXPECT_GT(copies.load(), 0);
  EXPECT_TRUE(m_source->OutputPin()->GuardedAllocator()->CanariesIntact());

  // Afterwards the graph streams as before: the next frame is captured whole.
  ASSERT_TRUE(RunGraph(m_graph.Get()));
  ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(kCaptureYuv420));
  ASSERT_EQ(S_OK, SendFrame(std::vector<uint8_t>(kPlanarBytes, 0x42)));
  GuardedBuffer last(kRgbBytes);
  ULONG count = 0;
  ASSERT_EQ(S_OK, m_capture->CopyFrame(last.data(), &count));
  EXPECT_EQ(0x42, last.data()[0]);
  EXPECT_TRUE(AllBytesEqual(last.data(), kPlanarBytes));
}

}  // namespace
