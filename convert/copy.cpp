#include <cstring>

#include "converters.h"
#include "copy_kernels.h"

void CopyTail(uint8_t* destination, const uint8_t* source, uint32_t size) {
  // Words through memcpy so that unaligned pointers stay well-defined.
  for (uint32_t words = size / 4; words != 0; --words) {
    std::memcpy(destination, source, 4);
    destination += 4;
    source += 4;
  }
  for (uint32_t bytes = size % 4; bytes != 0; --bytes) *destination++ = *source++;
}

void CopyBuffer(uint8_t* destination, const uint8_t* source, uint32_t size) {
  CopyTail(destination, source, size);
}

void CopyBufferMmx(uint8_t* destination, const uint8_t* source, uint32_t size) {
  const uint32_t blocks = size / kMmxCopyBlock;
  CopyBlocksMmx(destination, source, blocks);
  const uint32_t done = blocks * kMmxCopyBlock;
  CopyTail(destination + done, source + done, size - done);
}

void CopyBufferSse2(uint8_t* destination, const uint8_t* source, uint32_t size) {
  const uint32_t blocks = size / kSse2CopyBlock;
  CopyBlocksSse2(destination, source, blocks);
  const uint32_t done = blocks * kSse2CopyBlock;
  CopyTail(destination + done, source + done, size - done);
}

// Below this size the string copy's start-up costs more than the vector loop.
constexpr uint32_t kStringCopyFrom = 2048;

void CopyBufferAvx2(uint8_t* destination, const uint8_t* source, uint32_t size) {
  if (size >= kStringCopyFrom) {
    CopyStringAvx2(destination, source, size);
    return;
  }
  const uint32_t blocks = size / kAvx2CopyBlock;
  CopyBlocksAvx2(destination, source, blocks);
  const uint32_t done = blocks * kAvx2CopyBlock;
  CopyTail(destination + done, source + done, size - done);
}
