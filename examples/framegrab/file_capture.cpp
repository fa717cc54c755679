#include "file_capture.h"

#include "avi_header.h"
#include "com_ptr.h"
#include "console_text.h"
#include "graph_building.h"
#include "mp4_header.h"
#include "subtype_names.h"

namespace {

// The stream's format as the file's own header states it.
GUID FileVideoSubtype(const wchar_t* path) {
  const GUID subtype = AviVideoSubtype(path);
  return IsEqualGUID(subtype, GUID_NULL) ? Mp4VideoSubtype(path) : subtype;
}

// How long the graph builder may take to put a decoder in; one that works
// takes well under a second.
constexpr DWORD kConnectTimeoutMs = 15000;

// Says what the file's video is and that nothing installed makes of it a type
// the filter takes; `stuck`: the decoder never finished connecting.
HRESULT ExplainRefusedVideo(const wchar_t* path, HRESULT hr, bool stuck = false) {
  const GUID subtype = FileVideoSubtype(path);
  if (stuck) {
    const SubtypeName name =
        IsEqualGUID(subtype, GUID_NULL) ? SubtypeName{L"unknown", true, nullptr} : NameSubtype(subtype);
    PrintTo(stderr,
            L"framegrab: the video in '%ls' is %ls%ls, and the system's decoder found no picture in it in %lu "
            L"seconds.\n",
            path, name.name.c_str(), name.compressed ? L" (compressed)" : L"",
            static_cast<unsigned long>(kConnectTimeoutMs / 1000));
    PrintTo(stderr, L"  It takes uncompressed %ls.\n", kAcceptedSubtypes);
    if (name.hint) PrintTo(stderr, L"  %ls\n", name.hint);
    return S_FALSE;
  }
  if (IsEqualGUID(subtype, GUID_NULL)) {
    PrintTo(stderr,
            L"framegrab: no installed source filter or decoder turns '%ls' into video the filter takes "
            L"(error 0x%08lX)\n",
            path, static_cast<unsigned long>(hr));
  } else {
    const SubtypeName name = NameSubtype(subtype);
    PrintTo(stderr,
            L"framegrab: the video in '%ls' is %ls%ls, which no installed decoder turns into a type the filter "
            L"takes.\n",
            path, name.name.c_str(), name.compressed ? L" (compressed)" : L"");
    PrintTo(stderr, L"  It takes uncompressed %ls.\n", kAcceptedSubtypes);
    if (name.hint) PrintTo(stderr, L"  %ls\n", name.hint);
    return S_FALSE;
  }
  PrintTo(stderr, L"  It takes uncompressed %ls.\n", kAcceptedSubtypes);
  return S_FALSE;
}

// Wine's GStreamer splitter waits for ever for the first picture of a stream it
// cannot decode (a damaged MJPEG AVI), inside IGraphBuilder::Connect. Nothing can
// call it back: past the time-out the watch says why and ends the process.
class ConnectWatch {
 public:
  ConnectWatch(const wchar_t* path, int exitCode)
      : m_path(path), m_exitCode(exitCode), m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (m_done) m_thread = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
  }
  ~ConnectWatch() {
    if (m_thread) {
      SetEvent(m_done);
      WaitForSingleObject(m_thread, INFINITE);
      CloseHandle(m_thread);
    }
    if (m_done) CloseHandle(m_done);
  }
  ConnectWatch(const ConnectWatch&) = delete;
  ConnectWatch& operator=(const ConnectWatch&) = delete;

 private:
  static DWORD WINAPI Watch(void* context) {
    ConnectWatch* watch = static_cast<ConnectWatch*>(context);
    if (WaitForSingleObject(watch->m_done, kConnectTimeoutMs) == WAIT_OBJECT_0) return 0;
    ExplainRefusedVideo(watch->m_path, VFW_E_TIME_EXPIRED, true);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(watch->m_exitCode));
    return 0;
  }

  const wchar_t* m_path;
  int m_exitCode;
  HANDLE m_done;
  HANDLE m_thread = nullptr;
};

}  // namespace

HRESULT PauseAtFileFrame(IGraphBuilder* graph, IBaseFilter* capture, const wchar_t* path, long frame, DWORD timeoutMs,
                         int stuckExitCode, IMediaControl** control, const wchar_t** what) {
  ComPtr<IBaseFilter> source;
  HRESULT hr = graph->AddSourceFilter(path, L"Source", source.out());
  if (FAILED(hr)) return ExplainRefusedVideo(path, hr);
  // Intelligently: the graph builder inserts the splitter and decoder the stream needs.
  {
    const ConnectWatch watch(path, stuckExitCode);
    hr = ConnectFilters(graph, source.get(), capture, false);
  }
  if (FAILED(hr)) return ExplainRefusedVideo(path, hr);
  ComPtr<IBaseFilter> renderer;
  hr = AddFilter(graph, CLSID_NullRenderer, L"Null Renderer", renderer.out());
  if (SUCCEEDED(hr)) hr = ConnectFilters(graph, capture, renderer.get(), true);
  *what = L"cannot connect the Null Renderer";
  if (FAILED(hr)) return hr;

  ComPtr<IMediaSeeking> seeking;
  REFERENCE_TIME duration = 0;
  hr = graph->QueryInterface(IID_IMediaSeeking, seeking.outVoid());
  if (SUCCEEDED(hr)) hr = seeking->GetDuration(&duration);
  const REFERENCE_TIME frameDuration = ConnectedFrameDuration(capture);
  *what = L"the file does not say how long it is";
  if (FAILED(hr)) return hr;
  if (frameDuration <= 0) return E_FAIL;
  const LONGLONG frameCount = (duration + frameDuration / 2) / frameDuration;
  if (frame > frameCount) {
    PrintTo(stderr, L"framegrab: frame %ld is past the end of '%ls', which has %lld frames\n", frame, path,
            static_cast<long long>(frameCount));
    return S_FALSE;
  }
  REFERENCE_TIME position = (frame - 1) * frameDuration;
  hr = seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  *what = L"cannot seek to the frame";
  if (FAILED(hr)) return hr;

  hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control));
  if (SUCCEEDED(hr)) hr = (*control)->Pause();
  OAFilterState state = State_Stopped;
  if (SUCCEEDED(hr)) hr = (*control)->GetState(static_cast<LONG>(timeoutMs), &state);
  if (hr == VFW_S_STATE_INTERMEDIATE) hr = VFW_E_TIME_EXPIRED;
  *what = L"no frame arrived";
  return FAILED(hr) ? hr : S_OK;
}
