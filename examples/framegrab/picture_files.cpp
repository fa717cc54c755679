#include "picture_files.h"

#include <wincodec.h>

#include <cstdio>
#include <cstring>

#include "com_ptr.h"

namespace {

// The whole file or none: a write that fails (a full disk) takes the part
// already written away with it, and says why in the system's own code.
HRESULT WriteFileBytes(const wchar_t* path, const void* data, size_t size) {
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD error = ERROR_SUCCESS;
  const BYTE* next = static_cast<const BYTE*>(data);
  for (size_t left = size; left > 0 && error == ERROR_SUCCESS;) {
    const DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, next, chunk, &written, nullptr)) {
      error = GetLastError();
    } else if (written == 0) {
      error = ERROR_WRITE_FAULT;
    }
    next += written;
    left -= written;
  }
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  if (error == ERROR_SUCCESS) return S_OK;
  DeleteFileW(path);
  return HRESULT_FROM_WIN32(error);
}

}  // namespace

DWORD CheckWritable(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  CloseHandle(file);
  if (!existed) DeleteFileW(path);
  return ERROR_SUCCESS;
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
    memcpy(bytes.data() + file.bfOffBits + row * rowBytes, frame.bytes.data() + (frame.height - 1 - row) * frame.stride,
           rowBytes);
  }
  return WriteFileBytes(path, bytes.data(), bytes.size());
}

// PNG through the Windows Imaging Component, as opaque 24-bit pixels: the fourth
// byte of the capture carries no meaning. Encoded in memory first, the file is
// written like the others, whole or not at all.
HRESULT WritePng(const wchar_t* path, const Frame& frame) {
  const UINT stride = static_cast<UINT>(frame.width) * 3;
  std::vector<BYTE> pixels(static_cast<size_t>(stride) * frame.height);
  for (LONG row = 0; row < frame.height; ++row) {
    for (LONG x = 0; x < frame.width; ++x) {
      memcpy(&pixels[row * stride + x * 3], &frame.bytes[row * frame.stride + x * 4], 3);
    }
  }

  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.outVoid());
  ComPtr<IStream> stream;
  if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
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
    hr = picture->WritePixels(static_cast<UINT>(frame.height), stride, static_cast<UINT>(pixels.size()), pixels.data());
  }
  if (SUCCEEDED(hr)) hr = picture->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  HGLOBAL memory = nullptr;
  if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream.get(), &memory);
  STATSTG stat = {};
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  const void* encoded = GlobalLock(memory);
  if (!encoded) return HRESULT_FROM_WIN32(GetLastError());
  hr = WriteFileBytes(path, encoded, static_cast<size_t>(stat.cbSize.QuadPart));
  GlobalUnlock(memory);
  return hr;
}

// The planes Y, V, U exactly as the filter keeps them.
HRESULT WriteYuv(const wchar_t* path, const Frame& frame) {
  return WriteFileBytes(path, frame.bytes.data(), frame.bytes.size());
}
