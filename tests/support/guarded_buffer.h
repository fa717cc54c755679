// Test memory that faults on the first byte read or written past its end: the
// block ends exactly at an inaccessible page (mmap + mprotect natively,
// VirtualAlloc + PAGE_NOACCESS on Windows). The bytes in front of the block, up
// to its page start, hold a canary that CanaryIntact() checks, so writes before
// the block are caught too.
#pragma once

#include <cstddef>
#include <cstdint>

class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return m_data; }
  const uint8_t* data() const { return m_data; }
  size_t size() const { return m_size; }

  void Fill(uint8_t value);
  // Deterministic pseudo-random bytes.
  void FillRandom(uint32_t seed);
  bool CanaryIntact() const;
  // Makes every byte of the mapping inaccessible, as freed memory that faults:
  // any later read or write through the block faults. Nothing may be read after.
  void Revoke();
  // Makes the block's pages read-only (or writable again): a write through the
  // block faults while it is read-only.
  void SetReadOnly(bool readOnly);

  static constexpr uint8_t kCanary = 0xA5;

 private:
  uint8_t* m_base = nullptr;  // start of the mapping
  size_t m_mappedBytes = 0;   // accessible pages plus the guard page
  uint8_t* m_data = nullptr;
  size_t m_size = 0;
};

// The same pseudo-random bytes GuardedBuffer::FillRandom writes.
void FillRandomBytes(uint8_t* data, size_t size, uint32_t seed);
