// Files that only a decoder can read, played as an application plays them: the
// graph builder's own source (AddSourceFilter), intelligent connect into the
// filter, which inserts the system's splitter and decoder, then the Null
// Renderer. For the first, a middle and the last frame of each file (made by
// tests/win32/decoded_files.sh, one key frame each) in both capture formats,
// reached by seeking the paused graph: 4:2:0 gives ffmpeg's own decode of that frame
// exactly, 32-bit RGB its conversion within the rounding of the filter's integer
// arithmetic, in the matrix of unlabelled video of its size (the decoder states
// none): BT.709 from 1280 columns or above 576 rows, BT.601 below. It also prints
// what the decoder offered.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "capture_graph_fixture.h"
#include "case_watchdog.h"
#include "decoded_files.h"
#include "frame_geometry.h"
#include "watchdog.h"
#include "windows_path.h"

namespace {

// The integer conversion against the floating-point one: its coefficients are
// off by less than half a step over the whole range.
constexpr int kLargestRgbError = 1;
constexpr double kLeastRgbPsnr = 50.0;
constexpr LONG kPauseTimeoutMs = 30000;
// A case pauses the graph six times, each bounded by its own watchdog; a
// streaming thread that stalls between them must still end the case in time.
const bool kCasesWatched = WatchEveryCase(std::chrono::seconds(150));

std::vector<DecodedFile> Files() { return ListDecodedFiles(VK_DECODED_FILES_DIR); }
std::vector<DecodedFile> ColourFiles() { return ListColourFiles(VK_DECODED_FILES_DIR); }

// A capture of a file made from an RGB picture is as close to the picture as the
// encode allows: ffmpeg's own decode, converted back with the stream's matrix
// and range, less this.
constexpr double kLargestLossBeyondTheEncodes = 1.0;

// A subtype's FOURCC, or the name of the RGB subtypes, which have none.
std::string SubtypeText(const GUID& subtype) {
  static const struct {
    const GUID* subtype;
    const char* name;
  } kNamed[] = {{&MEDIASUBTYPE_ARGB32, "ARGB32"}, {&MEDIASUBTYPE_RGB32, "RGB32"},   {&MEDIASUBTYPE_RGB24, "RGB24"},
                {&MEDIASUBTYPE_RGB565, "RGB565"}, {&MEDIASUBTYPE_RGB555, "RGB555"}, {&MEDIASUBTYPE_RGB8, "RGB8"}};
  for (const auto& named : kNamed) {
    if (IsEqualGUID(subtype, *named.subtype)) return named.name;
  }
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((subtype.Data1 >> (8 * i)) & 0xFF);
    text += c >= 32 && c < 127 ? c : '?';
  }
  return text;
}

class DecodedFileTest : public CaptureGraphTest, public testing::WithParamInterface<DecodedFile> {
 protected:
  void TearDown() override {
    const Watchdog watchdog("stopping and taking apart the graph for " + GetParam().name, Watchdog::kGraphStep);
    m_capture2.Reset();
    m_control.Reset();
    m_seeking.Reset();
    CaptureGraphTest::TearDown();
  }

