// framegrab end to end: the registered module in a real graph, run as a user
// runs it, and the picture it writes decoded and compared with the capture
// core's conversion of the frame that was asked for, or with ffmpeg's decode of
// a compressed file's frame; its answers to the files and command lines it
// cannot use.
#include <windows.h>

#include <wincodec.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avi_writer.h"
#include "capture_buffer.h"
#include "conversion_dispatch.h"
#include "decoded_files.h"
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
    for (const std::wstring& path : m_otherFiles) DeleteFileW(path.c_str());
    m_module.UnregisterServer();
  }

  static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

  // What the capture core makes of frame `index` in `captureFormat`.
  std::vector<uint8_t> Expected(int index, int32_t captureFormat) const {
    return ExpectedFrame(m_frames[static_cast<size_t>(index)], captureFormat);
  }
  static std::vector<uint8_t> ExpectedFrame(const std::vector<uint8_t>& frame, int32_t captureFormat) {
    VideoType type(MEDIASUBTYPE_YUY2, kWidth, kHeight, 16);
    CaptureBuffer buffer;
    EXPECT_EQ(buffer.EnsureFor(type.get(), captureFormat), S_OK);
    EXPECT_EQ(ConvertFrame(type.get(), frame.data(), static_cast<uint32_t>(frame.size()), captureFormat, 0, 0, buffer),
              S_OK);
    return std::vector<uint8_t>(buffer.Address(), buffer.Address() + buffer.Size());
  }

  // A file of `format` whose frames are `count` copies of `frame` bytes each.
  std::wstring WriteOtherAvi(const wchar_t* name, const AviVideoFormat& format, int count) {
    const std::wstring path = TempFile(name);
    m_otherFiles.push_back(path);
    std::vector<std::vector<uint8_t>> frames(static_cast<size_t>(count), std::vector<uint8_t>(AviFrameSize(format)));
    for (size_t i = 0; i < frames.size(); ++i)
      FillRandomBytes(frames[i].data(), frames[i].size(), 50 + static_cast<uint32_t>(i));
    // Through a wide name: the narrow one cannot hold every character.
    const std::vector<uint8_t> file = BuildAvi(format, frames);
    FILE* out = _wfopen(path.c_str(), L"wb");
    EXPECT_NE(out, nullptr);
    if (out) {
      EXPECT_EQ(fwrite(file.data(), 1, file.size(), out), file.size());
      fclose(out);
    }
    return path;
  }

  ComScope m_com;
  LoadedModule m_module;
  std::wstring m_aviPath = TempFile(L"input.avi");
  std::vector<std::vector<uint8_t>> m_frames;
  std::vector<std::wstring> m_otherFiles;
};

TEST_F(ModuleFramegrabTest, PngHoldsTheRequestedFrame) {
  const std::wstring out = TempFile(L"frame.png");
  const RunResult run = RunFramegrab(L"--frame 3 --out \"" + out + L"\" \"" + m_aviPath + L"\"");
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
  const RunResult run = RunFramegrab(L"--frame 2 --format rgb32 --out \"" + out + L"\" \"" + m_aviPath + L"\"");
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
  const RunResult run = RunFramegrab(L"--frame 4 --out \"" + out + L"\" \"" + m_aviPath + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const std::vector<uint8_t> planes = ReadWholeFile(out);
  DeleteFileW(out.c_str());
  EXPECT_EQ(planes, Expected(3, kCaptureYuv420));
}

// A frame past the end is an error, not a silent last frame.
TEST_F(ModuleFramegrabTest, FramePastTheEndIsAnError) {
  const std::wstring out = TempFile(L"past.yuv");
  DeleteFileW(out.c_str());
  const RunResult run = RunFramegrab(L"--frame 5 --format yuv420 --out \"" + out + L"\" \"" + m_aviPath + L"\"");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("frame 5 is past the end"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("has 4 frames"), std::string::npos) << run.output;
  EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Frame N of a long file is exactly that frame, found by seeking: the filter
// captured one frame to get there, wherever N lies.
TEST_F(ModuleFramegrabTest, FrameOfALongFileIsExactAndAloneRead) {
  constexpr int kLongFrameCount = 3000;
  const AviVideoFormat format = {AviFourcc("YUY2"), 16, kWidth, kHeight, 40000};
  const std::wstring path = WriteOtherAvi(L"long.avi", format, kLongFrameCount);
  for (int frame : {1, 2, 1500, 2990, kLongFrameCount}) {
    const std::wstring out = TempFile(L"long.yuv");
    const RunResult run =
        RunFramegrab(L"--frame " + std::to_wstring(frame) + L" --out \"" + out + L"\" \"" + path + L"\"");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("(1 read)"), std::string::npos) << run.output;
    std::vector<uint8_t> source(AviFrameSize(format));
    FillRandomBytes(source.data(), source.size(), 50 + static_cast<uint32_t>(frame - 1));
    const std::vector<uint8_t> planes = ReadWholeFile(out);
    DeleteFileW(out.c_str());
    EXPECT_EQ(planes, ExpectedFrame(source, kCaptureYuv420)) << "frame " << frame;
  }
}

TEST_F(ModuleFramegrabTest, HelpPrintsTheUsageAndSucceeds) {
  const RunResult run = RunFramegrab(L"--help");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("usage: framegrab [--frame N]"), std::string::npos) << run.output;
}

