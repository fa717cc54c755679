#include "capture_buffer.h"

#include <cstdlib>

#include "converters.h"
#include "frame_geometry.h"

CaptureBuffer::~CaptureBuffer() { std::free(m_frameBuffer); }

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
  uint8_t* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(neededSize) + 3, 1));
  if (block == nullptr) return false;
  m_frameBuffer = block;
  m_frameBufferSize = neededSize;
  return true;
}

void CaptureBuffer::ReleaseLocked() {
  std::free(m_frameBuffer);
  m_frameBuffer = nullptr;
  m_frameBufferSize = 0;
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