  void BuildGraph() {
    ASSERT_EQ(S_OK, m_capture->QueryInterface(IID_IFrameCapture2, reinterpret_cast<void**>(m_capture2.GetAddressOf())));
    const std::wstring path = WindowsPath((std::string(VK_DECODED_FILES_DIR) + "/" + GetParam().name).c_str());
    const Watchdog watchdog("building the graph for " + GetParam().name, Watchdog::kGraphStep);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(S_OK, m_graph->AddSourceFilter(path.c_str(), L"Source", &source));
    ASSERT_EQ(S_OK, m_graph->Connect(FilterPin(source.Get(), PINDIR_OUTPUT).Get(), m_input.Get()))
        << "no decoder for " << GetParam().name << ": scripts/setup.sh installs gstreamer1.0-libav";
    ComPtr<IBaseFilter> renderer;
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer));
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_filter.Get(), renderer.Get()));
    ASSERT_EQ(S_OK, m_graph.As(&m_control));
    ASSERT_EQ(S_OK, m_graph.As(&m_seeking));
  }

  // What the filter's upstream peer offered, in its order, and what it connected with.
  void PrintOffers() {
    ComPtr<IPin> peer;
    ASSERT_EQ(S_OK, m_input->ConnectedTo(&peer));
    PIN_INFO pin = {};
    ASSERT_EQ(S_OK, peer->QueryPinInfo(&pin));
    FILTER_INFO filter = {};
    ASSERT_EQ(S_OK, pin.pFilter->QueryFilterInfo(&filter));
    if (filter.pGraph) filter.pGraph->Release();
    pin.pFilter->Release();
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, peer->EnumMediaTypes(&types));
    std::string offers;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
      offers += " " + SubtypeText(type->subtype);
      DeleteMediaType(type);
    }
    AM_MEDIA_TYPE connected = {};
    ASSERT_TRUE(InputConnectionType(&connected));
    const BITMAPINFOHEADER* header = VideoBitmapHeader(connected);
    std::printf("%s: %ls offered%s; connected %s, biSizeImage %lu\n", GetParam().name.c_str(), filter.achName,
                offers.c_str(), SubtypeText(connected.subtype).c_str(),
                header ? static_cast<unsigned long>(header->biSizeImage) : 0ul);
    FreeMediaType(connected);
  }

  // Frame `frame` (from 1) in `format`, as the paused graph holds it after a
  // seek. The graph stays paused from one seek to the next, as a player's does:
  // Wine's splitter sometimes never returns from a Stop at the end of the stream.
  void Capture(int32_t frame, LONG format, std::vector<uint8_t>* bytes, FrameCaptureInfo* info) {
    const Watchdog watchdog("pausing " + GetParam().name + " at frame " + std::to_string(frame), Watchdog::kGraphStep);
    ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(format));
    AM_MEDIA_TYPE connected = {};
    ASSERT_TRUE(InputConnectionType(&connected));
    // The middle of the frame's span: the stated duration is rounded down to
    // whole units, and N - 1 of them fall short of frame N's start.
    const REFERENCE_TIME duration = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat)->AvgTimePerFrame;
    REFERENCE_TIME position = (frame - 1) * duration + duration / 2;
    FreeMediaType(connected);
    ASSERT_TRUE(SUCCEEDED(
        m_seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
    if (!m_paused) {
      ASSERT_TRUE(SUCCEEDED(m_control->Pause()));
      OAFilterState state = State_Stopped;
      ASSERT_EQ(S_OK, m_control->GetState(kPauseTimeoutMs, &state));
      ASSERT_EQ(State_Paused, state);
      m_paused = true;
    }
    ULONGLONG sequence = 0;
    ASSERT_EQ(S_OK, m_capture2->WaitForFrame(m_lastSequence, kPauseTimeoutMs, &sequence));
    *info = {};
    info->size = sizeof(*info);
    ASSERT_EQ(S_OK, m_capture2->GetFrameInfo(info));
    bytes->assign(info->frameBytes, 0);
    info->size = sizeof(*info);
    ASSERT_EQ(S_OK, m_capture2->CopyFrameEx(bytes->data(), static_cast<ULONG>(bytes->size()), info));
    EXPECT_EQ(1u, info->sequence - m_lastSequence) << "the paused graph delivered one frame";
    m_lastSequence = info->sequence;
    // The two 4:2:0 plane formats keep every row of YV12 and I420; every other
    // route drops an odd height's last row.
    const std::string input = ConnectedSubtype();
    const bool everyRow =
        (format == FRAME_CAPTURE_YUV420 || format == FRAME_CAPTURE_FORMAT_I420) && (input == "YV12" || input == "I420");
    const int32_t rows = everyRow ? GetParam().height : GetParam().height & ~1;
    EXPECT_EQ(GetParam().width, info->width);
    EXPECT_EQ(rows, info->height);
    EXPECT_EQ(0, info->visibleLeft);
    EXPECT_EQ(0, info->visibleTop);
    EXPECT_EQ(GetParam().width, info->visibleRight);
    EXPECT_EQ(rows, info->visibleBottom);
  }

  // The connected subtype, as a FOURCC.
  std::string ConnectedSubtype() {
    AM_MEDIA_TYPE connected = {};
    if (!InputConnectionType(&connected)) return "";
    const std::string text = SubtypeText(connected.subtype);
    FreeMediaType(connected);
    return text;
  }

  ComPtr<IFrameCapture2> m_capture2;
  ComPtr<IMediaControl> m_control;
  ComPtr<IMediaSeeking> m_seeking;
  ULONGLONG m_lastSequence = 0;
  bool m_paused = false;
};

