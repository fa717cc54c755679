// framegrab: captures one frame through the VelKestravindlor filter and writes it
// to a picture file.
//
//   framegrab [--frame N] [--format rgb32|yuv420] [--out FILE.png|.bmp|.yuv] [INPUT.avi]
//
// With an uncompressed AVI file the graph is
//   File Source (Async) -> AVI Splitter -> VelKestravindlor -> Null Renderer
// and frame N is found by seeking to it while the graph is stopped and then
// pausing: the paused renderer holds the first frame after the seek, so the
// filter's latest frame is exactly frame N, whatever N is, and nothing before it
// is read. Without a file the first video capture device takes the place of the
// first two filters; the graph runs and WaitForFrame tells when frame N is in.
// Either way the frame is copied with CopyFrameEx and its geometry comes from
// the FrameCaptureInfo of that very frame.
//
// The module must be registered first: regsvr32 VelKestravindlor.ax
#include <windows.h>

#include <dshow.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "avi_header.h"
#include "com_ptr.h"
#include "connected_format.h"
#include "console_text.h"
#include "frame_capture.h"
#include "graph_building.h"
#include "messages.h"
#include "picture_files.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// How long a source may take to deliver the frame asked for.
constexpr DWORD kTimeoutMs = 30000;
constexpr long kLastFrameNumber = 100000000;

enum class PictureKind { kPng, kBmp, kYuv };

struct Options {
  long frame = 1;
  LONG captureFormat = FRAME_CAPTURE_RGB32;
  const wchar_t* outPath = nullptr;
  const wchar_t* inputPath = nullptr;
  PictureKind kind = PictureKind::kPng;
  bool help = false;
  bool version = false;
};

int Fail(const wchar_t* what, HRESULT hr) {
  PrintTo(stderr, L"framegrab: %ls: %ls\n", what, ErrorText(hr).c_str());
  return kExitFailure;
}

void PrintUsage(FILE* stream) { PrintTo(stream, L"%ls", kUsage); }

bool EndsWith(const wchar_t* text, const wchar_t* suffix) {
  const size_t length = wcslen(text);
  const size_t suffixLength = wcslen(suffix);
  return length >= suffixLength && _wcsicmp(text + length - suffixLength, suffix) == 0;
}

// False, with a message, for anything that is not a valid command line.
bool ParseOptions(int argc, wchar_t** argv, Options* options) {
  struct ValueOption {
    const wchar_t* name;
    const wchar_t* value;  // what the message says is missing
  };
  static const ValueOption kValueOptions[] = {
      {L"--frame", L"a frame number from 1"}, {L"--format", L"rgb32 or yuv420"}, {L"--out", L"an output file name"}};
  bool formatGiven = false;
  for (int i = 1; i < argc; ++i) {
    const wchar_t* arg = argv[i];
    if (wcscmp(arg, L"--help") == 0 || wcscmp(arg, L"-h") == 0 || wcscmp(arg, L"/?") == 0) {
      options->help = true;
      return true;
    }
    if (wcscmp(arg, L"--version") == 0) {
      options->version = true;
      return true;
    }
    const wchar_t* value = nullptr;
    for (const ValueOption& option : kValueOptions) {
      if (wcscmp(arg, option.name) != 0) continue;
      if (i + 1 >= argc) {
        PrintTo(stderr, L"framegrab: %ls needs a value: %ls\n", option.name, option.value);
        return false;
      }
      value = argv[++i];
    }
    if (wcscmp(arg, L"--frame") == 0) {
      wchar_t* end = nullptr;
      options->frame = wcstol(value, &end, 10);
      if (*end != L'\0' || options->frame < 1 || options->frame > kLastFrameNumber) {
        PrintTo(stderr, L"framegrab: --frame takes a number from 1 to %ld, not '%ls'\n", kLastFrameNumber, value);
        return false;
      }
    } else if (wcscmp(arg, L"--format") == 0) {
      if (wcscmp(value, L"rgb32") == 0) {
        options->captureFormat = FRAME_CAPTURE_RGB32;
      } else if (wcscmp(value, L"yuv420") == 0) {
        options->captureFormat = FRAME_CAPTURE_YUV420;
      } else {
        PrintTo(stderr, L"framegrab: --format takes rgb32 or yuv420, not '%ls'\n", value);
        return false;
      }
      formatGiven = true;
    } else if (wcscmp(arg, L"--out") == 0) {
      options->outPath = value;
    } else if (arg[0] == L'-' || options->inputPath) {
      PrintTo(stderr, L"framegrab: unexpected argument '%ls'\n", arg);
      return false;
    } else {
      options->inputPath = arg;
    }
  }

  if (!formatGiven && options->outPath && EndsWith(options->outPath, L".yuv")) {
    options->captureFormat = FRAME_CAPTURE_YUV420;
  }
  if (!options->outPath) {
    options->outPath = options->captureFormat == FRAME_CAPTURE_YUV420 ? L"frame.yuv" : L"frame.png";
  }
  if (EndsWith(options->outPath, L".png")) {
    options->kind = PictureKind::kPng;
  } else if (EndsWith(options->outPath, L".bmp")) {
    options->kind = PictureKind::kBmp;
  } else if (EndsWith(options->outPath, L".yuv")) {
    options->kind = PictureKind::kYuv;
  } else {
    PrintTo(stderr, L"framegrab: the output file must end in .png, .bmp or .yuv\n");
    return false;
  }
  const bool planar = options->captureFormat == FRAME_CAPTURE_YUV420;
  if (planar != (options->kind == PictureKind::kYuv)) {
    PrintTo(stderr, L"framegrab: .png and .bmp take --format rgb32, .yuv takes --format yuv420\n");
    return false;
  }
  return true;
}

