#include "capture_buffer.h"

#include <algorithm>
#include <cstring>

#include "converters.h"
#include "frame_geometry.h"

namespace {

// Slack beyond the frame, as the converters' widest stores may touch.
constexpr size_t kSlackBytes = 3;

// A copy moves bytes for long: it runs with the lock let go, and takes it back
// whatever happens.
class Unlocked {
 public:
  explicit Unlocked(std::unique_lock<SyncMutex>& hold) : m_hold(hold) { m_hold.unlock(); }
  ~Unlocked() { m_hold.lock(); }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  std::unique_lock<SyncMutex>& m_hold;
};

void CopyBytes(uint8_t* destination, const uint8_t* source, uint32_t bytes, uint32_t cpuFeatures,
               uint32_t cpuExtensions) {
  const auto copy =
      ChooseRoutine(cpuFeatures, cpuExtensions, CopyBuffer, CopyBufferMmx, CopyBufferSse2, CopyBufferAvx2);
  copy(destination, source, bytes);
}

// An application's copy out of a block, which the streaming thread writes again
// at one of the next frames. The lines the copy read stay in the reader's cache,
// shared; left there, each store of the next conversion into them would wait
// for every reader's cache to give them up, and with many readers that costs the
// conversion several times its own time. Dropped now, on the reader's thread
// while its pin still keeps the writer out, they cost the writer nothing. A
// processor without SSE2 may lack the flush; it keeps them.
void CopyOutOfBlock(uint8_t* destination, const uint8_t* block, uint32_t bytes, uint32_t cpuFeatures,
                    uint32_t cpuExtensions) {
  CopyBytes(destination, block, bytes, cpuFeatures, cpuExtensions);
  if (ChooseForm(cpuFeatures) != SimdForm::kSse2) return;
  (DetectCpuFlushOpt() ? EvictBufferFlushOpt : EvictBufferSse2)(block, bytes);
}

}  // namespace

CaptureBuffer::CaptureBuffer(std::atomic<int32_t>* changed) : m_memory(CurrentBlockMemory()), m_changed(changed) {}

CaptureBuffer::~CaptureBuffer() {
  RetireLocked();
  for (const auto& slot : m_retired) m_memory.Free(slot->address, slot->bytes);
}

bool CaptureBuffer::CanHold(const AM_MEDIA_TYPE* type, int32_t captureFormat) {
  const BITMAPINFOHEADER* header = type ? VideoBitmapHeader(*type) : nullptr;
  uint32_t needed = 0;
  return header == nullptr || NeededCaptureSize(captureFormat, header->biWidth, header->biHeight, &needed);
}

HRESULT CaptureBuffer::EnsureFor(const AM_MEDIA_TYPE* type, int32_t captureFormat) {
  const BITMAPINFOHEADER* header = type ? VideoBitmapHeader(*type) : nullptr;
  if (header == nullptr) return S_OK;
  uint32_t needed = 0;
  const bool capturable = NeededCaptureSize(captureFormat, header->biWidth, header->biHeight, &needed);
  std::unique_lock<SyncMutex> hold(m_state);
  Growth growth = Growth::kFailed;
  if (capturable) {
    growth = GrowLocked(needed, true);
  } else if (!m_slots.empty()) {
    RetireLocked();
    growth = Growth::kLost;
  }
  hold.unlock();
  if (growth == Growth::kChanged || growth == Growth::kLost) RaiseChanged();
  return growth == Growth::kKept || growth == Growth::kChanged ? S_OK : E_FAIL;
}

HRESULT CaptureBuffer::SetQueue(uint32_t frames, QueueMode mode) {
  if (frames == 0 || frames > kMaxQueueFrames) return E_INVALIDARG;
  std::lock_guard<SyncMutex> hold(m_state);
  // Without blocks the next sizing makes as many as the queue needs.
  std::vector<std::unique_ptr<Slot>> added;
  for (size_t count = m_slots.size(); !m_slots.empty() && count < frames; ++count) {
    added.push_back(NewSlotLocked());
    if (!added.back()) {
      added.pop_back();
      for (const auto& slot : added) m_memory.Free(slot->address, slot->bytes);
      return E_OUTOFMEMORY;
    }
  }
  for (auto& slot : added) m_slots.push_back(std::move(slot));
  m_queueFrames = frames;
  m_mode = mode;
  // Frames written in LATEST mode were never waited for.
  if (mode == QueueMode::kLatest) {
    for (const auto& slot : m_slots) slot->unread = false;
  }
  if (m_writerWaiting) m_released.notify_all();
  return S_OK;
}

