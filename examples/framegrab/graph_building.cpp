#include "graph_building.h"

#include <dvdmedia.h>

#include "com_ptr.h"

HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name, IBaseFilter** filter) {
  HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
  if (SUCCEEDED(hr)) hr = graph->AddFilter(*filter, name);
  return hr;
}

HRESULT FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** found) {
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(pins.out());
  if (FAILED(hr)) return hr;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION pinDirection;
    if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
      *found = pin;
      return S_OK;
    }
    pin->Release();
  }
  return VFW_E_NOT_FOUND;
}

HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream, bool direct) {
  ComPtr<IPin> input;
  HRESULT hr = FirstPin(downstream, PINDIR_INPUT, input.out());
  if (FAILED(hr)) return hr;
  ComPtr<IEnumPins> pins;
  hr = upstream->EnumPins(pins.out());
  if (FAILED(hr)) return hr;
  HRESULT result = VFW_E_CANNOT_CONNECT;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
      result = direct ? graph->ConnectDirect(pin, input.get(), nullptr) : graph->Connect(pin, input.get());
    }
    pin->Release();
    if (SUCCEEDED(result)) return result;
  }
  return result;
}

REFERENCE_TIME ConnectedFrameDuration(IBaseFilter* filter) {
  ComPtr<IPin> input;
  if (FAILED(FirstPin(filter, PINDIR_INPUT, input.out()))) return 0;
  AM_MEDIA_TYPE type = {};
  if (FAILED(input->ConnectionMediaType(&type))) return 0;
  REFERENCE_TIME duration = 0;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    duration = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
  } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    duration = reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat)->AvgTimePerFrame;
  }
  CoTaskMemFree(type.pbFormat);
  if (type.pUnk) type.pUnk->Release();
  return duration;
}
