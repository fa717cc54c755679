/* save_frames in C: five consecutive frames of a video, through the
 * VelKestravindlor capture filter, saved as frame-1.bmp ... frame-5.bmp in the
 * current folder. The same program as save_frames.cpp, through the vtable
 * macros (COBJMACROS) that C programs use.
 *
 *   save_frames_c VIDEO_FILE   frames from the start of a file the system can play
 *   save_frames_c              frames of the first video capture device
 *
 * The filter must be registered first (install.cmd, see README.txt).
 *
 * Build, from this folder (x86_64-w64-mingw32-gcc makes a 64-bit program,
 * i686-w64-mingw32-gcc a 32-bit one; -static puts the compiler's own runtime in
 * the program, which then needs no DLL beside it):
 *   x86_64-w64-mingw32-gcc -O2 -municode -I../include save_frames.c ../include/frame_capture_i.c
 *       -o save_frames_c.exe -static -lstrmiids -lole32 -loleaut32 -luuid
 * MSVC, from a Developer Command Prompt of the bitness you want:
 *   cl /nologo /O2 /I..\include /Fe:save_frames_c.exe save_frames.c ..\include\frame_capture_i.c
 *       ole32.lib oleaut32.lib strmiids.lib
 * or CMake with CMakeLists.txt beside this file. */
#define COBJMACROS
#include <windows.h>

#include <dshow.h> /* before frame_capture.h: the graph interfaces */

#include <stdio.h>
#include <stdlib.h>

#include "frame_capture.h"

#define FRAMES_TO_SAVE 5
#define WAIT_MS 10000 /* longer without a frame: the source is stuck */

/* The first pin of `filter` in `direction`, or NULL. */
static IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  IEnumPins* pins = NULL;
  IPin* pin = NULL;
  if (FAILED(IBaseFilter_EnumPins(filter, &pins))) return NULL;
  while (IEnumPins_Next(pins, 1, &pin, NULL) == S_OK) {
    PIN_DIRECTION pinDirection;
    if (SUCCEEDED(IPin_QueryDirection(pin, &pinDirection)) && pinDirection == direction) break;
    IPin_Release(pin);
    pin = NULL;
  }
  IEnumPins_Release(pins);
  return pin;
}

/* Connects the first output pin of `from` to the first input pin of `to`. An
 * intelligent connection lets the graph put the filters in between that it
 * needs (a splitter, a decoder); a direct one allows none. */
static HRESULT ConnectPins(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to, BOOL intelligent) {
  IPin* output = FirstPin(from, PINDIR_OUTPUT);
  IPin* input = FirstPin(to, PINDIR_INPUT);
  HRESULT hr = E_FAIL;
  if (output && input) {
    hr = intelligent ? IGraphBuilder_Connect(graph, output, input)
                     : IGraphBuilder_ConnectDirect(graph, output, input, NULL);
  }
  if (output) IPin_Release(output);
  if (input) IPin_Release(input);
  return hr;
}

/* The first video capture device, added to the graph; S_FALSE when there is none. */
static HRESULT AddFirstCaptureDevice(IGraphBuilder* graph, IBaseFilter** device) {
  ICreateDevEnum* devices = NULL;
  IEnumMoniker* monikers = NULL;
  IMoniker* first = NULL;
  HRESULT hr =
      CoCreateInstance(&CLSID_SystemDeviceEnum, NULL, CLSCTX_INPROC_SERVER, &IID_ICreateDevEnum, (void**)&devices);
  if (FAILED(hr)) return hr;
  hr = ICreateDevEnum_CreateClassEnumerator(devices, &CLSID_VideoInputDeviceCategory, &monikers, 0);
  ICreateDevEnum_Release(devices);
  if (hr != S_OK) return S_FALSE; /* the category is empty */
  hr = IEnumMoniker_Next(monikers, 1, &first, NULL) == S_OK ? S_OK : S_FALSE;
  IEnumMoniker_Release(monikers);
  if (hr != S_OK) return hr;
  hr = IMoniker_BindToObject(first, NULL, NULL, &IID_IBaseFilter, (void**)device);
  IMoniker_Release(first);
  if (SUCCEEDED(hr)) hr = IGraphBuilder_AddFilter(graph, *device, L"Video capture device");
  return hr;
}

