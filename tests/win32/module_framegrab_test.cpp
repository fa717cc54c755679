// framegrab end to end: the registered module in a real graph, run as a user
// runs it, and the picture it writes decoded and compared with the capture
// core's conversion of the frame that was asked for.
#include <windows.h>

#include <wincodec.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avi_writer.h"
#include "capture_buffer.h"
#include "conversion_dispatch.h"
#include "guarded_buffer.h"
#include "media_types.h"
#include "module_under_test.h"
#include "video_type.h"

namespace {

constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 16;
constexpr int kFrameCount = 4;
constexpr DWORD kExitUsage = 2;

std::wstring TempFile(const wchar_t* name) {
  wchar_t directory[MAX_PATH];
  GetTempPathW(MAX_PATH, directory);
  return std::wstring(directory) + L"vk_module_framegrab_" + name;
}

std::vector<uint8_t> ReadWholeFile(const std::wstring& path) {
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

RunResult RunFramegrab(const std::wstring& arguments) {
  RunResult result;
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
    WaitForSingleObject(process.hProcess, 120000);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(log);
  const std::vector<uint8_t> text = ReadWholeFile(logPath);
  result.output.assign(text.begin(), text.end());
  DeleteFileW(logPath.c_str());
  return result;
}

// 32-bit pixels of a bottom-up 32-bit BMP, top row first.
std::vector<uint8_t> DecodeBmp(const std::vector<uint8_t>& file, int32_t* width, int32_t* height) {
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
std::vector<uint8_t> DecodePng(const std::wstring& path, int32_t* width, int32_t* height) {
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
  if (SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, &decoder)) &&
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

std::vector<uint8_t> RandomFrame(int index) {
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 2);
  FillRandomBytes(frame.data(), frame.size(), 1000 + static_cast<uint32_t>(index));
  return frame;
}

class ModuleFramegrabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_module.handle(), nullptr) << "cannot load the module";
    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    for (int i = 0; i < kFrameCount; ++i) m_frames.push_back(RandomFrame(i));
    const AviVideoFormat format = {AviFourcc("YUY2"), 16, kWidth, kHeight, 40000};
    ASSERT_TRUE(WriteAviFile(Narrow(m_aviPath), format, m_frames));
  }
  void TearDown() override {
    DeleteFileW(m_aviPath.c_str());
    m_module.UnregisterServer();
  }

  static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

  // What the capture core makes of frame `index` in `captureFormat`.
  std::vector<uint8_t> Expected(int index, int32_t captureFormat) const {
    VideoType type(MEDIASUBTYPE_YUY2, kWidth, kHeight, 16);
    CaptureBuffer buffer;
    EXPECT_EQ(buffer.EnsureFor(type.get(), captureFormat), S_OK);
    const std::vector<uint8_t>& frame = m_frames[static_cast<size_t>(index)];
    EXPECT_EQ(ConvertFrame(type.get(), frame.data(), static_cast<uint32_t>(frame.size()), captureFormat, 0, 0,
                           buffer),
              S_OK);
    return std::vector<uint8_t>(buffer.Address(), buffer.Address() + buffer.Size());
  }

  ComScope m_com;
  LoadedModule m_module;
  std::wstring m_aviPath = TempFile(L"input.avi");
  std::vector<std::vector<uint8_t>> m_frames;
};

TEST_F(ModuleFramegrabTest, PngHoldsTheRequestedFrame) {
  const std::wstring out = TempFile(L"frame.png");
  const RunResult run = RunFramegrab(L"--frames 3 --out \"" + out + L"\" \"" + m_aviPath + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("32 x 16"), std::string::npos) << run.output;

  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = DecodePng(out, &width, &height);
  DeleteFileW(out.c_str());
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  const std::vector<uint8_t> expected = Expected(2, kCaptureRgb32);
  ASSERT_EQ(pixels.size() / 3, expected.size() / 4);
  for (size_t i = 0; i < pixels.size() / 3; ++i) {
    ASSERT_EQ(memcmp(&pixels[i * 3], &expected[i * 4], 3), 0) << "pixel " << i % kWidth << ", " << i / kWidth;
  }
}

