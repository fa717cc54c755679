#ifdef _WIN32

#include "graph_helpers.h"

#include <qedit.h>

#include <cstdio>
#include <vector>

namespace {

#if defined(_WIN64)
#define VK_GSTREAMER_ARCH "amd64"
#else
#define VK_GSTREAMER_ARCH "i386"
#endif
// The AVI Splitter of a Wine of this bitness runs on GStreamer of the same bitness.
constexpr const char* kPeerPackages =
    "the platform filters come with Wine (quartz, qedit, winegstreamer); the AVI Splitter "
    "needs gstreamer1.0-plugins-good:" VK_GSTREAMER_ARCH " and gstreamer1.0-plugins-base:" VK_GSTREAMER_ARCH;

const char* PlatformFilterName(REFCLSID clsid) {
  if (IsEqualCLSID(clsid, CLSID_AsyncReader)) return "File Source (Async)";
  if (IsEqualCLSID(clsid, CLSID_AviSplitter)) return "AVI Splitter";
  if (IsEqualCLSID(clsid, CLSID_NullRenderer)) return "Null Renderer";
  if (IsEqualCLSID(clsid, CLSID_SampleGrabber)) return "Sample Grabber";
  return "platform filter";
}

// Temporary paths come from GetTempPathA, so the ANSI code page converts them back.
std::wstring WidePath(const std::string& path) {
  const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

testing::AssertionResult Failed(const char* what, HRESULT hr) {
  return testing::AssertionFailure() << what << " failed, hr " << HresultText(hr);
}

}  // namespace

namespace {

LONG WINAPI EndTheTest(EXCEPTION_POINTERS* exception) {
  std::fprintf(stderr, "FAILED: unhandled exception 0x%08lX at %p\n",
               static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
               exception->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void FailOnUnhandledFaults() { SetUnhandledExceptionFilter(EndTheTest); }

CComApartment::CComApartment() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}

CComApartment::~CComApartment() {
  if (SUCCEEDED(m_hr)) CoUninitialize();
}

testing::AssertionResult CreateFilterGraph(ComPtr<IGraphBuilder>* graph) {
  const HRESULT hr =
      CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(graph->ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return Failed("creating the filter graph manager (Wine's quartz)", hr);
  return testing::AssertionSuccess();
}

testing::AssertionResult CreatePlatformFilter(REFCLSID clsid, ComPtr<IBaseFilter>* filter) {
  const HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(filter->ReleaseAndGetAddressOf()));
  if (FAILED(hr)) {
    return Failed("creating the platform filter", hr) << " (" << PlatformFilterName(clsid) << "): " << kPeerPackages;
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult AddPlatformFilter(IGraphBuilder* graph, REFCLSID clsid, LPCWSTR name,
                                           ComPtr<IBaseFilter>* filter) {
  testing::AssertionResult created = CreatePlatformFilter(clsid, filter);
  if (!created) return created;
  const HRESULT hr = graph->AddFilter(filter->Get(), name);
  if (FAILED(hr)) return Failed("IFilterGraph::AddFilter", hr) << " (" << PlatformFilterName(clsid) << ")";
  return testing::AssertionSuccess();
}

testing::AssertionResult AddFileSource(IGraphBuilder* graph, const std::string& path, ComPtr<IBaseFilter>* source) {
  testing::AssertionResult added = AddPlatformFilter(graph, CLSID_AsyncReader, L"File Source", source);
  if (!added) return added;
  ComPtr<IFileSourceFilter> file;
  HRESULT hr = (*source)->QueryInterface(IID_PPV_ARGS(&file));
  if (FAILED(hr)) return Failed("File Source (Async): QueryInterface(IFileSourceFilter)", hr);
  const std::wstring widePath = WidePath(path);
  hr = file->Load(widePath.c_str(), nullptr);
  if (FAILED(hr)) return Failed("File Source (Async): IFileSourceFilter::Load", hr);
  return testing::AssertionSuccess();
}

testing::AssertionResult AddAviSource(IGraphBuilder* graph, const std::string& path, ComPtr<IBaseFilter>* splitter) {
  ComPtr<IBaseFilter> source;
  testing::AssertionResult added = AddFileSource(graph, path, &source);
  if (added) added = AddPlatformFilter(graph, CLSID_AviSplitter, L"AVI Splitter", splitter);
  if (!added) return added;
  testing::AssertionResult connected = ConnectFilters(graph, source.Get(), splitter->Get());
  if (!connected) return connected << " (File Source (Async) to AVI Splitter: " << kPeerPackages << ")";
  return testing::AssertionSuccess();
}

ComPtr<IPin> FilterPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION pinDirection;
    if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) return pin;
  }
  return nullptr;
}

ComPtr<IPin> FirstFreePin(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION pinDirection;
    ComPtr<IPin> peer;
    if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction &&
        pin->ConnectedTo(&peer) == VFW_E_NOT_CONNECTED) {
      return pin;
    }
  }
  return nullptr;
}

