#include "sample_pool.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <new>

#include "block_memory.h"

namespace {

constexpr size_t kBlockAlign = 64;  // what block memory guarantees
// No process addresses more: half of a 32-bit space, the user half of x86-64's.
constexpr uint64_t kMostAddressable = sizeof(size_t) < 8 ? SIZE_MAX / 2 : uint64_t{1} << 47;

size_t RoundUp(size_t value, size_t align) { return (value + align - 1) / align * align; }

bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

SamplePool::~SamplePool() { FreeBlock(); }

PoolAnswer SamplePool::SetLayout(const PoolLayout& request, PoolLayout* granted) {
  std::lock_guard<SyncMutex> hold(m_lock);
  if (m_committed) return PoolAnswer::kCommitted;
  if (m_heldCount != 0) return PoolAnswer::kOutstanding;
  if (!IsPowerOfTwo(request.align)) return PoolAnswer::kBadAlign;
  if (request.buffers < 0 || request.bufferBytes < 0 || request.prefix < 0) return PoolAnswer::kInvalid;

  // Each buffer's length is a whole number of alignments, so that the next
  // slot's buffer starts aligned too; the granted length says so.
  const size_t align = static_cast<size_t>(request.align);
  const uint64_t bufferBytes = RoundUp(static_cast<uint64_t>(request.bufferBytes), align);
  const uint64_t prefixBytes = RoundUp(static_cast<uint64_t>(request.prefix), align);
  if (bufferBytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return PoolAnswer::kInvalid;

  // Nothing is committed or held, so no block is left to fit the old layout.
  m_layout = request;
  m_layout.bufferBytes = static_cast<int32_t>(bufferBytes);
  m_prefixBytes = static_cast<size_t>(prefixBytes);
  m_slotBytes = prefixBytes + bufferBytes;
  *granted = m_layout;
  return PoolAnswer::kOk;
}

PoolLayout SamplePool::Layout() {
  std::lock_guard<SyncMutex> hold(m_lock);
  return m_layout;
}

PoolAnswer SamplePool::Commit() {
  std::lock_guard<SyncMutex> hold(m_lock);
  if (m_committed) return PoolAnswer::kOk;
  if (m_layout.buffers <= 0 || m_layout.bufferBytes <= 0) return PoolAnswer::kSizeNotSet;
  if (!m_block && !MakeBlock()) return PoolAnswer::kOutOfMemory;
  m_committed = true;
  return PoolAnswer::kOk;
}

void SamplePool::Decommit() {
  std::lock_guard<SyncMutex> hold(m_lock);
  if (!m_committed) return;
  m_committed = false;
  if (m_heldCount == 0) FreeBlock();
  if (m_waiting != 0) m_slotFree.notify_all();
}

PoolAnswer SamplePool::Take(bool wait, size_t* slot, uint8_t** buffer, int32_t* bufferBytes) {
  std::unique_lock<SyncMutex> hold(m_lock);
  if (!m_committed) return PoolAnswer::kNotCommitted;
  while (m_free.empty()) {
    if (!wait) return PoolAnswer::kTimedOut;
    ++m_waiting;
    m_slotFree.wait(hold);
    --m_waiting;
    if (!m_committed) return PoolAnswer::kNotCommitted;
  }
  const size_t taken = m_free.back();
  m_free.pop_back();
  m_held[taken] = true;
  ++m_heldCount;
  *slot = taken;
  *buffer = BufferOf(taken);
  *bufferBytes = m_layout.bufferBytes;
  return PoolAnswer::kOk;
}

bool SamplePool::Give(size_t slot) {
  std::lock_guard<SyncMutex> hold(m_lock);
  if (slot >= m_held.size() || !m_held[slot]) return false;
  m_held[slot] = false;
  --m_heldCount;
  m_free.push_back(slot);
  if (!m_committed && m_heldCount == 0) FreeBlock();
  if (m_waiting != 0) m_slotFree.notify_one();
  return true;
}

size_t SamplePool::Held() {
  std::lock_guard<SyncMutex> hold(m_lock);
  return m_heldCount;
}

bool SamplePool::HasBlock() {
  std::lock_guard<SyncMutex> hold(m_lock);
  return m_block != nullptr;
}

bool SamplePool::MakeBlock() {
  const size_t count = static_cast<size_t>(m_layout.buffers);
  const size_t align = static_cast<size_t>(m_layout.align);
  // Alignments past the block's own are reached by starting further in.
  const uint64_t slack = align > kBlockAlign ? align - kBlockAlign : 0;
  const uint64_t total = m_slotBytes * count + slack;
  // More than a process can address is refused as memory it cannot have.
  if (total > kMostAddressable) return false;
  const size_t bytes = static_cast<size_t>(total);
  BlockMemory& memory = CurrentBlockMemory();
  void* const block = memory.Allocate(bytes);
  if (!block) return false;
  try {
    m_held.assign(count, false);
    m_free.reserve(count);
  } catch (const std::bad_alloc&) {
    memory.Free(block, bytes);
    return false;
  }
  // The last slot is taken first: a lone buffer then ends where the block
  // does, at a guard page where the block memory puts one.
  m_free.clear();
  for (size_t i = 0; i < count; ++i) m_free.push_back(i);
  m_memory = &memory;
  m_block = block;
  m_blockBytes = bytes;
  m_first = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(block), align));
  return true;
}

void SamplePool::FreeBlock() {
  if (!m_block) return;
  m_memory->Free(m_block, m_blockBytes);
  m_block = nullptr;
  m_blockBytes = 0;
  m_first = nullptr;
  m_free.clear();
  m_held.clear();
}

uint8_t* SamplePool::BufferOf(size_t slot) const {
  return m_first + static_cast<size_t>(slot * m_slotBytes + m_prefixBytes);
}
