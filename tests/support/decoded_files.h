// The compressed files that tests/win32/decoded_files.sh makes for the tests
// that play them through the system's decoders, and ffmpeg's own decode of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedFile {
  std::string name;  // "h264_854x480.mp4"
  int32_t width = 0;
  int32_t height = 0;
  int32_t frames = 0;
  int32_t matrix = 0;  // colour files: what an application fixes (0: nothing)
  int32_t range = 0;
};

// The files listed in `directory`'s files.txt; none when it cannot be read.
std::vector<DecodedFile> ListDecodedFiles(const std::string& directory);

// The one-frame files made from an RGB picture in a matrix and range, listed in
// `directory`'s colours.txt.
std::vector<DecodedFile> ListColourFiles(const std::string& directory);

// A colour file's RGB picture (`suffix` ".bgra") or ffmpeg's decode of it
// converted back (".decoded.bgra"): 32-bit pixels, top row first; empty when it
// cannot be read.
std::vector<uint8_t> ReadBgra(const std::string& directory, const DecodedFile& file, const char* suffix);

// ffmpeg's decode of frame `frame` (from 1) of `file`: the planes Y, U, V,
// width x height and twice ceil(width / 2) x ceil(height / 2) bytes; empty when
// the reference cannot be read.
std::vector<uint8_t> ReferenceFrame(const std::string& directory, const DecodedFile& file, int32_t frame);

// The same frame as a capture format keeps it, taken from a decoder's 4:2:0:
// the luma rows (every one, or those of the even height), then for kYvu
// (FRAME_CAPTURE_YUV420) and kYuv (I420) both chroma planes of (width / 2) x
// (height / 2) in the format's order, for kNv12 those samples interleaved, U
// first, for kLuma (GRAY8) none. A capture of every row is zero up to
// width x height x 3 / 2 bytes.
enum class ReferenceLayout { kYvu, kYuv, kNv12, kLuma };
std::vector<uint8_t> ReferenceCapture(const std::string& directory, const DecodedFile& file, int32_t frame,
                                      ReferenceLayout layout, bool everyRow);
// The 4:2:0 capture of a decoder's I420 or YV12, every row: kYvu.
std::vector<uint8_t> ReferenceFrameYvu(const std::string& directory, const DecodedFile& file, int32_t frame);

// A matrix by its standard's Kr and Kb, and the range of the samples.
struct ReferenceColour {
  double kr = 0.299;
  double kb = 0.114;
  bool fullRange = false;
};
constexpr ReferenceColour kReferenceBt601 = {0.299, 0.114, false};
constexpr ReferenceColour kReferenceBt709 = {0.2126, 0.0722, false};

// YUV 4:2:0 (ffmpeg's planes Y, U, V, each chroma sample shared by its 2 x 2
// pixels) in floating point, to 32-bit pixels blue, green, red, 0.
std::vector<uint8_t> ReferenceRgb32(const std::vector<uint8_t>& yuv, int32_t width, int32_t height,
                                    const ReferenceColour& colour = kReferenceBt601);

// The peak signal-to-noise ratio of `count` bytes at `a` against those at `b`,
// in dB (99 for equal bytes), and the largest difference. Only the first
// `usedBytes` of every `pixelBytes` count (32-bit RGB: 3 of 4).
struct Difference {
  double psnr;
  int largest;
};
Difference CompareBytes(const uint8_t* a, const uint8_t* b, size_t count, size_t pixelBytes = 1, size_t usedBytes = 1);