testing::AssertionResult ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream,
                                        const AM_MEDIA_TYPE* type) {
  ComPtr<IPin> output = FirstFreePin(upstream, PINDIR_OUTPUT);
  ComPtr<IPin> input = FirstFreePin(downstream, PINDIR_INPUT);
  if (!output) return testing::AssertionFailure() << "the upstream filter has no free output pin";
  if (!input) return testing::AssertionFailure() << "the downstream filter has no free input pin";
  const HRESULT hr = graph->ConnectDirect(output.Get(), input.Get(), type);
  if (FAILED(hr)) return Failed("IGraphBuilder::ConnectDirect", hr);
  return testing::AssertionSuccess();
}

testing::AssertionResult RunGraph(IGraphBuilder* graph) {
  ComPtr<IMediaControl> control;
  HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(&control));
  if (FAILED(hr)) return Failed("QueryInterface(IMediaControl)", hr);
  // S_FALSE: the transition completes on the graph's own threads.
  hr = control->Run();
  if (FAILED(hr)) return Failed("IMediaControl::Run", hr);
  return testing::AssertionSuccess();
}

testing::AssertionResult WaitUntilRunning(IGraphBuilder* graph, DWORD timeoutMs) {
  ComPtr<IMediaControl> control;
  HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(&control));
  if (FAILED(hr)) return Failed("QueryInterface(IMediaControl)", hr);
  OAFilterState state = State_Stopped;
  hr = control->GetState(static_cast<LONG>(timeoutMs), &state);
  if (hr != S_OK) return Failed("IMediaControl::GetState", hr) << " (timeout " << timeoutMs << " ms)";
  if (state != State_Running) return testing::AssertionFailure() << "the graph is in state " << state;
  return testing::AssertionSuccess();
}

testing::AssertionResult RemoveClock(IGraphBuilder* graph) {
  ComPtr<IMediaFilter> timing;
  HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(&timing));
  if (FAILED(hr)) return Failed("QueryInterface(IMediaFilter)", hr);
  hr = timing->SetSyncSource(nullptr);
  if (FAILED(hr)) return Failed("IMediaFilter::SetSyncSource(null)", hr);
  return testing::AssertionSuccess();
}

testing::AssertionResult StopGraph(IGraphBuilder* graph) {
  ComPtr<IMediaControl> control;
  HRESULT hr = graph->QueryInterface(IID_PPV_ARGS(&control));
  if (FAILED(hr)) return Failed("QueryInterface(IMediaControl)", hr);
  hr = control->Stop();
  if (FAILED(hr)) return Failed("IMediaControl::Stop", hr);
  return testing::AssertionSuccess();
}

testing::AssertionResult RunToCompletion(IGraphBuilder* graph, DWORD timeoutMs) {
  testing::AssertionResult running = RunGraph(graph);
  if (!running) return running;
  ComPtr<IMediaEvent> events;
  HRESULT hr = graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
  if (FAILED(hr)) return Failed("QueryInterface(IMediaEvent)", hr);
  long code = 0;
  hr = events->WaitForCompletion(static_cast<long>(timeoutMs), &code);
  testing::AssertionResult stopped = StopGraph(graph);
  if (hr != S_OK) return Failed("IMediaEvent::WaitForCompletion", hr) << " (timeout " << timeoutMs << " ms)";
  if (code != EC_COMPLETE) return testing::AssertionFailure() << "the graph ended with event " << code;
  return stopped;
}

testing::AssertionResult DismantleGraph(IGraphBuilder* graph) {
  ComPtr<IEnumFilters> enumerator;
  HRESULT hr = graph->EnumFilters(&enumerator);
  if (FAILED(hr)) return Failed("IFilterGraph::EnumFilters", hr);
  // Collected first: removing filters while enumerating puts the enumerator out of step.
  std::vector<ComPtr<IBaseFilter>> filters;
  ComPtr<IBaseFilter> filter;
  while (enumerator->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) filters.push_back(filter);

  for (const ComPtr<IBaseFilter>& each : filters) {
    ComPtr<IEnumPins> pins;
    if (FAILED(each->EnumPins(&pins))) continue;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
      ComPtr<IPin> peer;
      if (pin->ConnectedTo(&peer) != S_OK) continue;
      hr = graph->Disconnect(peer.Get());
      if (FAILED(hr)) return Failed("IFilterGraph::Disconnect", hr);
      hr = graph->Disconnect(pin.Get());
      if (FAILED(hr)) return Failed("IFilterGraph::Disconnect", hr);
    }
  }
  for (const ComPtr<IBaseFilter>& each : filters) {
    hr = graph->RemoveFilter(each.Get());
    if (FAILED(hr)) return Failed("IFilterGraph::RemoveFilter", hr);
  }
  return testing::AssertionSuccess();
}

CTemporaryFile::CTemporaryFile(const char* stem) {
  char directory[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(MAX_PATH, directory);
  m_path.assign(directory, length <= MAX_PATH ? length : 0);
  m_path += "vk_" + std::to_string(GetCurrentProcessId()) + "_" + stem;
}

CTemporaryFile::~CTemporaryFile() { DeleteFileA(m_path.c_str()); }

std::string HresultText(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return code;
}

ULONG ReferenceCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

#endif  // _WIN32
