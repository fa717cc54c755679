#include "block_memory.h"

#include <atomic>
#include <new>

namespace {

// Whole cache lines: the converters may then use streaming stores for large
// frames, which need 16-byte (SSE2) or 32-byte (AVX2) alignment.
constexpr std::align_val_t kBlockAlignment{64};

class HeapBlockMemory final : public BlockMemory {
 public:
  void* Allocate(size_t bytes) override { return ::operator new(bytes, kBlockAlignment, std::nothrow); }
  void Free(void* block, size_t /*bytes*/) override { ::operator delete(block, kBlockAlignment); }
};

HeapBlockMemory g_heap;
std::atomic<BlockMemory*> g_current{nullptr};

}  // namespace

BlockMemory& CurrentBlockMemory() {
  BlockMemory* const memory = g_current.load(std::memory_order_acquire);
  return memory ? *memory : g_heap;
}

BlockMemory* ReplaceBlockMemory(BlockMemory* memory) { return g_current.exchange(memory, std::memory_order_acq_rel); }
