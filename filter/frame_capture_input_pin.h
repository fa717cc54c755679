// The filter's input pin: the transform input pin that also accepts a new media
// type from its connected upstream pin while the connection stays up.
#pragma once

#include "streams.h"

class CFrameCaptureFilter;

class CFrameCaptureInputPin : public CTransformInputPin {
 public:
  CFrameCaptureInputPin(LPCWSTR pObjectName, CFrameCaptureFilter* pFilter, HRESULT* phr, LPCWSTR pName);

  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;

 private:
  bool IsLiveChange(IPin* pConnector, const CMediaType& proposed);
  HRESULT ChangeLiveFormat(const CMediaType& proposed);
  CFrameCaptureFilter* Filter() const;
};
