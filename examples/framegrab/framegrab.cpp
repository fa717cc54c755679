// framegrab: captures one frame through the VelKestravindlor filter and writes it
// to a picture file.
//
//   framegrab [--frames N] [--format rgb32|yuv420] [--out FILE.png|.bmp|.yuv] [INPUT.avi]
//
// With an uncompressed AVI file the graph is
//   File Source (Async) -> AVI Splitter -> VelKestravindlor -> Sample Grabber -> Null Renderer
// and it runs without a clock, as fast as the filters go. Without a file the first
// video capture device takes the place of the first two filters. The Sample Grabber
// only counts frames: the filter passes every input sample on, so its callback runs
// once per captured frame, on the streaming thread, before the next frame is
// converted. That is the moment to copy frame N out of the filter.
//
// The module must be registered first: regsvr32 VelKestravindlor.ax
#include <windows.h>

#include <dshow.h>
#include <dvdmedia.h>
#include <qedit.h>
#include <wincodec.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "frame_capture.h"

// Defined in strmiids; qedit.h declares only their interfaces.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace {

// Holds one COM reference and releases it at the end of its scope.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (m_p) m_p->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* operator->() const { return m_p; }
  T* get() const { return m_p; }
  T** out() { return &m_p; }
  void** outVoid() { return reinterpret_cast<void**>(&m_p); }

 private:
  T* m_p = nullptr;
};

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// How long a source may take to deliver the frames asked for.
constexpr DWORD kTimeoutMs = 30000;

enum class PictureKind { kPng, kBmp, kYuv };

struct Options {
  long frames = 1;
  LONG captureFormat = FRAME_CAPTURE_RGB32;
  const wchar_t* outPath = nullptr;
  const wchar_t* inputPath = nullptr;
  PictureKind kind = PictureKind::kPng;
};

struct Frame {
  LONG width = 0;
  LONG height = 0;  // rows of the picture: the filter drops an odd last row
  std::vector<BYTE> bytes;
};

int Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "framegrab: %s (error 0x%08lX)\n", what, static_cast<unsigned long>(hr));
  return kExitFailure;
}

void PrintUsage() {
  std::fprintf(stderr,
               "usage: framegrab [--frames N] [--format rgb32|yuv420] [--out FILE.png|.bmp|.yuv] [INPUT.avi]\n"
               "  Captures frame N (default 1) of an uncompressed AVI file, or of the first\n"
               "  video capture device when no file is given, and writes it to FILE\n"
               "  (default frame.png, or frame.yuv for yuv420). PNG and BMP take rgb32,\n"
               "  .yuv takes yuv420 (planes Y, V, U).\n");
}

bool EndsWith(const wchar_t* text, const wchar_t* suffix) {
  const size_t length = wcslen(text);
  const size_t suffixLength = wcslen(suffix);
  return length >= suffixLength && _wcsicmp(text + length - suffixLength, suffix) == 0;
}

// False, with a message, for anything that is not a valid command line.
bool ParseOptions(int argc, wchar_t** argv, Options* options) {
  bool formatGiven = false;
  for (int i = 1; i < argc; ++i) {
    const wchar_t* arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (wcscmp(arg, L"--frames") == 0 && hasValue) {
      wchar_t* end = nullptr;
      options->frames = wcstol(argv[++i], &end, 10);
      if (*end != L'\0' || options->frames < 1 || options->frames > 1000000) {
        std::fprintf(stderr, "framegrab: --frames takes a number from 1 to 1000000\n");
        return false;
      }
    } else if (wcscmp(arg, L"--format") == 0 && hasValue) {
      const wchar_t* name = argv[++i];
      if (wcscmp(name, L"rgb32") == 0) {
        options->captureFormat = FRAME_CAPTURE_RGB32;
      } else if (wcscmp(name, L"yuv420") == 0) {
        options->captureFormat = FRAME_CAPTURE_YUV420;
      } else {
        std::fprintf(stderr, "framegrab: --format takes rgb32 or yuv420\n");
        return false;
      }
      formatGiven = true;
    } else if (wcscmp(arg, L"--out") == 0 && hasValue) {
      options->outPath = argv[++i];
    } else if (arg[0] == L'-' || options->inputPath) {
      std::fprintf(stderr, "framegrab: unexpected argument '%ls'\n", arg);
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
    std::fprintf(stderr, "framegrab: the output file must end in .png, .bmp or .yuv\n");
    return false;
  }
  const bool planar = options->captureFormat == FRAME_CAPTURE_YUV420;
  if (planar != (options->kind == PictureKind::kYuv)) {
    std::fprintf(stderr, "framegrab: .png and .bmp take --format rgb32, .yuv takes --format yuv420\n");
    return false;
  }
  if (options->inputPath && GetFileAttributesW(options->inputPath) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "framegrab: cannot open '%ls'\n", options->inputPath);
    return false;
  }
  return true;
}