std::unique_ptr<CaptureBuffer::Slot> CaptureBuffer::NewSlotLocked() {
  auto slot = std::make_unique<Slot>();
  slot->bytes = static_cast<size_t>(m_capacity) + kSlackBytes;
  slot->address = static_cast<uint8_t*>(m_memory.Allocate(slot->bytes));
  if (slot->address == nullptr) return nullptr;
  // Zero-filled so that no byte an application can read was never written.
  std::memset(slot->address, 0, slot->bytes);
  return slot;
}

CaptureBuffer::Growth CaptureBuffer::GrowLocked(uint32_t neededSize, bool keepFrames) {
  if (neededSize <= m_frameBufferSize) return Growth::kKept;  // the size is 0 whenever there is no block
  if (neededSize <= m_capacity) {
    // The bytes up to the new size were never written: still zero.
    m_frameBufferSize = neededSize;
    return Growth::kChanged;
  }
  // At least twice the blocks they replace: what is retired stays below what is in use.
  const uint32_t oldCapacity = m_capacity;
  const uint64_t doubled = static_cast<uint64_t>(m_capacity) * 2;
  m_capacity =
      static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(neededSize, doubled), UINT32_MAX - kSlackBytes));
  // The new blocks are complete before the old ones are retired, so a reader
  // that sees the change finds the new blocks in place.
  std::vector<std::unique_ptr<Slot>> fresh;
  const size_t count = std::max<size_t>(m_queueFrames, 1);
  for (size_t i = 0; i < count; ++i) {
    fresh.push_back(NewSlotLocked());
    if (fresh.back()) continue;
    fresh.pop_back();
    for (const auto& slot : fresh) m_memory.Free(slot->address, slot->bytes);
    m_capacity = oldCapacity;
    const bool hadBlock = !m_slots.empty();
    RetireLocked();
    return hadBlock ? Growth::kLost : Growth::kFailed;
  }
  // A new type sizes the blocks before any frame of it has come: the frames held
  // stay until then. One that a reader holds stays where it is, with its record.
  std::vector<Slot*> held;
  for (const auto& slot : m_slots) {
    if (slot->frame.sequence != 0 && slot->pins == 0 && !slot->writing) held.push_back(slot.get());
  }
  // Frames not yet released first, then the newest: what the new blocks cannot take is lost.
  std::sort(held.begin(), held.end(), [](const Slot* a, const Slot* b) {
    if (a->unread != b->unread) return a->unread;
    return a->frame.sequence > b->frame.sequence;
  });
  for (size_t i = 0; keepFrames && i < held.size() && i < fresh.size(); ++i) {
    Slot& to = *fresh[i];
    std::memcpy(to.address, held[i]->address, held[i]->frame.frameBytes);
    to.frame = held[i]->frame;
    to.unread = held[i]->unread;
    if (m_latest == held[i]) m_latest = &to;
  }
  const bool hadBlock = !m_slots.empty();
  // A latest frame that did not move stays readable where it is until the next one.
  for (auto& slot : m_slots) {
    slot->retired = true;
    slot->unread = slot->unread && (slot->pins != 0 || slot->writing);
    m_retired.push_back(std::move(slot));
  }
  m_slots = std::move(fresh);
  m_frameBufferSize = neededSize;
  // A first block replaces no address that anyone could hold.
  return hadBlock ? Growth::kChanged : Growth::kKept;
}

void CaptureBuffer::RetireLocked() {
  for (auto& slot : m_slots) {
    slot->retired = true;
    // What is not read now is gone with its block.
    if (slot->pins == 0) slot->unread = false;
    m_retired.push_back(std::move(slot));
  }
  m_slots.clear();
  m_frameBufferSize = 0;
  m_capacity = 0;
  m_latest = nullptr;
  if (m_writerWaiting) m_released.notify_all();
}

