#include "capture_buffer.h"

#include <algorithm>
#include <cstring>

#include "converters.h"
#include "frame_geometry.h"

namespace {

// Slack beyond the frame, as the converters' widest stores may touch.
constexpr size_t kSlackBytes = 3;

}  // namespace

CaptureBuffer::CaptureBuffer(std::atomic<int32_t>* changed) : m_memory(CurrentBlockMemory()), m_changed(changed) {}

CaptureBuffer::~CaptureBuffer() {
  RetireLocked();
  for (const Block& block : m_retired) m_memory.Free(block.address, block.bytes);
}

bool CaptureBuffer::CanHold(const AM_MEDIA_TYPE* type, int32_t captureFormat) {
  const BITMAPINFOHEADER* header = type ? VideoBitmapHeader(*type) : nullptr;
  uint32_t needed = 0;
  return header == nullptr || NeededCaptureSize(captureFormat, header->biWidth, header->biHeight, &needed);
}

HRESULT CaptureBuffer::EnsureFor(const AM_MEDIA_TYPE* type, int32_t captureFormat) {
  const BITMAPINFOHEADER* header = type ? VideoBitmapHeader(*type) : nullptr;
  if (header == nullptr) return S_OK;
  uint32_t needed = 0;
  const bool capturable = NeededCaptureSize(captureFormat, header->biWidth, header->biHeight, &needed);
  std::unique_lock<FairLock> hold(m_lock);
  Growth growth = Growth::kFailed;
  if (capturable) {
    growth = GrowLocked(needed, true);
  } else if (m_frameBuffer != nullptr) {
    RetireLocked();
    growth = Growth::kLost;
  }
  hold.unlock();
  if (growth == Growth::kChanged || growth == Growth::kLost) RaiseChanged();
  return growth == Growth::kKept || growth == Growth::kChanged ? S_OK : E_FAIL;
}

CaptureBuffer::Growth CaptureBuffer::GrowLocked(uint32_t neededSize, bool keepFrame) {
  if (neededSize <= m_frameBufferSize) return Growth::kKept;  // the size is 0 whenever there is no block
  if (neededSize <= m_capacity) {
    // The bytes up to the new size were never written: still zero.
    m_frameBufferSize = neededSize;
    return Growth::kChanged;
  }
  // At least twice the block it replaces: what is retired stays below what is in use.
  const uint64_t doubled = static_cast<uint64_t>(m_capacity) * 2;
  const uint32_t capacity =
      static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(neededSize, doubled), UINT32_MAX - kSlackBytes));
  // The new block is complete before the old one is retired, so a reader that
  // sees the change finds the new block in place.
  const size_t bytes = static_cast<size_t>(capacity) + kSlackBytes;
  uint8_t* block = static_cast<uint8_t*>(m_memory.Allocate(bytes));
  if (block == nullptr) {
    const bool hadBlock = m_frameBuffer != nullptr;
    RetireLocked();
    return hadBlock ? Growth::kLost : Growth::kFailed;
  }
  // Zero-filled so that no byte an application can read was never written.
  std::memset(block, 0, bytes);
  // A new type sizes the buffer before any frame of it has come: the frame held
  // stays the latest until then.
  const CapturedFrame held = keepFrame ? m_frame : CapturedFrame{};
  if (held.sequence != 0) std::memcpy(block, m_frameBuffer, held.frameBytes);
  const bool hadBlock = m_frameBuffer != nullptr;
  RetireLocked();
  m_frameBuffer = block;
  m_frameBufferSize = neededSize;
  m_capacity = capacity;
  m_frame = held;
  // A first block replaces no address that anyone could hold.
  return hadBlock ? Growth::kChanged : Growth::kKept;
}

void CaptureBuffer::RetireLocked() {
  if (m_frameBuffer != nullptr) m_retired.push_back({m_frameBuffer, static_cast<size_t>(m_capacity) + kSlackBytes});
  m_frameBuffer = nullptr;
  m_frameBufferSize = 0;
  m_capacity = 0;
  m_frame = CapturedFrame{};
}

void CaptureBuffer::RaiseChanged() {
  if (m_changed) m_changed->store(1);
}

HRESULT CaptureBuffer::CopyTo(uint8_t* destination, uint32_t* count, uint32_t cpuFeatures, uint32_t cpuExtensions) {
  *count = 0;
  std::lock_guard<FairLock> hold(m_lock);
  if (m_frameBufferSize == 0 || m_frameBuffer == nullptr || destination == nullptr) return E_FAIL;
  *count = m_frameBufferSize;
  const auto copy =
      ChooseRoutine(cpuFeatures, cpuExtensions, CopyBuffer, CopyBufferMmx, CopyBufferSse2, CopyBufferAvx2);
  copy(destination, m_frameBuffer, m_frameBufferSize);
  return S_OK;
}

uint8_t* CaptureBuffer::Address() {
  std::lock_guard<FairLock> hold(m_lock);
  return m_frameBufferSize != 0 ? m_frameBuffer : nullptr;
}

uint32_t CaptureBuffer::Size() {
  std::lock_guard<FairLock> hold(m_lock);
  return m_frameBufferSize;
}

void CaptureBuffer::DescribeFrame(CapturedFrame* frame, uint32_t* bufferSize) {
  std::lock_guard<FairLock> hold(m_lock);
  *frame = m_frame;
  *bufferSize = m_frameBufferSize;
}

FrameCopy CaptureBuffer::CopyFrameTo(uint8_t* destination, uint32_t capacity, uint32_t cpuFeatures,
                                     uint32_t cpuExtensions, CapturedFrame* frame, uint32_t* bufferSize) {
  std::lock_guard<FairLock> hold(m_lock);
  *frame = m_frame;
  *bufferSize = m_frameBufferSize;
  if (m_frame.sequence == 0) return FrameCopy::kNoFrame;
  if (capacity < m_frame.frameBytes) return FrameCopy::kTooSmall;
  const auto copy =
      ChooseRoutine(cpuFeatures, cpuExtensions, CopyBuffer, CopyBufferMmx, CopyBufferSse2, CopyBufferAvx2);
  copy(destination, m_frameBuffer, m_frame.frameBytes);
  return FrameCopy::kCopied;
}