// Counts the samples leaving the capture filter and copies frame N out of it
// while the streaming thread waits for the callback to return.
class FrameCounter : public ISampleGrabberCB {
 public:
  FrameCounter(IFrameCapture* capture, long wanted, std::vector<BYTE>* destination)
      : m_capture(capture), m_wanted(wanted), m_destination(destination) {
    m_captured = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~FrameCounter() { CloseHandle(m_captured); }
  FrameCounter(const FrameCounter&) = delete;
  FrameCounter& operator=(const FrameCounter&) = delete;

  HANDLE CapturedEvent() const { return m_captured; }
  long Count() const { return m_count; }
  HRESULT Result() const { return m_result; }
  LARGE_INTEGER CapturedAt() const { return m_capturedAt; }

  // The object lives on the stack of main(), longer than the graph.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
      *ppv = static_cast<ISampleGrabberCB*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP SampleCB(double, IMediaSample*) override {
    if (++m_count != m_wanted) return S_OK;
    // A new input format would have resized the buffer past the size that
    // main() reserved from the connection type.
    LONG changed = 0;
    m_capture->GetFormatChanged(&changed);
    ULONG copied = 0;
    m_result = changed ? VFW_E_CHANGING_FORMAT : m_capture->CopyFrame(m_destination->data(), &copied);
    QueryPerformanceCounter(&m_capturedAt);
    SetEvent(m_captured);
    return S_OK;
  }
  STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

 private:
  IFrameCapture* const m_capture;
  const long m_wanted;
  std::vector<BYTE>* const m_destination;
  HANDLE m_captured;
  volatile long m_count = 0;
  volatile HRESULT m_result = E_PENDING;
  LARGE_INTEGER m_capturedAt = {};
};

HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name, IBaseFilter** filter) {
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(filter));
  if (SUCCEEDED(hr)) hr = graph->AddFilter(*filter, name);
  return hr;
}

// The first pin of `filter` in `direction`: each filter this program connects
// downstream has one input pin.
HRESULT FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** found) {
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(pins.out());
  if (FAILED(hr)) return hr;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION pinDirection;
    if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
      *found = pin;
      return S_OK;
    }
    pin->Release();
  }
  return VFW_E_NOT_FOUND;
}

// Connects the first output pin of `upstream` that `downstream` accepts; the
// graph may put a decoder in between (a camera that sends compressed video).
HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream) {
  ComPtr<IPin> input;
  HRESULT hr = FirstPin(downstream, PINDIR_INPUT, input.out());
  if (FAILED(hr)) return hr;
  ComPtr<IEnumPins> pins;
  hr = upstream->EnumPins(pins.out());
  if (FAILED(hr)) return hr;
  HRESULT result = VFW_E_CANNOT_CONNECT;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
      result = graph->Connect(pin, input.get());
    }
    pin->Release();
    if (SUCCEEDED(result)) return result;
  }
  return result;
}

HRESULT AddFileSource(IGraphBuilder* graph, const wchar_t* path, IBaseFilter** splitter) {
  ComPtr<IBaseFilter> reader;
  HRESULT hr = AddFilter(graph, CLSID_AsyncReader, L"File Source (Async)", reader.out());
  ComPtr<IFileSourceFilter> file;
  if (SUCCEEDED(hr)) hr = reader->QueryInterface(IID_IFileSourceFilter, file.outVoid());
  if (SUCCEEDED(hr)) hr = file->Load(path, nullptr);
  if (SUCCEEDED(hr)) hr = AddFilter(graph, CLSID_AviSplitter, L"AVI Splitter", splitter);
  if (SUCCEEDED(hr)) hr = ConnectFilters(graph, reader.get(), *splitter);
  return hr;
}

