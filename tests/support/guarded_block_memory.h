// Block memory for the capture core whose blocks end at a guard page and whose
// freed blocks fault: a free revokes the block's pages instead of handing them
// back to the heap, so a reader still holding a freed capture block or type copy
// faults in the test (freed heap memory, under Wine task memory too, often stays
// readable). Install it before the filter is created and keep it until the
// filter is gone; ScopedBlockMemory does both.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "block_memory.h"
#include "guarded_buffer.h"

class GuardedBlockMemory final : public BlockMemory {
 public:
  GuardedBlockMemory() = default;
  ~GuardedBlockMemory();
  GuardedBlockMemory(const GuardedBlockMemory&) = delete;
  GuardedBlockMemory& operator=(const GuardedBlockMemory&) = delete;

  void* Allocate(size_t bytes) override;
  void Free(void* block, size_t bytes) override;

  // Called on the allocating thread, before the block is made, with its size;
  // a test may block here to hold an allocation at a chosen moment.
  void SetBeforeAllocate(std::function<void(size_t)> hook);
  // While set, every allocation is refused (null), as an exhausted heap's.
  void SetRefusing(bool refusing);
  // Blocks taken and not freed.
  size_t BlocksInUse();

  // Revoked blocks kept back at most: each costs address space only, but a 32-bit
  // process has little of that. A block freed this many frees ago may be reused.
  static constexpr size_t kRevokedKept = 1024;

 private:
  std::mutex m_lock;
  std::function<void(size_t)> m_beforeAllocate;
  bool m_refusing = false;
  std::map<void*, std::unique_ptr<GuardedBuffer>> m_inUse;
  std::deque<std::unique_ptr<GuardedBuffer>> m_revoked;
};

// Puts a GuardedBlockMemory in place for its own life, the heap again after.
class ScopedBlockMemory {
 public:
  ScopedBlockMemory() : m_previous(ReplaceBlockMemory(&m_memory)) {}
  ~ScopedBlockMemory() { ReplaceBlockMemory(m_previous); }
  ScopedBlockMemory(const ScopedBlockMemory&) = delete;
  ScopedBlockMemory& operator=(const ScopedBlockMemory&) = delete;
  GuardedBlockMemory& Memory() { return m_memory; }

 private:
  GuardedBlockMemory m_memory;
  BlockMemory* m_previous;
};
