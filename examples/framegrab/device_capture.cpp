#include "device_capture.h"

#include <new>

#include "com_ptr.h"
#include "console_text.h"
#include "device_selection.h"
#include "graph_building.h"
#include "messages.h"

namespace {

// How long a device may take to deliver its next frame.
constexpr DWORD kTimeoutMs = 30000;

// Copies frames as they come until the last one asked for has been seen.
HRESULT CopyFrames(const Options& options, IFrameCapture2* frames, std::vector<NumberedFrame>* captured,
                   std::vector<SequenceGap>* gaps) {
  const long last = options.frame + options.count - 1;
  ULONGLONG seen = 0;
  while (seen < static_cast<ULONGLONG>(last)) {
    ULONGLONG latest = 0;
    HRESULT hr = frames->WaitForFrame(seen, kTimeoutMs, &latest);
    if (FAILED(hr)) return hr;
    NumberedFrame copy;
    hr = CopyLatestFrame(frames, &copy.frame, &copy.info);
    if (FAILED(hr)) return hr;
    const ULONGLONG sequence = copy.info.sequence;
    const long number = static_cast<long>(sequence);
    const long firstMissed = static_cast<long>(seen) + 1 > options.frame ? static_cast<long>(seen) + 1 : options.frame;
    const long lastMissed = number - 1 < last ? number - 1 : last;
    if (firstMissed <= lastMissed) gaps->push_back({firstMissed, lastMissed});
    if (number >= options.frame && number <= last) {
      copy.number = number;
      try {
        captured->push_back(std::move(copy));
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
    }
    seen = sequence;
  }
  return S_OK;
}

}  // namespace

int CaptureFromDevice(const Options& options, IGraphBuilder* graph, IBaseFilter* capture, IFrameCapture2* frames,
                      std::vector<NumberedFrame>* captured, std::vector<SequenceGap>* gaps, std::wstring* deviceName) {
  ComPtr<IBaseFilter> device;
  if (!AddCaptureDevice(graph, options.device, device.out(), deviceName)) return kExitFailure;
  if (!ChooseDeviceFormat(device.get(), options.width, options.height, options.subtype)) return kExitFailure;
  HRESULT hr = ConnectFilters(graph, device.get(), capture, false);
  if (FAILED(hr)) return Fail(L"the capture device offers no video format the filter accepts", hr);
  ComPtr<IBaseFilter> renderer;
  hr = AddFilter(graph, CLSID_NullRenderer, L"Null Renderer", renderer.out());
  if (SUCCEEDED(hr)) hr = ConnectFilters(graph, capture, renderer.get(), true);
  if (FAILED(hr)) return Fail(L"cannot connect the Null Renderer", hr);

  ComPtr<IMediaControl> control;
  hr = graph->QueryInterface(IID_IMediaControl, control.outVoid());
  if (SUCCEEDED(hr)) hr = control->Run();
  if (SUCCEEDED(hr)) hr = CopyFrames(options, frames, captured, gaps);
  control->Stop();
  if (hr == FRAME_CAPTURE_E_TIMEOUT) return Fail(L"the device sent no frame for 30 seconds", hr);
  if (hr == FRAME_CAPTURE_E_NO_MORE_FRAMES) return Fail(L"the device stopped before the last frame", hr);
  if (hr == E_OUTOFMEMORY) return Fail(L"not enough memory to hold the frames until the end: ask for fewer", hr);
  if (FAILED(hr)) return Fail(L"cannot capture from the device", hr);
  if (captured->empty()) {
    PrintTo(stderr, L"framegrab: frame %ld was replaced by the next one before it could be copied\n", options.frame);
    return kExitFailure;
  }
  return 0;
}