/* A 32-bit BMP of the frame's visible rectangle (decoders may hand on a bitmap
 * larger than the picture), the rows as the filter gives them, top row first
 * (a negative height says so). */
static BOOL SaveBmp(const wchar_t* path, const BYTE* pixels, const FrameCaptureInfo* info) {
  const LONG width = info->visibleRight - info->visibleLeft;
  const LONG height = info->visibleBottom - info->visibleTop;
  BITMAPINFOHEADER header = {0};
  BITMAPFILEHEADER file = {0};
  FILE* out;
  BOOL written;
  LONG row;
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = -height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = (DWORD)width * 4 * (DWORD)height;
  file.bfType = 0x4D42; /* "BM" */
  file.bfOffBits = sizeof(file) + sizeof(header);
  file.bfSize = file.bfOffBits + header.biSizeImage;

  out = _wfopen(path, L"wb");
  if (!out) return FALSE;
  written = fwrite(&file, sizeof(file), 1, out) == 1 && fwrite(&header, sizeof(header), 1, out) == 1;
  for (row = info->visibleTop; written && row < info->visibleBottom; ++row) {
    const BYTE* first = pixels + (size_t)row * info->stride + (size_t)info->visibleLeft * 4;
    written = fwrite(first, 4, width, out) == (size_t)width;
  }
  return fclose(out) == 0 && written;
}

/* Builds the graph: source -> [whatever the graph needs] -> the capture filter
 * -> Null Renderer. The filter passes every sample on without a picture, so a
 * Null Renderer ends the graph; connected directly, nothing comes between. */
static HRESULT BuildGraph(IGraphBuilder* graph, IBaseFilter* filter, const wchar_t* file) {
  IBaseFilter* source = NULL;
  IBaseFilter* renderer = NULL;
  HRESULT hr =
      file ? IGraphBuilder_AddSourceFilter(graph, file, L"Source", &source) : AddFirstCaptureDevice(graph, &source);
  if (hr == S_FALSE) {
    fprintf(stderr, "save_frames: no file given and no video capture device found\n");
    return E_FAIL;
  }
  if (SUCCEEDED(hr)) hr = ConnectPins(graph, source, filter, TRUE);
  if (source) IBaseFilter_Release(source);
  if (FAILED(hr)) {
    fprintf(stderr, "save_frames: no video the filter takes (error 0x%08lX)\n", (unsigned long)hr);
    return hr;
  }
  hr = CoCreateInstance(&CLSID_NullRenderer, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter, (void**)&renderer);
  if (SUCCEEDED(hr)) hr = IGraphBuilder_AddFilter(graph, renderer, L"Null Renderer");
  if (SUCCEEDED(hr)) hr = ConnectPins(graph, filter, renderer, FALSE);
  if (renderer) IBaseFilter_Release(renderer);
  if (FAILED(hr)) {
    fprintf(stderr, "save_frames: cannot connect the Null Renderer (error 0x%08lX)\n", (unsigned long)hr);
  }
  return hr;
}

/* One copied frame: its pixels and its record. */
typedef struct Frame {
  BYTE* pixels;
  ULONG capacity;
  FrameCaptureInfo info;
} Frame;

