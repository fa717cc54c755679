#include "connected_format.h"

#include <dvdmedia.h>

#include "com_ptr.h"
#include "graph_building.h"

bool ConnectedVideoHeader(IBaseFilter* filter, GUID* subtype, BITMAPINFOHEADER* header) {
  ComPtr<IPin> input;
  if (FAILED(FirstPin(filter, PINDIR_INPUT, input.out()))) return false;
  AM_MEDIA_TYPE type = {};
  if (FAILED(input->ConnectionMediaType(&type))) return false;
  bool found = true;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    *header = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    *header = reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  } else {
    found = false;
  }
  *subtype = type.subtype;
  CoTaskMemFree(type.pbFormat);
  if (type.pUnk) type.pUnk->Release();
  return found;
}
