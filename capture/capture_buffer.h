// The capture buffer: the frames captured, shared by three kinds of thread. The
// streaming thread writes them, the graph thread sizes the blocks and
// application threads read them.
//
// Frames live in blocks. A reader that copies a frame, or locks one, pins its
// block for as long as it reads; the writer never writes a pinned block and
// never waits for one: it takes another block, and makes a spare one when every
// block is pinned. One small lock guards only the blocks' records and pins, and
// nobody holds it while bytes move, so the streaming thread waits for no
// reader's copy and a copy still holds exactly one frame. A reader waits only
// for a conversion into the very block it wants, which happens when a frame
// replaces the latest one in place.
//
// With a queue of one frame in LATEST mode (the default) the first block is the
// one applications hold through Address(): each frame is written into it unless
// a reader has it pinned, and then the reader that unpins it last brings it up
// to the latest frame, on its own thread. A queue of N frames keeps N blocks;
// LATEST mode overwrites the oldest frame nobody reads, EVERY mode keeps each
// frame until it has been locked and unlocked, and the writer waits for that
// when all N blocks hold such frames, until EndWrites.
//
// Applications keep blocks' addresses, so a block that is replaced is never
// freed while the buffer lives: it is retired, and a reader still holding it
// reads a stale frame, never freed memory. Blocks only grow, and each new one is
// at least twice the size of the one it replaces, so the retired blocks together
// are smaller than the blocks in use.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "block_memory.h"
#include "captured_frame.h"
#include "platform_types.h"
#include "sync_primitives.h"

// What a copy of the latest frame found.
enum class FrameCopy { kCopied, kNoFrame, kTooSmall };

// LATEST: the writer never waits and overwrites the oldest frame nobody reads.
// EVERY: no frame is overwritten before it has been locked and unlocked.
enum class QueueMode { kLatest, kEvery };

// What an attempt to lock a frame found.
enum class FrameLockResult { kLocked, kNoFrame, kLimit };

class CaptureBuffer {
 public:
  static constexpr uint32_t kMaxQueueFrames = 64;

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

  // Keeps `frames` (1 to kMaxQueueFrames) frames in `mode` from now on. The
  // frames held stay; E_OUTOFMEMORY changes nothing.
  HRESULT SetQueue(uint32_t frames, QueueMode mode);

  // Runs `write(block, size)` on a block that nobody reads, after growing the
  // blocks to `neededSize` when they are smaller, and records `frame` as the
  // block's frame under the next sequence number. Returns false, running
  // nothing, when no such block can be had, or when EVERY mode would have to
  // wait for a frame to be released after EndWrites.
  template <typename Write>
  bool WriteFrame(uint32_t neededSize, const CapturedFrame& frame, Write&& write) {
    uint32_t size = 0;
    Slot* const slot = BeginWrite(neededSize, &size);
    if (slot == nullptr) return false;
    write(slot->address, size);
    EndWrite(slot, frame);
    return true;
  }

  // Ends every wait of the writer for a released frame, now and until
  // ResumeWrites; a writer that would wait returns without writing.
  void EndWrites();
  void ResumeWrites();

  // Counts captured and replaced frames from 0 again, for the frames of a new
  // start; the frame held was never this start's to lose.
  void RestartCounts();

  // The sequence number of the last frame written; 0 before the first. Read
  // without the lock.
  uint64_t LastSequence() const { return m_lastSequence.load(std::memory_order_acquire); }

  // The latest frame written (sequence 0: none) and the blocks' size. Like every
  // copy and lock of the latest frame, this takes it: in LATEST mode a frame
  // replaced before anyone took it counts as replaced in the next frame's record.
  void DescribeFrame(CapturedFrame* frame, uint32_t* bufferSize);

  // Copies exactly the latest frame's own bytes when `capacity` holds them, with
  // the form `cpuFeatures` and `cpuExtensions` select, and describes the frame in
  // every case.
  FrameCopy CopyFrameTo(uint8_t* destination, uint32_t capacity, uint32_t cpuFeatures, uint32_t cpuExtensions,
                        CapturedFrame* frame, uint32_t* bufferSize);

  // Copies the whole block of the latest frame (the first block before any)
  // into `destination` with the form `cpuFeatures` and `cpuExtensions` select.
  // E_FAIL with a count of 0 without a block or without a destination.
  HRESULT CopyTo(uint8_t* destination, uint32_t* count, uint32_t cpuFeatures, uint32_t cpuExtensions);

