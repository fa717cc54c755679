// save_frames: five consecutive frames of a video, through the VelKestravindlor
// capture filter, saved as frame-1.bmp ... frame-5.bmp in the current folder.
//
//   save_frames VIDEO_FILE   frames from the start of a file the system can play
//   save_frames              frames of the first video capture device
//
// The filter must be registered first (install.cmd, see README.txt).
//
// Build, from this folder (x86_64-w64-mingw32-g++ makes a 64-bit program,
// i686-w64-mingw32-g++ a 32-bit one; -static puts the compiler's own runtime in
// the program, which then needs no DLL beside it):
//   x86_64-w64-mingw32-g++ -O2 -municode -I../include save_frames.cpp ../include/frame_capture_i.c
//       -o save_frames.exe -static -lstrmiids -lole32 -loleaut32 -luuid
// MSVC, from a Developer Command Prompt of the bitness you want:
//   cl /nologo /EHsc /O2 /I..\include save_frames.cpp ..\include\frame_capture_i.c
//       ole32.lib oleaut32.lib strmiids.lib
// or CMake with CMakeLists.txt beside this file.
#include <windows.h>

#include <dshow.h>  // before frame_capture.h: the graph interfaces

#include <cstdio>
#include <vector>

#include "frame_capture.h"

namespace {

constexpr int kFramesToSave = 5;
constexpr DWORD kWaitMs = 10000;  // longer without a frame: the source is stuck

// The first pin of `filter` in `direction`, or null.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION pinDirection;
    if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) break;
    pin->Release();
    pin = nullptr;
  }
  pins->Release();
  return pin;
}

// Connects the first output pin of `from` to the first input pin of `to`. An
// intelligent connection lets the graph put the filters in between that it
// needs (a splitter, a decoder); a direct one allows none.
HRESULT ConnectPins(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to, bool intelligent) {
  IPin* output = FirstPin(from, PINDIR_OUTPUT);
  IPin* input = FirstPin(to, PINDIR_INPUT);
  HRESULT hr = E_FAIL;
  if (output && input) hr = intelligent ? graph->Connect(output, input) : graph->ConnectDirect(output, input, nullptr);
  if (output) output->Release();
  if (input) input->Release();
  return hr;
}

// The first video capture device, added to the graph; S_FALSE when there is none.
HRESULT AddFirstCaptureDevice(IGraphBuilder* graph, IBaseFilter** device) {
  ICreateDevEnum* devices = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices));
  if (FAILED(hr)) return hr;
  IEnumMoniker* monikers = nullptr;
  hr = devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
  devices->Release();
  if (hr != S_OK) return S_FALSE;  // the category is empty
  IMoniker* first = nullptr;
  hr = monikers->Next(1, &first, nullptr) == S_OK ? S_OK : S_FALSE;
  monikers->Release();
  if (hr != S_OK) return hr;
  hr = first->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(device));
  first->Release();
  if (SUCCEEDED(hr)) hr = graph->AddFilter(*device, L"Video capture device");
  return hr;
}

// A 32-bit BMP of the frame's visible rectangle (decoders may hand on a bitmap
// larger than the picture), the rows as the filter gives them, top row first
// (a negative height says so).
bool SaveBmp(const wchar_t* path, const std::vector<BYTE>& pixels, const FrameCaptureInfo& info) {
  const LONG width = info.visibleRight - info.visibleLeft, height = info.visibleBottom - info.visibleTop;
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = -height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(width) * 4 * static_cast<DWORD>(height);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(file) + sizeof(header);
  file.bfSize = file.bfOffBits + header.biSizeImage;

  FILE* out = _wfopen(path, L"wb");
  if (!out) return false;
  bool written = fwrite(&file, sizeof(file), 1, out) == 1 && fwrite(&header, sizeof(header), 1, out) == 1;
  for (LONG row = info.visibleTop; written && row < info.visibleBottom; ++row) {
    const size_t first = static_cast<size_t>(row) * info.stride + static_cast<size_t>(info.visibleLeft) * 4;
    written = fwrite(&pixels[first], 4, width, out) == static_cast<size_t>(width);
  }
  return fclose(out) == 0 && written;
}

