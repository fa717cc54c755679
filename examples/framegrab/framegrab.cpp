// framegrab: captures frames through the VelKestravindlor filter and writes them
// to picture files (command_line.cpp has the usage).
//
// With an uncompressed AVI file the graph is
//   File Source (Async) -> AVI Splitter -> VelKestravindlor -> Null Renderer
// and frame N is found by seeking to it while the graph is stopped and then
// pausing: the paused renderer holds the first frame after the seek, so the
// filter's latest frame is exactly frame N, whatever N is, and nothing before it
// is read. The frames of --count come from one run after that seek: the filter
// keeps every frame (EVERY mode) and the graph, without a clock, plays the file
// at the pace the frames are taken, so none is lost. Without a file a
// video capture device takes the place of the first two filters
// (device_capture.cpp). Either way each frame is copied with CopyFrameEx and its
// geometry comes from the FrameCaptureInfo of that very frame.
//
// The module must be registered first: regsvr32 VelKestravindlor.ax
#include <windows.h>

#include <dshow.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "avi_header.h"
#include "com_ptr.h"
#include "command_line.h"
#include "console_text.h"
#include "device_capture.h"
#include "device_selection.h"
#include "frame_capture.h"
#include "frame_copy.h"
#include "frame_output.h"
#include "graph_building.h"
#include "messages.h"
#include "output_names.h"
#include "picture_files.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// How long a file's graph may take to pause on a frame, or to bring the next.
constexpr DWORD kTimeoutMs = 30000;
// Frames the filter keeps for --count: the graph reads ahead while a file is written.
constexpr ULONG kQueueFrames = 4;

int Fail(const wchar_t* what, HRESULT hr) {
  PrintTo(stderr, L"framegrab: %ls: %ls\n", what, ErrorText(hr).c_str());
  return kExitFailure;
}

// Says what the file's video is and why the filter does not take it.
int ExplainRefusedVideo(IBaseFilter* splitter, const wchar_t* path) {
  const std::wstring text = RefusedVideoText(path, OfferedVideoSubtype(splitter), AviVideoSubtype(path));
  PrintTo(stderr, L"framegrab: %ls\n", text.c_str());
  return kExitFailure;
}

double MillisecondsSince(const LARGE_INTEGER& started) {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart - started.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Frames N to N + K - 1 of the file, each found alone: seek there while stopped,
// pause, copy what the paused graph holds.
int CaptureEachAlone(const Options& options, IMediaSeeking* seeking, IMediaControl* control, IFrameCapture2* frames,
                     REFERENCE_TIME frameDuration, FrameOutput* output) {
  HRESULT hr = S_OK;
  const long last = options.frame + options.count - 1;
  for (long number = options.frame; SUCCEEDED(hr) && number <= last; ++number) {
    REFERENCE_TIME position = (number - 1) * frameDuration;
    hr = seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    if (FAILED(hr)) return Fail(L"cannot seek to the frame", hr);
    hr = control->Pause();
    OAFilterState state = State_Stopped;
    if (SUCCEEDED(hr)) hr = control->GetState(kTimeoutMs, &state);
    if (hr == VFW_S_STATE_INTERMEDIATE) hr = VFW_E_TIME_EXPIRED;
    NumberedFrame copy;
    copy.number = number;
    if (SUCCEEDED(hr)) hr = CopyLatestFrame(frames, &copy.frame, &copy.info);
    control->Stop();
    if (SUCCEEDED(hr) && !output->Write(copy)) return kExitFailure;
  }
  if (FAILED(hr)) return Fail(L"no frame arrived", hr);
  return 0;
}

// Frames N to N + K - 1 of the file in one run from frame N: the filter keeps
// each until it has been copied, and the graph, without a clock, waits for that.
int CaptureInOneRun(const Options& options, IGraphBuilder* graph, IMediaSeeking* seeking, IMediaControl* control,
                    IFrameCapture3* queue, REFERENCE_TIME frameDuration, FrameOutput* output) {
  HRESULT hr = queue->SetFrameQueue(kQueueFrames, FRAME_CAPTURE_QUEUE_EVERY);
  ComPtr<IMediaFilter> timing;
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaFilter, timing.outVoid());
  if (SUCCEEDED(hr)) hr = timing->SetSyncSource(nullptr);
  if (FAILED(hr)) return Fail(L"cannot keep every frame of the file", hr);
  REFERENCE_TIME position = (options.frame - 1) * frameDuration;
  hr = seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  if (FAILED(hr)) return Fail(L"cannot seek to the frame", hr);
  hr = control->Run();
  ULONGLONG after = 0;
  for (long i = 0; SUCCEEDED(hr) && i < options.count; ++i) {
    NumberedFrame copy;
    copy.number = options.frame + i;
    hr = CopyNextFrame(queue, after, kTimeoutMs, &copy.frame, &copy.info);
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
  control->Stop();
  if (FAILED(hr)) return Fail(L"no frame arrived", hr);
  return 0;
}

int CaptureFromFile(const Options& options, IGraphBuilder* graph, IBaseFilter* capture, IFrameCapture2* frames,
                    FrameOutput* output) {
  ComPtr<IBaseFilter> splitter;
  HRESULT hr = AddFileSource(graph, options.inputPath, splitter.out());
  if (FAILED(hr)) {
    PrintTo(stderr, L"framegrab: %ls\n", UnreadableFileText(options.inputPath, hr).c_str());
    return kExitFailure;
  }
  // Directly: no decoder in between, so the frames are the file's own.
  hr = ConnectFilters(graph, splitter.get(), capture, true);
  if (FAILED(hr)) return ExplainRefusedVideo(splitter.get(), options.inputPath);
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
    return CaptureInOneRun(options, graph, seeking.get(), control.get(), queue.get(), frameDuration, output);
  }
  return CaptureEachAlone(options, seeking.get(), control.get(), frames, frameDuration, output);
}

