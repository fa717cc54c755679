// framegrab end to end: the registered module in a real graph, run as a user
// runs it, and the picture it writes decoded and compared with the capture
// core's conversion of the frame that was asked for, or with ffmpeg's decode of
// a compressed file's frame; its answers to the files and command lines it
// cannot use.
#include <windows.h>

#include <wincodec.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avi_writer.h"
#include "case_watchdog.h"
#include "frame_capture.h"
#include "capture_buffer.h"
#include "colour_constants.h"
#include "conversion_dispatch.h"
#include "decoded_files.h"
#include "guarded_buffer.h"
#include "framegrab_runs.h"
#include "media_types.h"
#include "module_under_test.h"
#include "video_type.h"

namespace {

constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 16;
constexpr int kFrameCount = 4;
constexpr DWORD kExitUsage = 2;
// Each run of framegrab is bounded on its own; a case also registers the module
// and builds graphs of its own, which nothing else bounds.
const bool kCasesWatched = WatchEveryCase(std::chrono::seconds(120));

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
  static std::vector<uint8_t> ExpectedFrame(const std::vector<uint8_t>& frame, int32_t captureFormat,
                                            int32_t width = kWidth, int32_t height = kHeight,
                                            const ColourChoice& application = ColourChoice{}) {
    VideoType type(MEDIASUBTYPE_YUY2, width, height, 16);
    CaptureBuffer buffer;
    EXPECT_EQ(buffer.EnsureFor(type.get(), captureFormat), S_OK);
    EXPECT_EQ(ConvertFrame(type.get(), frame.data(), static_cast<uint32_t>(frame.size()), captureFormat, 0, 0, buffer,
                           SampleTimes{}, SampleArrival{}, application),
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

// --matrix and --range fix the colours, and the summary names those the frames got.
TEST_F(ModuleFramegrabTest, MatrixAndRangeAreTheFramesColours) {
  const struct {
    const wchar_t* options;
    ColourChoice application;
    const char* named;
  } cases[] = {
      {L"", {}, ", BT.601 limited range,"},  // an SD picture that states no colours
      {L"--matrix bt709 --range full ", {kColourMatrixBt709, kColourRangeFull}, ", BT.709 full range,"},
      {L"--matrix bt2020 ", {kColourMatrixBt2020, kColourAuto}, ", BT.2020 limited range,"},
      {L"--range limited --matrix bt601 ", {kColourMatrixBt601, kColourRangeLimited}, ", BT.601 limited range,"}};
  for (const auto& c : cases) {
    const std::wstring out = TempFile(L"colours.bmp");
    const RunResult run =
        RunFramegrab(std::wstring(L"--frame 2 ") + c.options + L"--out \"" + out + L"\" \"" + m_aviPath + L"\"");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = DecodeBmp(ReadWholeFile(out), &width, &height);
    DeleteFileW(out.c_str());
    EXPECT_EQ(pixels, ExpectedFrame(m_frames[1], kCaptureRgb32, kWidth, kHeight, c.application)) << run.output;
  }
}

TEST_F(ModuleFramegrabTest, UnknownMatrixOrRangeIsAUsageError) {
  const struct {
    const wchar_t* options;
    const char* message;
  } cases[] = {{L"--matrix bt470", "--matrix takes auto, bt601, bt709 or bt2020, not 'bt470'"},
               {L"--range tv", "--range takes auto, limited or full, not 'tv'"},
               {L"--matrix BT.709", "--matrix takes auto, bt601, bt709 or bt2020, not 'BT.709'"}};
  for (const auto& c : cases) {
    const RunResult run = RunFramegrab(std::wstring(c.options) + L" \"" + m_aviPath + L"\"");
    EXPECT_EQ(run.exitCode, kExitUsage) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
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
  EXPECT_EQ(run.output.find("usage:"), std::string::npos) << run.output;
  EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
}

// An odd height keeps whole row pairs: bottom-up RGB loses the picture's top
// row, which the summary names, and the picture holds every other row.
TEST_F(ModuleFramegrabTest, OddHeightOfBottomUpRgbDropsTheTopRowAndSaysSo) {
  constexpr int32_t kOddHeight = 15;
  const AviVideoFormat format = {kAviCompressionRgb, 24, kWidth, kOddHeight, 40000};
  const std::wstring path = WriteOtherAvi(L"odd.avi", format, 1);
  const std::wstring out = TempFile(L"odd.png");
  const RunResult run = RunFramegrab(L"--out \"" + out + L"\" \"" + path + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("32 x 14, the source's top row dropped (odd height 15)"), std::string::npos) << run.output;

  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = DecodePng(out, &width, &height);
  DeleteFileW(out.c_str());
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kOddHeight - 1);
  std::vector<uint8_t> source(AviFrameSize(format));
  FillRandomBytes(source.data(), source.size(), 50);
  const uint32_t stride = AviFrameStride(format);
  // Stored bottom-up: row kOddHeight - 1 in memory is the top one, and gone.
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* stored = &source[static_cast<size_t>(kOddHeight - 2 - y) * stride];
    EXPECT_EQ(memcmp(&pixels[static_cast<size_t>(y) * kWidth * 3], stored, kWidth * 3), 0) << "row " << y;
  }
}

TEST_F(ModuleFramegrabTest, OddHeightOfYuvDropsTheBottomRowAndSaysSo) {
  const AviVideoFormat format = {AviFourcc("YUY2"), 16, kWidth, 15, 40000};
  const std::wstring path = WriteOtherAvi(L"odd_yuy2.avi", format, 1);
  const std::wstring out = TempFile(L"odd_yuy2.yuv");
  const RunResult run = RunFramegrab(L"--out \"" + out + L"\" \"" + path + L"\"");
  DeleteFileW(out.c_str());
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("32 x 14, the source's bottom row dropped (odd height 15)"), std::string::npos)
      << run.output;
}

// An even height drops nothing, and the summary says nothing of rows.
TEST_F(ModuleFramegrabTest, EvenHeightNamesNoDroppedRow) {
  const RunResult run = RunFramegrab(L"--out \"" + TempFile(L"even.yuv") + L"\" \"" + m_aviPath + L"\"");
  DeleteFileW(TempFile(L"even.yuv").c_str());
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output.find("dropped"), std::string::npos) << run.output;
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
    EXPECT_NE(run.output.find("(1 frame through the filter)"), std::string::npos) << run.output;
    std::vector<uint8_t> source(AviFrameSize(format));
    FillRandomBytes(source.data(), source.size(), 50 + static_cast<uint32_t>(frame - 1));
    const std::vector<uint8_t> planes = ReadWholeFile(out);
    DeleteFileW(out.c_str());
    EXPECT_EQ(planes, ExpectedFrame(source, kCaptureYuv420)) << "frame " << frame;
  }
}