/* The latest frame into `frame`, its buffer grown to what the record asks. */
static HRESULT CopyLatestFrame(IFrameCapture2* capture, Frame* frame) {
  HRESULT hr;
  do {
    frame->info.size = sizeof(frame->info); /* before every call: the record can grow */
    hr = IFrameCapture2_CopyFrameEx(capture, frame->pixels, frame->capacity, &frame->info);
    if (hr == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) {
      BYTE* larger = (BYTE*)realloc(frame->pixels, frame->info.frameBytes);
      if (!larger) return E_OUTOFMEMORY;
      frame->pixels = larger;
      frame->capacity = frame->info.frameBytes;
    }
  } while (hr == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  return hr;
}

/* Runs the graph and copies the next FRAMES_TO_SAVE frames. One missed while the
 * loop was busy (the sequence numbers say so) starts the count again. */
static HRESULT CaptureFrames(IMediaControl* control, IFrameCapture2* capture, Frame* frames) {
  HRESULT hr = IMediaControl_Run(control);
  ULONGLONG seen = 0; /* the sequence of the frame we have; 0: none yet */
  int count = 0;
  while (SUCCEEDED(hr) && count < FRAMES_TO_SAVE) {
    /* S_OK once a frame newer than `seen` is in; FRAME_CAPTURE_E_TIMEOUT, or
     * FRAME_CAPTURE_E_NO_MORE_FRAMES when the stream has ended or stopped. */
    hr = IFrameCapture2_WaitForFrame(capture, seen, WAIT_MS, &seen);
    if (SUCCEEDED(hr)) hr = CopyLatestFrame(capture, &frames[count]);
    if (FAILED(hr)) break;
    if (count > 0 && frames[count].info.sequence != frames[count - 1].info.sequence + 1) {
      Frame missed = frames[0];
      frames[0] = frames[count];
      frames[count] = missed;
      count = 0;
    }
    seen = frames[count].info.sequence;
    ++count;
  }
  IMediaControl_Stop(control);
  if (hr == FRAME_CAPTURE_E_TIMEOUT) fprintf(stderr, "save_frames: no frame for %d ms\n", WAIT_MS);
  if (hr == FRAME_CAPTURE_E_NO_MORE_FRAMES) {
    fprintf(stderr, "save_frames: the video ended before five frames\n");
  }
  return FAILED(hr) ? hr : S_OK;
}

static int SaveFrames(const wchar_t* file) {
  IBaseFilter* filter = NULL;
  IFrameCapture2* capture = NULL;
  IGraphBuilder* graph = NULL;
  IMediaControl* control = NULL;
  Frame frames[FRAMES_TO_SAVE] = {{0}};
  int i;
  HRESULT hr =
      CoCreateInstance(&CLSID_FrameCaptureFilter, NULL, CLSCTX_INPROC_SERVER, &IID_IBaseFilter, (void**)&filter);
  if (FAILED(hr)) {
    fprintf(stderr, "save_frames: cannot create the filter: is it registered? (error 0x%08lX)\n", (unsigned long)hr);
    return 1;
  }
  hr = IBaseFilter_QueryInterface(filter, &IID_IFrameCapture2, (void**)&capture);
  /* The capture format is taken at the connection: choose it before. */
  if (SUCCEEDED(hr)) hr = IFrameCapture2_SetCaptureFormat(capture, FRAME_CAPTURE_RGB32);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void**)&graph);
  }
  if (SUCCEEDED(hr)) hr = IGraphBuilder_AddFilter(graph, filter, L"VelKestravindlor");
  if (SUCCEEDED(hr)) hr = BuildGraph(graph, filter, file);
  if (SUCCEEDED(hr)) {
    hr = IGraphBuilder_QueryInterface(graph, &IID_IMediaControl, (void**)&control);
  }
  if (SUCCEEDED(hr)) hr = CaptureFrames(control, capture, frames);
  for (i = 0; SUCCEEDED(hr) && i < FRAMES_TO_SAVE; ++i) {
    wchar_t name[] = L"frame-1.bmp";
    name[6] = (wchar_t)(L'1' + i);
    if (!SaveBmp(name, frames[i].pixels, &frames[i].info)) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    printf("frame %lu: %ld x %ld -> frame-%d.bmp%s\n", (unsigned long)frames[i].info.sequence,
           frames[i].info.visibleRight - frames[i].info.visibleLeft,
           frames[i].info.visibleBottom - frames[i].info.visibleTop, i + 1, SUCCEEDED(hr) ? "" : " failed");
  }
  for (i = 0; i < FRAMES_TO_SAVE; ++i) free(frames[i].pixels);
  if (control) IMediaControl_Release(control);
  if (graph) IGraphBuilder_Release(graph);
  if (capture) IFrameCapture2_Release(capture);
  IBaseFilter_Release(filter);
  return SUCCEEDED(hr) ? 0 : 1;
}

int wmain(int argc, wchar_t** argv) {
  int result;
  if (argc > 2) {
    fprintf(stderr, "usage: save_frames_c [VIDEO_FILE]\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(NULL, COINIT_MULTITHREADED))) return 1;
  result = SaveFrames(argc == 2 ? argv[1] : NULL);
  CoUninitialize();
  return result;
}