// Says what the file's video is and why the filter does not take it.
int ExplainRefusedVideo(IBaseFilter* splitter, const wchar_t* path) {
  const std::wstring text = RefusedVideoText(path, OfferedVideoSubtype(splitter), AviVideoSubtype(path));
  PrintTo(stderr, L"framegrab: %ls\n", text.c_str());
  return kExitFailure;
}

// The latest frame with the record of exactly that frame. A frame that grows
// between the two calls is asked for again at its new size.
HRESULT CopyLatestFrame(IFrameCapture2* capture, Frame* frame, FrameCaptureInfo* info) {
  info->size = sizeof(*info);
  HRESULT hr = capture->GetFrameInfo(info);
  for (int attempt = 0; hr == S_OK && attempt < 3; ++attempt) {
    frame->bytes.resize(info->frameBytes);
    info->size = sizeof(*info);
    hr = capture->CopyFrameEx(frame->bytes.data(), static_cast<ULONG>(frame->bytes.size()), info);
    if (hr != HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) break;
    hr = S_OK;
  }
  if (hr != S_OK) return hr == S_FALSE ? VFW_E_WRONG_STATE : hr;
  frame->bytes.resize(info->frameBytes);
  frame->width = info->width;
  frame->height = info->height;
  frame->stride = info->stride;
  return S_OK;
}

struct CaptureResult {
  int exitCode = kExitFailure;
  double milliseconds = 0;
};