// The frames of --count come from one run in which the filter keeps every
// frame and the graph, without a clock, outruns the writing of the files (VGA
// frames of noise, slow to compress into PNG): none may be lost or repeated,
// wherever the run starts.
TEST_F(ModuleFramegrabTest, CountOfAFileIsEveryFrameInOrderThoughTheGraphRunsAhead) {
  constexpr int kFrames = 60, kFirst = 30, kCount = 24;
  constexpr int32_t kVgaWidth = 640, kVgaHeight = 480;
  const AviVideoFormat format = {AviFourcc("YUY2"), 16, kVgaWidth, kVgaHeight, 40000};
  const std::wstring path = WriteOtherAvi(L"vga.avi", format, kFrames);
  const std::wstring stem = TempFile(L"run");
  const RunResult run = RunFramegrab(L"--frame " + std::to_wstring(kFirst) + L" --count " + std::to_wstring(kCount) +
                                     L" --out \"" + stem + L"-%d.png\" \"" + path + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("captured frames 30 to 53"), std::string::npos) << run.output;
  std::vector<uint8_t> source(AviFrameSize(format));
  for (int frame = kFirst; frame < kFirst + kCount; ++frame) {
    SCOPED_TRACE(frame);
    const std::wstring out = stem + L"-" + std::to_wstring(frame) + L".png";
    int32_t width = 0, height = 0;
    const std::vector<uint8_t> pixels = DecodePng(out, &width, &height);
    DeleteFileW(out.c_str());
    ASSERT_EQ(width, kVgaWidth);
    ASSERT_EQ(height, kVgaHeight);
    FillRandomBytes(source.data(), source.size(), 50 + static_cast<uint32_t>(frame - 1));
    const std::vector<uint8_t> expected = ExpectedFrame(source, kCaptureRgb32, kVgaWidth, kVgaHeight);
    ASSERT_EQ(pixels.size() / 3, expected.size() / 4);
    size_t wrong = 0;
    for (size_t i = 0; i < pixels.size() / 3; ++i) wrong += memcmp(&pixels[i * 3], &expected[i * 4], 3) != 0;
    EXPECT_EQ(wrong, 0u) << "pixels not of this frame";
  }
}

