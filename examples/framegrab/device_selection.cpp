#include "device_selection.h"

#include <dvdmedia.h>

#include <cwctype>

#include "com_ptr.h"
#include "console_text.h"
#include "messages.h"
#include "subtype_names.h"

namespace {

// Calls `visit(index, friendlyName, moniker)` for each video capture device
// until it returns true.
template <typename Visit>
HRESULT VisitCaptureDevices(Visit visit) {
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr =
      CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devices.outVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.out(), 0);
  if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;  // S_FALSE: the category is empty
  IMoniker* moniker = nullptr;
  for (int index = 0; monikers->Next(1, &moniker, nullptr) == S_OK; ++index) {
    std::wstring name;
    ComPtr<IPropertyBag> bag;
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.outVoid())) &&
        SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR) {
      name = value.bstrVal;
    }
    VariantClear(&value);
    const bool done = visit(index, name, moniker);
    moniker->Release();
    if (done) break;
  }
  return S_OK;
}

std::wstring DeviceList(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (size_t i = 0; i < names.size(); ++i) {
    list += (i ? L", " : L"") + std::to_wstring(i) + L": " + names[i];
  }
  return list;
}

bool IsIndex(const wchar_t* text) {
  if (!*text) return false;
  for (const wchar_t* c = text; *c; ++c) {
    if (!std::iswdigit(*c)) return false;
  }
  return true;
}

// The output pin that a capture pin category names, else the first output
// pin with IAMStreamConfig.
bool FindStreamConfig(IBaseFilter* device, IAMStreamConfig** config) {
  ComPtr<IEnumPins> pins;
  if (FAILED(device->EnumPins(pins.out()))) return false;
  IPin* pin = nullptr;
  IAMStreamConfig* fallback = nullptr;
  while (!*config && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    IAMStreamConfig* candidate = nullptr;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
        SUCCEEDED(pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&candidate)))) {
      ComPtr<IKsPropertySet> properties;
      GUID category = GUID_NULL;
      DWORD returned = 0;
      const bool capture = SUCCEEDED(pin->QueryInterface(IID_IKsPropertySet, properties.outVoid())) &&
                           SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                                                     sizeof(category), &returned)) &&
                           IsEqualGUID(category, PIN_CATEGORY_CAPTURE);
      if (capture) {
        *config = candidate;
      } else if (!fallback) {
        fallback = candidate;
      } else {
        candidate->Release();
      }
    }
    pin->Release();
  }
  if (*config) {
    if (fallback) fallback->Release();
  } else {
    *config = fallback;
  }
  return *config != nullptr;
}

void DeleteType(AM_MEDIA_TYPE* type) {
  CoTaskMemFree(type->pbFormat);
  if (type->pUnk) type->pUnk->Release();
  CoTaskMemFree(type);
}

// The picture size of a video type; false for a type without one.
bool VideoSize(const AM_MEDIA_TYPE& type, LONG* width, LONG* height) {
  const BITMAPINFOHEADER* header = nullptr;
  if (IsEqualGUID(type.formattype, FORMAT_VideoInfo) && type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat) {
    header = &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  } else if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2) && type.cbFormat >= sizeof(VIDEOINFOHEADER2) &&
             type.pbFormat) {
    header = &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  }
  if (!header) return false;
  *width = header->biWidth;
  *height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  return true;
}

}  // namespace

HRESULT ListCaptureDevices(std::vector<std::wstring>* names) {
  return VisitCaptureDevices([&](int, const std::wstring& name, IMoniker*) {
    names->push_back(name);
    return false;
  });
}

bool AddCaptureDevice(IGraphBuilder* graph, const wchar_t* choice, IBaseFilter** device, std::wstring* name) {
  std::vector<std::wstring> names;
  HRESULT hr = ListCaptureDevices(&names);
  if (FAILED(hr)) {
    Fail(L"cannot list the video capture devices", hr);
    return false;
  }
  if (names.empty()) {
    PrintTo(stderr, L"framegrab: no input file given and no video capture device found\n");
    return false;
  }
  const bool byIndex = !choice || IsIndex(choice);
  const long index = choice && byIndex ? wcstol(choice, nullptr, 10) : 0;
  hr = VFW_E_NOT_FOUND;
  VisitCaptureDevices([&](int at, const std::wstring& friendlyName, IMoniker* moniker) {
    if (byIndex ? at != index : _wcsicmp(friendlyName.c_str(), choice) != 0) return false;
    *name = friendlyName;
    hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(device));
    return true;
  });
  if (hr == VFW_E_NOT_FOUND) {
    if (byIndex) {
      PrintTo(stderr, L"framegrab: there is no video capture device %ls; the devices are %ls\n", choice,
              DeviceList(names).c_str());
    } else {
      PrintTo(stderr, L"framegrab: no video capture device is called '%ls'; the devices are %ls\n", choice,
              DeviceList(names).c_str());
    }
    return false;
  }
  if (SUCCEEDED(hr)) hr = graph->AddFilter(*device, L"Video capture device");
  if (FAILED(hr)) {
    Fail((L"cannot open the video capture device '" + *name + L"'").c_str(), hr);
    return false;
  }
  return true;
}

bool ChooseDeviceFormat(IBaseFilter* device, LONG width, LONG height, const wchar_t* subtype) {
  if (width == 0 && !subtype) return true;
  ComPtr<IAMStreamConfig> config;
  int count = 0, size = 0;
  if (!FindStreamConfig(device, config.out()) || FAILED(config->GetNumberOfCapabilities(&count, &size)) ||
      size < static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
    PrintTo(stderr, L"framegrab: the device offers no choice of format (no IAMStreamConfig on its capture pin)\n");
    return false;
  }
  std::vector<BYTE> caps(static_cast<size_t>(size));
  std::wstring offered;
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    if (config->GetStreamCaps(i, &type, caps.data()) != S_OK || !type) continue;
    LONG w = 0, h = 0;
    const std::wstring name = NameSubtype(type->subtype).name;
    const bool sized = VideoSize(*type, &w, &h);
    if (sized)
      offered += (offered.empty() ? L"" : L", ") + name + L" " + std::to_wstring(w) + L"x" + std::to_wstring(h);
    const bool wanted =
        sized && (width == 0 || (w == width && h == height)) && (!subtype || _wcsicmp(name.c_str(), subtype) == 0);
    if (wanted) {
      const HRESULT hr = config->SetFormat(type);
      DeleteType(type);
      if (SUCCEEDED(hr)) return true;
      Fail((L"the device refused " + name + L" " + std::to_wstring(w) + L"x" + std::to_wstring(h)).c_str(), hr);
      return false;
    }
    DeleteType(type);
  }
  const std::wstring asked = (subtype ? std::wstring(subtype) + (width ? L" " : L"") : std::wstring()) +
                             (width ? std::to_wstring(width) + L"x" + std::to_wstring(height) : std::wstring());
  PrintTo(stderr, L"framegrab: the device offers no %ls format; it offers %ls\n", asked.c_str(), offered.c_str());
  return false;
}