double MillisecondsSince(const LARGE_INTEGER& started) {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart - started.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Frame N of the file: seek there while stopped, pause, copy what the paused
// graph holds.
int CaptureFromFile(const Options& options, IGraphBuilder* graph, IBaseFilter* capture, IFrameCapture2* frames,
                    Frame* frame, FrameCaptureInfo* info) {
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
  if (options.frame > frameCount) {
    PrintTo(stderr, L"framegrab: frame %ld is past the end of '%ls', which has %lld frames\n", options.frame,
            options.inputPath, static_cast<long long>(frameCount));
    return kExitFailure;
  }
  REFERENCE_TIME position = (options.frame - 1) * frameDuration;
  hr = seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  if (FAILED(hr)) return Fail(L"cannot seek to the frame", hr);

  ComPtr<IMediaControl> control;
  hr = graph->QueryInterface(IID_IMediaControl, control.outVoid());
  if (SUCCEEDED(hr)) hr = control->Pause();
  OAFilterState state = State_Stopped;
  if (SUCCEEDED(hr)) hr = control->GetState(kTimeoutMs, &state);
  if (hr == VFW_S_STATE_INTERMEDIATE) hr = VFW_E_TIME_EXPIRED;
  if (SUCCEEDED(hr)) hr = CopyLatestFrame(frames, frame, info);
  control->Stop();
  if (FAILED(hr)) return Fail(L"no frame arrived", hr);
  return 0;
}

// Frame N of a device, counted from the first frame it delivers.
int CaptureFromDevice(const Options& options, IGraphBuilder* graph, IBaseFilter* capture, IFrameCapture2* frames,
                      Frame* frame, FrameCaptureInfo* info) {
  ComPtr<IBaseFilter> device;
  HRESULT hr = AddFirstCaptureDevice(graph, device.out());
  if (hr == S_FALSE) {
    PrintTo(stderr, L"framegrab: no input file given and no video capture device found\n");
    return kExitFailure;
  }
  if (FAILED(hr)) return Fail(L"cannot open the video capture device", hr);
  hr = ConnectFilters(graph, device.get(), capture, false);
  if (FAILED(hr)) return Fail(L"the capture device offers no video format the filter accepts", hr);
  ComPtr<IBaseFilter> renderer;
  hr = AddFilter(graph, CLSID_NullRenderer, L"Null Renderer", renderer.out());
  if (SUCCEEDED(hr)) hr = ConnectFilters(graph, capture, renderer.get(), true);
  if (FAILED(hr)) return Fail(L"cannot connect the Null Renderer", hr);

  ComPtr<IMediaControl> control;
  hr = graph->QueryInterface(IID_IMediaControl, control.outVoid());
  if (SUCCEEDED(hr)) hr = control->Run();
  ULONGLONG sequence = 0;
  while (SUCCEEDED(hr) && sequence < static_cast<ULONGLONG>(options.frame)) {
    hr = frames->WaitForFrame(sequence, kTimeoutMs, &sequence);
  }
  if (SUCCEEDED(hr)) hr = CopyLatestFrame(frames, frame, info);
  control->Stop();
  if (hr == FRAME_CAPTURE_E_TIMEOUT) return Fail(L"the device sent no frame for 30 seconds", hr);
  if (hr == FRAME_CAPTURE_E_NO_MORE_FRAMES) return Fail(L"the device stopped before the frame", hr);
  if (FAILED(hr)) return Fail(L"cannot capture from the device", hr);
  return 0;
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
  Frame frame;
  FrameCaptureInfo info = {};
  const int result = options.inputPath
                         ? CaptureFromFile(options, graph.get(), capture.get(), frames.get(), &frame, &info)
                         : CaptureFromDevice(options, graph.get(), capture.get(), frames.get(), &frame, &info);
  if (result != 0) return result;
  const double milliseconds = MillisecondsSince(started);

  switch (options.kind) {
    case PictureKind::kPng: hr = WritePng(options.outPath, frame); break;
    case PictureKind::kBmp: hr = WriteBmp(options.outPath, frame); break;
    case PictureKind::kYuv: hr = WriteYuv(options.outPath, frame); break;
  }
  if (FAILED(hr)) {
    PrintTo(stderr, L"framegrab: cannot write '%ls': %ls\n", options.outPath, ErrorText(hr).c_str());
    return kExitFailure;
  }
  // The filter's sequence number shows how many frames were read to get there.
  PrintTo(stdout, L"captured frame %ld: %ld x %ld%ls, %ls, in %.1f ms (%llu read) -> %ls\n", options.frame, info.width,
          info.height, DroppedRowNote(capture.get(), info).c_str(),
          info.format == FRAME_CAPTURE_YUV420 ? L"planar YUV 4:2:0 (Y, V, U)" : L"32-bit RGB", milliseconds,
          static_cast<unsigned long long>(info.sequence), options.outPath);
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
  if (options.inputPath && GetFileAttributesW(options.inputPath) == INVALID_FILE_ATTRIBUTES) {
    const HRESULT missing = HRESULT_FROM_WIN32(GetLastError());
    PrintTo(stderr, L"framegrab: cannot open '%ls': %ls\n", options.inputPath, ErrorText(missing).c_str());
    return kExitFailure;
  }
  const DWORD writable = CheckWritable(options.outPath);
  if (writable != ERROR_SUCCESS) {
    PrintTo(stderr, L"framegrab: cannot write '%ls': %ls\n", options.outPath,
            ErrorText(HRESULT_FROM_WIN32(writable)).c_str());
    return kExitFailure;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    PrintTo(stderr, L"framegrab: COM is not available\n");
    return kExitFailure;
  }
  const int result = Capture(options);
  CoUninitialize();
  return result;
}