void CaptureBuffer::RaiseChanged() {
  if (m_changed) m_changed->store(1);
}

size_t CaptureBuffer::UnreadLocked() const {
  size_t unread = 0;
  for (const auto& slot : m_slots) unread += slot->unread ? 1 : 0;
  for (const auto& slot : m_retired) unread += slot->unread ? 1 : 0;
  return unread;
}

CaptureBuffer::Slot* CaptureBuffer::ChooseTargetLocked() {
  const auto free = [](const Slot& slot) { return slot.pins == 0 && !slot.writing && !slot.unread; };
  if (FirstBlockFollowsEveryFrame() && free(*m_slots.front())) return m_slots.front().get();
  if (m_mode == QueueMode::kEvery && UnreadLocked() >= m_queueFrames) return nullptr;
  // The oldest frame nobody reads makes room; the latest only when nothing else can.
  Slot* target = nullptr;
  for (const auto& slot : m_slots) {
    if (!free(*slot)) continue;
    if (target == nullptr || target == m_latest ||
        (slot.get() != m_latest && slot->frame.sequence < target->frame.sequence)) {
      target = slot.get();
    }
  }
  if (target != nullptr) return target;
  // Every block is read: a spare one, kept for the next time.
  auto spare = NewSlotLocked();
  if (!spare) return nullptr;
  m_slots.push_back(std::move(spare));
  return m_slots.back().get();
}

CaptureBuffer::Slot* CaptureBuffer::BeginWrite(uint32_t neededSize, uint32_t* size) {
  std::unique_lock<SyncMutex> hold(m_state);
  Growth growth = Growth::kKept;
  Slot* target = nullptr;
  for (;;) {
    // The frame about to be written needs the blocks at its size. With one
    // block it replaces the frame held, and the new block stays as new (the
    // converters into 32-bit RGB from YUV leave the fourth bytes as they find
    // them); a queue keeps its frames.
    const Growth grown = GrowLocked(neededSize, !FirstBlockFollowsEveryFrame());
    if (grown != Growth::kKept) growth = grown;
    if (grown == Growth::kLost || grown == Growth::kFailed) break;
    target = ChooseTargetLocked();
    if (target != nullptr || m_mode != QueueMode::kEvery || m_writesEnded) break;
    // Only a full queue in EVERY mode gets here: every block holds a frame not yet released.
    if (UnreadLocked() < m_queueFrames) break;
    m_writerWaiting = true;
    m_released.wait(hold);
    m_writerWaiting = false;
  }
  if (target != nullptr) {
    target->writing = true;
    *size = m_frameBufferSize;
  }
  hold.unlock();
  if (growth == Growth::kChanged || growth == Growth::kLost) RaiseChanged();
  return target;
}

void CaptureBuffer::EndWrite(Slot* slot, const CapturedFrame& frame) {
  std::lock_guard<SyncMutex> hold(m_state);
  // In LATEST mode only the latest frame can be read: the one this replaces is
  // lost unless someone took it.
  const uint64_t previous = m_lastSequence.load(std::memory_order_relaxed);
  if (m_mode == QueueMode::kLatest && previous != 0 && m_takenSequence != previous) ++m_replacedCount;
  ++m_capturedCount;
  slot->frame = frame;
  slot->frame.sequence = previous + 1;
  slot->frame.arrival.counts.captured = m_capturedCount;
  slot->frame.arrival.counts.replaced = m_replacedCount;
  slot->writing = false;
  slot->unread = m_mode == QueueMode::kEvery;
  m_latest = slot;
  m_lastSequence.store(slot->frame.sequence, std::memory_order_release);
  if (m_readersWaiting != 0) m_written.notify_all();
}

void CaptureBuffer::RestartCounts() {
  std::lock_guard<SyncMutex> hold(m_state);
  m_takenSequence = m_lastSequence.load(std::memory_order_relaxed);
  m_capturedCount = 0;
  m_replacedCount = 0;
}

