// The input type replaced on one thread while others read it and convert frames
// with it, as live changes and attached types do in a running graph. Freed
// copies fault (guarded block memory); run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "conversion_dispatch.h"
#include "cpu_features.h"
#include "frame_geometry.h"
#include "guarded_block_memory.h"
#include "media_type_snapshot.h"
#include "media_types.h"
#include "video_type.h"
#include "watchdog.h"

namespace {

TEST(MediaTypeSnapshotThreads, EveryReaderSeesOneWholeTypeWhileItIsReplaced) {
  const Watchdog watchdog("types read and replaced at once", std::chrono::seconds(60));
  ScopedBlockMemory memory;
  constexpr int kReplacements = 3000;
  // YV12 frames of one size in several shapes: every frame fits every type.
  const int32_t shapes[][2] = {{64, 8}, {32, 16}, {16, 32}, {128, 4}};
  std::vector<SharedMediaType> types;
  for (const auto& shape : shapes) {
    VideoType type(MEDIASUBTYPE_YV12, shape[0], shape[1], 12);
    types.push_back(MediaTypeCopy::Make(*type.get()));
    ASSERT_TRUE(types.back());
  }
  constexpr uint32_t kFrameBytes = 64 * 8 * 3 / 2;
  MediaTypeSnapshot snapshot;
  snapshot.Replace(types[0]);

  std::atomic<bool> replacing{true};
  std::atomic<int> torn{0}, reads{0};
  auto readTypes = [&] {
    while (replacing.load()) {
      const SharedMediaType held = snapshot.Get();
      const BITMAPINFOHEADER* header = VideoBitmapHeader(held->Type());
      if (header == nullptr || static_cast<uint32_t>(header->biWidth * header->biHeight * 3 / 2) != kFrameBytes ||
          header->biSizeImage != kFrameBytes) {
        ++torn;
      }
      ++reads;
    }
  };
  std::thread reader(readTypes);
  std::thread streaming([&] {
    CaptureBuffer buffer;
    std::vector<uint8_t> frame(kFrameBytes, 0x33);
    while (replacing.load()) {
      const SharedMediaType held = snapshot.Get();
      if (ConvertFrame(&held->Type(), frame.data(), kFrameBytes, kCaptureRgb32, kCpuSse2, 0, buffer) != S_OK) ++torn;
    }
  });
  for (int n = 0; n < kReplacements; ++n) {
    // A new copy each time, so that every replacement frees one.
    snapshot.Replace(MediaTypeCopy::Make(types[n % 4]->Type()));
  }
  while (reads.load() < 100) std::this_thread::yield();
  replacing = false;
  reader.join();
  streaming.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
