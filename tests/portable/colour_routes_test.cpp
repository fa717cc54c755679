// Every YUV <-> RGB route in every form, for every matrix and range: the SIMD
// forms give the plain form's bytes, and the plain form is within one step per
// channel of the standard's equations in floating point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "colour_constants.h"
#include "converters.h"
#include "rgb_to_planar_kernels.h"
#include "form_words.h"
#include "large_frame.h"

namespace {

// Only the red and blue luma weights are kept. The three weights add up to 1, so green follows as
// 1 - kr - kb: for BT.709, 1 - 0.2126 - 0.0722 = 0.7152.
struct Matrix {
  uint32_t code;
  const char* name;
  double kr, kb;
};
const Matrix kMatrices[] = {{kColourMatrixBt601, "BT.601", 0.299, 0.114},
                            {kColourMatrixBt709, "BT.709", 0.2126, 0.0722},
                            {kColourMatrixBt2020, "BT.2020", 0.2627, 0.0593}};

// With `full` set, luma and chroma use the whole byte. Otherwise black is 16 and white 235, and
// chroma spans 224 steps centred on 128.
struct Range {
  uint32_t code;
  const char* name;
  bool full;
};
const Range kRanges[] = {{kColourRangeLimited, "limited", false}, {kColourRangeFull, "full", true}};

// Holds references, not copies, so the matrix and range must outlive it; EveryColour binds them to
// the static tables.
struct Colour {
  const Matrix& matrix;
  const Range& range;
  // The address stays usable after the call because ColourConstantsOf returns a reference to a
  // lasting record, as the address comparisons in the last test rely on.
  const ColourConstants* constants() const { return &ColourConstantsOf(matrix.code, range.code); }
  std::string name() const { return std::string(matrix.name) + " " + range.name; }
};

std::vector<Colour> EveryColour() {
  std::vector<Colour> colours;
  // Both loops must take their element by reference. A copy would end with its iteration and leave
  // the stored Colour referring to nothing.
  for (const Matrix& matrix : kMatrices) {
    for (const Range& range : kRanges) colours.push_back({matrix, range});
  }
  return colours;
}

// Rounds halves upwards and clamps while the value is still a double, so results outside the byte
// range become its ends: -0.97 gives floor(-0.47) = -1 and then 0, and 255.5 gives 256 and then
// 255.
int ToByte(double value) {
  const double rounded = std::floor(value + 0.5);
  return rounded < 0 ? 0 : rounded > 255 ? 255 : static_cast<int>(rounded);
}

// The standard's equations from YUV bytes to blue, green and red bytes.
void ReferenceBgr(const Colour& c, int y, int u, int v, int bgr[3]) {
  // Limited input is first stretched to full scale, and nothing is clamped before ToByte. Example
  // for BT.601 limited with Y 81, U 90, V 240: luma is 65 * 255 / 219 = 75.68, cb -43.26 and cr
  // 127.5. Red is 75.68 + 1.402 * 127.5 = 254.4, so 254; blue is 75.68 - 1.772 * 43.26 = -0.97, so
  // 0.
  const double kr = c.matrix.kr, kb = c.matrix.kb, kg = 1.0 - kr - kb;
  const double luma = c.range.full ? y : (y - 16) * 255.0 / 219.0;
  const double scale = c.range.full ? 1.0 : 255.0 / 224.0;
  const double cb = (u - 128) * scale, cr = (v - 128) * scale;
  bgr[0] = ToByte(luma + 2.0 * (1.0 - kb) * cb);
  // Green is what remains when the luma equation is solved for it: the red and blue terms, each
  // times its own weight, are taken off and divided by kg.
  bgr[1] = ToByte(luma - 2.0 * kb * (1.0 - kb) / kg * cb - 2.0 * kr * (1.0 - kr) / kg * cr);
  bgr[2] = ToByte(luma + 2.0 * (1.0 - kr) * cr);
}

// ---- YUV to 32-bit RGB ----

enum class Packing { kYuy2, kUyvy, kYv12 };

// Exactly one of the two pointers is set, in line with the packing; SweepFrame::Convert chooses
// its call by whether `packed` is null.
struct YuvForm {
  const char* name;
  Packing packing;
  YuvRgb32Converter packed;  // null for YV12
  Yv12Rgb32Converter planar;
};

// One reference for each packing. The SIMD forms of the same packing are compared with it, and it
// is itself checked against the equations.
const YuvForm kPlainYuvForms[] = {{"Yuy2ToRgb32", Packing::kYuy2, Yuy2ToRgb32, nullptr},
                                  {"UyvyToRgb32", Packing::kUyvy, UyvyToRgb32, nullptr},
                                  {"Yv12ToRgb32", Packing::kYv12, nullptr, Yv12ToRgb32}};

// The name is more than a label: ProcessorRunsForm is given it to tell whether this processor can
// run the form.
const YuvForm kSimdYuvForms[] = {
    {"Yuy2ToRgb32Sse2", Packing::kYuy2, Yuy2ToRgb32Sse2, nullptr},
    {"Yuy2ToRgb32Avx2", Packing::kYuy2, Yuy2ToRgb32Avx2, nullptr},
    {"UyvyToRgb32Sse2", Packing::kUyvy, UyvyToRgb32Sse2, nullptr},
    {"UyvyToRgb32Avx2", Packing::kUyvy, UyvyToRgb32Avx2, nullptr},
    {"Yv12ToRgb32Sse2", Packing::kYv12, nullptr, Yv12ToRgb32Sse2},
    {"Yv12ToRgb32Avx2", Packing::kYv12, nullptr, Yv12ToRgb32Avx2},
};

// Every U, V pair once, pair i holding U = i & 255 and V = i >> 8, each with the
// luma bytes `first` and 255 - `first`: over first = 0..127 every Y meets every
// chroma pair. Packed frames are one row, YV12 frames two rows with the same luma.
constexpr uint32_t kChromaPairs = 65536;

// A source of 131072 columns whose chroma stays the same while its luma is swept. SetLuma must run
// before a conversion, since the constructor only sizes the luma and the packed bytes. For YV12
// the chroma planes are filled once in the constructor; packed frames get theirs again with each
// SetLuma, as the bytes are interleaved.
struct SweepFrame {
  Packing packing;
  std::vector<uint8_t> packed, luma, u, v;

