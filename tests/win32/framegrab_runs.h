// framegrab as a user runs it, for the tests that check what it writes: its
// output, its exit code and the pictures it leaves behind, decoded.
#pragma once

#include <windows.h>

#include <wincodec.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module_under_test.h"

inline std::wstring TempFile(const wchar_t* name) {
  wchar_t directory[MAX_PATH];
  GetTempPathW(MAX_PATH, directory);
  return std::wstring(directory) + L"vk_module_framegrab_" + name;
}

inline std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return bytes;
  uint8_t chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  fclose(file);
  return bytes;
}

struct RunResult {
  DWORD exitCode = STILL_ACTIVE;
  std::string output;  // stdout and stderr together
};

// A run takes a second or two; one still going after this is hung. It is ended,
// so that no leftover process holds the registration or its files for the
// cases after it.
constexpr DWORD kFramegrabRunLimitMs = 45000;
constexpr DWORD kFramegrabHung = 0xDEAD;

inline bool& FramegrabHungBefore() {
  static bool hung = false;
  return hung;
}

// One run, its output read back once it has ended or been ended. A run that
// hangs fails its case with what it had printed, and the runs after it fail at
// once instead of each waiting out the limit.
inline RunResult RunFramegrab(const std::wstring& arguments) {
  RunResult result;
  const std::string shown(arguments.begin(), arguments.end());
  if (FramegrabHungBefore()) {
    ADD_FAILURE() << "framegrab " << shown << " not run: an earlier run hung";
    return result;
  }
  const std::wstring logPath = TempFile(L"output.txt");
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE log = CreateFileW(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (log == INVALID_HANDLE_VALUE) return result;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = log;
  startup.hStdError = log;
  std::wstring command = L"\"" + WindowsPath(VK_FRAMEGRAB_FILE) + L"\" " + arguments;
  PROCESS_INFORMATION process = {};
  if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    if (WaitForSingleObject(process.hProcess, kFramegrabRunLimitMs) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, kFramegrabHung);
      WaitForSingleObject(process.hProcess, kFramegrabRunLimitMs);
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(log);
  const std::vector<uint8_t> text = ReadWholeFile(logPath);
  result.output.assign(text.begin(), text.end());
  DeleteFileW(logPath.c_str());
  if (result.exitCode == kFramegrabHung) {
    FramegrabHungBefore() = true;
    ADD_FAILURE() << "framegrab " << shown << " was still running after " << kFramegrabRunLimitMs / 1000
                  << " s and was ended; it had printed:\n"
                  << result.output;
  }
  return result;
}

// 32-bit pixels of a bottom-up 32-bit BMP, top row first.
inline std::vector<uint8_t> DecodeBmp(const std::vector<uint8_t>& file, int32_t* width, int32_t* height) {
  std::vector<uint8_t> pixels;
  if (file.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || file[0] != 'B' || file[1] != 'M') {
    return pixels;
  }
  BITMAPFILEHEADER header;
  BITMAPINFOHEADER info;
  memcpy(&header, file.data(), sizeof(header));
  memcpy(&info, file.data() + sizeof(header), sizeof(info));
  if (info.biBitCount != 32 || info.biCompression != BI_RGB || info.biWidth <= 0 || info.biHeight <= 0) return pixels;
  const size_t rowBytes = static_cast<size_t>(info.biWidth) * 4;
  if (header.bfOffBits + rowBytes * info.biHeight > file.size()) return pixels;
  *width = info.biWidth;
  *height = info.biHeight;
  for (int32_t row = info.biHeight - 1; row >= 0; --row) {
    const uint8_t* source = file.data() + header.bfOffBits + row * rowBytes;
    pixels.insert(pixels.end(), source, source + rowBytes);
  }
  return pixels;
}

// 24-bit pixels of a PNG, top row first, through the platform's decoder.
inline std::vector<uint8_t> DecodePng(const std::wstring& path, int32_t* width, int32_t* height) {
  std::vector<uint8_t> pixels;
  IWICImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory)))) {
    return pixels;
  }
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  GUID container = {};
  WICPixelFormatGUID format = {};
  UINT w = 0, h = 0;
  if (SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                   &decoder)) &&
      SUCCEEDED(decoder->GetContainerFormat(&container)) && IsEqualGUID(container, GUID_ContainerFormatPng) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetPixelFormat(&format)) &&
      IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) && SUCCEEDED(frame->GetSize(&w, &h))) {
    std::vector<uint8_t> decoded(static_cast<size_t>(w) * h * 3);
    if (SUCCEEDED(frame->CopyPixels(nullptr, w * 3, static_cast<UINT>(decoded.size()), decoded.data()))) {
      pixels.swap(decoded);
      *width = static_cast<int32_t>(w);
      *height = static_cast<int32_t>(h);
    }
  }
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  factory->Release();
  return pixels;
}
