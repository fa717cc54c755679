#include "guarded_buffer.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

size_t PageSize() {
#ifdef _WIN32
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

void FillRandomBytes(uint8_t* data, size_t size, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    data[i] = static_cast<uint8_t>(state >> 11);
  }
}

GuardedBuffer::GuardedBuffer(size_t size) : m_size(size) {
  const size_t page = PageSize();
  const size_t accessible = (size + page - 1) / page * page + page;  // one page of canary at least
  m_mappedBytes = accessible + page;
#ifdef _WIN32
  m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, m_mappedBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  DWORD old = 0;
  if (!m_base || !VirtualProtect(m_base + accessible, page, PAGE_NOACCESS, &old)) std::abort();
#else
  void* mapping = mmap(nullptr, m_mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) std::abort();
  m_base = static_cast<uint8_t*>(mapping);
  if (mprotect(m_base + accessible, page, PROT_NONE) != 0) std::abort();
#endif
  m_data = m_base + accessible - size;
  std::memset(m_base, kCanary, accessible - size);
}

GuardedBuffer::~GuardedBuffer() {
#ifdef _WIN32
  VirtualFree(m_base, 0, MEM_RELEASE);
#else
  munmap(m_base, m_mappedBytes);
#endif
}

void GuardedBuffer::Revoke() {
#ifdef _WIN32
  // Decommitted pages fault on access and give their memory back; the address
  // range stays reserved, so nothing else moves in while the block is revoked.
  if (!VirtualFree(m_base, m_mappedBytes, MEM_DECOMMIT)) std::abort();
#else
  if (mprotect(m_base, m_mappedBytes, PROT_NONE) != 0) std::abort();
  madvise(m_base, m_mappedBytes, MADV_DONTNEED);
#endif
}

void GuardedBuffer::SetReadOnly(bool readOnly) {
  const size_t accessible = m_mappedBytes - PageSize();
#ifdef _WIN32
  DWORD old = 0;
  if (!VirtualProtect(m_base, accessible, readOnly ? PAGE_READONLY : PAGE_READWRITE, &old)) std::abort();
#else
  if (mprotect(m_base, accessible, readOnly ? PROT_READ : PROT_READ | PROT_WRITE) != 0) std::abort();
#endif
}

void GuardedBuffer::Fill(uint8_t value) { std::memset(m_data, value, m_size); }

void GuardedBuffer::FillRandom(uint32_t seed) { FillRandomBytes(m_data, m_size, seed); }

bool GuardedBuffer::CanaryIntact() const {
  for (const uint8_t* p = m_base; p < m_data; ++p) {
    if (*p != kCanary) return false;
  }
  return true;
}
