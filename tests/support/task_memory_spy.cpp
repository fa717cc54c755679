#include "task_memory_spy.h"

#ifdef _WIN32

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "guarded_buffer.h"

namespace {

// Task memory is aligned for any type: 16 bytes serves both builds.
constexpr size_t kAlignment = 16;

// The bytes of one block the spy placed; COM's own heap block of the same size
// stands behind it, so that COM's bookkeeping (sizes, the spied count) holds.
struct PlacedBlock {
  std::unique_ptr<GuardedBuffer> pages;
  void* heapBlock = nullptr;
  size_t bytes = 0;
  bool revoked = false;
};

// A request between the two halves of its call: the bytes asked for and, for a
// reallocation, the placed block it moves.
struct Request {
  size_t bytes = 0;
  void* reallocated = nullptr;
};

class TaskMemorySpy final : public IMallocSpy {
 public:
  static TaskMemorySpy& Instance() {
    // Never destroyed: COM may hold the spy, and blocks it placed, until the
    // process ends.
    static TaskMemorySpy* const spy = new TaskMemorySpy();
    return *spy;
  }

  bool Arm() {
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_registered) {
      // COM calls back into the spy (AddRef) while it registers it.
      hold.unlock();
      const HRESULT hr = CoRegisterMallocSpy(this);
      hold.lock();
      if (hr != S_OK) return false;
      m_registered = true;
    }
    m_armed = true;
    return true;
  }

  void Disarm() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_armed = false;
    }
    // Refused while blocks allocated under the spy are still out: COM then keeps
    // it until the last of them is freed, and releases it.
    CoRevokeMallocSpy();
  }

  bool RevokeInUse(const void* block) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_placed.find(const_cast<void*>(block));
    if (found == m_placed.end()) return false;
    RevokePages(found->second);
    return true;
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMallocSpy)) {
      *ppv = static_cast<IMallocSpy*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    std::lock_guard<std::mutex> hold(m_lock);
    return ++m_references;
  }
  STDMETHODIMP_(ULONG) Release() override {
    std::lock_guard<std::mutex> hold(m_lock);
    // COM's reference is the only one: its last release unregisters the spy.
    if (--m_references == 0) m_registered = false;
    return m_references;
  }

  // IMallocSpy
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_requests[GetCurrentThreadId()] = Request{cbRequest, nullptr};
    // A request of 0 bytes still gets a block, as from the heap itself.
    return std::max<SIZE_T>(cbRequest, 1);
  }
  void* STDMETHODCALLTYPE PostAlloc(void* pActual) override {
    std::lock_guard<std::mutex> hold(m_lock);
    const Request request = TakeRequest();
    if (!pActual || !m_armed) return pActual;
    return Place(pActual, request.bytes);
  }
  void* STDMETHODCALLTYPE PreFree(void* pRequest, BOOL /*fSpyed*/) override {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_placed.find(pRequest);
    if (found == m_placed.end()) return pRequest;
    void* const heapBlock = found->second.heapBlock;
    Retire(found);
    return heapBlock;
  }
  void STDMETHODCALLTYPE PostFree(BOOL /*fSpyed*/) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL /*fSpyed*/) override {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_placed.find(pRequest);
    const bool placed = found != m_placed.end();
    *ppNewRequest = placed ? found->second.heapBlock : pRequest;
    m_requests[GetCurrentThreadId()] = Request{cbRequest, placed ? pRequest : nullptr};
    return cbRequest;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* pActual, BOOL /*fSpyed*/) override {
    std::lock_guard<std::mutex> hold(m_lock);
    const Request request = TakeRequest();
    const auto old = request.reallocated ? m_placed.find(request.reallocated) : m_placed.end();
    if (!pActual) {
      // The heap kept the old block: so does the spy.
      return old == m_placed.end() ? nullptr : old->first;
    }
    const void* const bytes = old == m_placed.end() ? pActual : old->first;
    const size_t kept = old == m_placed.end() ? request.bytes : std::min(old->second.bytes, request.bytes);
    void* moved = pActual;
    if (m_armed) {
      moved = Place(pActual, request.bytes);
      std::memcpy(moved, bytes, kept);
    } else if (old != m_placed.end()) {
      std::memcpy(pActual, bytes, kept);  // back to the heap's own block
    }
    if (old != m_placed.end()) {
      old->second.heapBlock = nullptr;  // the heap moved or kept it as pActual
      Retire(old);
    }
    return moved;
  }
  void* STDMETHODCALLTYPE PreGetSize(void* pRequest, BOOL /*fSpyed*/) override { return HeapBlock(pRequest); }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T cbActual, BOOL /*fSpyed*/) override { return cbActual; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* pRequest, BOOL /*fSpyed*/) override { return HeapBlock(pRequest); }
  int STDMETHODCALLTYPE PostDidAlloc(void* /*pRequest*/, BOOL /*fSpyed*/, int fActual) override { return fActual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  TaskMemorySpy() = default;

  // Revoked blocks kept back at most; each costs address space only, and a
  // 32-bit process has little of that.
  static constexpr size_t kRevokedKept = 1024;

  void* Place(void* heapBlock, size_t bytes) {
    PlacedBlock block;
    block.pages = std::make_unique<GuardedBuffer>((bytes + kAlignment - 1) / kAlignment * kAlignment);
    block.heapBlock = heapBlock;
    block.bytes = bytes;
    void* const placed = block.pages->data();
    m_placed.emplace(placed, std::move(block));
    return placed;
  }

  void* HeapBlock(void* block) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_placed.find(block);
    return found == m_placed.end() ? block : found->second.heapBlock;
  }

  Request TakeRequest() {
    const auto found = m_requests.find(GetCurrentThreadId());
    if (found == m_requests.end()) return Request{};
    const Request request = found->second;
    m_requests.erase(found);
    return request;
  }

  static void RevokePages(PlacedBlock& block) {
    if (block.revoked) return;
    block.pages->Revoke();
    block.revoked = true;
  }

  void Retire(std::map<void*, PlacedBlock>::iterator block) {
    RevokePages(block->second);
    m_revoked.push_back(std::move(block->second.pages));
    m_placed.erase(block);
    if (m_revoked.size() > kRevokedKept) m_revoked.pop_front();
  }

  std::mutex m_lock;
  ULONG m_references = 0;
  bool m_registered = false;
  bool m_armed = false;
  // What one allocation or reallocation asked for, from its first half to its
  // second, by the thread that makes it.
  std::map<DWORD, Request> m_requests;
  std::map<void*, PlacedBlock> m_placed;
  std::deque<std::unique_ptr<GuardedBuffer>> m_revoked;
};

}  // namespace

ScopedTaskMemorySpy::ScopedTaskMemorySpy() : m_armed(TaskMemorySpy::Instance().Arm()) {}

ScopedTaskMemorySpy::~ScopedTaskMemorySpy() {
  if (m_armed) TaskMemorySpy::Instance().Disarm();
}

bool ScopedTaskMemorySpy::RevokeInUse(const void* block) { return TaskMemorySpy::Instance().RevokeInUse(block); }

#endif  // _WIN32