// Builds the graph: source -> [whatever the graph needs] -> the capture filter
// -> Null Renderer. The filter passes every sample on without a picture, so a
// Null Renderer ends the graph; connected directly, nothing comes between.
HRESULT BuildGraph(IGraphBuilder* graph, IBaseFilter* filter, const wchar_t* file) {
  IBaseFilter* source = nullptr;
  HRESULT hr = file ? graph->AddSourceFilter(file, L"Source", &source) : AddFirstCaptureDevice(graph, &source);
  if (hr == S_FALSE) {
    fprintf(stderr, "save_frames: no file given and no video capture device found\n");
    return E_FAIL;
  }
  if (SUCCEEDED(hr)) hr = ConnectPins(graph, source, filter, true);
  if (source) source->Release();
  if (FAILED(hr)) {
    fprintf(stderr, "save_frames: no video the filter takes (error 0x%08lX)\n", static_cast<unsigned long>(hr));
    return hr;
  }
  IBaseFilter* renderer = nullptr;
  hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&renderer));
  if (SUCCEEDED(hr)) hr = graph->AddFilter(renderer, L"Null Renderer");
  if (SUCCEEDED(hr)) hr = ConnectPins(graph, filter, renderer, false);
  if (renderer) renderer->Release();
  if (FAILED(hr))
    fprintf(stderr, "save_frames: cannot connect the Null Renderer (error 0x%08lX)\n", static_cast<unsigned long>(hr));
  return hr;
}

// Runs the graph and copies the next kFramesToSave frames. One missed while the
// loop was busy (the sequence numbers say so) starts the count again.
HRESULT CaptureFrames(IMediaControl* control, IFrameCapture2* capture, std::vector<BYTE> (&frames)[kFramesToSave],
                      FrameCaptureInfo (&infos)[kFramesToSave]) {
  HRESULT hr = control->Run();
  ULONGLONG seen = 0;  // the sequence of the frame we have; 0: none yet
  int count = 0;
  while (SUCCEEDED(hr) && count < kFramesToSave) {
    // S_OK once a frame newer than `seen` is in; FRAME_CAPTURE_E_TIMEOUT, or
    // FRAME_CAPTURE_E_NO_MORE_FRAMES when the stream has ended or stopped.
    hr = capture->WaitForFrame(seen, kWaitMs, &seen);
    if (FAILED(hr)) break;
    std::vector<BYTE>& pixels = frames[count];
    FrameCaptureInfo& info = infos[count];
    do {
      info.size = sizeof(info);  // before every call: the record can grow in later versions
      hr = capture->CopyFrameEx(pixels.data(), static_cast<ULONG>(pixels.size()), &info);
      if (hr == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) pixels.resize(info.frameBytes);  // as it says
    } while (hr == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    if (FAILED(hr)) break;
    if (count > 0 && info.sequence != infos[count - 1].sequence + 1) {
      infos[0] = info;
      frames[0].swap(pixels);
      count = 0;
    }
    seen = info.sequence;
    ++count;
  }
  control->Stop();
  if (hr == FRAME_CAPTURE_E_TIMEOUT)
    fprintf(stderr, "save_frames: no frame for %lu ms\n", static_cast<unsigned long>(kWaitMs));
  if (hr == FRAME_CAPTURE_E_NO_MORE_FRAMES) fprintf(stderr, "save_frames: the video ended before five frames\n");
  return FAILED(hr) ? hr : S_OK;
}

int SaveFrames(const wchar_t* file) {
  IBaseFilter* filter = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FrameCaptureFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&filter));
  if (FAILED(hr)) {
    fprintf(stderr, "save_frames: cannot create the filter: is it registered? (error 0x%08lX)\n",
            static_cast<unsigned long>(hr));
    return 1;
  }
  IFrameCapture2* capture = nullptr;
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  hr = filter->QueryInterface(IID_IFrameCapture2, reinterpret_cast<void**>(&capture));
  // The capture format is taken at the connection: choose it before.
  if (SUCCEEDED(hr)) hr = capture->SetCaptureFormat(FRAME_CAPTURE_RGB32);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          reinterpret_cast<void**>(&graph));
  }
  if (SUCCEEDED(hr)) hr = graph->AddFilter(filter, L"VelKestravindlor");
  if (SUCCEEDED(hr)) hr = BuildGraph(graph, filter, file);
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));

  std::vector<BYTE> frames[kFramesToSave];
  FrameCaptureInfo infos[kFramesToSave] = {};
  if (SUCCEEDED(hr)) hr = CaptureFrames(control, capture, frames, infos);
  for (int i = 0; SUCCEEDED(hr) && i < kFramesToSave; ++i) {
    wchar_t name[] = L"frame-1.bmp";
    name[6] = static_cast<wchar_t>(L'1' + i);
    if (!SaveBmp(name, frames[i], infos[i])) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    printf("frame %llu: %ld x %ld -> %ls%s\n", infos[i].sequence, infos[i].visibleRight - infos[i].visibleLeft,
           infos[i].visibleBottom - infos[i].visibleTop, name, SUCCEEDED(hr) ? "" : " failed");
  }
  if (control) control->Release();
  if (graph) graph->Release();
  if (capture) capture->Release();
  filter->Release();
  return SUCCEEDED(hr) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 2) {
    fprintf(stderr, "usage: save_frames [VIDEO_FILE]\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  const int result = SaveFrames(argc == 2 ? argv[1] : nullptr);
  CoUninitialize();
  return result;
}
