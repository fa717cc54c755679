// The capture buffer: the latest frame, shared by three kinds of thread. The
// streaming thread writes it, the graph thread sizes it and application threads
// read it. One lock, held for a whole conversion, a whole copy or a sizing, makes
// sure that a copy never holds parts of two frames. It is granted in arrival
// order, so a reader waits for at most the conversion under way and the copies
// queued before it.
//
// Applications keep the block's address (GetFrameBuffer), so a block that is
// replaced is never freed while the buffer lives: it is retired, and a reader
// still holding it reads a stale frame, never freed memory. The block only grows,
// and each new one is at least twice the size of the one it replaces, so the
// retired blocks together are smaller than the block in use.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "block_memory.h"
#include "captured_frame.h"
#include "fair_lock.h"
#include "platform_types.h"

// What a copy of the latest frame found.
enum class FrameCopy { kCopied, kNoFrame, kTooSmall };

class CaptureBuffer {
 public:
  // `changed`, when given, is raised (set to 1) after every change of the
  // address or size of a block handed out, once the new block is in place.
  explicit CaptureBuffer(std::atomic<int32_t>* changed = nullptr);
  ~CaptureBuffer();
  CaptureBuffer(const CaptureBuffer&) = delete;
  CaptureBuffer& operator=(const CaptureBuffer&) = delete;

  // The sizing rule for a new input type: grow to what `type`'s frame needs in
  // `captureFormat`; a frame that cannot be captured (negative or oversized) or a
  // failed allocation leaves no block and gives E_FAIL. A type without a complete
  // video format block changes nothing (S_OK).
  HRESULT EnsureFor(const AM_MEDIA_TYPE* type, int32_t captureFormat);

  // Whether EnsureFor could size a buffer for `type` in `captureFormat`; asks
  // nothing of the buffer itself.
  static bool CanHold(const AM_MEDIA_TYPE* type, int32_t captureFormat);

  // Runs `write(block, size)` while the block can be neither replaced nor read,
  // after growing it to `neededSize` when it is smaller, and records `frame` as
  // the block's frame under the next sequence number. Returns false, running
  // nothing, when no such block can be had.
  template <typename Write>
  bool WriteFrame(uint32_t neededSize, const CapturedFrame& frame, Write&& write) {
    std::unique_lock<FairLock> hold(m_lock);
    // The frame about to be written replaces the one held: nothing to keep.
    const Growth growth = GrowLocked(neededSize, false);
    const bool written = growth == Growth::kKept || growth == Growth::kChanged;
    if (written) {
      write(m_frameBuffer, m_frameBufferSize);
      m_frame = frame;
      m_frame.sequence = m_lastSequence.load(std::memory_order_relaxed) + 1;
      m_lastSequence.store(m_frame.sequence, std::memory_order_release);
    }
    hold.unlock();
    if (growth == Growth::kChanged || growth == Growth::kLost) RaiseChanged();
    return written;
  }

  // The sequence number of the last frame written; 0 before the first. Read
  // without the lock.
  uint64_t LastSequence() const { return m_lastSequence.load(std::memory_order_acquire); }

  // The frame the block holds (sequence 0: none) and the block's size.
  void DescribeFrame(CapturedFrame* frame, uint32_t* bufferSize);

  // Copies exactly the held frame's own bytes when `capacity` holds them, with
  // the form `cpuFeatures` and `cpuExtensions` select, and describes the frame in
  // every case.
  FrameCopy CopyFrameTo(uint8_t* destination, uint32_t capacity, uint32_t cpuFeatures, uint32_t cpuExtensions,
                        CapturedFrame* frame, uint32_t* bufferSize);

  // Copies the whole buffer into `destination` with the form `cpuFeatures` and
  // `cpuExtensions` select. E_FAIL with a count of 0 without a block or without
  // a destination.
  HRESULT CopyTo(uint8_t* destination, uint32_t* count, uint32_t cpuFeatures, uint32_t cpuExtensions);

  // The block itself, readable until the buffer is destroyed; null without one.
  uint8_t* Address();
  uint32_t Size();

 private:
  // kKept: no block anyone could hold changed (a first block included); kLost:
  // the block had to go and none could take its place; kFailed: there was none
  // and none could be had.
  enum class Growth { kKept, kChanged, kLost, kFailed };
  struct Block {
    uint8_t* address;
    size_t bytes;
  };

  // `keepFrame`: the frame held moves into a new block with its record.
  Growth GrowLocked(uint32_t neededSize, bool keepFrame);
  void RetireLocked();
  void RaiseChanged();

  BlockMemory& m_memory;  // every block of this buffer comes from it
  std::atomic<int32_t>* const m_changed;
  FairLock m_lock;
  uint8_t* m_frameBuffer = nullptr;  // m_capacity + 3 bytes, zero-filled when new
  uint32_t m_frameBufferSize = 0;    // the frame size it was sized for; 0 whenever there is no block
  uint32_t m_capacity = 0;           // bytes the block holds beyond its 3 bytes of slack
  std::vector<Block> m_retired;      // freed with the buffer
  CapturedFrame m_frame;             // sequence 0 whenever the block holds no frame
  std::atomic<uint64_t> m_lastSequence{0};
};