void CaptureBuffer::TakeLocked(const Slot& slot) {
  if (slot.frame.sequence == m_lastSequence.load(std::memory_order_relaxed)) m_takenSequence = slot.frame.sequence;
}

void CaptureBuffer::EndWrites() {
  std::lock_guard<SyncMutex> hold(m_state);
  m_writesEnded = true;
  if (m_writerWaiting) m_released.notify_all();
}

void CaptureBuffer::ResumeWrites() {
  std::lock_guard<SyncMutex> hold(m_state);
  m_writesEnded = false;
}

void CaptureBuffer::WaitWhileWritten(std::unique_lock<SyncMutex>& hold, const Slot* slot) {
  ++m_readersWaiting;
  m_written.wait(hold, [&] { return !slot->writing; });
  --m_readersWaiting;
}

CaptureBuffer::Slot* CaptureBuffer::PinLatestLocked(std::unique_lock<SyncMutex>& hold) {
  // The latest block is being overwritten only when it is the one block that
  // follows every frame: the frame coming is then the latest.
  while (m_latest != nullptr && m_latest->writing) WaitWhileWritten(hold, m_latest);
  if (m_latest != nullptr) ++m_latest->pins;
  return m_latest;
}

CaptureBuffer::Slot* CaptureBuffer::CopySourceLocked(std::unique_lock<SyncMutex>& hold) {
  for (;;) {
    if (m_slots.empty()) return nullptr;
    Slot* source = m_latest != nullptr && !m_latest->retired ? m_latest : m_slots.front().get();
    if (!source->writing) {
      ++source->pins;
      return source;
    }
    WaitWhileWritten(hold, source);
  }
}

void CaptureBuffer::UnpinLocked(std::unique_lock<SyncMutex>& hold, Slot* slot, uint32_t cpuFeatures,
                                uint32_t cpuExtensions) {
  --slot->pins;
  if (slot->pins == 0 && m_writerWaiting) m_released.notify_all();
  CatchUpFirstLocked(hold, cpuFeatures, cpuExtensions);
}

void CaptureBuffer::CatchUpFirstLocked(std::unique_lock<SyncMutex>& hold, uint32_t cpuFeatures,
                                       uint32_t cpuExtensions) {
  // A writer that finds the first block read goes elsewhere; a few rounds catch
  // it up even while frames keep coming, and the next frame goes into it anyway.
  for (int round = 0; round < 3; ++round) {
    if (!FirstBlockFollowsEveryFrame() || m_slots.empty()) return;
    Slot* const first = m_slots.front().get();
    Slot* const source = m_latest;
    if (source == nullptr || source == first || source->retired || source->writing || first->pins != 0 ||
        first->writing || first->frame.sequence >= source->frame.sequence) {
      return;
    }
    first->writing = true;
    ++source->pins;
    {
      Unlocked copying(hold);
      CopyBytes(first->address, source->address, source->frame.frameBytes, cpuFeatures, cpuExtensions);
    }
    first->frame = source->frame;
    first->writing = false;
    --source->pins;
    if (m_readersWaiting != 0) m_written.notify_all();
    if (m_writerWaiting) m_released.notify_all();
  }
}

HRESULT CaptureBuffer::CopyTo(uint8_t* destination, uint32_t* count, uint32_t cpuFeatures, uint32_t cpuExtensions) {
  *count = 0;
  std::unique_lock<SyncMutex> hold(m_state);
  if (m_frameBufferSize == 0 || destination == nullptr) return E_FAIL;
  Slot* const source = CopySourceLocked(hold);
  if (source == nullptr) return E_FAIL;
  TakeLocked(*source);
  const uint32_t size = m_frameBufferSize;
  {
    Unlocked copying(hold);
    CopyOutOfBlock(destination, source->address, size, cpuFeatures, cpuExtensions);
  }
  *count = size;
  UnpinLocked(hold, source, cpuFeatures, cpuExtensions);
  return S_OK;
}

