// framegrab: captures one frame through the VelKestravindlor filter and writes it
// to a picture file.
//
//   framegrab [--frame N] [--format rgb32|yuv420] [--out FILE.png|.bmp|.yuv] [INPUT]
//
// With a file the graph is
//   source -> [splitter, decoder] -> VelKestravindlor -> Null Renderer
// where the graph builder picks the source and anything the stream needs to
// reach the filter, and frame N is found by seeking to it while the graph is
// stopped and then pausing (file_capture.h). Without a file the first video capture device takes the place of the
// first two filters; the graph runs and WaitForFrame tells when frame N is in.
// Either way the frame is copied with CopyFrameEx, its geometry comes from the
// FrameCaptureInfo of that very frame, and only its visible rectangle is written.
//
// The module must be registered first: regsvr32 VelKestravindlor.ax
#include <windows.h>

#include <dshow.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "console_text.h"
#include "frame_capture.h"
#include "file_capture.h"
#include "graph_building.h"
#include "picture_files.h"
#include "visible_picture.h"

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
};

int Fail(const wchar_t* what, HRESULT hr) {
  PrintTo(stderr, L"framegrab: %ls (error 0x%08lX)\n", what, static_cast<unsigned long>(hr));
  return kExitFailure;
}

void PrintUsage(FILE* stream) {
  PrintTo(stream,
          L"usage: framegrab [--frame N] [--format rgb32|yuv420] [--out FILE.png|.bmp|.yuv] [INPUT]\n"
          L"  Captures frame N (counted from 1, default 1) of a media file the system can play,\n"
          L"  or of the first video capture device when no file is given, and writes it\n"
          L"  to FILE (default frame.png, or frame.yuv for yuv420). PNG and BMP take\n"
          L"  rgb32, .yuv takes yuv420 (planes Y, V, U). --help prints this.\n");
}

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
    if (wcscmp(arg, L"--help") == 0 || wcscmp(arg, L"-h") == 0) {
      options->help = true;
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

// The system's words for `error`, without the line break they end in.
std::wstring SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text ? text : L"";
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  return message.empty() ? L"error " + std::to_wstring(error) : message;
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
  ComPtr<IMediaControl> control;
  const wchar_t* what = L"";
  HRESULT hr = PauseAtFileFrame(graph, capture, options.inputPath, options.frame, kTimeoutMs, kExitFailure,
                                control.out(), &what);
  if (hr == S_FALSE) return kExitFailure;
  if (SUCCEEDED(hr)) hr = CopyLatestFrame(frames, frame, info);
  if (control.get()) control->Stop();
  if (FAILED(hr)) return Fail(what, hr);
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
    PrintTo(stderr, L"framegrab: the filter is not registered: run regsvr32 VelKestravindlor.ax\n");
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
  frame = VisiblePicture(frame, info);

  switch (options.kind) {
    case PictureKind::kPng: hr = WritePng(options.outPath, frame); break;
    case PictureKind::kBmp: hr = WriteBmp(options.outPath, frame); break;
    case PictureKind::kYuv: hr = WriteYuv(options.outPath, frame); break;
  }
  if (FAILED(hr)) {
    PrintTo(stderr, L"framegrab: cannot write '%ls' (error 0x%08lX)\n", options.outPath,
            static_cast<unsigned long>(hr));
    return kExitFailure;
  }
  // The filter's sequence number shows how many frames were read to get there.
  PrintTo(stdout, L"captured frame %ld: %ld x %ld, %ls, in %.1f ms (%llu read) -> %ls\n", options.frame, frame.width,
          frame.height, info.format == FRAME_CAPTURE_YUV420 ? L"planar YUV 4:2:0 (Y, V, U)" : L"32-bit RGB",
          milliseconds, static_cast<unsigned long long>(info.sequence), options.outPath);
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
  // Both files are looked at before any capture: a run that cannot succeed
  // says so at once.
  if (options.inputPath && GetFileAttributesW(options.inputPath) == INVALID_FILE_ATTRIBUTES) {
    PrintTo(stderr, L"framegrab: cannot open '%ls': %ls\n", options.inputPath, SystemMessage(GetLastError()).c_str());
    PrintUsage(stderr);
    return kExitUsage;
  }
  const DWORD writable = CheckWritable(options.outPath);
  if (writable != ERROR_SUCCESS) {
    PrintTo(stderr, L"framegrab: cannot write '%ls': %ls\n", options.outPath, SystemMessage(writable).c_str());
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