// S_FALSE when the machine has no video capture device.
HRESULT AddFirstCaptureDevice(IGraphBuilder* graph, IBaseFilter** device) {
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.outVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.out(), 0);
  if (hr != S_OK) return hr;
  ComPtr<IMoniker> first;
  if (monikers->Next(1, first.out(), nullptr) != S_OK) return S_FALSE;
  hr = first->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(device));
  if (SUCCEEDED(hr)) hr = graph->AddFilter(*device, L"Video capture device");
  return hr;
}

// Width and bitmap height of the frame the filter was connected with.
HRESULT ConnectedFrameSize(IBaseFilter* capture, LONG* width, LONG* height) {
  ComPtr<IPin> input;
  HRESULT hr = FirstPin(capture, PINDIR_INPUT, input.out());
  if (FAILED(hr)) return hr;
  AM_MEDIA_TYPE type;
  hr = input->ConnectionMediaType(&type);
  if (FAILED(hr)) return hr;
  const BITMAPINFOHEADER* header = nullptr;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    header = &reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    header = &reinterpret_cast<VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  }
  hr = header && header->biWidth > 0 && header->biHeight > 0 ? S_OK : VFW_E_INVALIDMEDIATYPE;
  if (header) {
    *width = header->biWidth;
    *height = header->biHeight;
  }
  CoTaskMemFree(type.pbFormat);
  if (type.pUnk) type.pUnk->Release();
  return hr;
}

// Bytes the filter keeps for a frame of the connected size in `captureFormat`.
size_t CaptureSize(LONG captureFormat, LONG width, LONG height) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  return captureFormat == FRAME_CAPTURE_YUV420 ? pixels * 3 / 2 : pixels * 4;
}

bool WriteFileBytes(const wchar_t* path, const void* data, size_t size) {
  FILE* file = _wfopen(path, L"wb");
  if (!file) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// The capture's 32-bit pixels as a bottom-up 32-bit BMP, the form every viewer reads.
HRESULT WriteBmp(const wchar_t* path, const Frame& frame) {
  const DWORD rowBytes = static_cast<DWORD>(frame.width) * 4;
  const DWORD pixelBytes = rowBytes * static_cast<DWORD>(frame.height);
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + pixelBytes;
  info.biSize = sizeof(info);
  info.biWidth = frame.width;
  info.biHeight = frame.height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  info.biSizeImage = pixelBytes;

  std::vector<BYTE> bytes(file.bfSize);
  memcpy(bytes.data(), &file, sizeof(file));
  memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
  for (LONG row = 0; row < frame.height; ++row) {
    memcpy(bytes.data() + file.bfOffBits + row * rowBytes,
           frame.bytes.data() + (frame.height - 1 - row) * rowBytes, rowBytes);
  }
  return WriteFileBytes(path, bytes.data(), bytes.size()) ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

// PNG through the Windows Imaging Component, as opaque 24-bit pixels: the fourth
// byte of the capture carries no meaning.
HRESULT WritePng(const wchar_t* path, const Frame& frame) {
  const UINT stride = static_cast<UINT>(frame.width) * 3;
  std::vector<BYTE> pixels(static_cast<size_t>(stride) * frame.height);
  for (size_t i = 0, pixelCount = pixels.size() / 3; i < pixelCount; ++i) {
    memcpy(&pixels[i * 3], &frame.bytes[i * 4], 3);
  }

  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.outVoid());
  ComPtr<IWICStream> stream;
  if (SUCCEEDED(hr)) hr = factory->CreateStream(stream.out());
  if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path, GENERIC_WRITE);
  ComPtr<IWICBitmapEncoder> encoder;
  if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
  ComPtr<IWICBitmapFrameEncode> picture;
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(picture.out(), nullptr);
  if (SUCCEEDED(hr)) hr = picture->Initialize(nullptr);
  if (SUCCEEDED(hr)) hr = picture->SetSize(static_cast<UINT>(frame.width), static_cast<UINT>(frame.height));
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (SUCCEEDED(hr)) hr = picture->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && format != GUID_WICPixelFormat24bppBGR) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(hr)) {
    hr = picture->WritePixels(static_cast<UINT>(frame.height), stride, static_cast<UINT>(pixels.size()),
                              pixels.data());
  }
  if (SUCCEEDED(hr)) hr = picture->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  return hr;
}