uint8_t* CaptureBuffer::Address() {
  std::lock_guard<SyncMutex> hold(m_state);
  if (m_frameBufferSize == 0 || m_slots.empty()) return nullptr;
  if (FirstBlockFollowsEveryFrame() || m_latest == nullptr || m_latest->retired) return m_slots.front()->address;
  return m_latest->address;
}

uint32_t CaptureBuffer::Size() {
  std::lock_guard<SyncMutex> hold(m_state);
  return m_frameBufferSize;
}

void CaptureBuffer::DescribeFrame(CapturedFrame* frame, uint32_t* bufferSize) {
  std::lock_guard<SyncMutex> hold(m_state);
  // A write under way changes the record only once its bytes are in.
  *frame = m_latest != nullptr ? m_latest->frame : CapturedFrame{};
  if (m_latest != nullptr) TakeLocked(*m_latest);
  *bufferSize = m_frameBufferSize;
}

FrameCopy CaptureBuffer::CopyFrameTo(uint8_t* destination, uint32_t capacity, uint32_t cpuFeatures,
                                     uint32_t cpuExtensions, CapturedFrame* frame, uint32_t* bufferSize) {
  std::unique_lock<SyncMutex> hold(m_state);
  Slot* const source = PinLatestLocked(hold);
  *frame = source != nullptr ? source->frame : CapturedFrame{};
  *bufferSize = m_frameBufferSize;
  if (source == nullptr) return FrameCopy::kNoFrame;
  TakeLocked(*source);
  FrameCopy result = FrameCopy::kTooSmall;
  if (capacity >= source->frame.frameBytes) {
    Unlocked copying(hold);
    CopyOutOfBlock(destination, source->address, source->frame.frameBytes, cpuFeatures, cpuExtensions);
    if (m_duringCopy) m_duringCopy();
    result = FrameCopy::kCopied;
  }
  UnpinLocked(hold, source, cpuFeatures, cpuExtensions);
  return result;
}

FrameLockResult CaptureBuffer::LockFrame(uint64_t after, CapturedFrame* frame, uint32_t* bufferSize,
                                         const uint8_t** data, uint64_t* latest) {
  std::unique_lock<SyncMutex> hold(m_state);
  *latest = m_lastSequence.load(std::memory_order_relaxed);
  if (m_locks.size() >= m_queueFrames) return FrameLockResult::kLimit;
  Slot* found = nullptr;
  if (m_mode == QueueMode::kLatest) {
    found = PinLatestLocked(hold);
    if (found != nullptr && found->frame.sequence <= after) {
      --found->pins;
      found = nullptr;
    }
  } else {
    bool released = false;
    const auto consider = [&](Slot* slot) {
      if (!slot->unread) return;
      if (slot->frame.sequence <= after) {
        // The caller has it, or wants none so old: its block may take a new frame.
        if (slot->pins == 0) {
          slot->unread = false;
          released = true;
        }
        return;
      }
      if (found == nullptr || slot->frame.sequence < found->frame.sequence) found = slot;
    };
    for (const auto& slot : m_slots) consider(slot.get());
    for (const auto& slot : m_retired) consider(slot.get());
    if (released && m_writerWaiting) m_released.notify_all();
    if (found != nullptr) ++found->pins;
  }
  if (found == nullptr) return FrameLockResult::kNoFrame;
  TakeLocked(*found);
  m_locks.push_back({found->frame.sequence, found});
  *frame = found->frame;
  *bufferSize = m_frameBufferSize;
  *data = found->address;
  return FrameLockResult::kLocked;
}

bool CaptureBuffer::UnlockFrame(uint64_t sequence) {
  std::unique_lock<SyncMutex> hold(m_state);
  const auto lock =
      std::find_if(m_locks.begin(), m_locks.end(), [&](const Lock& held) { return held.sequence == sequence; });
  if (lock == m_locks.end()) return false;
  Slot* const slot = lock->slot;
  m_locks.erase(lock);
  // Read: in EVERY mode the frame's block may take a new frame once nobody holds it.
  slot->unread = false;
  if (m_writerWaiting) m_released.notify_all();
  UnpinLocked(hold, slot, 0, 0);
  return true;
}