TEST_F(ModuleFramegrabTest, BmpHoldsTheRequestedFrame) {
  const std::wstring out = TempFile(L"frame.bmp");
  const RunResult run = RunFramegrab(L"--frames 2 --format rgb32 --out \"" + out + L"\" \"" + m_aviPath + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = DecodeBmp(ReadWholeFile(out), &width, &height);
  DeleteFileW(out.c_str());
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  EXPECT_EQ(pixels, Expected(1, kCaptureRgb32));
}

TEST_F(ModuleFramegrabTest, YuvFileHoldsThePlanesOfTheRequestedFrame) {
  const std::wstring out = TempFile(L"frame.yuv");
  const RunResult run = RunFramegrab(L"--frames 4 --out \"" + out + L"\" \"" + m_aviPath + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const std::vector<uint8_t> planes = ReadWholeFile(out);
  DeleteFileW(out.c_str());
  EXPECT_EQ(planes, Expected(3, kCaptureYuv420));
}

// Asked for more frames than the file has, it keeps the last one and says so.
TEST_F(ModuleFramegrabTest, ShortFileGivesItsLastFrame) {
  const std::wstring out = TempFile(L"last.yuv");
  const RunResult run = RunFramegrab(L"--frames 50 --format yuv420 --out \"" + out + L"\" \"" + m_aviPath + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("has 4 frames"), std::string::npos) << run.output;
  const std::vector<uint8_t> planes = ReadWholeFile(out);
  DeleteFileW(out.c_str());
  EXPECT_EQ(planes, Expected(kFrameCount - 1, kCaptureYuv420));
}

TEST_F(ModuleFramegrabTest, UnregisteredModuleIsExplained) {
  ASSERT_EQ(m_module.UnregisterServer(), S_OK);
  const std::wstring out = TempFile(L"none.png");
  const RunResult run = RunFramegrab(L"--out \"" + out + L"\" \"" + m_aviPath + L"\"");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("regsvr32"), std::string::npos) << run.output;
  EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
}

struct BadCommandLine {
  const char* name;
  const wchar_t* arguments;
  const char* message;
};

class FramegrabRefuses : public ModuleFramegrabTest, public ::testing::WithParamInterface<BadCommandLine> {};

TEST_P(FramegrabRefuses, WithAMessageAndTheUsageExitCode) {
  const RunResult run = RunFramegrab(GetParam().arguments);
  EXPECT_EQ(run.exitCode, kExitUsage) << run.output;
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Module, FramegrabRefuses,
    ::testing::Values(BadCommandLine{"ZeroFrames", L"--frames 0 in.avi", "--frames takes"},
                      BadCommandLine{"FramesNotANumber", L"--frames three in.avi", "--frames takes"},
                      BadCommandLine{"UnknownFormat", L"--format nv12 in.avi", "--format takes"},
                      BadCommandLine{"UnknownOption", L"--colour red", "unexpected argument"},
                      BadCommandLine{"TwoInputs", L"a.avi b.avi", "unexpected argument"},
                      BadCommandLine{"OptionWithoutValue", L"--out", "unexpected argument"},
                      BadCommandLine{"UnknownExtension", L"--out frame.jpg", "must end in"},
                      BadCommandLine{"PngAsPlanar", L"--format yuv420 --out frame.png", ".yuv takes"},
                      BadCommandLine{"PlanarAsRgb", L"--format rgb32 --out frame.yuv", ".yuv takes"},
                      BadCommandLine{"MissingFile", L"Z:\\no\\such\\file.avi", "cannot open"}),
    [](const ::testing::TestParamInfo<BadCommandLine>& testCase) { return std::string(testCase.param.name); });

}  // namespace
