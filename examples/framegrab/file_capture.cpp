#include "file_capture.h"

#include "avi_header.h"
#include "com_ptr.h"
#include "console_text.h"
#include "frame_copy.h"
#include "graph_building.h"
#include "messages.h"
#include "mp4_header.h"

namespace {

// How long a file's graph may take to pause on a frame, or to bring the next.
constexpr DWORD kPauseTimeoutMs = 30000;
// Frames the filter keeps for --count: the graph reads ahead while a file is written.
constexpr ULONG kQueueFrames = 4;
// How long the graph builder may take to put a decoder in; one that works
// takes well under a second.
constexpr DWORD kConnectTimeoutMs = 15000;
// How long a splitter's streaming thread is given, once the end of the stream
// has reached the renderer, to go back to the splitter and wait there.
constexpr DWORD kEndOfStreamSettleMs = 50;

// The stream's format as the file's own header states it.
GUID FileVideoSubtype(const wchar_t* path) {
  const GUID subtype = AviVideoSubtype(path);
  return IsEqualGUID(subtype, GUID_NULL) ? Mp4VideoSubtype(path) : subtype;
}

// Says why the file's video does not reach the filter: what the file's header
// says it is, or that the system cannot read the file at all.
int ExplainRefusedVideo(const wchar_t* path, HRESULT hr) {
  const GUID subtype = FileVideoSubtype(path);
  const std::wstring text =
      IsEqualGUID(subtype, GUID_NULL) ? UnreadableFileText(path, hr) : RefusedVideoText(path, subtype);
  PrintTo(stderr, L"framegrab: %ls\n", text.c_str());
  return kExitFailure;
}

// Wine's GStreamer splitter waits for ever for the first picture of a stream it
// cannot decode (a damaged MJPEG AVI), inside IGraphBuilder::Connect. Nothing can
// call it back: past the time-out the watch says why and ends the process.
class ConnectWatch {
 public:
  explicit ConnectWatch(const wchar_t* path) : m_path(path), m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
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
    const std::wstring text = StuckDecoderText(watch->m_path, FileVideoSubtype(watch->m_path), kConnectTimeoutMs);
    PrintTo(stderr, L"framegrab: %ls\n", text.c_str());
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(kExitFailure));
    return 0;
  }

  const wchar_t* m_path;
  HANDLE m_done;
  HANDLE m_thread = nullptr;
};

// Where to seek for frame `number` (from 1): the middle of its span. The frame
// duration a file states is whole 100 ns units rounded down (333333 at 30 fps),
// so (N - 1) durations fall short of frame N's start by up to a unit a frame,
// and a splitter hands on the frame that holds the position: the one before.
// Half a frame leaves room for that shortfall over any file's length.
REFERENCE_TIME FramePosition(long number, REFERENCE_TIME frameDuration) {
  return (number - 1) * frameDuration + frameDuration / 2;
}

// Wine's GStreamer splitter loses a Stop that meets its streaming thread on the
// way from delivering the end of the stream to waiting for the next seek, and
// then waits for that thread for ever. So once the file's last frame is taken,
// the graph is run out to the end of the stream, and stopped only when that
// thread has had time to settle.
void StopAtTheEnd(IMediaControl* control) {
  ComPtr<IMediaEvent> events;
  long code = 0;
  if (SUCCEEDED(control->QueryInterface(IID_IMediaEvent, events.outVoid())) && SUCCEEDED(control->Run()) &&
      SUCCEEDED(events->WaitForCompletion(static_cast<long>(kPauseTimeoutMs), &code))) {
    Sleep(kEndOfStreamSettleMs);
  }
  control->Stop();
}

// Frames N to N + K - 1 of the file, each found alone: seek there while stopped,
// pause, copy what the paused graph holds.
int CaptureEachAlone(const Options& options, IMediaSeeking* seeking, IMediaControl* control, IFrameCapture2* frames,
                     REFERENCE_TIME frameDuration, LONGLONG frameCount, FrameOutput* output) {
  HRESULT hr = S_OK;
  const long last = options.frame + options.count - 1;
  for (long number = options.frame; SUCCEEDED(hr) && number <= last; ++number) {
    REFERENCE_TIME position = FramePosition(number, frameDuration);
    hr = seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    if (FAILED(hr)) return Fail(L"cannot seek to the frame", hr);
    hr = control->Pause();
    OAFilterState state = State_Stopped;
    if (SUCCEEDED(hr)) hr = control->GetState(kPauseTimeoutMs, &state);
    if (hr == VFW_S_STATE_INTERMEDIATE) hr = VFW_E_TIME_EXPIRED;
    NumberedFrame copy;
    copy.number = number;
    if (SUCCEEDED(hr)) hr = CopyLatestFrame(frames, &copy.frame, &copy.info);
    if (SUCCEEDED(hr) && number == frameCount) {
      StopAtTheEnd(control);
    } else {
      control->Stop();
    }
    if (SUCCEEDED(hr) && !output->Write(copy)) return kExitFailure;
  }
  if (FAILED(hr)) return Fail(L"no frame arrived", hr);
  return 0;
}