  explicit SweepFrame(Packing p) : packing(p) {
    if (p == Packing::kYv12) {
      luma.resize(4 * kChromaPairs);
      u.resize(kChromaPairs);
      v.resize(kChromaPairs);
      for (uint32_t i = 0; i < kChromaPairs; ++i) {
        u[i] = static_cast<uint8_t>(i & 255);
        v[i] = static_cast<uint8_t>(i >> 8);
      }
    } else {
      packed.resize(4 * kChromaPairs);
    }
  }

  void SetLuma(int first) {
    const uint8_t a = static_cast<uint8_t>(first), b = static_cast<uint8_t>(255 - first);
    for (uint32_t i = 0; i < kChromaPairs; ++i) {
      // For YV12 `packed` is empty, so taking the address of an element would be out of bounds.
      uint8_t* group = packing == Packing::kYv12 ? nullptr : &packed[4 * i];
      const uint8_t cb = static_cast<uint8_t>(i & 255), cr = static_cast<uint8_t>(i >> 8);
      if (packing == Packing::kYuy2) {
        // The two packings hold the same four samples in a different order, Y U Y V here and U Y V
        // Y below, so both must give the same picture.
        group[0] = a, group[1] = cb, group[2] = b, group[3] = cr;
      } else if (packing == Packing::kUyvy) {
        group[0] = cb, group[1] = a, group[2] = cr, group[3] = b;
      } else {
        // The second term is the same column one row down, 2 * kChromaPairs bytes further on.
        luma[2 * i] = luma[2 * kChromaPairs + 2 * i] = a;
        luma[2 * i + 1] = luma[2 * kChromaPairs + 2 * i + 1] = b;
      }
    }
  }

  // In 4:2:0 one chroma row serves two luma rows, so a YV12 frame needs two.
  uint32_t rows() const { return packing == Packing::kYv12 ? 2 : 1; }