// The planes Y, V, U as the filter keeps them; the buffer's spare bytes of an
// odd-height frame are left out.
HRESULT WriteYuv(const wchar_t* path, const Frame& frame) {
  const size_t luma = static_cast<size_t>(frame.width) * frame.height;
  const size_t chroma = static_cast<size_t>(frame.width / 2) * (frame.height / 2);
  return WriteFileBytes(path, frame.bytes.data(), luma + 2 * chroma) ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

// Runs the graph until frame N has been copied (and, with `untilEnd`, until the
// stream has ended too), or the time is up; `captured` tells whether the
// callback copied the frame. A file is always played to its end: stopping a graph
// while its end of stream travels downstream is a race some filters lose.
HRESULT RunUntilCaptured(IGraphBuilder* graph, const FrameCounter& counter, bool untilEnd, bool* captured) {
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  HRESULT hr = graph->QueryInterface(IID_IMediaControl, control.outVoid());
  if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaEvent, events.outVoid());
  HANDLE eventHandle = nullptr;
  if (SUCCEEDED(hr)) hr = events->GetEventHandle(reinterpret_cast<OAEVENT*>(&eventHandle));
  if (SUCCEEDED(hr)) hr = control->Run();
  if (FAILED(hr)) return hr;

  const DWORD start = GetTickCount();
  bool ended = false;
  *captured = false;
  while (!ended && !(*captured && !untilEnd)) {
    const HANDLE handles[] = {counter.CapturedEvent(), eventHandle};
    WaitForMultipleObjects(2, handles, FALSE, 100);
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
      events->FreeEventParams(code, param1, param2);
      if (code == EC_COMPLETE) ended = true;
      if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED) {
        hr = static_cast<HRESULT>(param1);
        ended = true;
      }
    }
    if (GetTickCount() - start > kTimeoutMs) ended = true;
    // Read after the events: frame N is copied before the end of the stream is
    // reported, so an ended file never hides it.
    *captured = WaitForSingleObject(counter.CapturedEvent(), 0) == WAIT_OBJECT_0;
  }
  control->Stop();
  return hr;
}

