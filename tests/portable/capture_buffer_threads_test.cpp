// The capture buffer under its three kinds of thread at once: a streaming thread
// writing frames, a graph thread sizing the buffer and application threads
// copying it. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "conversion_dispatch.h"
#include "cpu_features.h"
#include "media_types.h"
#include "video_type.h"
#include "watchdog.h"

namespace {

TEST(CaptureBufferThreads, EveryCopyHoldsExactlyOneFrame) {
  // A lock that is never granted would leave every thread here waiting.
  const Watchdog watchdog("frames written, sized and copied at once", std::chrono::seconds(60));
  constexpr int kFrames = 3000;
  constexpr int32_t kWidth = 64, kHeight = 32;
  constexpr uint32_t kFrameBytes = kWidth * kHeight * 3 / 2;
  VideoType type(MEDIASUBTYPE_YV12, kWidth, kHeight, 12);
  CaptureBuffer buffer;
  ASSERT_EQ(buffer.EnsureFor(type.get(), kCaptureYuv420), S_OK);

  std::atomic<bool> streaming{true};
  std::atomic<int> mixedCopies{0}, copies{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&, r] {
      std::vector<uint8_t> copy(8 * kFrameBytes);
      while (streaming.load()) {
        uint32_t count = 0;
        if (buffer.CopyTo(copy.data(), &count, r == 0 ? kCpuSse2 : kCpuMmx, 0) != S_OK) continue;
        if (count < kFrameBytes || count > copy.size()) {
          ++mixedCopies;
          continue;
        }
        for (uint32_t i = 1; i < kFrameBytes; ++i) {
          if (copy[i] != copy[0]) {
            ++mixedCopies;
            break;
          }
        }
        ++copies;
        (void)buffer.Address();
      }
    });
  }
  std::thread graph([&] {
    // Each sizing replaces the block with a larger one while frames are written.
    for (int32_t grow = 1; grow <= 6 && streaming.load(); ++grow) {
      VideoType larger(MEDIASUBTYPE_YV12, kWidth, kHeight + 2 * grow, 12);
      EXPECT_EQ(buffer.EnsureFor(larger.get(), kCaptureYuv420), S_OK);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });

  std::vector<uint8_t> frame(kFrameBytes);
  for (int n = 0; n < kFrames; ++n) {
    std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(n));
    ASSERT_EQ(ConvertFrame(type.get(), frame.data(), kFrameBytes, kCaptureYuv420, kCpuSse2, 0, buffer), S_OK);
  }
  graph.join();
  // Give the readers a last look at the final frame before stopping them.
  while (copies.load() < 10) std::this_thread::yield();
  streaming = false;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(mixedCopies.load(), 0);
  EXPECT_GE(buffer.Size(), kFrameBytes);
}

}  // namespace