  // A packed frame the size of one from memory, which the AVX2 forms convert in
  // an order of their own: the one row repeated (a source stride of 0) until the
  // RGB32 picture is kLargeFramePlaneBytes.
  static int32_t LargeFrameRows() {
    // One RGB32 row is 131072 * 4 = 524288 bytes. The division rounds up, so the picture never
    // falls short of kLargeFramePlaneBytes.
    const uint64_t rowBytes = 2u * kChromaPairs * 4;
    return static_cast<int32_t>((kLargeFramePlaneBytes + rowBytes - 1) / rowBytes);
  }

  // Converts the frame into `out`, one RGB32 row for a packed form and two for a planar one.
  void Convert(const YuvForm& form, std::vector<uint8_t>& out, const ColourConstants* colour) const {
    const int32_t width = 2 * kChromaPairs;
    // Cleared on each call because the tests reuse the vector: a pixel the form skips then shows
    // up as zeros, alpha included, instead of passing on bytes left by the form before.
    out.assign(static_cast<size_t>(width) * 4 * rows(), 0);
    if (form.packed != nullptr) {
      form.packed(out.data(), packed.data(), width, 1, width * 4, width * 2, colour);
    } else {
      form.planar(out.data(), luma.data(), u.data(), v.data(), width, 2, width * 4, width, kChromaPairs, colour);
    }
  }

  // For packed forms only, as form.packed is called without a check. The source stride of 0 makes
  // each output row a conversion of the same input row, so a correct picture is the single row
  // from Convert repeated, with no second reference needed.
  void ConvertLarge(const YuvForm& form, std::vector<uint8_t>& out, const ColourConstants* colour) const {
    const int32_t width = 2 * kChromaPairs;
    out.assign(static_cast<size_t>(width) * 4 * static_cast<size_t>(LargeFrameRows()), 0);
    form.packed(out.data(), packed.data(), width, LargeFrameRows(), width * 4, 0, colour);
  }
};

// Names the first wrong byte and its pixel, at four bytes a pixel, because printing whole frames
// would bury it. The length is taken from `expected`, so `actual` must be at least as long.
std::string FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      return "byte " + std::to_string(i) + " (pixel " + std::to_string(i / 4) + "): " + std::to_string(actual[i]) +
             " instead of " + std::to_string(expected[i]);
    }
  }
  return "";
}

// The first row of `large` that is not `row`, and how it differs ("" if none).
std::string FirstDifferingRow(const std::vector<uint8_t>& row, const std::vector<uint8_t>& large) {
  // The length of `large` must be a whole multiple of the row's, or the last slice would run past
  // its end. ConvertLarge ensures this by using the same width as Convert.
  for (size_t at = 0; at < large.size(); at += row.size()) {
    const std::vector<uint8_t> each(large.begin() + static_cast<ptrdiff_t>(at),
                                    large.begin() + static_cast<ptrdiff_t>(at + row.size()));
    const std::string difference = FirstDifference(row, each);
    if (!difference.empty()) return "row " + std::to_string(at / row.size()) + ", " + difference;
  }
  return "";
}

// The plain picture is made once for each luma step and reused for all SIMD forms of its packing.
// The assertions stop the test at the first difference, since one wrong constant would otherwise
// be reported thousands of times.
TEST(YuvToRgb32Colours, EverySimdFormGivesThePlainBytesForEveryYuvTriple) {
  for (const YuvForm& plain : kPlainYuvForms) {
    SweepFrame frame(plain.packing);
    std::vector<uint8_t> expected, actual;
    for (const Colour& colour : EveryColour()) {
      for (int first = 0; first < 128; ++first) {
        frame.SetLuma(first);
        frame.Convert(plain, expected, colour.constants());
        for (const YuvForm& simd : kSimdYuvForms) {
          if (simd.packing != plain.packing || !ProcessorRunsForm(simd.name)) continue;
          frame.Convert(simd, actual, colour.constants());
          const std::string difference = FirstDifference(expected, actual);
          ASSERT_EQ(difference, "") << simd.name << " " << colour.name() << " luma " << first;
          // Planar forms have no large-frame run, and ConvertLarge would call a null pointer for
          // them.
          if (simd.packed == nullptr) continue;
          frame.ConvertLarge(simd, actual, colour.constants());
          ASSERT_EQ(FirstDifferingRow(expected, actual), "")
              << simd.name << " (a frame from memory) " << colour.name() << " luma " << first;
        }
      }
    }
  }
}