// Each file of --count holds exactly its frame, named through the counter or numbered before the extension.
TEST_F(ModuleFramegrabTest, CountWritesConsecutiveFramesEachExact) {
  struct Naming {
    const wchar_t* out;
    const wchar_t* names[3];
  };
  const std::wstring stem = TempFile(L"count");
  const Naming namings[] = {
      {L"-%d.yuv", {L"-2.yuv", L"-3.yuv", L"-4.yuv"}},
      {L"-%03d.yuv", {L"-002.yuv", L"-003.yuv", L"-004.yuv"}},
      {L".yuv", {L"-0002.yuv", L"-0003.yuv", L"-0004.yuv"}},
  };
  for (const Naming& naming : namings) {
    const RunResult run =
        RunFramegrab(L"--frame 2 --count 3 --out \"" + stem + naming.out + L"\" \"" + m_aviPath + L"\"");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("captured frames 2 to 4"), std::string::npos) << run.output;
    for (int i = 0; i < 3; ++i) {
      const std::wstring path = stem + naming.names[i];
      EXPECT_EQ(ReadWholeFile(path), Expected(1 + i, kCaptureYuv420)) << "frame " << 2 + i;
      DeleteFileW(path.c_str());
    }
  }
  const RunResult past = RunFramegrab(L"--frame 3 --count 3 --out \"" + stem + L".yuv\" \"" + m_aviPath + L"\"");
  EXPECT_EQ(past.exitCode, 1u) << past.output;
  EXPECT_NE(past.output.find("frame 5 is past the end"), std::string::npos) << past.output;
  EXPECT_EQ(GetFileAttributesW((stem + L"-0003.yuv").c_str()), INVALID_FILE_ATTRIBUTES) << "nothing written";
}

