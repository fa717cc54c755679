// framegrab from a video capture device, end to end: the registered module and
// the test camera, found by framegrab through the device enumerator. The frame
// number the camera draws is read back from the pictures framegrab writes.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_picture.h"
#include "camera_stamp.h"
#include "framegrab_runs.h"
#include "module_under_test.h"
#include "test_camera_device.h"

namespace {

constexpr DWORD kExitFailure = 1;

// The frame number in a 24-bit PNG, top row first; -1 when it cannot be read.
int64_t StampInPng(const std::wstring& path, int32_t* width = nullptr, int32_t* height = nullptr) {
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> pixels = DecodePng(path, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
  if (pixels.empty()) return -1;
  return ReadCameraStamp(pixels.data(), w, h, static_cast<ptrdiff_t>(w) * 3, 3, 1);
}

class ModuleFramegrabDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_module.handle(), nullptr) << "cannot load the module";
    ASSERT_EQ(m_module.RegisterServer(), S_OK);
    ASSERT_EQ(S_OK, m_camera.Result());
    const std::vector<std::wstring> names = VideoInputDeviceNames();
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == kTestCameraName) m_index = static_cast<int>(i);
    }
    ASSERT_GE(m_index, 0) << "the device enumerator does not list the test camera";
  }
  void TearDown() override {
    for (const std::wstring& path : m_written) DeleteFileW(path.c_str());
    m_module.UnregisterServer();
  }

  // framegrab on the test camera, by index, with `arguments` besides.
  RunResult Grab(const std::wstring& arguments) {
    return RunFramegrab(L"--device " + std::to_wstring(m_index) + L" " + arguments);
  }
  std::wstring Output(const wchar_t* name) {
    m_written.push_back(TempFile(name));
    DeleteFileW(m_written.back().c_str());
    return m_written.back();
  }

  ComScope m_com;
  LoadedModule m_module;
  RegisteredCamera m_camera;
  int m_index = -1;
  std::vector<std::wstring> m_written;
};

TEST_F(ModuleFramegrabDeviceTest, ListsTheCameraWithItsIndex) {
  const RunResult run = RunFramegrab(L"--list-devices");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const std::string line = std::to_string(m_index) + ": VelKestravindlor Test Camera\r\n";
  EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
}