// The floating-point reference is slow, so the sweep is thinned: every third luma step and every
// fifth chroma pair. As 5 is odd and below 256, each U value and each V value still occurs.
TEST(YuvToRgb32Colours, ThePlainFormIsWithinOneOfTheStandardsEquations) {
  for (const YuvForm& plain : kPlainYuvForms) {
    SweepFrame frame(plain.packing);
    std::vector<uint8_t> out;
    for (const Colour& colour : EveryColour()) {
      int worst = 0;
      for (int first = 0; first < 128; first += 3) {
        frame.SetLuma(first);
        frame.Convert(plain, out, colour.constants());
        for (uint32_t i = 0; i < kChromaPairs; i += 5) {
          // The same two luma values that SetLuma put in the even and odd columns.
          const int lumas[2] = {first, 255 - first};
          for (int column = 0; column < 2; ++column) {
            int bgr[3];
            ReferenceBgr(colour, lumas[column], static_cast<int>(i & 255), static_cast<int>(i >> 8), bgr);
            // A chroma pair covers two pixels, or 8 output bytes: pair 5, column 1 starts at byte
            // 44, which is pixel 11.
            const uint8_t* pixel = &out[8 * i + 4 * column];
            for (int channel = 0; channel < 3; ++channel) {
              const int error = std::abs(pixel[channel] - bgr[channel]);
              if (error > worst) worst = error;
              ASSERT_LE(error, 1) << plain.name << " " << colour.name() << " Y " << lumas[column] << " U " << (i & 255)
                                  << " V " << (i >> 8) << " channel " << channel;
            }
            // The source has no alpha, so the forms must write the pixel as opaque.
            ASSERT_EQ(pixel[3], 0xFF);
          }
        }
      }
      // The worst error is printed even when the test passes, so a change in accuracy within the
      // allowed step can be seen.
      std::printf("%s %s: at most %d from the equations\n", plain.name, colour.name().c_str(), worst);
    }
  }
}

// ---- RGB to planar 4:2:0 ----

enum class Pixel { kBgra32, kBgr24, kRgb555, kRgb565 };

uint32_t BytesOf(Pixel pixel) { return pixel == Pixel::kBgra32 ? 4 : pixel == Pixel::kBgr24 ? 3 : 2; }

// The 8-bit channels a converter widens a pixel to (16-bit fields shifted up).
void ChannelsOf(Pixel pixel, const uint8_t* p, int rgb[3]) {
  // The 16-bit formats are stored low byte first. Reading two bytes is in bounds for every layout,
  // since the smallest pixel has two; the 24-bit and 32-bit cases ignore the word.
  const int word = p[0] | p[1] << 8;
  switch (pixel) {
    case Pixel::kBgra32:
    case Pixel::kBgr24: rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0]; return;
    case Pixel::kRgb555:
      // The shift leaves the low bits at zero, so a full five-bit field becomes 31 << 3 = 248 and
      // not 255. The reference has to widen as the converters do, or bright pixels would miss the
      // tolerance. The mask also drops the unused top bit, which random bytes may set.
      rgb[0] = (word >> 10 & 31) << 3, rgb[1] = (word >> 5 & 31) << 3, rgb[2] = (word & 31) << 3;
      return;
    case Pixel::kRgb565:
      // Green has six bits here, so its full value becomes 63 << 2 = 252.
      rgb[0] = (word >> 11 & 31) << 3, rgb[1] = (word >> 5 & 63) << 2, rgb[2] = (word & 31) << 3;
      return;
  }
}

// A top-down frame through one form: the planar and NV12 converters take a
// top-down frame as a positive height, the row workers as rows read forward, the
// luma rows row by row (and give no chroma).
struct RgbForm {
  const char* name;
  Pixel pixel;
  RgbPlanarConverter planar;
  RgbRowsConverter rows;
  // This and the next pointer default to null so that table rows for the other kinds can leave
  // them out. One of the four pointers is set in each row.
  RgbPlanarConverter nv12 = nullptr;
  RgbLumaRowKernel luma = nullptr;
};

