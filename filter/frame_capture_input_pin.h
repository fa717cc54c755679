// The filter's input pin: the transform input pin that also accepts a new media
// type from its connected upstream pin while the connection stays up.
#pragma once

#include "media_type_snapshot.h"
#include "streams.h"

class CFrameCaptureFilter;

class CFrameCaptureInputPin : public CTransformInputPin {
 public:
  CFrameCaptureInputPin(LPCWSTR pObjectName, CFrameCaptureFilter* pFilter, HRESULT* phr, LPCWSTR pName);

  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  // The type in force: a type attached to a sample replaces the negotiated one.
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;

 private:
  bool IsLiveChange(IPin* pConnector, const CMediaType& proposed);
  HRESULT ChangeLiveFormat(CMediaType& proposed, SharedMediaType* adopted);
  HRESULT ResizeUpstreamBuffers(long frameBytes);
  CFrameCaptureFilter* Filter() const;
};
