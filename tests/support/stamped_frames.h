// Frames of a capture buffer's queue that say which they are: every byte of
// frame n holds n's low byte and its start time is n, so a test sees which
// frame a block or a copy holds and whether one was torn.
#pragma once

#include <cstdint>
#include <cstring>

#include "capture_buffer.h"

constexpr int32_t kStampedWidth = 8, kStampedHeight = 4;
constexpr uint32_t kStampedBytes = kStampedWidth * kStampedHeight * 4;  // 32-bit RGB

inline bool WriteStamped(CaptureBuffer& buffer, int64_t n) {
  CapturedFrame frame;
  frame.frameBytes = kStampedBytes;
  frame.times = SampleTimes{n, n + 1};
  return buffer.WriteFrame(kStampedBytes, frame,
                           [n](uint8_t* block, uint32_t size) { std::memset(block, static_cast<uint8_t>(n), size); });
}

inline bool HoldsStamp(const uint8_t* data, int64_t n) {
  for (uint32_t i = 0; i < kStampedBytes; ++i) {
    if (data[i] != static_cast<uint8_t>(n)) return false;
  }
  return true;
}

struct Locked {
  FrameLockResult result = FrameLockResult::kNoFrame;
  CapturedFrame frame;
  const uint8_t* data = nullptr;
  uint64_t latest = 0;  // the last sequence written when the lock was tried
};

inline Locked Lock(CaptureBuffer& buffer, uint64_t after) {
  Locked locked;
  uint32_t bufferSize = 0;
  locked.result = buffer.LockFrame(after, &locked.frame, &bufferSize, &locked.data, &locked.latest);
  return locked;
}
