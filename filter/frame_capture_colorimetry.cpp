// IFrameCapture4: the matrix and range the application fixes for every frame.
#include "colour_decision.h"
#include "frame_capture_filter.h"

STDMETHODIMP CFrameCaptureFilter::SetColorimetry(LONG matrix, LONG range) {
  if (!IsColourChoice(matrix, range)) return E_INVALIDARG;
  m_colorimetry.store(static_cast<uint32_t>(matrix) | static_cast<uint32_t>(range) << 8);
  return S_OK;
}

STDMETHODIMP CFrameCaptureFilter::GetColorimetry(LONG* matrix, LONG* range) {
  if (!matrix || !range) return E_POINTER;
  const uint32_t colorimetry = m_colorimetry.load();
  *matrix = static_cast<LONG>(colorimetry & 0xFF);
  *range = static_cast<LONG>(colorimetry >> 8);
  return S_OK;
}