int Capture(const Options& options) {
  ComPtr<IBaseFilter> capture;
  HRESULT hr =
      CoCreateInstance(CLSID_FrameCaptureFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, capture.outVoid());
  if (hr == REGDB_E_CLASSNOTREG) {
    PrintTo(stderr, L"framegrab: %ls\n", NotRegisteredText().c_str());
    return kExitFailure;
  }
  if (FAILED(hr)) return Fail(L"cannot create the VelKestravindlor filter", hr);
  ComPtr<IFrameCapture2> frames;
  hr = capture->QueryInterface(IID_IFrameCapture2, frames.outVoid());
  if (FAILED(hr)) return Fail(L"the registered VelKestravindlor.ax is older than framegrab (no IFrameCapture2)", hr);
  hr = frames->SetCaptureFormat(options.captureFormat);
  if (FAILED(hr)) return Fail(L"the filter refused the capture format", hr);

  ComPtr<IGraphBuilder> graph;
  hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.outVoid());
  if (SUCCEEDED(hr)) hr = graph->AddFilter(capture.get(), L"VelKestravindlor");
  if (FAILED(hr)) return Fail(L"cannot create the filter graph", hr);

  LARGE_INTEGER started;
  QueryPerformanceCounter(&started);
  FrameOutput output(options);
  if (options.inputPath) {
    const int result = CaptureFromFile(options, graph.get(), capture.get(), frames.get(), &output);
    if (result != 0) return result;
    output.PrintSummary(MillisecondsSince(started), capture.get(), std::wstring(), nullptr);
    return 0;
  }
  // A device's frames are written once the graph has stopped: the copies never wait for a file.
  std::vector<NumberedFrame> captured;
  std::vector<SequenceGap> gaps;
  std::wstring deviceName;
  const int result =
      CaptureFromDevice(options, graph.get(), capture.get(), frames.get(), &captured, &gaps, &deviceName);
  if (result != 0) return result;
  const double milliseconds = MillisecondsSince(started);
  for (const NumberedFrame& frame : captured) {
    if (!output.Write(frame)) return kExitFailure;
  }
  output.PrintSummary(milliseconds, capture.get(), deviceName, &gaps);
  return 0;
}

int ListDevices() {
  std::vector<std::wstring> names;
  const HRESULT hr = ListCaptureDevices(&names);
  if (FAILED(hr)) return Fail(L"cannot list the video capture devices", hr);
  for (size_t i = 0; i < names.size(); ++i) PrintTo(stdout, L"%zu: %ls\n", i, names[i].c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (options.help) {
    PrintUsage(stdout);
    return 0;
  }
  if (options.version) {
    PrintTo(stdout, L"%ls", kVersionLine);
    return 0;
  }
  // Both files are looked at before any capture: a run that cannot succeed
  // says so at once.
  if (!options.listDevices && options.inputPath && GetFileAttributesW(options.inputPath) == INVALID_FILE_ATTRIBUTES) {
    const HRESULT missing = HRESULT_FROM_WIN32(GetLastError());
    PrintTo(stderr, L"framegrab: cannot open '%ls': %ls\n", options.inputPath, ErrorText(missing).c_str());
    return kExitFailure;
  }
  const std::wstring firstPath = FrameFileName(options.outPath, options.frame, options.count > 1);
  const DWORD writable = options.listDevices ? ERROR_SUCCESS : CheckWritable(firstPath.c_str());
  if (writable != ERROR_SUCCESS) {
    PrintTo(stderr, L"framegrab: cannot write '%ls': %ls\n", firstPath.c_str(),
            ErrorText(HRESULT_FROM_WIN32(writable)).c_str());
    return kExitFailure;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    PrintTo(stderr, L"framegrab: COM is not available\n");
    return kExitFailure;
  }
  const int result = options.listDevices ? ListDevices() : Capture(options);
  CoUninitialize();
  return result;
}
