#include "capture_buffer.h"

#include <cstring>
#include <new>

#include "converters.h"
#include "frame_geometry.h"

namespace {

// Whole cache lines: the converters may then use streaming stores for large
// frames, which need 16-byte alignment.
constexpr std::align_val_t kBlockAlignment{64};

}  // namespace

CaptureBuffer::~CaptureBuffer() { ReleaseLocked(); }

HRESULT CaptureBuffer::EnsureFor(const AM_MEDIA_TYPE* type, int32_t captureFormat) {
  const BITMAPINFOHEADER* header = type ? VideoBitmapHeader(*type) : nullptr;
  if (header == nullptr) return S_OK;
  uint32_t needed = 0;
  const bool capturable = NeededCaptureSize(captureFormat, header->biWidth, header->biHeight, &needed);
  std::lock_guard<FairLock> hold(m_lock);
  if (!capturable) {
    ReleaseLocked();
    return E_FAIL;
  }
  return GrowLocked(needed) ? S_OK : E_FAIL;
}

bool CaptureBuffer::GrowLocked(uint32_t neededSize) {
  if (neededSize <= m_frameBufferSize) return true;  // the size is 0 whenever there is no block
  // Three bytes of slack beyond the frame; zero-filled so that no byte an
  // application can read was never written.
  const size_t bytes = static_cast<size_t>(neededSize) + 3;
  uint8_t* block = static_cast<uint8_t*>(::operator new(bytes, kBlockAlignment, std::nothrow));
  if (block == nullptr) {
    ReleaseLocked();
    return false;
  }
  std::memset(block, 0, bytes);
  // The frame held stays the latest until the next one arrives: a new type
  // sizes the buffer before any frame of it has come.
  const CapturedFrame held = m_frame;
  if (held.sequence != 0) std::memcpy(block, m_frameBuffer, held.frameBytes);
  ReleaseLocked();
  m_frameBuffer = block;
  m_frameBufferSize = neededSize;
  m_frame = held;
  return true;
}

void CaptureBuffer::ReleaseLocked() {
  ::operator delete(m_frameBuffer, kBlockAlignment);
  m_frameBuffer = nullptr;
  m_frameBufferSize = 0;
  m_frame = CapturedFrame{};
}

HRESULT CaptureBuffer::CopyTo(uint8_t* destination, uint32_t* count, uint32_t cpuFeatures) {
  *count = 0;
  std::lock_guard<FairLock> hold(m_lock);
  if (m_frameBufferSize == 0 || m_frameBuffer == nullptr || destination == nullptr) return E_FAIL;
  *count = m_frameBufferSize;
  const auto copy = ChooseRoutine(cpuFeatures, CopyBuffer, CopyBufferMmx, CopyBufferSse2);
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
                                     CapturedFrame* frame, uint32_t* bufferSize) {
  std::lock_guard<FairLock> hold(m_lock);
  *frame = m_frame;
  *bufferSize = m_frameBufferSize;
  if (m_frame.sequence == 0) return FrameCopy::kNoFrame;
  if (capacity < m_frame.frameBytes) return FrameCopy::kTooSmall;
  const auto copy = ChooseRoutine(cpuFeatures, CopyBuffer, CopyBufferMmx, CopyBufferSse2);
  copy(destination, m_frameBuffer, m_frame.frameBytes);
  return FrameCopy::kCopied;
}
