// IFrameCapture and ISpecifyPropertyPages: called on application threads in any
// state of the filter.
#include "frame_capture_filter.h"

#include "media_types.h"

STDMETHODIMP CFrameCaptureFilter::SetCaptureFormat(LONG format) {
  switch (format) {
    case FRAME_CAPTURE_YUV420:
    case FRAME_CAPTURE_FORMAT_I420:
    case FRAME_CAPTURE_FORMAT_NV12:
    case FRAME_CAPTURE_FORMAT_GRAY8:
    case FRAME_CAPTURE_FORMAT_BGR24: m_captureFormat.store(format, std::memory_order_relaxed); return S_OK;
    case FRAME_CAPTURE_RGB32_ALIAS:
    case FRAME_CAPTURE_RGB32: m_captureFormat.store(kCaptureRgb32, std::memory_order_relaxed); return S_OK;
    default:
      // A refused code still leaves a usable format behind: the default one.
      m_captureFormat.store(kCaptureRgb32, std::memory_order_relaxed);
      return E_FAIL;
  }
}

STDMETHODIMP CFrameCaptureFilter::SetInputSubtypeIndex(LONG index) {
  if (index >= kNoInputRestriction && index <= kLastRestrictionIndex) {
    m_inputSubtypeIndex.store(index, std::memory_order_relaxed);
    return S_OK;
  }
  m_inputSubtypeIndex.store(kNoInputRestriction, std::memory_order_relaxed);
  return E_FAIL;
}

STDMETHODIMP CFrameCaptureFilter::GetFrameBuffer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = m_captureBuffer.Address();
  return *buffer ? S_OK : E_FAIL;
}

STDMETHODIMP CFrameCaptureFilter::CopyFrame(BYTE* destination, ULONG* count) {
  if (!count) return E_POINTER;
  uint32_t copied = 0;
  const HRESULT hr = m_captureBuffer.CopyTo(destination, &copied, m_cpuFeatures, m_cpuExtensions);
  *count = copied;
  return hr;
}

STDMETHODIMP CFrameCaptureFilter::GetFormatChanged(LONG* changed) {
  if (!changed) return E_POINTER;
  *changed = m_formatChanged.exchange(0);
  return S_OK;
}

STDMETHODIMP CFrameCaptureFilter::GetPages(CAUUID* pPages) {
  if (!pPages) return E_POINTER;
  pPages->cElems = 1;
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pPages->pElems) return E_OUTOFMEMORY;
  pPages->pElems[0] = CLSID_FrameCapturePropertyPage;
  return S_OK;
}
