#include "frame_capture_filter.h"

#include <new>

#include "cpu_features.h"
#include "frame_capture_input_pin.h"
#include "media_types.h"

// The public header and the capture core must agree on every code.
static_assert(FRAME_CAPTURE_YUV420 == kCaptureYuv420, "planar capture code");
static_assert(FRAME_CAPTURE_RGB32 == kCaptureRgb32, "RGB capture code");
static_assert(FRAME_CAPTURE_FORMAT_I420 == kCaptureI420 && FRAME_CAPTURE_FORMAT_NV12 == kCaptureNv12 &&
                  FRAME_CAPTURE_FORMAT_GRAY8 == kCaptureGray8 && FRAME_CAPTURE_FORMAT_BGR24 == kCaptureBgr24,
              "added capture codes");
static_assert(FRAME_CAPTURE_INPUT_ANY == kNoInputRestriction, "no restriction");
static_assert(FRAME_CAPTURE_INPUT_GREY == kLastRestrictionIndex, "last restriction");
static_assert(FRAME_CAPTURE_INPUT_NV12 == kFirstAddedInputRow, "first added input row");
static_assert(FRAME_CAPTURE_INPUT_NULL_SUBTYPE == kInputRowCount - 1, "last input row");
static_assert(FRAME_CAPTURE_QUEUE_MAX_FRAMES == CaptureBuffer::kMaxQueueFrames, "queue bound");

CUnknown* WINAPI CFrameCaptureFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  CFrameCaptureFilter* filter = new (std::nothrow) CFrameCaptureFilter(nullptr, pUnk, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CFrameCaptureFilter::CFrameCaptureFilter(LPCWSTR pName, LPUNKNOWN pUnk, HRESULT* /*phr*/)
    : CTransformFilter(pName, pUnk, CLSID_FrameCaptureFilter),
      m_captureFormat(kCaptureRgb32),
      m_inputSubtypeIndex(kNoInputRestriction),
      m_formatChanged(0),
      m_colorimetry(FRAME_CAPTURE_MATRIX_AUTO | FRAME_CAPTURE_RANGE_AUTO << 8),
      m_captureBuffer(&m_formatChanged),
      m_frameEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_cpuFeatures(0),
      m_cpuExtensions(0) {
  // A pin that cannot be allocated leaves the filter without it; the pins' own
  // construction cannot fail in a way worth reporting.
  HRESULT hr = S_OK;
  m_pInput = new (std::nothrow) CFrameCaptureInputPin(nullptr, this, &hr, L"pInput");
  m_pOutput = new (std::nothrow) CTransformOutputPin(nullptr, this, &hr, L"pOutput");
  m_cpuFeatures = DetectCpuFeatures();
  m_cpuExtensions = DetectCpuExtensions();
}

// m_captureBuffer releases the frames; the base class deletes the pins.
CFrameCaptureFilter::~CFrameCaptureFilter() {
  m_captureBuffer.EndWrites();
  if (m_frameEvent) CloseHandle(m_frameEvent);
}

STDMETHODIMP CFrameCaptureFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IFrameCapture)) {
    return GetInterface(static_cast<IFrameCapture*>(this), ppv);
  }
  if (IsEqualIID(riid, IID_IFrameCapture2)) {
    return GetInterface(static_cast<IFrameCapture2*>(this), ppv);
  }
  if (IsEqualIID(riid, IID_IFrameCapture3)) {
    return GetInterface(static_cast<IFrameCapture3*>(this), ppv);
  }
  if (IsEqualIID(riid, IID_IFrameCapture4)) {
    return GetInterface(static_cast<IFrameCapture4*>(this), ppv);
  }
  if (IsEqualIID(riid, IID_ISpecifyPropertyPages)) {
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  }
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The flag goes up only once the buffer is ready for the new frame, so an
// application that sees it and asks again finds the new block.
HRESULT CFrameCaptureFilter::OnInputFormatChange(const AM_MEDIA_TYPE* type) {
  const HRESULT hr = EnsureFrameBuffer(type);
  m_formatChanged.store(1);
  return hr == S_OK ? S_FALSE : E_FAIL;
}
