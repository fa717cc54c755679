#include "guarded_block_memory.h"

#include <cstdlib>
#include <utility>

namespace {

constexpr size_t kAlignment = 64;

}  // namespace

GuardedBlockMemory::~GuardedBlockMemory() = default;

void* GuardedBlockMemory::Allocate(size_t bytes) {
  std::function<void(size_t)> hook;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    hook = m_beforeAllocate;
  }
  if (hook) hook(bytes);
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_refusing) return nullptr;
  }
  // A whole number of cache lines ending at the guard page keeps the block aligned.
  auto buffer = std::make_unique<GuardedBuffer>((bytes + kAlignment - 1) / kAlignment * kAlignment);
  void* const block = buffer->data();
  std::lock_guard<std::mutex> hold(m_lock);
  m_inUse.emplace(block, std::move(buffer));
  return block;
}

void GuardedBlockMemory::Free(void* block, size_t /*bytes*/) {
  if (block == nullptr) return;
  std::lock_guard<std::mutex> hold(m_lock);
  const auto found = m_inUse.find(block);
  if (found == m_inUse.end()) std::abort();  // never given out, or freed twice
  found->second->Revoke();
  m_revoked.push_back(std::move(found->second));
  m_inUse.erase(found);
  if (m_revoked.size() > kRevokedKept) m_revoked.pop_front();
}

void GuardedBlockMemory::SetBeforeAllocate(std::function<void(size_t)> hook) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_beforeAllocate = std::move(hook);
}

void GuardedBlockMemory::SetRefusing(bool refusing) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_refusing = refusing;
}

size_t GuardedBlockMemory::BlocksInUse() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_inUse.size();
}