// Which of the four kinds of form it is.
int KindOf(const RgbForm& form) {
  return form.planar != nullptr ? 0 : form.rows != nullptr ? 1 : form.nv12 != nullptr ? 2 : 3;
}

// The order matters. PlainOf takes the first row of a given pixel and kind as the reference, so a
// plain form must stand before its SIMD forms, and the grey test uses row 0 with a frame of four
// bytes a pixel.
const RgbForm kRgbForms[] = {
    {"Rgb32ToYuv420", Pixel::kBgra32, Rgb32ToYuv420, nullptr},
    {"Rgb32ToYuv420Mmx", Pixel::kBgra32, Rgb32ToYuv420Mmx, nullptr},
    {"Rgb32ToYuv420Sse2", Pixel::kBgra32, Rgb32ToYuv420Sse2, nullptr},
    {"Rgb32ToYuv420Avx2", Pixel::kBgra32, Rgb32ToYuv420Avx2, nullptr},
    {"Rgb32ToYuv420AnyWidth", Pixel::kBgra32, nullptr, Rgb32ToYuv420AnyWidth},
    {"Rgb32ToYuv420AnyWidthMmx", Pixel::kBgra32, nullptr, Rgb32ToYuv420AnyWidthMmx},
    {"Rgb32ToYuv420AnyWidthSse2", Pixel::kBgra32, nullptr, Rgb32ToYuv420AnyWidthSse2},
    {"Rgb32ToYuv420AnyWidthAvx2", Pixel::kBgra32, nullptr, Rgb32ToYuv420AnyWidthAvx2},
    {"Rgb24ToYuv420", Pixel::kBgr24, nullptr, Rgb24ToYuv420},
    {"Rgb24ToYuv420Mmx", Pixel::kBgr24, nullptr, Rgb24ToYuv420Mmx},
    {"Rgb24ToYuv420Sse2", Pixel::kBgr24, nullptr, Rgb24ToYuv420Sse2},
    {"Rgb24ToYuv420Avx2", Pixel::kBgr24, nullptr, Rgb24ToYuv420Avx2},
    {"Rgb555ToYuv420", Pixel::kRgb555, Rgb555ToYuv420, nullptr},
    {"Rgb555ToYuv420Sse2", Pixel::kRgb555, Rgb555ToYuv420Sse2, nullptr},
    {"Rgb555ToYuv420Avx2", Pixel::kRgb555, Rgb555ToYuv420Avx2, nullptr},
    {"Rgb565ToYuv420", Pixel::kRgb565, Rgb565ToYuv420, nullptr},
    {"Rgb565ToYuv420Sse2", Pixel::kRgb565, Rgb565ToYuv420Sse2, nullptr},
    {"Rgb565ToYuv420Avx2", Pixel::kRgb565, Rgb565ToYuv420Avx2, nullptr},
    {"Rgb32ToNv12", Pixel::kBgra32, nullptr, nullptr, Rgb32ToNv12},
    {"Rgb32ToNv12Sse2", Pixel::kBgra32, nullptr, nullptr, Rgb32ToNv12Sse2},
    {"Rgb32ToNv12Avx2", Pixel::kBgra32, nullptr, nullptr, Rgb32ToNv12Avx2},
    {"Rgb24ToNv12", Pixel::kBgr24, nullptr, nullptr, Rgb24ToNv12},
    {"Rgb24ToNv12Sse2", Pixel::kBgr24, nullptr, nullptr, Rgb24ToNv12Sse2},
    {"Rgb24ToNv12Avx2", Pixel::kBgr24, nullptr, nullptr, Rgb24ToNv12Avx2},
    {"Rgb555ToNv12", Pixel::kRgb555, nullptr, nullptr, Rgb555ToNv12},
    {"Rgb555ToNv12Sse2", Pixel::kRgb555, nullptr, nullptr, Rgb555ToNv12Sse2},
    {"Rgb555ToNv12Avx2", Pixel::kRgb555, nullptr, nullptr, Rgb555ToNv12Avx2},
    {"Rgb565ToNv12", Pixel::kRgb565, nullptr, nullptr, Rgb565ToNv12},
    {"Rgb565ToNv12Sse2", Pixel::kRgb565, nullptr, nullptr, Rgb565ToNv12Sse2},
    {"Rgb565ToNv12Avx2", Pixel::kRgb565, nullptr, nullptr, Rgb565ToNv12Avx2},
    {"Rgb32LumaRow", Pixel::kBgra32, nullptr, nullptr, nullptr, Rgb32LumaRow},
    {"Rgb32LumaRowSse2", Pixel::kBgra32, nullptr, nullptr, nullptr, Rgb32LumaRowSse2},
    {"Rgb32LumaRowAvx2", Pixel::kBgra32, nullptr, nullptr, nullptr, Rgb32LumaRowAvx2},
    {"Rgb24LumaRow", Pixel::kBgr24, nullptr, nullptr, nullptr, Rgb24LumaRow},
    {"Rgb24LumaRowSse2", Pixel::kBgr24, nullptr, nullptr, nullptr, Rgb24LumaRowSse2},
    {"Rgb24LumaRowAvx2", Pixel::kBgr24, nullptr, nullptr, nullptr, Rgb24LumaRowAvx2},
    {"Rgb555LumaRow", Pixel::kRgb555, nullptr, nullptr, nullptr, Rgb555LumaRow},
    {"Rgb555LumaRowSse2", Pixel::kRgb555, nullptr, nullptr, nullptr, Rgb555LumaRowSse2},
    {"Rgb565LumaRow", Pixel::kRgb565, nullptr, nullptr, nullptr, Rgb565LumaRow},
    {"Rgb565LumaRowSse2", Pixel::kRgb565, nullptr, nullptr, nullptr, Rgb565LumaRowSse2},
};