// Frames N to N + K - 1 of the file in one run from frame N: the filter keeps
// each until it has been copied, and the graph, without a clock, waits for that.
int CaptureInOneRun(const Options& options, IGraphBuilder* graph, IMediaSeeking* seeking, IMediaControl* control,
                    IFrameCapture3* queue, REFERENCE_TIME frameDuration, LONGLONG frameCount, FrameOutput* output) {
  HRESULT hr = queue->SetFrameQueue(kQueueFrames, FRAME_CAPTURE_QUEUE_EVERY);
  ComPtr<IMediaFilter> timing;
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaFilter, timing.outVoid());
  if (SUCCEEDED(hr)) hr = timing->SetSyncSource(nullptr);
  if (FAILED(hr)) return Fail(L"cannot keep every frame of the file", hr);
  REFERENCE_TIME position = FramePosition(options.frame, frameDuration);
  hr = seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  if (FAILED(hr)) return Fail(L"cannot seek to the frame", hr);
  hr = control->Run();
  ULONGLONG after = 0;
  for (long i = 0; SUCCEEDED(hr) && i < options.count; ++i) {
    NumberedFrame copy;
    copy.number = options.frame + i;
    hr = CopyNextFrame(queue, after, kPauseTimeoutMs, &copy.frame, &copy.info);
    if (FAILED(hr)) break;
    // Each frame captured is kept until it is taken: the next is the one after.
    if (after != 0 && copy.info.sequence != after + 1) {
      control->Stop();
      return Fail(L"the filter lost a frame of the file", E_UNEXPECTED);
    }
    after = copy.info.sequence;
    if (!output->Write(copy)) {
      control->Stop();
      return kExitFailure;
    }
  }
  if (SUCCEEDED(hr) && options.frame + options.count - 1 == frameCount) {
    StopAtTheEnd(control);
  } else {
    control->Stop();
  }
  if (FAILED(hr)) return Fail(L"no frame arrived", hr);
  return 0;
}

}  // namespace

int CaptureFromFile(const Options& options, IGraphBuilder* graph, IBaseFilter* capture, IFrameCapture2* frames,
                    FrameOutput* output) {
  ComPtr<IBaseFilter> source;
  HRESULT hr = graph->AddSourceFilter(options.inputPath, L"Source", source.out());
  if (FAILED(hr)) {
    PrintTo(stderr, L"framegrab: %ls\n", UnreadableFileText(options.inputPath, hr).c_str());
    return kExitFailure;
  }
  // Intelligently: the graph builder inserts the splitter and decoder the stream needs.
  {
    const ConnectWatch watch(options.inputPath);
    hr = ConnectFilters(graph, source.get(), capture, false);
  }
  if (FAILED(hr)) return ExplainRefusedVideo(options.inputPath, hr);
  // Directly: the Null Renderer takes whatever the filter sends.
  ComPtr<IBaseFilter> renderer;
  hr = AddFilter(graph, CLSID_NullRenderer, L"Null Renderer", renderer.out());
  if (SUCCEEDED(hr)) hr = ConnectFilters(graph, capture, renderer.get(), true);
  if (FAILED(hr)) return Fail(L"cannot connect the Null Renderer", hr);

  ComPtr<IMediaSeeking> seeking;
  REFERENCE_TIME duration = 0;
  hr = graph->QueryInterface(IID_IMediaSeeking, seeking.outVoid());
  if (SUCCEEDED(hr)) hr = seeking->GetDuration(&duration);
  const REFERENCE_TIME frameDuration = ConnectedFrameDuration(capture);
  if (FAILED(hr) || frameDuration <= 0) return Fail(L"the file does not say how long it is", hr);
  const LONGLONG frameCount = (duration + frameDuration / 2) / frameDuration;
  const long last = options.frame + options.count - 1;
  if (last > frameCount) {
    PrintTo(stderr, L"framegrab: frame %ld is past the end of '%ls', which has %lld frames\n", last, options.inputPath,
            static_cast<long long>(frameCount));
    return kExitFailure;
  }
  ComPtr<IMediaControl> control;
  hr = graph->QueryInterface(IID_IMediaControl, control.outVoid());
  if (FAILED(hr)) return Fail(L"the graph cannot be run", hr);
  // A module without IFrameCapture3 keeps only the latest frame: each is found alone.
  ComPtr<IFrameCapture3> queue;
  if (options.count > 1 && SUCCEEDED(capture->QueryInterface(IID_IFrameCapture3, queue.outVoid()))) {
    return CaptureInOneRun(options, graph, seeking.get(), control.get(), queue.get(), frameDuration, frameCount,
                           output);
  }
  return CaptureEachAlone(options, seeking.get(), control.get(), frames, frameDuration, frameCount, output);
}