// Without the camera the machine has no video capture device at all: an empty
// list that says so, and a capture that says there is nothing to capture from.
TEST_F(ModuleFramegrabDeviceTest, NoDeviceAtAll) {
  ASSERT_EQ(S_OK, m_camera.Unregister());
  ASSERT_TRUE(VideoInputDeviceNames().empty()) << "this machine has a capture device of its own";
  const RunResult list = RunFramegrab(L"--list-devices");
  EXPECT_EQ(list.exitCode, 0u) << list.output;
  EXPECT_EQ("framegrab: no video capture device found\r\n", list.output);
  const std::wstring out = Output(L"device_none.png");
  const RunResult run = RunFramegrab(L"--out \"" + out + L"\"");
  EXPECT_EQ(run.exitCode, kExitFailure) << run.output;
  EXPECT_NE(run.output.find("no input file given and no video capture device found"), std::string::npos) << run.output;
  EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The Nth frame captured after the graph runs: the camera numbers its frames
// from 0 at the run's start and skips a number for each frame it drops, so the
// Nth one carries N - 1 or more.
TEST_F(ModuleFramegrabDeviceTest, FrameNIsTheNthFrameCaptured) {
  const std::wstring out = Output(L"device_frame.png");
  const RunResult run = Grab(L"--frame 5 --out \"" + out + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("captured frame 5: 640 x 480"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("(5 frames through the filter)"), std::string::npos) << run.output;
  const int64_t stamp = StampInPng(out);
  std::printf("[ figures  ] the 5th frame captured is the camera's frame %lld\n", static_cast<long long>(stamp));
  EXPECT_GE(stamp, 4);
}

TEST_F(ModuleFramegrabDeviceTest, DeviceByNameInAnyCase) {
  for (const wchar_t* name : {L"\"VelKestravindlor Test Camera\"", L"\"velkestravindlor test camera\""}) {
    const std::wstring out = Output(L"device_named.png");
    const RunResult run = RunFramegrab(L"--device " + std::wstring(name) + L" --out \"" + out + L"\"");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("from 'VelKestravindlor Test Camera'"), std::string::npos) << run.output;
    EXPECT_GE(StampInPng(out), 0);
  }
}

struct AcceptedFormat {
  const char* name;
  const wchar_t* arguments;
  int32_t width;
  int32_t height;
};

class FramegrabTakesDeviceFormat : public ModuleFramegrabDeviceTest,
                                   public ::testing::WithParamInterface<AcceptedFormat> {};

TEST_P(FramegrabTakesDeviceFormat, AndCapturesItsPicture) {
  const std::wstring out = Output(L"device_format.png");
  const RunResult run = Grab(std::wstring(GetParam().arguments) + L" --frame 2 --out \"" + out + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  int32_t width = 0, height = 0;
  EXPECT_GE(StampInPng(out, &width, &height), 1) << "an upright picture: RGB24 comes bottom-up";
  EXPECT_EQ(GetParam().width, width);
  EXPECT_EQ(GetParam().height, height);
}

INSTANTIATE_TEST_SUITE_P(
    Module, FramegrabTakesDeviceFormat,
    ::testing::Values(AcceptedFormat{"SizeAndSubtype", L"--size 320x240 --subtype RGB24", 320, 240},
                      AcceptedFormat{"SubtypeInAnyCase", L"--subtype yv12", 352, 288},
                      AcceptedFormat{"SizeAlone", L"--size 1920x1080", 1920, 1080}),
    [](const ::testing::TestParamInfo<AcceptedFormat>& testCase) { return std::string(testCase.param.name); });

// The planes of a planar capture carry the stamp in their Y plane.
TEST_F(ModuleFramegrabDeviceTest, PlanarCaptureCarriesTheStamp) {
  const std::wstring out = Output(L"device_planes.yuv");
  const RunResult run = Grab(L"--subtype YV12 --frame 3 --out \"" + out + L"\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const std::vector<uint8_t> planes = ReadWholeFile(out);
  ASSERT_EQ(352u * 288 * 3 / 2, planes.size());
  EXPECT_GE(ReadCameraStamp(planes.data(), 352, 288, 352, 1, 0), 2);
}

// The camera's NV12, HDYC and Y800 modes through framegrab: its 4:2:0 and luma
// captures are the camera's own picture of that frame number, moved byte by
// byte (HDYC's chroma, 4:2:2, the mean of each row pair's), in every layout.
struct CameraSubtype {
  const char* name;
  int mode;  // in kCameraModes
};

class FramegrabTakesCameraSubtype : public ModuleFramegrabDeviceTest,
                                    public ::testing::WithParamInterface<CameraSubtype> {};

// The picture the camera drew as planes Y, U, V of 4:2:0.
std::vector<uint8_t> CameraPlanes(const CameraMode& mode, uint32_t number) {
  std::vector<uint8_t> raw(CameraFrameBytes(mode));
  CameraPicture(mode).Draw(number, raw.data());
  const size_t w = static_cast<size_t>(mode.width), h = static_cast<size_t>(mode.height), luma = w * h;
  std::vector<uint8_t> planes(luma + luma / 2, 128);
  for (size_t row = 0; row < h; ++row) {
    for (size_t x = 0; x < w; ++x) {
      planes[row * w + x] = mode.layout == CameraLayout::kHdyc ? raw[row * 2 * w + 2 * x + 1] : raw[row * w + x];
    }
  }
  for (size_t row = 0; row < h / 2 && mode.layout != CameraLayout::kY800; ++row) {
    for (size_t x = 0; x < w / 2; ++x) {
      uint8_t* u = &planes[luma + row * (w / 2) + x];
      uint8_t* v = u + luma / 4;
      if (mode.layout == CameraLayout::kNv12) {
        *u = raw[luma + row * w + 2 * x];
        *v = raw[luma + row * w + 2 * x + 1];
      } else {  // U Y V Y, two rows for each chroma row
        const uint8_t* top = &raw[2 * row * 2 * w + 4 * x];
        const uint8_t* bottom = top + 2 * w;
        *u = static_cast<uint8_t>((top[0] + bottom[0] + 1) / 2);
        *v = static_cast<uint8_t>((top[2] + bottom[2] + 1) / 2);
      }
    }
  }
  return planes;
}

TEST_P(FramegrabTakesCameraSubtype, InEveryPlanarLayoutAndLuma) {
  const CameraMode& mode = kCameraModes[GetParam().mode];
  const std::wstring subtype(GetParam().name, GetParam().name + strlen(GetParam().name));
  const size_t luma = static_cast<size_t>(mode.width) * mode.height, chroma = luma / 4;
  for (const wchar_t* format : {L"i420", L"nv12", L"yuv420", L"gray8"}) {
    const bool grey = format[0] == L'g';
    const std::wstring out = Output(grey ? L"device_luma.png" : L"device_layout.yuv");
    const RunResult run = Grab(L"--subtype " + subtype + L" --format " + format + L" --frame 2 --out \"" + out + L"\"");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    std::vector<uint8_t> got;
    if (grey) {
      int32_t w = 0, h = 0;
      const std::vector<uint8_t> pixels = DecodePng(out, &w, &h);
      ASSERT_EQ(pixels.size(), luma * 3);
      for (size_t i = 0; i < luma; ++i) got.push_back(pixels[3 * i]);
    } else {
      got = ReadWholeFile(out);
    }
    ASSERT_GE(got.size(), luma);
    const int64_t number = ReadCameraStamp(got.data(), mode.width, mode.height, mode.width, 1, 0);
    ASSERT_GE(number, 1) << GetParam().name << " as " << (grey ? "gray8" : "planes");
    const std::vector<uint8_t> yuv = CameraPlanes(mode, static_cast<uint32_t>(number));
    std::vector<uint8_t> expected(yuv.begin(), yuv.begin() + static_cast<ptrdiff_t>(luma));
    const uint8_t* u = &yuv[luma];
    const uint8_t* v = u + chroma;
    for (size_t i = 0; i < chroma && !grey; ++i) {
      if (wcscmp(format, L"nv12") == 0) {
        expected.push_back(u[i]);
        expected.push_back(v[i]);
      }
    }
    if (wcscmp(format, L"i420") == 0) expected.insert(expected.end(), u, u + 2 * chroma);
    if (wcscmp(format, L"yuv420") == 0) {
      expected.insert(expected.end(), v, v + chroma);
      expected.insert(expected.end(), u, u + chroma);
    }
    EXPECT_TRUE(got == expected) << GetParam().name << " as " << (grey ? "gray8" : "planes") << " of frame " << number;
  }
}

INSTANTIATE_TEST_SUITE_P(Module, FramegrabTakesCameraSubtype,
                         ::testing::Values(CameraSubtype{"NV12", 4}, CameraSubtype{"HDYC", 5},
                                           CameraSubtype{"Y800", 6}),
                         [](const ::testing::TestParamInfo<CameraSubtype>& testCase) {
                           return std::string(testCase.param.name);
                         });

struct RefusedDevice {
  const char* name;
  const wchar_t* arguments;
  const char* message;
};

class FramegrabRefusesDevice : public ModuleFramegrabDeviceTest, public ::testing::WithParamInterface<RefusedDevice> {};

TEST_P(FramegrabRefusesDevice, NamingWhatThereIs) {
  const std::wstring out = Output(L"device_refused.png");
  const RunResult run = RunFramegrab(std::wstring(GetParam().arguments) + L" --out \"" + out + L"\"");
  EXPECT_EQ(run.exitCode, kExitFailure) << run.output;
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("usage:"), std::string::npos) << "not a command-line mistake";
  EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
}

INSTANTIATE_TEST_SUITE_P(
    Module, FramegrabRefusesDevice,
    ::testing::Values(
        RefusedDevice{"Size", L"--size 800x600",
                      "the device offers no 800x600 format; it offers YUY2 640x480, RGB24 320x240, YV12 352x288, "
                      "YUY2 1920x1080"},
        RefusedDevice{"Subtype", L"--subtype UYVY", "the device offers no UYVY format; it offers YUY2 640x480"},
        RefusedDevice{"SubtypeAtThatSize", L"--size 640x480 --subtype RGB24", "offers no RGB24 640x480 format"},
        RefusedDevice{"Index", L"--device 99", "there is no video capture device 99; the devices are"},
        RefusedDevice{"Name", L"--device \"No Such Camera\"",
                      "no video capture device is called 'No Such Camera'; the devices are"}),
    [](const ::testing::TestParamInfo<RefusedDevice>& testCase) { return std::string(testCase.param.name); });

// The frame numbers in framegrab's gap list ("4-5, 9", or "none").
std::set<int> GapNumbers(const std::string& list) {
  std::set<int> numbers;
  if (list == "none") return numbers;
  std::istringstream items(list);
  std::string item;
  while (std::getline(items, item, ',')) {
    int first = 0, last = 0;
    const int read = std::sscanf(item.c_str(), " %d-%d", &first, &last);
    if (read < 1) continue;
    for (int number = first; number <= (read == 2 ? last : first); ++number) numbers.insert(number);
  }
  return numbers;
}

// K frames from the Nth: one file for each frame number the filter captured,
// the gaps reported, the camera's numbers in the pictures rising with them.
// Each number is either written or in a gap, never both and never neither.
TEST_F(ModuleFramegrabDeviceTest, CountWritesConsecutiveFramesAndReportsGaps) {
  const std::wstring stem = TempFile(L"device_count");
  const RunResult run = Grab(L"--frame 3 --count 8 --out \"" + stem + L"-%02d.png\"");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("captured frames 3 to 10"), std::string::npos) << run.output;
  const size_t gapsAt = run.output.find("sequence gaps: ");
  ASSERT_NE(gapsAt, std::string::npos) << run.output;
  const std::string gaps = run.output.substr(gapsAt + 15, run.output.find('\r', gapsAt) - gapsAt - 15);
  const std::set<int> missed = GapNumbers(gaps);
  for (const int number : missed) EXPECT_TRUE(number >= 3 && number <= 10) << "gap at " << number << ": " << gaps;
  int64_t previousStamp = -1;
  int written = 0;
  for (int number = 3; number <= 10; ++number) {
    m_written.push_back(stem + (number < 10 ? L"-0" : L"-") + std::to_wstring(number) + L".png");
    const bool file = GetFileAttributesW(m_written.back().c_str()) != INVALID_FILE_ATTRIBUTES;
    EXPECT_NE(file, missed.count(number) != 0) << "frame " << number << ", gaps " << gaps;
    if (!file) continue;
    ++written;
    const int64_t stamp = StampInPng(m_written.back());
    EXPECT_GE(stamp, number - 1) << "frame " << number;
    EXPECT_GT(stamp, previousStamp) << "frame " << number;
    previousStamp = stamp;
  }
  std::printf("[ figures  ] --count 8: %d written, sequence gaps: %s, last stamp %lld\n", written, gaps.c_str(),
              static_cast<long long>(previousStamp));
  if (gaps == "none") {
    EXPECT_EQ(8, written);
  }
  // Every frame missed among those asked for was replaced before it could be
  // copied, and the filter counted it.
  unsigned lost = 0, replaced = 0, untimed = 0;
  const size_t lostAt = run.output.find("frames lost: ");
  ASSERT_NE(lostAt, std::string::npos) << run.output;
  ASSERT_EQ(3, std::sscanf(run.output.c_str() + lostAt,
                           "frames lost: %u (%u replaced before they were copied, %u without times)", &lost, &replaced,
                           &untimed))
      << run.output;
  EXPECT_EQ(lost, replaced + untimed);
  EXPECT_GE(replaced, static_cast<unsigned>(8 - written));
  EXPECT_EQ(untimed, 0u) << "the camera times every frame";
  EXPECT_GE(written, 1);
}

}  // namespace