TEST_P(DecodedFileTest, FramesAreTheDecodersOwnInBothFormats) {
  const DecodedFile& file = GetParam();
  ASSERT_NO_FATAL_FAILURE(BuildGraph());
  ASSERT_NO_FATAL_FAILURE(PrintOffers());
  const size_t luma = static_cast<size_t>(file.width) * static_cast<size_t>(file.height);
  for (int32_t frame : std::set<int32_t>{1, (file.frames + 1) / 2, file.frames}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const std::vector<uint8_t> reference = ReferenceFrame(VK_DECODED_FILES_DIR, file, frame);
    const std::vector<uint8_t> yvu = ReferenceFrameYvu(VK_DECODED_FILES_DIR, file, frame);
    ASSERT_FALSE(reference.empty()) << "no reference decode of " << file.name;

    std::vector<uint8_t> planar;
    FrameCaptureInfo info;
    ASSERT_NO_FATAL_FAILURE(Capture(frame, FRAME_CAPTURE_YUV420, &planar, &info));
    ASSERT_EQ(file.width, info.stride);
    ASSERT_EQ(file.width / 2, info.chromaStride);
    ASSERT_EQ(luma, info.vOffset);
    ASSERT_EQ(yvu.size(), planar.size());
    const Difference planes = CompareBytes(planar.data(), yvu.data(), yvu.size());
    std::printf("%s frame %d: 4:2:0 %.1f dB (largest difference %d)\n", file.name.c_str(), frame, planes.psnr,
                planes.largest);
    for (size_t row = 0; row * file.width < luma; ++row) {
      ASSERT_EQ(0, memcmp(&planar[row * file.width], &yvu[row * file.width], static_cast<size_t>(file.width)))
          << "Y row " << row;
    }
    EXPECT_EQ(yvu, planar) << "the V and U planes";

    // A frame of one row has no row pair to convert: RGB32 captures nothing of it.
    if (file.height < 2) continue;
    std::vector<uint8_t> rgb;
    ASSERT_NO_FATAL_FAILURE(Capture(frame, FRAME_CAPTURE_RGB32, &rgb, &info));
    ASSERT_EQ(file.width * 4, info.stride);
    const bool hd = file.width >= 1280 || file.height > 576;
    std::vector<uint8_t> expected =
        ReferenceRgb32(reference, file.width, file.height, hd ? kReferenceBt709 : kReferenceBt601);
    expected.resize(static_cast<size_t>(file.width) * static_cast<size_t>(info.height) * 4);
    ASSERT_EQ(expected.size(), rgb.size());
    const Difference pixels = CompareBytes(rgb.data(), expected.data(), expected.size(), 4, 3);
    std::printf("%s frame %d: RGB32 %.1f dB (largest difference %d)\n", file.name.c_str(), frame, pixels.psnr,
                pixels.largest);
    EXPECT_LE(pixels.largest, kLargestRgbError);
    EXPECT_GE(pixels.psnr, kLeastRgbPsnr);
  }
}

// The decoder offers I420 first, which the filter now takes; restricted to NV12,
// it connects the decoder's NV12. Either way every capture format of a frame is
// ffmpeg's decode of it: the planar ones and luma exactly, 24-bit RGB within the
// rounding of the integer arithmetic.
// `everyRow`: the input is the decoder's I420, which the 4:2:0 formats copy
// whole; other inputs give the even height's rows.
void ExpectEveryFormat(const DecodedFile& file, bool everyRow,
                       const std::function<void(LONG, std::vector<uint8_t>*, FrameCaptureInfo*)>& capture) {
  const auto reference = [&](ReferenceLayout layout, bool allRows) {
    return ReferenceCapture(VK_DECODED_FILES_DIR, file, file.frames, layout, allRows);
  };
  const std::vector<uint8_t> yuv = reference(ReferenceLayout::kYuv, everyRow);
  const std::vector<uint8_t> nv12 = reference(ReferenceLayout::kNv12, false);
  const std::vector<uint8_t> gray = reference(ReferenceLayout::kLuma, false);
  const std::vector<uint8_t> decoded = ReferenceFrame(VK_DECODED_FILES_DIR, file, file.frames);
  ASSERT_FALSE(decoded.empty()) << "no reference decode of " << file.name;
  const struct {
    LONG format;
    const std::vector<uint8_t>* expected;
    const char* name;
  } planar[] = {{FRAME_CAPTURE_FORMAT_I420, &yuv, "I420"},
                {FRAME_CAPTURE_FORMAT_NV12, &nv12, "NV12"},
                {FRAME_CAPTURE_FORMAT_GRAY8, &gray, "GRAY8"}};
  std::vector<uint8_t> bytes;
  FrameCaptureInfo info;
  // A one-row picture has no row pair: only the whole-frame copy captures it.
  const bool rowPairs = file.height >= 2;
  for (const auto& c : planar) {
    if (!rowPairs && !(everyRow && c.format == FRAME_CAPTURE_FORMAT_I420)) continue;
    ASSERT_NO_FATAL_FAILURE(capture(c.format, &bytes, &info));
    EXPECT_EQ(c.format, info.format);
    EXPECT_TRUE(bytes == *c.expected) << c.name;
  }
  if (!rowPairs) return;
  ASSERT_NO_FATAL_FAILURE(capture(FRAME_CAPTURE_FORMAT_BGR24, &bytes, &info));
  ASSERT_EQ(file.width * 3, info.stride);
  const bool hd = file.width >= 1280 || file.height > 576;
  std::vector<uint8_t> rgb32 = ReferenceRgb32(decoded, file.width, file.height, hd ? kReferenceBt709 : kReferenceBt601);
  rgb32.resize(static_cast<size_t>(file.width) * static_cast<size_t>(info.height) * 4);
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < rgb32.size(); i += 4) expected.insert(expected.end(), &rgb32[i], &rgb32[i] + 3);
  ASSERT_EQ(expected.size(), bytes.size());
  const Difference pixels = CompareBytes(bytes.data(), expected.data(), expected.size());
  std::printf("%s: BGR24 %.1f dB (largest difference %d)\n", file.name.c_str(), pixels.psnr, pixels.largest);
  EXPECT_LE(pixels.largest, kLargestRgbError);
  EXPECT_GE(pixels.psnr, kLeastRgbPsnr);
}

