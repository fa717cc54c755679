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
  ReleaseLocked();
  // Three bytes of slack beyond the frame; zero-filled so that no byte an
  // application can read was never written.
  const size_t bytes = static_cast<size_t>(neededSize) + 3;
  uint8_t* block = static_cast<uint8_t*>(::operator new(bytes, kBlockAlignment, std::nothrow));
  if (block == nullptr) return false;
  std::memset(block, 0, bytes);
  m_frameBuffer = block;
  m_frameBufferSize = neededSize;
  return true;
}

void CaptureBuffer::ReleaseLocked() {
  ::operator delete(m_frameBuffer, kBlockAlignment);
  m_frameBuffer = nullptr;
  m_frameBufferSize = 0;
}

HRESULT CaptureBuffer::CopyTo(uint8_t* destination, uint32_t* count, uint32_t cpuFeatures,
                              uint32_t cpuExtensions) {
  *count = 0;
  std::lock_guard<FairLock> hold(m_lock);
  if (m_frameBufferSize == 0 || m_frameBuffer == nullptr || destination == nullptr) return E_FAIL;
  *count = m_frameBufferSize;
  const auto copy = ChooseRoutine(cpuFeatures, cpuExtensions, CopyBuffer, CopyBufferMmx, CopyBufferSse2,
                                  CopyBufferAvx2);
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
