// Where the capture core takes its long-lived blocks from: the capture buffer
// and the copies of the input type. The heap serves by default; tests put memory
// in its place whose freed blocks fault, so that a reader still holding a block
// it no longer owns is caught at once instead of reading stale bytes.
#pragma once

#include <cstddef>

class BlockMemory {
 public:
  // A block of `bytes` aligned to a cache line (64 bytes), or null.
  virtual void* Allocate(size_t bytes) = 0;
  // `bytes` is the size the block was allocated with.
  virtual void Free(void* block, size_t bytes) = 0;

 protected:
  ~BlockMemory() = default;
};

// The memory that blocks allocated from now on come from. Each owner keeps the
// memory it allocated from, so a replacement never frees into the wrong one.
BlockMemory& CurrentBlockMemory();

// Puts `memory` in place for blocks allocated from now on (null: the heap again)
// and returns what was in place. `memory` must outlive every block taken from it.
BlockMemory* ReplaceBlockMemory(BlockMemory* memory);
