#include "picture_files.h"

#include <wincodec.h>

#include <cstdio>
#include <cstring>

#include "com_ptr.h"

namespace {

bool WriteFileBytes(const wchar_t* path, const void* data, size_t size) {
  FILE* file = _wfopen(path, L"wb");
  if (!file) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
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
  return WriteFileBytes(path, bytes.data(), bytes.size()) ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

// PNG through the Windows Imaging Component, as opaque 24-bit pixels: the fourth
// byte of the capture carries no meaning.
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
    hr = picture->WritePixels(static_cast<UINT>(frame.height), stride, static_cast<UINT>(pixels.size()), pixels.data());
  }
  if (SUCCEEDED(hr)) hr = picture->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  return hr;
}

// The planes Y, V, U exactly as the filter keeps them.
HRESULT WriteYuv(const wchar_t* path, const Frame& frame) {
  return WriteFileBytes(path, frame.bytes.data(), frame.bytes.size()) ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}
