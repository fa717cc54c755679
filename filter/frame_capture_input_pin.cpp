#include "frame_capture_input_pin.h"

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
  CAutoLock lockFilter(m_pLock);

  // A partial copy would compare or connect as a different type.
  CMediaType proposed;
  if (FAILED(proposed.Set(*pmt))) return E_OUTOFMEMORY;

  if (!IsLiveChange(pConnector, proposed)) return CTransformInputPin::ReceiveConnection(pConnector, pmt);
  return ChangeLiveFormat(proposed);
}

bool CFrameCaptureInputPin::IsLiveChange(IPin* pConnector, const CMediaType& proposed) {
  return IsConnected() && pConnector == GetConnected() && proposed != m_mt;
}

HRESULT CFrameCaptureInputPin::ChangeLiveFormat(const CMediaType& proposed) {
  // Without the upstream allocator the new frame size cannot be passed on;
  // refusing before the type test keeps everything, the capture buffer too, as it was.
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;

  HRESULT hr = CheckMediaType(&proposed);
  if (FAILED(hr)) return hr;

  // Only fixed-size frames with a complete video header can size the buffers.
  const BITMAPINFOHEADER* header = proposed.bFixedSizeSamples == TRUE ? VideoBitmapHeader(proposed) : nullptr;
  if (!header) return E_UNEXPECTED;

  ALLOCATOR_PROPERTIES properties = {};
  hr = m_pAllocator->GetProperties(&properties);
  if (FAILED(hr)) return hr;
  properties.cbBuffer = static_cast<long>(header->biSizeImage);

  {
    // The streaming thread converts from the connection type under the receive
    // lock: it must never see the format block that this replacement frees.
    CAutoLock lockReceive(&Filter()->m_csReceive);
    hr = SetMediaType(&proposed);
  }
  if (FAILED(hr)) return hr;

  hr = m_pAllocator->Decommit();
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES granted = {};
  hr = m_pAllocator->SetProperties(&properties, &granted);
  if (FAILED(hr)) return hr;
  hr = m_pAllocator->Commit();
  if (FAILED(hr)) return hr;

  // A capture buffer that cannot be sized is the application's to see (its
  // reads fail); the upstream pin's new type stands.
  Filter()->OnInputFormatChange(&proposed);
  return S_OK;
}