// name=value pairs of each "info " line, in the order printed.
std::vector<std::map<std::string, std::string>> InfoLines(const std::string& output) {
  std::vector<std::map<std::string, std::string>> lines;
  std::istringstream text(output);
  std::string line;
  while (std::getline(text, line)) {
    if (line.rfind("info ", 0) != 0) continue;
    std::istringstream words(line.substr(5));
    std::map<std::string, std::string> fields;
    std::string word;
    while (words >> word) {
      const size_t equals = word.find('=');
      if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    lines.push_back(fields);
  }
  return lines;
}

// --info: one line for each frame written, every field of its record, in the
// frames' order; the summary names the colours and the interlacing.
TEST_F(ModuleFramegrabTest, InfoPrintsTheWholeRecordOfEachFrameWritten) {
  const std::wstring stem = TempFile(L"info");
  const RunResult run =
      RunFramegrab(L"--info --frame 2 --count 3 --out \"" + stem + L"-%d.yuv\" \"" + m_aviPath + L"\"");
  for (int frame = 2; frame <= 4; ++frame) DeleteFileW((stem + L"-" + std::to_wstring(frame) + L".yuv").c_str());
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("planar YUV 4:2:0 (Y, V, U), BT.601 limited range, progressive, in"), std::string::npos)
      << run.output;
  const auto lines = InfoLines(run.output);
  ASSERT_EQ(lines.size(), 3u) << run.output;
  const char* const names[] = {"frame",          "size",           "format",
                               "width",          "height",         "stride",
                               "chromaStride",   "vOffset",        "uOffset",
                               "frameBytes",     "bufferBytes",    "sequence",
                               "startTime",      "stopTime",       "inputSubtype",
                               "visibleLeft",    "visibleTop",     "visibleRight",
                               "visibleBottom",  "matrix",         "range",
                               "sampleFlags",    "interlaceFlags", "aspectX",
                               "aspectY",        "arrivalTime",    "arrivalStreamTime",
                               "framesReceived", "framesCaptured", "framesReplaced",
                               "framesUntimed",  "discontinuities"};
  long long previousArrival = 0, previousStart = 0, previousCaptured = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto fields = lines[i];
    SCOPED_TRACE(i);
    for (const char* name : names) EXPECT_EQ(fields.count(name), 1u) << name;
    EXPECT_EQ(fields.size(), std::size(names));
    EXPECT_EQ(fields["frame"], std::to_string(2 + i));
    EXPECT_EQ(fields["size"], std::to_string(FRAME_CAPTURE_INFO_SIZE_V3));
    EXPECT_EQ(fields["format"], "1");
    EXPECT_EQ(fields["width"], "32");
    EXPECT_EQ(fields["height"], "16");
    EXPECT_EQ(fields["frameBytes"], "768");
    EXPECT_EQ(fields["inputSubtype"], "{32595559-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(fields["visibleRight"] + "x" + fields["visibleBottom"], "32x16");
    EXPECT_EQ(fields["matrix"] + "/" + fields["range"], "1/1");
    EXPECT_EQ(fields["interlaceFlags"], "0");
    EXPECT_EQ(fields["aspectX"] + ":" + fields["aspectY"], "2:1");
    EXPECT_EQ(fields["framesReplaced"], "0") << "the frames of a file come through the EVERY queue";
    EXPECT_EQ(fields["framesUntimed"], "0");
    EXPECT_NE(std::stoul(fields["sampleFlags"]) & FRAME_CAPTURE_SAMPLE_TIMED, 0u);
    const long long arrival = std::stoll(fields["arrivalTime"]);
    const long long start = std::stoll(fields["startTime"]);
    const long long captured = std::stoll(fields["framesCaptured"]);
    if (i > 0) {
      EXPECT_GT(arrival, previousArrival);
      EXPECT_EQ(start - previousStart, 400000) << "frames of 40 ms";
      EXPECT_EQ(captured, previousCaptured + 1);
    }
    previousArrival = arrival;
    previousStart = start;
    previousCaptured = captured;
  }
  const RunResult plain = RunFramegrab(L"--out \"" + stem + L".yuv\" \"" + m_aviPath + L"\"");
  DeleteFileW((stem + L".yuv").c_str());
  ASSERT_EQ(plain.exitCode, 0u) << plain.output;
  EXPECT_TRUE(InfoLines(plain.output).empty()) << "only with --info";
}