TEST_P(DecodedFileTest, TheDecodersFirstTypeIsI420InEveryFormat) {
  ASSERT_NO_FATAL_FAILURE(BuildGraph());
  ASSERT_NO_FATAL_FAILURE(PrintOffers());
  EXPECT_EQ("I420", ConnectedSubtype());
  ExpectEveryFormat(GetParam(), true, [&](LONG format, std::vector<uint8_t>* bytes, FrameCaptureInfo* info) {
    Capture(GetParam().frames, format, bytes, info);
  });
}

TEST_P(DecodedFileTest, TheDecodersNv12InEveryFormat) {
  ASSERT_EQ(S_OK, m_capture->SetInputSubtypeIndex(FRAME_CAPTURE_INPUT_NV12));
  ASSERT_NO_FATAL_FAILURE(BuildGraph());
  EXPECT_EQ("NV12", ConnectedSubtype());
  ExpectEveryFormat(GetParam(), false, [&](LONG format, std::vector<uint8_t>* bytes, FrameCaptureInfo* info) {
    Capture(GetParam().frames, format, bytes, info);
  });
}

std::string TestName(const testing::TestParamInfo<DecodedFile>& testCase) {
  std::string name = testCase.param.name;
  for (char& c : name) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Graph, DecodedFileTest, testing::ValuesIn(Files()), TestName);

// Files in BT.601 and BT.709, limited and full range: the decoders state no
// colours, so SD and HD take the size rule and the rest what an application fixes.
class ColourFileTest : public DecodedFileTest {};

TEST_P(ColourFileTest, TheCaptureIsAsCloseToThePictureAsTheEncodeAllows) {
  const DecodedFile& file = GetParam();
  ComPtr<IFrameCapture4> colours;
  ASSERT_EQ(S_OK, m_capture->QueryInterface(IID_IFrameCapture4, reinterpret_cast<void**>(colours.GetAddressOf())));
  ASSERT_EQ(S_OK, colours->SetColorimetry(file.matrix, file.range));
  ASSERT_NO_FATAL_FAILURE(BuildGraph());
  const std::vector<uint8_t> picture = ReadBgra(VK_DECODED_FILES_DIR, file, ".bgra");
  const std::vector<uint8_t> encoded = ReadBgra(VK_DECODED_FILES_DIR, file, ".decoded.bgra");
  ASSERT_FALSE(picture.empty() || encoded.empty()) << "no pictures of " << file.name;
  std::vector<uint8_t> rgb;
  FrameCaptureInfo info;
  ASSERT_NO_FATAL_FAILURE(Capture(1, FRAME_CAPTURE_RGB32, &rgb, &info));
  ASSERT_EQ(picture.size(), rgb.size());
  const Difference captured = CompareBytes(rgb.data(), picture.data(), picture.size(), 4, 3);
  const Difference encodes = CompareBytes(encoded.data(), picture.data(), picture.size(), 4, 3);
  std::printf("%s: capture %.1f dB from the picture, the encode's own loss %.1f dB\n", file.name.c_str(), captured.psnr,
              encodes.psnr);
  EXPECT_GE(captured.psnr, encodes.psnr - kLargestLossBeyondTheEncodes);
}

INSTANTIATE_TEST_SUITE_P(Graph, ColourFileTest, testing::ValuesIn(ColourFiles()), TestName);

}  // namespace
