// The capture buffer: the latest frame, shared by three kinds of thread. The
// streaming thread writes it, the graph thread sizes it and application threads
// read it. One lock, held for a whole conversion, a whole copy or a sizing, makes
// sure that no block is released while it is written or read and that a copy
// never holds parts of two frames. It is granted in arrival order, so a reader
// waits for at most the conversion under way and the copies queued before it.
#pragma once

#include <cstdint>
#include <mutex>

#include "fair_lock.h"
#include "platform_types.h"

class CaptureBuffer {
 public:
  CaptureBuffer() = default;
  ~CaptureBuffer();
  CaptureBuffer(const CaptureBuffer&) = delete;
  CaptureBuffer& operator=(const CaptureBuffer&) = delete;

  // The sizing rule for a new input type: grow to what `type`'s frame needs in
  // `captureFormat`; a frame that cannot be captured (negative or oversized) or a
  // failed allocation leaves no block and gives E_FAIL. A type without a complete
  // video format block changes nothing (S_OK).
  HRESULT EnsureFor(const AM_MEDIA_TYPE* type, int32_t captureFormat);

  // Runs `write(block, size)` while the block can be neither replaced nor read,
  // after growing it to `neededSize` when it is smaller. Returns false, running
  // nothing, when no such block can be had.
  template <typename Write>
  bool WriteFrame(uint32_t neededSize, Write&& write) {
    std::lock_guard<FairLock> hold(m_lock);
    if (!GrowLocked(neededSize)) return false;
    write(m_frameBuffer, m_frameBufferSize);
    return true;
  }

  // Copies the whole buffer into `destination` with the form `cpuFeatures` and
  // `cpuExtensions` select. E_FAIL with a count of 0 without a block or without
  // a destination.
  HRESULT CopyTo(uint8_t* destination, uint32_t* count, uint32_t cpuFeatures, uint32_t cpuExtensions);

  // The block itself, valid until the next sizing; null without one.
  uint8_t* Address();
  uint32_t Size();

 private:
  bool GrowLocked(uint32_t neededSize);
  void ReleaseLocked();

  FairLock m_lock;
  uint8_t* m_frameBuffer = nullptr;  // m_frameBufferSize + 3 bytes, zero-filled when new
  uint32_t m_frameBufferSize = 0;    // 0 whenever there is no block
};
