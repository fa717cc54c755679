// The buffers of an allocator and who holds them: one block cut into equal
// slots, a free list, and the wait for a slot when none is free. The streaming
// thread takes and returns a slot at every frame, so when one is free that costs
// a slim lock and nothing else; only a taker that finds none waits, and only a
// return that finds a taker waiting wakes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sync_primitives.h"

class BlockMemory;

// What a pool is asked for and what it grants, in the terms of the allocator
// properties a pin negotiates: every buffer starts `align` bytes aligned and has
// `prefix` bytes in front of it that belong to it.
struct PoolLayout {
  int32_t buffers = 0;
  int32_t bufferBytes = 0;
  int32_t align = 0;
  int32_t prefix = 0;
};

enum class PoolAnswer {
  kOk,
  kInvalid,       // negative counts or sizes, or a buffer longer than 31 bits
  kBadAlign,      // alignment not a power of two
  kCommitted,     // the layout cannot change while committed
  kOutstanding,   // nor while a buffer is still held
  kSizeNotSet,    // no buffers, or buffers of no bytes, to commit
  kNotCommitted,  // no buffer to take: never committed, or decommitted
  kTimedOut,      // none free and the taker would not wait
  kOutOfMemory,
};

class SamplePool {
 public:
  SamplePool() = default;
  ~SamplePool();
  SamplePool(const SamplePool&) = delete;
  SamplePool& operator=(const SamplePool&) = delete;

  PoolAnswer SetLayout(const PoolLayout& request, PoolLayout* granted);
  PoolLayout Layout();
  // The block is made at the first commit and kept while buffers are held; a
  // commit that finds the block still there (a decommit waiting for its last
  // buffer) takes it up again as it is.
  PoolAnswer Commit();
  // Wakes every taker waiting; the block goes when the last buffer comes back.
  void Decommit();
  // A free slot, the start of its buffer and the buffer's length; waits for
  // one unless `wait` is false.
  PoolAnswer Take(bool wait, size_t* slot, uint8_t** buffer, int32_t* bufferBytes);
  // False when the slot is not held: a second return of one buffer is ignored,
  // so that it can never be handed out to two holders.
  bool Give(size_t slot);

  size_t Held();
  bool HasBlock();

 private:
  bool MakeBlock();
  void FreeBlock();
  uint8_t* BufferOf(size_t slot) const;

  SyncMutex m_lock;
  SyncCondition m_slotFree;
  PoolLayout m_layout;
  bool m_committed = false;
  size_t m_waiting = 0;
  // The block as allocated, and where its first buffer's prefix starts.
  BlockMemory* m_memory = nullptr;
  void* m_block = nullptr;
  size_t m_blockBytes = 0;
  uint8_t* m_first = nullptr;
  uint64_t m_slotBytes = 0;
  uint64_t m_prefixBytes = 0;
  std::vector<size_t> m_free;
  std::vector<bool> m_held;
  size_t m_heldCount = 0;
};
