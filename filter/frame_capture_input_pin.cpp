#include "frame_capture_input_pin.h"

#include <utility>

#include "frame_capture_filter.h"
#include "frame_geometry.h"

CFrameCaptureInputPin::CFrameCaptureInputPin(LPCWSTR pObjectName, CFrameCaptureFilter* pFilter, HRESULT* phr,
                                             LPCWSTR pName)
    : CTransformInputPin(pObjectName, pFilter, phr, pName) {}

CFrameCaptureFilter* CFrameCaptureInputPin::Filter() const {
  // This pin is only ever created by, and for, a frame capture filter.
  return static_cast<CFrameCaptureFilter*>(m_pTransformFilter);
}

STDMETHODIMP CFrameCaptureInputPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  SharedMediaType adopted;
  {
    CAutoLock lockFilter(m_pLock);
    // A partial copy would compare or connect as a different type.
    CMediaType proposed;
    if (FAILED(proposed.Set(*pmt))) return E_OUTOFMEMORY;
    if (!IsLiveChange(pConnector, proposed)) return CTransformInputPin::ReceiveConnection(pConnector, pmt);
    const HRESULT hr = ChangeLiveFormat(proposed, &adopted);
    if (FAILED(hr)) return hr;
  }
  // Growing the capture buffer waits for the frame being converted, which the
  // filter lock must not: flushes and Stop take it to get through.
  Filter()->OnInputFormatChange(&adopted->Type());
  return S_OK;
}

STDMETHODIMP CFrameCaptureInputPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lockFilter(m_pLock);
  const SharedMediaType current = IsConnected() ? Filter()->m_inputType.Get() : nullptr;
  if (!current) return CTransformInputPin::ConnectionMediaType(pmt);
  return CopyMediaType(pmt, &current->Type());
}

bool CFrameCaptureInputPin::IsLiveChange(IPin* pConnector, const CMediaType& proposed) {
  if (!IsConnected() || pConnector != GetConnected()) return false;
  const SharedMediaType current = Filter()->m_inputType.Get();
  return !current || !current->SameAs(proposed);
}

// Whole or nothing: every step that can fail runs before the new type is put
// in place, and a failure leaves the type and the upstream allocator as they were.
HRESULT CFrameCaptureInputPin::ChangeLiveFormat(CMediaType& proposed, SharedMediaType* adopted) {
  // Without the upstream allocator the new frame size cannot be passed on.
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;

  HRESULT hr = CheckMediaType(&proposed);
  if (FAILED(hr)) return hr;

  // Only fixed-size frames with a complete video header can size the buffers.
  const BITMAPINFOHEADER* header = proposed.bFixedSizeSamples == TRUE ? VideoBitmapHeader(proposed) : nullptr;
  uint32_t frameBytes = 0;
  if (!header || !FrameImageSize(*header, &frameBytes)) return E_UNEXPECTED;

  SharedMediaType next = MediaTypeCopy::Make(proposed);
  if (!next) return E_OUTOFMEMORY;
  hr = ResizeUpstreamBuffers(static_cast<long>(frameBytes));
  if (FAILED(hr)) return hr;

  // Nothing below can fail. The pin's own record changes hands without a copy;
  // everything that reads the type on other threads reads the snapshot.
  std::swap(static_cast<AM_MEDIA_TYPE&>(m_mt), static_cast<AM_MEDIA_TYPE&>(proposed));
  Filter()->m_inputType.Replace(next);
  *adopted = std::move(next);
  return S_OK;
}

HRESULT CFrameCaptureInputPin::ResizeUpstreamBuffers(long frameBytes) {
  ALLOCATOR_PROPERTIES current = {};
  HRESULT hr = m_pAllocator->GetProperties(&current);
  if (FAILED(hr)) return hr;
  // Buffers that already hold the new frame serve it as they are, so a source
  // holding one of them (between two samples, every pushing source does) can
  // change its format.
  if (current.cbBuffer >= frameBytes) return S_OK;

  // The upstream pin commits its allocator when the graph leaves the stopped
  // state and this pin decommits it on the way back: it is committed again only
  // if it was.
  const bool committed = !IsStopped();
  hr = m_pAllocator->Decommit();
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES wanted = current;
  wanted.cbBuffer = frameBytes;
  ALLOCATOR_PROPERTIES granted = {};
  hr = m_pAllocator->SetProperties(&wanted, &granted);
  if (FAILED(hr)) {
    if (committed) m_pAllocator->Commit();
    return hr;
  }
  if (!committed) return S_OK;
  hr = m_pAllocator->Commit();
  if (FAILED(hr)) {
    m_pAllocator->SetProperties(&current, &granted);
    m_pAllocator->Commit();
  }
  return hr;
}
