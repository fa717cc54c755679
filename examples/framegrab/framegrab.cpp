// framegrab: captures frames through the VelKestravindlor filter and writes them
// to picture files (messages.cpp has the usage).
//
// With a file the graph is
//   source -> [splitter, decoder] -> VelKestravindlor -> Null Renderer
// where the graph builder picks the source and anything the stream needs to
// reach the filter; a frame is found by seeking to it while the graph is
// stopped and then pausing, the frames of --count in one run through the
// filter's frame queue (file_capture.h). Without a file a video capture
// device takes the place of the first filters (device_capture.h). Either way
// each frame is copied with CopyFrameEx, its geometry comes from the
// FrameCaptureInfo of that very frame, and only its visible rectangle is
// written (frame_output.h).
//
// The module must be registered first: regsvr32 VelKestravindlor.ax
#include <windows.h>

#include <dshow.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "command_line.h"
#include "console_text.h"
#include "device_capture.h"
#include "device_selection.h"
#include "file_capture.h"
#include "frame_capture.h"
#include "frame_copy.h"
#include "frame_output.h"
#include "messages.h"
#include "output_names.h"
#include "picture_files.h"

namespace {

constexpr int kExitUsage = 2;

double MillisecondsSince(const LARGE_INTEGER& started) {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart - started.QuadPart) / static_cast<double>(frequency.QuadPart);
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
  if (options.matrix != FRAME_CAPTURE_MATRIX_AUTO || options.range != FRAME_CAPTURE_RANGE_AUTO) {
    ComPtr<IFrameCapture4> colours;
    hr = capture->QueryInterface(IID_IFrameCapture4, colours.outVoid());
    if (FAILED(hr)) return Fail(L"the registered VelKestravindlor.ax is older than framegrab (no IFrameCapture4)", hr);
    hr = colours->SetColorimetry(options.matrix, options.range);
    if (FAILED(hr)) return Fail(L"the filter refused the matrix or range", hr);
  }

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
  // Not an error, and nothing on stdout, where a script reads the list.
  if (names.empty()) PrintTo(stderr, L"framegrab: no video capture device found\n");
  for (size_t i = 0; i < names.size(); ++i) PrintTo(stdout, L"%zu: %ls\n", i, names[i].c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    PrintTo(stderr, L"%ls", kUsageHint);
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