// 100 columns: whole steps of every form and a rest for the narrower ones and
// the plain kernel. The first rows hold every corner of the RGB cube in each
// 2 x 2 block position, the rest pseudo-random bytes.
constexpr uint32_t kRgbWidth = 100, kRgbRows = 8;

// The seed is fixed, so each call for the same pixel format returns the same frame and a failure
// can be repeated.
std::vector<uint8_t> RgbFrame(Pixel pixel) {
  const uint32_t bytes = BytesOf(pixel);
  std::vector<uint8_t> frame(kRgbWidth * kRgbRows * bytes);
  uint32_t state = 12345;
  for (uint8_t& byte : frame) {
    state = state * 1103515245u + 12345u;
    // Bits 16 to 23 are used because the lowest bits of such a generator repeat after very few
    // steps.
    byte = static_cast<uint8_t>(state >> 16);
  }
  for (uint32_t i = 0; i < 2 * kRgbWidth; ++i) {
    // Block k of the first row pair holds corners k and k + 3 above k + 2 and k + 5, all modulo 8;
    // the lower row adds 50, which is 2 modulo 8. The first block is thus black and yellow over
    // green and magenta, and eight blocks in a row bring each corner to each position.
    const uint32_t corner = (i / 2 + i % 2 * 3) % 8;
    uint8_t* p = &frame[i * bytes];
    const int r = corner & 1 ? 255 : 0, g = corner & 2 ? 255 : 0, b = corner & 4 ? 255 : 0;
    if (bytes >= 3) {
      p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
    } else {
      // White packs to 0x7FFF in 5-5-5, leaving the top bit clear, and to 0xFFFF in 5-6-5.
      const int word =
          pixel == Pixel::kRgb555 ? (r >> 3) << 10 | (g >> 3) << 5 | b >> 3 : (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
      p[0] = static_cast<uint8_t>(word), p[1] = static_cast<uint8_t>(word >> 8);
    }
  }
  return frame;
}

// The planes start as zeros, so forms that give only luma leave equal chroma behind and can be
// compared with the same operator.
struct Planes {
  std::vector<uint8_t> luma, u, v;
  // `v` takes its size from `u`, which works because members are initialised in the order they are
  // declared: `u` must stay before `v`.
  Planes() : luma(kRgbWidth * kRgbRows), u(kRgbWidth / 2 * kRgbRows / 2), v(u.size()) {}
  bool operator==(const Planes& other) const { return luma == other.luma && u == other.u && v == other.v; }
};

// Calls whichever pointer the form has and brings the result into separate planes, so the
// comparisons need not know the kind. The source stride is tight: 400, 300 or 200 bytes for the
// 100 columns.
Planes ConvertRgb(const RgbForm& form, const std::vector<uint8_t>& frame, const ColourConstants* colour) {
  Planes planes;
  const int32_t stride = static_cast<int32_t>(kRgbWidth * BytesOf(form.pixel));
  if (form.planar != nullptr) {
    form.planar(planes.luma.data(), planes.u.data(), planes.v.data(), kRgbWidth, kRgbWidth / 2, frame.data(), stride,
                kRgbWidth, kRgbRows, colour);
  } else if (form.rows != nullptr) {
    form.rows(planes.luma.data(), planes.u.data(), planes.v.data(), frame.data(), kRgbRows, kRgbWidth, kRgbWidth,
              kRgbWidth, stride, colour);
  } else if (form.nv12 != nullptr) {
    // NV12 has one plane of alternating U and V. The shared converter signature asks for two
    // chroma pointers, so both get this buffer, and its stride is the full width: 50 pairs of two
    // bytes. The loop below then separates the pairs.
    std::vector<uint8_t> uv(2 * planes.u.size());
    form.nv12(planes.luma.data(), uv.data(), uv.data(), kRgbWidth, kRgbWidth, frame.data(), stride, kRgbWidth, kRgbRows,
              colour);
    for (size_t i = 0; i < planes.u.size(); ++i) planes.u[i] = uv[2 * i], planes.v[i] = uv[2 * i + 1];
  } else {
    // A luma kernel handles a single row, so the frame is walked here; the chroma planes keep
    // their zeros.
    for (uint32_t row = 0; row < kRgbRows; ++row) {
      form.luma(&planes.luma[row * kRgbWidth], &frame[static_cast<size_t>(row) * stride], kRgbWidth, colour);
    }
  }
  return planes;
}

// Returns a reference into the table, which lets callers recognise a plain form by comparing
// addresses. The argument must therefore be a table row and not a copy. Kinds are kept apart, so
// an NV12 form is compared with the plain NV12 form.
const RgbForm& PlainOf(const RgbForm& form) {
  for (const RgbForm& candidate : kRgbForms) {
    if (candidate.pixel == form.pixel && KindOf(candidate) == KindOf(form)) {
      return candidate;  // the first of each kind is its plain form
    }
  }
  return form;
}

TEST(RgbToYuv420Colours, EverySimdFormGivesThePlainBytes) {
  for (const RgbForm& form : kRgbForms) {
    const RgbForm& plain = PlainOf(form);
    // A plain form would only be compared with itself.
    if (&plain == &form || !ProcessorRunsForm(form.name)) continue;
    const std::vector<uint8_t> frame = RgbFrame(form.pixel);
    for (const Colour& colour : EveryColour()) {
      EXPECT_TRUE(ConvertRgb(form, frame, colour.constants()) == ConvertRgb(plain, frame, colour.constants()))
          << form.name << " " << colour.name();
    }
  }
}

TEST(RgbToYuv420Colours, ThePlainFormsAreWithinOneOfTheStandardsEquations) {
  for (const RgbForm& form : kRgbForms) {
    if (&PlainOf(form) != &form) continue;
    const std::vector<uint8_t> frame = RgbFrame(form.pixel);
    const uint32_t bytes = BytesOf(form.pixel);
    for (const Colour& colour : EveryColour()) {
      const Planes planes = ConvertRgb(form, frame, colour.constants());
      const double kr = colour.matrix.kr, kb = colour.matrix.kb, kg = 1.0 - kr - kb;
      // The reverse of the scaling in ReferenceBgr: full-scale values shrink to 219 steps of luma
      // above 16 and 224 steps of chroma around 128.
      const double lumaScale = colour.range.full ? 1.0 : 219.0 / 255.0;
      const double chromaScale = colour.range.full ? 1.0 : 224.0 / 255.0;
      const double lumaFloor = colour.range.full ? 0.0 : 16.0;
      for (uint32_t row = 0; row < kRgbRows; ++row) {
        for (uint32_t column = 0; column < kRgbWidth; ++column) {
          int rgb[3] = {0, 0, 0};
          ChannelsOf(form.pixel, &frame[(row * kRgbWidth + column) * bytes], rgb);
          const double luma = lumaFloor + lumaScale * (kr * rgb[0] + kg * rgb[1] + kb * rgb[2]);
          ASSERT_LE(std::abs(planes.luma[row * kRgbWidth + column] - ToByte(luma)), 1)
              << form.name << " " << colour.name() << " luma at " << column << ", " << row;
        }
      }
      // The luma kernels give no chroma, so their block count is 0 and the zeroed planes aren't
      // measured.
      for (uint32_t block = 0; block < (form.luma != nullptr ? 0 : planes.u.size()); ++block) {
        // Turns a block's index into its top left pixel at 50 blocks a row: block 53 is in the
        // second block row, so top is 2 and left is 6.
        const uint32_t top = block / (kRgbWidth / 2) * 2, left = block % (kRgbWidth / 2) * 2;
        double mean[3] = {0, 0, 0};
        for (uint32_t i = 0; i < 4; ++i) {
          int rgb[3] = {0, 0, 0};
          ChannelsOf(form.pixel, &frame[((top + i / 2) * kRgbWidth + left + i % 2) * bytes], rgb);
          // Chroma belongs to the mean of the 2 x 2 pixels, kept as a fraction so that only the
          // final rounding counts. The first 32-bit block has means of 127.5 red, 127.5 green and
          // 63.75 blue; in BT.601 full range y is 120.23, giving U 96 and V 133.
          for (int c = 0; c < 3; ++c) mean[c] += rgb[c] / 4.0;
        }
        const double y = kr * mean[0] + kg * mean[1] + kb * mean[2];
        const double cb = 128 + chromaScale * (mean[2] - y) / (2.0 * (1.0 - kb));
        const double cr = 128 + chromaScale * (mean[0] - y) / (2.0 * (1.0 - kr));
        ASSERT_LE(std::abs(planes.u[block] - ToByte(cb)), 1) << form.name << " " << colour.name() << " U " << block;
        ASSERT_LE(std::abs(planes.v[block] - ToByte(cr)), 1) << form.name << " " << colour.name() << " V " << block;
      }
    }
  }
}

// Grey has no colour and white and black reach the ends of the range in every
// record: the weights' sums are what the rounding must not lose.
TEST(RgbToYuv420Colours, GreyStaysGreyAndWhiteAndBlackReachTheRangesEnds) {
  // Here no tolerance is allowed: a chroma weight sum off by one step would tint each grey, which
  // a check within one would let through.
  for (const Colour& colour : EveryColour()) {
    for (int level : {0, 77, 128, 255}) {
      std::vector<uint8_t> frame(kRgbWidth * kRgbRows * 4, static_cast<uint8_t>(level));
      // Row 0 is Rgb32ToYuv420, the plain planar form, and matches the four bytes a pixel of this
      // frame.
      const Planes planes = ConvertRgb(kRgbForms[0], frame, colour.constants());
      for (uint32_t i = 0; i < planes.u.size(); ++i) {
        ASSERT_EQ(planes.u[i], 128) << colour.name() << " grey " << level;
        ASSERT_EQ(planes.v[i], 128) << colour.name() << " grey " << level;
      }
      // Only the two ends have their luma checked: 0 and 255 in full range, 16 and 16 + 219 = 235
      // in limited. The levels between serve the chroma check.
      if (level == 0) {
        EXPECT_EQ(planes.luma[0], colour.range.full ? 0 : 16) << colour.name();
      } else if (level == 255) {
        EXPECT_EQ(planes.luma[0], colour.range.full ? 255 : 235) << colour.name();
      }
    }
  }
}

TEST(ColourConstants, UnknownCodesGiveBt601LimitedRange) {
  const ColourConstants* bt601 = &kBt601Limited;
  EXPECT_EQ(&ColourConstantsOf(kColourMatrixBt601, kColourRangeLimited), bt601);
  EXPECT_EQ(&ColourConstantsOf(0, kColourRangeFull), bt601);
  EXPECT_EQ(&ColourConstantsOf(4, kColourRangeLimited), bt601);
  EXPECT_EQ(&ColourConstantsOf(kColourMatrixBt709, 3), bt601);
  EXPECT_NE(&ColourConstantsOf(kColourMatrixBt709, kColourRangeFull), bt601);
}

}  // namespace