// Found out before the graph is built, and named.
TEST_F(ModuleFramegrabTest, UnwritableOutputIsNamed) {
  const RunResult run = RunFramegrab(L"--out Z:\\no\\such\\folder\\frame.png \"" + m_aviPath + L"\"");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("cannot write 'Z:\\no\\such\\folder\\frame.png'"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("captured"), std::string::npos) << run.output;
}

// Names outside ASCII reach the file system and the messages whole, as UTF-8
// in a redirected output.
TEST_F(ModuleFramegrabTest, PathsOutsideAsciiArePrintedWhole) {
  const AviVideoFormat format = {AviFourcc("YUY2"), 16, kWidth, kHeight, 40000};
  const std::wstring input = WriteOtherAvi(L"b\u00e4r_\u65e5\u672c.avi", format, 2);
  const std::wstring out = TempFile(L"gr\u00fc\u00df_\u0444.png");
  const RunResult run = RunFramegrab(L"--out \"" + out + L"\" \"" + input + L"\"");
  DeleteFileW(out.c_str());
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("gr\xC3\xBC\xC3\x9F_\xD1\x84.png"), std::string::npos) << run.output;
  const RunResult past = RunFramegrab(L"--frame 3 --out \"" + out + L"\" \"" + input + L"\"");
  EXPECT_EQ(past.exitCode, 1u) << past.output;
  EXPECT_NE(past.output.find("b\xC3\xA4r_\xE6\x97\xA5\xE6\x9C\xAC.avi"), std::string::npos) << past.output;
}

struct RefusedFile {
  const char* name;
  AviVideoFormat format;
  const char* messages[3];
};

class FramegrabNamesRefusedVideo : public ModuleFramegrabTest, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(FramegrabNamesRefusedVideo, WithWhatItIsAndWhatTheFilterTakes) {
  const std::wstring path = WriteOtherAvi(L"refused.avi", GetParam().format, 2);
  const std::wstring out = TempFile(L"refused.png");
  // Left by an earlier run, it would say nothing about this one.
  DeleteFileW(out.c_str());
  const RunResult run = RunFramegrab(L"--out \"" + out + L"\" \"" + path + L"\"");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  for (const char* message : GetParam().messages) EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("It takes uncompressed YV12, YUY2"), std::string::npos) << run.output;
  EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
}

INSTANTIATE_TEST_SUITE_P(
    Module, FramegrabNamesRefusedVideo,
    ::testing::Values(RefusedFile{"NoDecoder",
                                  {AviFourcc("VKXX"), 24, kWidth, kHeight, 40000},
                                  {"is VKXX (compressed)", "no installed decoder turns", "decode it first"}},
                      // Not a picture in it: the system's decoder waits for one for ever.
                      RefusedFile{"DamagedMjpg",
                                  {AviFourcc("MJPG"), 24, kWidth, kHeight, 40000},
                                  {"is MJPG (compressed)", "found no picture in it", "framegrab: the video in"}}),
    [](const ::testing::TestParamInfo<RefusedFile>& testCase) { return std::string(testCase.param.name); });