TEST_F(ModuleFramegrabTest, HelpPrintsTheUsageAndSucceeds) {
  for (const wchar_t* help : {L"--help", L"-h", L"/?", L"in.avi /?"}) {
    const RunResult run = RunFramegrab(help);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output.find("usage: framegrab [options] [INPUT]"), 0u) << run.output;
    EXPECT_NE(run.output.find("--help, -h, /?"), std::string::npos) << run.output;
    for (const char* option : {"--count K", "--list-devices", "--device N|NAME", "--size WxH", "--subtype NAME",
                               "yuv420 Y, V, U; i420 Y, U, V; nv12 Y, then U, V pairs"}) {
      EXPECT_NE(run.output.find(option), std::string::npos) << option;
    }
  }
}

std::wstring VersionString(const std::wstring& file, const wchar_t* name) {
  DWORD handle = 0;
  std::vector<uint8_t> info(GetFileVersionInfoSizeW(file.c_str(), &handle));
  if (info.empty() || !GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(info.size()), info.data())) return L"";
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\340904B0\\") + name;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return L"";
  return static_cast<const wchar_t*>(value);
}

// framegrab carries the module's version, in its resource and in --version.
TEST_F(ModuleFramegrabTest, VersionIsTheModules) {
  const std::wstring framegrab = WindowsPath(VK_FRAMEGRAB_FILE);
  const std::wstring version = VersionString(ModuleFile(), L"FileVersion");
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(VersionString(framegrab, L"FileVersion"), version);
  EXPECT_EQ(VersionString(framegrab, L"ProductVersion"), version);
  EXPECT_EQ(VersionString(framegrab, L"OriginalFilename"), L"framegrab.exe");
  const RunResult run = RunFramegrab(L"--version");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.output, "framegrab " + std::string(version.begin(), version.end()) + "\r\n");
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
    EXPECT_NE(run.output.find("(1 frame through the filter)"), std::string::npos) << run.output;
    const std::vector<uint8_t> planes = ReadWholeFile(out);
    DeleteFileW(out.c_str());
    const std::vector<uint8_t> expected = ReferenceFrameYvu(VK_DECODED_FILES_DIR, file, frame);
    ASSERT_FALSE(expected.empty()) << "no reference decode of " << file.name;
    EXPECT_TRUE(planes == expected) << file.name << " frame " << frame;
  }
}

