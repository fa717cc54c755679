// Times the test camera's streaming thread in a running graph on the clock:
// camera -> CFrameCaptureFilter -> the platform's Null Renderer, per frame from
// the camera's GetDeliveryBuffer to the return of its Receive and the sample's
// release, with the camera on the allocator the filter's input pin offers
// (ours) and on a platform memory allocator of its own; at 640x480 and
// 1920x1080 YUY2. Prints the processor and a Markdown table.
//
// camera_bench [--seconds S]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "camera_modes.h"
#include "filter_processor.h"
#include "frame_capture_filter.h"
#include "graph_helpers.h"
#include "test_camera_filter.h"
#include "test_camera_pin.h"

namespace {

struct Figures {
  double microsecondsPerFrame = 0;
  long long frames = 0;
};

// One graph for `seconds`; empty figures and a message on stderr when it fails.
bool Measure(int mode, CameraAllocator choice, double seconds, Figures* figures) {
  HRESULT hr = S_OK;
  CUnknown* cameraObject = CTestCameraFilter::CreateInstance(nullptr, &hr);
  if (!cameraObject || FAILED(hr)) return false;
  CTestCameraFilter* const camera = static_cast<CTestCameraFilter*>(cameraObject);
  ComPtr<IBaseFilter> cameraFilter;
  cameraObject->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(cameraFilter.GetAddressOf()));
  CTestCameraPin* const pin = static_cast<CTestCameraPin*>(camera->GetPin(0));
  pin->SetAllocatorChoice(choice);
  ComPtr<IAMStreamConfig> config;
  AM_MEDIA_TYPE* type = nullptr;
  VIDEO_STREAM_CONFIG_CAPS caps = {};
  if (FAILED(pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(config.GetAddressOf()))) ||
      FAILED(config->GetStreamCaps(mode, &type, reinterpret_cast<BYTE*>(&caps)))) {
    std::fprintf(stderr, "no camera mode %d\n", mode);
    return false;
  }
  hr = config->SetFormat(type);
  DeleteMediaType(type);
  if (FAILED(hr)) return false;

  CUnknown* filterObject = CFrameCaptureFilter::CreateInstance(nullptr, &hr);
  ComPtr<IBaseFilter> filter;
  if (!filterObject || FAILED(hr) ||
      FAILED(
          filterObject->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()))))
    return false;
  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> renderer;
  testing::AssertionResult built = CreateFilterGraph(&graph);
  if (built) built = AddPlatformFilter(graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer);
  if (built && (graph->AddFilter(cameraFilter.Get(), L"Camera") != S_OK ||
                graph->AddFilter(filter.Get(), L"Frame capture") != S_OK))
    built = testing::AssertionFailure() << "AddFilter failed";
  if (built) built = ConnectFilters(graph.Get(), cameraFilter.Get(), filter.Get());
  if (built) built = ConnectFilters(graph.Get(), filter.Get(), renderer.Get());
  if (built) built = RunGraph(graph.Get());
  if (!built) {
    std::fprintf(stderr, "camera graph: %s\n", built.message());
    if (graph) DismantleGraph(graph.Get());
    return false;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  StopGraph(graph.Get());
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  figures->frames = pin->Deliveries();
  if (figures->frames > 0)
    figures->microsecondsPerFrame = static_cast<double>(pin->DeliveryTicks()) * 1e6 /
                                    static_cast<double>(frequency.QuadPart) / static_cast<double>(figures->frames);
  DismantleGraph(graph.Get());
  return figures->frames > 0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0) {
      seconds = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: camera_bench [--seconds S]\n");
      return 2;
    }
  }
  FailOnUnhandledFaults();
  CComApartment com;
  if (FAILED(com.Result())) return 1;

  std::string table =
      "| camera mode | on the filter's input allocator (ours) µs/frame | on a platform allocator µs/frame | "
      "difference µs/frame | frames measured (ours / platform) |\n|---|---:|---:|---:|---:|\n";
  for (int mode = 0; mode < kCameraModeCount; ++mode) {
    const CameraMode& camera = kCameraModes[mode];
    if (camera.layout != CameraLayout::kYuy2) continue;
    Figures ours, platform;
    if (!Measure(mode, CameraAllocator::kDownstream, seconds, &ours) ||
        !Measure(mode, CameraAllocator::kPlatform, seconds, &platform)) {
      std::fprintf(stderr, "%dx%d: no figures\n", camera.width, camera.height);
      return 1;
    }
    char row[256];
    std::snprintf(row, sizeof(row), "| %s %dx%d | %.1f | %.1f | %.1f | %lld / %lld |\n", camera.subtype, camera.width,
                  camera.height, ours.microsecondsPerFrame, platform.microsecondsPerFrame,
                  platform.microsecondsPerFrame - ours.microsecondsPerFrame, ours.frames, platform.frames);
    table += row;
  }
  std::printf("Processor: %s; conversion forms chosen: %s.\n\n", ProcessorName().c_str(), ChosenForms().c_str());
  std::printf(
      "The test camera in a running graph on the graph's clock (30 frames per second), through the filter (its "
      "default capture format) to the platform's Null Renderer, for %.0f s per graph: the camera's streaming "
      "thread per frame, from its GetDeliveryBuffer to the return of its Receive and the sample's release, the "
      "camera drawing each frame into its sample in between. The camera takes its samples from the allocator the "
      "filter's input pin offers, or from a platform memory allocator of its own.\n\n%s",
      seconds, table.c_str());
  return 0;
}