int Capture(const Options& options) {
  ComPtr<IBaseFilter> capture;
  HRESULT hr = CoCreateInstance(CLSID_FrameCaptureFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                capture.outVoid());
  if (hr == REGDB_E_CLASSNOTREG) {
    std::fprintf(stderr, "framegrab: the filter is not registered: run regsvr32 VelKestravindlor.ax\n");
    return kExitFailure;
  }
  if (FAILED(hr)) return Fail("cannot create the VelKestravindlor filter", hr);
  ComPtr<IFrameCapture> frames;
  hr = capture->QueryInterface(IID_IFrameCapture, frames.outVoid());
  if (SUCCEEDED(hr)) hr = frames->SetCaptureFormat(options.captureFormat);
  if (FAILED(hr)) return Fail("the filter refused the capture format", hr);

  ComPtr<IGraphBuilder> graph;
  hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.outVoid());
  if (SUCCEEDED(hr)) hr = graph->AddFilter(capture.get(), L"VelKestravindlor");
  if (FAILED(hr)) return Fail("cannot create the filter graph", hr);

  ComPtr<IBaseFilter> source;
  if (options.inputPath) {
    hr = AddFileSource(graph.get(), options.inputPath, source.out());
    if (FAILED(hr)) return Fail("cannot read the AVI file", hr);
    // Without a clock the file's frames go through as fast as they are converted.
    ComPtr<IMediaFilter> timing;
    hr = graph->QueryInterface(IID_IMediaFilter, timing.outVoid());
    if (SUCCEEDED(hr)) hr = timing->SetSyncSource(nullptr);
    if (FAILED(hr)) return Fail("cannot switch the graph's clock off", hr);
  } else {
    hr = AddFirstCaptureDevice(graph.get(), source.out());
    if (hr == S_FALSE) {
      std::fprintf(stderr, "framegrab: no input file given and no video capture device found\n");
      return kExitFailure;
    }
    if (FAILED(hr)) return Fail("cannot open the video capture device", hr);
  }

  ComPtr<IBaseFilter> grabber, renderer;
  hr = ConnectFilters(graph.get(), source.get(), capture.get());
  if (FAILED(hr)) return Fail("the source offers no video format the filter accepts", hr);
  hr = AddFilter(graph.get(), CLSID_SampleGrabber, L"Sample Grabber", grabber.out());
  if (SUCCEEDED(hr)) hr = AddFilter(graph.get(), CLSID_NullRenderer, L"Null Renderer", renderer.out());
  if (SUCCEEDED(hr)) hr = ConnectFilters(graph.get(), capture.get(), grabber.get());
  if (SUCCEEDED(hr)) hr = ConnectFilters(graph.get(), grabber.get(), renderer.get());
  if (FAILED(hr)) return Fail("cannot connect the Sample Grabber and the Null Renderer", hr);

  Frame frame;
  LONG bitmapHeight = 0;
  hr = ConnectedFrameSize(capture.get(), &frame.width, &bitmapHeight);
  if (FAILED(hr)) return Fail("the connected video format has no usable frame size", hr);
  frame.height = bitmapHeight & ~1;
  frame.bytes.resize(CaptureSize(options.captureFormat, frame.width, bitmapHeight));

  FrameCounter counter(frames.get(), options.frames, &frame.bytes);
  ComPtr<ISampleGrabber> sampleGrabber;
  hr = grabber->QueryInterface(IID_ISampleGrabber, sampleGrabber.outVoid());
  if (SUCCEEDED(hr)) hr = sampleGrabber->SetCallback(&counter, 0);
  if (FAILED(hr)) return Fail("cannot watch the Sample Grabber", hr);

  LARGE_INTEGER frequency, started, finished;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  bool captured = false;
  hr = RunUntilCaptured(graph.get(), counter, options.inputPath != nullptr, &captured);
  QueryPerformanceCounter(&finished);
  sampleGrabber->SetCallback(nullptr, 0);
  if (FAILED(hr)) return Fail("the graph stopped with an error", hr);

  if (captured) {
    hr = counter.Result();
  } else if (options.inputPath && counter.Count() > 0) {
    // The file ended before frame N: the filter still holds its last frame.
    std::printf("the file has %ld frames; capturing the last one\n", counter.Count());
    ULONG copied = 0;
    hr = frames->CopyFrame(frame.bytes.data(), &copied);
  } else {
    std::fprintf(stderr, "framegrab: no frame arrived\n");
    return kExitFailure;
  }
  if (FAILED(hr)) return Fail("cannot copy the frame out of the filter", hr);

  switch (options.kind) {
    case PictureKind::kPng: hr = WritePng(options.outPath, frame); break;
    case PictureKind::kBmp: hr = WriteBmp(options.outPath, frame); break;
    case PictureKind::kYuv: hr = WriteYuv(options.outPath, frame); break;
  }
  if (FAILED(hr)) return Fail("cannot write the picture", hr);

  if (captured) finished = counter.CapturedAt();
  const double milliseconds = 1000.0 * static_cast<double>(finished.QuadPart - started.QuadPart) /
                              static_cast<double>(frequency.QuadPart);
  std::printf("captured frame %ld: %ld x %ld, %s, in %.1f ms -> %ls\n",
              captured ? options.frames : counter.Count(), frame.width, frame.height,
              options.captureFormat == FRAME_CAPTURE_YUV420 ? "planar YUV 4:2:0 (Y, V, U)" : "32-bit RGB",
              milliseconds, options.outPath);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    PrintUsage();
    return kExitUsage;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fprintf(stderr, "framegrab: COM is not available\n");
    return kExitFailure;
  }
  const int result = Capture(options);
  CoUninitialize();
  return result;
}