// --count on the same files: from a middle frame, each frame is exactly that
// frame, up to the stream's end, where the graph stops after its last frame.
TEST_P(FramegrabDecodedFile, CountUpToTheLastFrameGivesEachExactly) {
  const DecodedFile& file = GetParam();
  const std::wstring path = WindowsPath((std::string(VK_DECODED_FILES_DIR) + "/" + file.name).c_str());
  const int32_t first = (file.frames + 1) / 2;
  const std::wstring stem = TempFile(L"decoded_count");
  const RunResult run =
      RunFramegrab(L"--info --frame " + std::to_wstring(first) + L" --count " +
                   std::to_wstring(file.frames - first + 1) + L" --out \"" + stem + L"-%d.yuv\" \"" + path + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  // The platform's decoder times every frame, the picture is the stream's own
  // with square pixels, and the EVERY queue loses none.
  for (auto fields : InfoLines(run.output)) {
    EXPECT_EQ(fields["visibleRight"] + "x" + fields["visibleBottom"],
              std::to_string(file.width) + "x" + std::to_string(file.height));
    EXPECT_EQ(std::stoull(fields["aspectX"]) * file.height, std::stoull(fields["aspectY"]) * file.width);
    EXPECT_NE(std::stoul(fields["sampleFlags"]) & FRAME_CAPTURE_SAMPLE_TIMED, 0u);
    EXPECT_EQ(fields["framesReplaced"] + "/" + fields["framesUntimed"], "0/0") << run.output;
  }
  EXPECT_EQ(InfoLines(run.output).size(), static_cast<size_t>(file.frames - first + 1)) << run.output;
  for (int32_t frame = first; frame <= file.frames; ++frame) {
    const std::wstring out = stem + L"-" + std::to_wstring(frame) + L".yuv";
    const std::vector<uint8_t> planes = ReadWholeFile(out);
    DeleteFileW(out.c_str());
    const std::vector<uint8_t> expected = ReferenceFrameYvu(VK_DECODED_FILES_DIR, file, frame);
    ASSERT_FALSE(expected.empty()) << "no reference decode of " << file.name;
    EXPECT_TRUE(planes == expected) << file.name << " frame " << frame;
  }
}

// The other planar capture formats of the same frame are ffmpeg's planes as
// they are (I420) and with U and V interleaved (NV12).
// framegrab's I420 and NV12 files: the odd sizes and one padded even size show
// its part; the filter's capture of every file in every format is the decoded
// file test's.
class FramegrabDecodedPlanes : public FramegrabDecodedFile {};

std::vector<DecodedFile> PlanesFiles() {
  std::vector<DecodedFile> some;
  for (const DecodedFile& file : ListDecodedFiles(VK_DECODED_FILES_DIR)) {
    if (some.empty() || file.width % 2 != 0 || file.height % 2 != 0) some.push_back(file);
  }
  return some;
}

TEST_P(FramegrabDecodedPlanes, PlanarFormatsAreExactlyTheReference) {
  const DecodedFile& file = GetParam();
  const std::wstring path = WindowsPath((std::string(VK_DECODED_FILES_DIR) + "/" + file.name).c_str());
  const int32_t frame = (file.frames + 1) / 2;
  const std::vector<uint8_t> yuv = ReferenceCapture(VK_DECODED_FILES_DIR, file, frame, ReferenceLayout::kYuv, true);
  const std::vector<uint8_t> nv12 = ReferenceCapture(VK_DECODED_FILES_DIR, file, frame, ReferenceLayout::kNv12, false);
  ASSERT_FALSE(yuv.empty()) << "no reference decode of " << file.name;
  const struct {
    const wchar_t* name;
    const std::vector<uint8_t>* expected;
  } formats[] = {{L"i420", &yuv}, {L"nv12", &nv12}};
  for (const auto& format : formats) {
    // A one-row picture has no row pair: NV12 gets no frame of it.
    if (format.expected->empty()) continue;
    const std::wstring out = TempFile(L"decoded_planes.yuv");
    const RunResult run = RunFramegrab(L"--frame " + std::to_wstring(frame) + L" --format " + format.name +
                                       L" --out \"" + out + L"\" \"" + path + L"\"");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    const std::vector<uint8_t> planes = ReadWholeFile(out);
    DeleteFileW(out.c_str());
    EXPECT_TRUE(planes == *format.expected) << file.name << " as " << (format.name[0] == L'i' ? "i420" : "nv12");
  }
}

std::string FileCaseName(const ::testing::TestParamInfo<DecodedFile>& testCase) {
  std::string name = testCase.param.name;
  for (char& c : name) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Module, FramegrabDecodedFile, ::testing::ValuesIn(ListDecodedFiles(VK_DECODED_FILES_DIR)),
                         FileCaseName);
INSTANTIATE_TEST_SUITE_P(Module, FramegrabDecodedPlanes, ::testing::ValuesIn(PlanesFiles()), FileCaseName);

// No installed splitter offers a type for 16-bit RGB (under Wine neither the
// GStreamer demuxer nor the AVI Splitter does), which the filter takes itself:
// the message blames the splitter, never the filter or a decoder.
TEST_F(ModuleFramegrabTest, SixteenBitRgbIsBlamedOnTheSplitter) {
  const AviVideoFormat format = {kAviCompressionRgb, 16, kWidth, kHeight, 40000};
  const std::wstring path = WriteOtherAvi(L"rgb555.avi", format, 2);
  const RunResult run = RunFramegrab(L"--out \"" + TempFile(L"rgb555.png") + L"\" \"" + path + L"\"");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("no installed splitter offers a media type for the video in"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("(RGB555, by the file's header), so nothing reaches the filter, although it takes RGB555"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("does not take"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("decoder"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("usage:"), std::string::npos) << run.output;
}

// Errors of a run, not of the command line: one line in words, the code beside
// them at most, and no usage after it.
void ExpectRuntimeError(const RunResult& run, const char* message) {
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_EQ(run.output.find("framegrab: "), 0u) << run.output;
  EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("usage:"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("error 0x"), std::string::npos) << run.output;
}

TEST_F(ModuleFramegrabTest, MissingInputIsARunError) {
  ExpectRuntimeError(RunFramegrab(L"Z:\\no\\such\\file.avi"), "cannot open 'Z:\\no\\such\\file.avi': ");
}

TEST_F(ModuleFramegrabTest, FileWithoutVideoIsNamedSo) {
  const std::wstring path = TempFile(L"notes.txt");
  m_otherFiles.push_back(path);
  FILE* text = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(text, nullptr);
  fputs("not a video\n", text);
  fclose(text);
  ExpectRuntimeError(RunFramegrab(L"--out \"" + TempFile(L"notes.png") + L"\" \"" + path + L"\""),
                     "notes.txt' holds no video the system can read");
}

// Written through a link to /dev/full, which ctest makes before this test
// (tests.cmake): every write fails as on a full disk, and the message says so
// in the system's words.
TEST_F(ModuleFramegrabTest, FullDiskIsNamed) {
  const std::wstring out = WindowsPath(VK_FULL_DISK_FILE);
  const HANDLE link = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (link == INVALID_HANDLE_VALUE) GTEST_SKIP() << "run through ctest: no " << VK_FULL_DISK_FILE;
  CloseHandle(link);
  wchar_t* words = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 ERROR_DISK_FULL, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  ASSERT_NE(words, nullptr);
  std::string expected(words + 1, words + wcscspn(words, L".\r\n"));  // without the capital, which may differ
  LocalFree(words);
  // PNG: encoded by the imaging component, which on its own says only E_FAIL.
  const RunResult run = RunFramegrab(L"--out \"" + out + L"\" \"" + m_aviPath + L"\"");
  ExpectRuntimeError(run, "(0x80070070)");
  EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
}

TEST_F(ModuleFramegrabTest, UnregisteredModuleIsExplained) {
  ASSERT_EQ(m_module.UnregisterServer(), S_OK);
  const std::wstring out = TempFile(L"none.png");
  // Left by an earlier run, it would say nothing about this one.
  DeleteFileW(out.c_str());
  const RunResult run = RunFramegrab(L"--out \"" + out + L"\" \"" + m_aviPath + L"\"");
  ExpectRuntimeError(run, "the filter is not registered: run install.cmd");
  EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The registration of the other bitness only: framegrab names it and the way
// out. Needs a system with both registry views.
TEST_F(ModuleFramegrabTest, OtherBitnessOnlyIsExplained) {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  if (sizeof(void*) == 4 && !wow64) GTEST_SKIP() << "32-bit Windows: no other registry view";
  ASSERT_EQ(m_module.UnregisterServer(), S_OK);
  const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  wchar_t clsid[40];
  StringFromGUID2(CLSID_FrameCaptureFilter, clsid, 40);
  const std::wstring classKey = std::wstring(L"CLSID\\") + clsid;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, classKey.c_str(), 0, KEY_READ | otherView, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    GTEST_SKIP() << "the other view holds a registration of its own";
  }
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(), 0, nullptr, 0,
                            KEY_WRITE | otherView, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const RunResult run = RunFramegrab(L"--out \"" + TempFile(L"other.png") + L"\" \"" + m_aviPath + L"\"");
  RegDeleteKeyExW(HKEY_CLASSES_ROOT, (classKey + L"\\InprocServer32").c_str(), otherView, 0);
  RegDeleteKeyExW(HKEY_CLASSES_ROOT, classKey.c_str(), otherView, 0);
  ExpectRuntimeError(run, sizeof(void*) == 8 ? "registered for 32-bit programs only, and this framegrab is 64-bit"
                                             : "registered for 64-bit programs only, and this framegrab is 32-bit");
  EXPECT_NE(run.output.find("run install.cmd as administrator"), std::string::npos) << run.output;
}

struct BadCommandLine {
  const char* name;
  const wchar_t* arguments;
  const char* message;
};

class FramegrabRefuses : public ModuleFramegrabTest, public ::testing::WithParamInterface<BadCommandLine> {};

// The mistake, and where the usage is: not all of it after every mistake.
TEST_P(FramegrabRefuses, WithAMessageAndTheUsageExitCode) {
  const RunResult run = RunFramegrab(GetParam().arguments);
  EXPECT_EQ(run.exitCode, kExitUsage) << run.output;
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("framegrab --help prints the usage"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("usage:"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Module, FramegrabRefuses,
    ::testing::Values(BadCommandLine{"ZeroFrame", L"--frame 0 in.avi", "--frame takes a number from 1"},
                      BadCommandLine{"FrameNotANumber", L"--frame three in.avi", "--frame takes a number from 1"},
                      BadCommandLine{"FrameWithoutValue", L"in.avi --frame", "--frame needs a value: a frame number"},
                      BadCommandLine{"UnknownFormat", L"--format nv21 in.avi",
                                     "--format takes rgb32, bgr24, gray8, yuv420, i420 or nv12, not 'nv21'"},
                      BadCommandLine{"FormatWithoutValue", L"--format",
                                     "--format needs a value: rgb32, bgr24, gray8, yuv420, i420 or nv12"},
                      BadCommandLine{"UnknownOption", L"--colour red", "unexpected argument"},
                      BadCommandLine{"OldFramesOption", L"--frames 3 in.avi", "unexpected argument '--frames'"},
                      BadCommandLine{"TwoInputs", L"a.avi b.avi", "unexpected argument"},
                      BadCommandLine{"OutWithoutValue", L"--out", "--out needs a value: an output file name"},
                      BadCommandLine{"UnknownExtension", L"--out frame.jpg", "must end in"},
                      BadCommandLine{"PngAsPlanar", L"--format yuv420 --out frame.png", ".yuv takes"},
                      BadCommandLine{"PlanarAsRgb", L"--format rgb32 --out frame.yuv", ".yuv takes"},
                      BadCommandLine{"Nv12AsPng", L"--format nv12 --out frame.png", ".yuv takes --format yuv420, i420"},
                      BadCommandLine{"GreyAsPlanar", L"--format gray8 --out frame.yuv", "take --format rgb32, bgr24"},
                      BadCommandLine{"ZeroCount", L"--count 0 in.avi", "--count takes a number from 1"},
                      BadCommandLine{"CountWithoutValue", L"--count", "--count needs a value: a number of frames"},
                      BadCommandLine{"CountPastTheLastFrame", L"--frame 100000000 --count 2", "go past frame"},
                      BadCommandLine{"TwoCounters", L"--count 2 --out f%d-%d.png", "at most one counter"},
                      BadCommandLine{"OtherConversion", L"--count 2 --out f%s.png", "at most one counter"},
                      BadCommandLine{"SizeWithoutHeight", L"--size 640", "--size takes WIDTHxHEIGHT"},
                      BadCommandLine{"SizeZero", L"--size 0x480", "--size takes WIDTHxHEIGHT"},
                      BadCommandLine{"EmptySubtype", L"--subtype \"\"", "--subtype takes a subtype name"},
                      BadCommandLine{"DeviceWithoutValue", L"--device", "--device needs a value"},
                      BadCommandLine{"DeviceOptionWithFile", L"--size 640x480 in.avi", "not for an input file"}),
    [](const ::testing::TestParamInfo<BadCommandLine>& testCase) { return std::string(testCase.param.name); });

}  // namespace