  // Pins a frame newer than `after` until UnlockFrame with its sequence: in
  // LATEST mode the latest, in EVERY mode the oldest not yet released (frames up
  // to `after` that nobody holds are released first). kLimit: as many frames as
  // the queue holds are locked already. `latest` gets the last sequence written.
  FrameLockResult LockFrame(uint64_t after, CapturedFrame* frame, uint32_t* bufferSize, const uint8_t** data,
                            uint64_t* latest);
  // False when no lock of `sequence` is held.
  bool UnlockFrame(uint64_t sequence);

  // The block applications hold, readable until the buffer is destroyed; null
  // without one. With a queue of more than one frame or in EVERY mode, the block
  // of the latest frame at the time of the call.
  uint8_t* Address();
  uint32_t Size();

  // Test seam: runs on a reader's thread while CopyFrameTo copies, with the
  // frame pinned and the lock let go; a test may write and lock frames there.
  void SetDuringCopyForTesting(std::function<void()> hook) { m_duringCopy = std::move(hook); }

 private:
  // kKept: no block anyone could hold changed (a first block included); kLost:
  // the blocks had to go and none could take their place; kFailed: there were
  // none and none could be had.
  enum class Growth { kKept, kChanged, kLost, kFailed };
  struct Slot {
    uint8_t* address = nullptr;
    size_t bytes = 0;
    CapturedFrame frame;   // sequence 0: none
    uint32_t pins = 0;     // copies and locks reading it
    bool writing = false;  // bytes are moving into it
    bool unread = false;   // EVERY mode: written and not yet released
    bool retired = false;  // never written again
  };
  struct Lock {
    uint64_t sequence;
    Slot* slot;
  };

  Slot* BeginWrite(uint32_t neededSize, uint32_t* size);
  void EndWrite(Slot* slot, const CapturedFrame& frame);
  // `keepFrames`: the frames held move into the new blocks with their records.
  Growth GrowLocked(uint32_t neededSize, bool keepFrames);
  std::unique_ptr<Slot> NewSlotLocked();
  Slot* ChooseTargetLocked();
  size_t UnreadLocked() const;
  void RetireLocked();
  void RaiseChanged();
  // A reader has the frame of `slot`: the latest, when it is, is not lost.
  void TakeLocked(const Slot& slot);
  // The latest frame's slot, pinned, once no write into it is under way; null
  // without a frame.
  Slot* PinLatestLocked(std::unique_lock<SyncMutex>& hold);
  // The slot whose whole block CopyTo gives, once no write into it is under way.
  Slot* CopySourceLocked(std::unique_lock<SyncMutex>& hold);
  void WaitWhileWritten(std::unique_lock<SyncMutex>& hold, const Slot* slot);
  void UnpinLocked(std::unique_lock<SyncMutex>& hold, Slot* slot, uint32_t cpuFeatures, uint32_t cpuExtensions);
  // Brings the first block up to the latest frame after a reader kept the
  // writer out of it, copying on the calling reader's thread.
  void CatchUpFirstLocked(std::unique_lock<SyncMutex>& hold, uint32_t cpuFeatures, uint32_t cpuExtensions);
  bool FirstBlockFollowsEveryFrame() const { return m_mode == QueueMode::kLatest && m_queueFrames == 1; }

  BlockMemory& m_memory;  // every block of this buffer comes from it
  std::atomic<int32_t>* const m_changed;
  SyncMutex m_state;
  SyncCondition m_written;   // a write ended: readers of that block go on
  SyncCondition m_released;  // a frame was released or writes ended
  uint32_t m_readersWaiting = 0;
  bool m_writerWaiting = false;
  bool m_writesEnded = false;
  uint32_t m_queueFrames = 1;
  QueueMode m_mode = QueueMode::kLatest;
  std::vector<std::unique_ptr<Slot>> m_slots;    // the first block first; empty whenever there is no block
  std::vector<std::unique_ptr<Slot>> m_retired;  // freed with the buffer
  std::vector<Lock> m_locks;
  Slot* m_latest = nullptr;        // null whenever no frame is held
  uint32_t m_frameBufferSize = 0;  // the frame size the blocks were sized for; 0 whenever there is no block
  uint32_t m_capacity = 0;         // bytes each block holds beyond its 3 bytes of slack
  std::atomic<uint64_t> m_lastSequence{0};
  uint64_t m_takenSequence = 0;  // the latest frame that a reader took
  uint64_t m_capturedCount = 0;  // since RestartCounts
  uint64_t m_replacedCount = 0;
  std::function<void()> m_duringCopy;
};
