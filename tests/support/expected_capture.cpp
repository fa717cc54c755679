#include "expected_capture.h"

#include "capture_buffer.h"
#include "conversion_dispatch.h"

std::vector<uint8_t> ExpectedCapture(const AM_MEDIA_TYPE& type, const uint8_t* frame, uint32_t length,
                                     int32_t captureFormat) {
  constexpr uint32_t kPlainForms = 0;
  CaptureBuffer buffer;
  if (buffer.EnsureFor(&type, captureFormat) != S_OK) return {};
  if (ConvertFrame(&type, frame, length, captureFormat, kPlainForms, kPlainForms, buffer) != S_OK) return {};
  std::vector<uint8_t> capture(buffer.Size());
  uint32_t count = 0;
  if (capture.empty() || buffer.CopyTo(capture.data(), &count, kPlainForms, kPlainForms) != S_OK) return {};
  return capture;
}