// The system's splitter hands an I420 file on as YV12, the same planes with V
// before U, which the filter copies as they come.
TEST_F(ModuleFramegrabTest, I420FilePlaysThroughTheSystemsConverter) {
  const AviVideoFormat format = {AviFourcc("I420"), 12, kWidth, kHeight, 40000};
  const std::wstring path = WriteOtherAvi(L"i420.avi", format, 3);
  const std::wstring out = TempFile(L"i420.yuv");
  const RunResult run = RunFramegrab(L"--frame 2 --out \"" + out + L"\" \"" + path + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  std::vector<uint8_t> expected(AviFrameSize(format));
  FillRandomBytes(expected.data(), expected.size(), 51);
  const size_t luma = static_cast<size_t>(kWidth) * kHeight;
  std::swap_ranges(expected.begin() + luma, expected.begin() + luma + luma / 4, expected.begin() + luma + luma / 4);
  const std::vector<uint8_t> planes = ReadWholeFile(out);
  DeleteFileW(out.c_str());
  EXPECT_EQ(planes, expected);
}

// Files only a decoder can read (tests/win32/decoded_files.sh): frame N is
// exactly ffmpeg's decode of frame N, the first, a middle and the last of
// streams whose only key frame is the first, and the filter captured that
// frame alone.
class FramegrabDecodedFile : public ModuleFramegrabTest, public ::testing::WithParamInterface<DecodedFile> {};

TEST_P(FramegrabDecodedFile, FrameNIsExactlyThatFrame) {
  const DecodedFile& file = GetParam();
  const std::wstring path = WindowsPath((std::string(VK_DECODED_FILES_DIR) + "/" + file.name).c_str());
  for (int32_t frame : std::set<int32_t>{1, (file.frames + 1) / 2, file.frames}) {
    const std::wstring out = TempFile(L"decoded.yuv");
    const RunResult run =
        RunFramegrab(L"--frame " + std::to_wstring(frame) + L" --out \"" + out + L"\" \"" + path + L"\"");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("(1 read)"), std::string::npos) << run.output;
    const std::vector<uint8_t> planes = ReadWholeFile(out);
    DeleteFileW(out.c_str());
    const std::vector<uint8_t> expected = ReferenceFrameYvu(VK_DECODED_FILES_DIR, file, frame);
    ASSERT_FALSE(expected.empty()) << "no reference decode of " << file.name;
    EXPECT_TRUE(planes == expected) << file.name << " frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Module, FramegrabDecodedFile, ::testing::ValuesIn(ListDecodedFiles(VK_DECODED_FILES_DIR)),
                         [](const ::testing::TestParamInfo<DecodedFile>& testCase) {
                           std::string name = testCase.param.name;
                           for (char& c : name) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST_F(ModuleFramegrabTest, UnregisteredModuleIsExplained) {
  ASSERT_EQ(m_module.UnregisterServer(), S_OK);
  const std::wstring out = TempFile(L"none.png");
  // Left by an earlier run, it would say nothing about this one.
  DeleteFileW(out.c_str());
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
    ::testing::Values(BadCommandLine{"ZeroFrame", L"--frame 0 in.avi", "--frame takes a number from 1"},
                      BadCommandLine{"FrameNotANumber", L"--frame three in.avi", "--frame takes a number from 1"},
                      BadCommandLine{"FrameWithoutValue", L"in.avi --frame", "--frame needs a value: a frame number"},
                      BadCommandLine{"UnknownFormat", L"--format nv12 in.avi", "--format takes rgb32 or yuv420"},
                      BadCommandLine{"FormatWithoutValue", L"--format", "--format needs a value: rgb32 or yuv420"},
                      BadCommandLine{"UnknownOption", L"--colour red", "unexpected argument"},
                      BadCommandLine{"OldFramesOption", L"--frames 3 in.avi", "unexpected argument '--frames'"},
                      BadCommandLine{"TwoInputs", L"a.avi b.avi", "unexpected argument"},
                      BadCommandLine{"OutWithoutValue", L"--out", "--out needs a value: an output file name"},
                      BadCommandLine{"UnknownExtension", L"--out frame.jpg", "must end in"},
                      BadCommandLine{"PngAsPlanar", L"--format yuv420 --out frame.png", ".yuv takes"},
                      BadCommandLine{"PlanarAsRgb", L"--format rgb32 --out frame.yuv", ".yuv takes"},
                      BadCommandLine{"MissingFile", L"Z:\\no\\such\\file.avi", "cannot open 'Z:\\no\\such\\file.avi'"}),
    [](const ::testing::TestParamInfo<BadCommandLine>& testCase) { return std::string(testCase.param.name); });

}  // namespace
