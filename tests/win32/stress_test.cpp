// Streaming, reading and live format changes at once: a streaming thread sends a
// few thousand frames whose every byte is the frame's number, changing the frame
// geometry every few hundred frames, while application threads copy the frame,
// take its address, set the capture format and poll the format-changed flag.
// Every copy must hold the bytes of exactly one frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "capture_graph_fixture.h"
#include "media_types.h"
#include "video_type.h"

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

class StressTest : public CaptureGraphTest {};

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

}  // namespace
