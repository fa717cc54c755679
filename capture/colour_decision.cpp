#include "colour_decision.h"

#include "colour_constants.h"

namespace {

// The extended colour format in dwControlFlags (the DXVA layout, shifted by its
// 8-bit sample format field): nominal range in bits 12-14, transfer matrix in
// bits 15-17.
constexpr DWORD kNominalRangeShift = 12;
constexpr DWORD kTransferMatrixShift = 15;
constexpr DWORD kFieldMask = 7;

enum : DWORD { kNominalRange0To255 = 1, kNominalRange16To235 = 2 };
// BT.2020 is Media Foundation's extension of the same numbering (10-bit and 12-bit
// coefficients are one matrix here).
enum : DWORD {
  kTransferMatrixBt709 = 1,
  kTransferMatrixBt601 = 2,
  kTransferMatrixBt2020Ten = 4,
  kTransferMatrixBt2020Twelve = 5
};

// The type's own statement: zero for a value it does not give or that means
// nothing here (unknown, SMPTE 240M, 48-208).
ColourChoice StatedColour(const AM_MEDIA_TYPE& type) {
  ColourChoice stated;
  if (!IsEqualGUID(type.formattype, FORMAT_VideoInfo2) || type.pbFormat == nullptr ||
      type.cbFormat < sizeof(VIDEOINFOHEADER2)) {
    return stated;
  }
  const DWORD flags = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->dwControlFlags;
  if ((flags & AMCONTROL_COLORINFO_PRESENT) == 0) return stated;
  switch ((flags >> kTransferMatrixShift) & kFieldMask) {
    case kTransferMatrixBt709: stated.matrix = kColourMatrixBt709; break;
    case kTransferMatrixBt601: stated.matrix = kColourMatrixBt601; break;
    case kTransferMatrixBt2020Ten:
    case kTransferMatrixBt2020Twelve: stated.matrix = kColourMatrixBt2020; break;
    default: break;
  }
  switch ((flags >> kNominalRangeShift) & kFieldMask) {
    case kNominalRange0To255: stated.range = kColourRangeFull; break;
    case kNominalRange16To235: stated.range = kColourRangeLimited; break;
    default: break;
  }
  return stated;
}

constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Subtypes whose name fixes their colours: HDYC is UYVY in BT.709.
struct SubtypeConvention {
  uint32_t fourCc;
  ColourChoice colour;
};
constexpr SubtypeConvention kConventions[] = {
    {FourCc('H', 'D', 'Y', 'C'), {kColourMatrixBt709, kColourRangeLimited}},
};

// A FOURCC subtype is the FOURCC followed by the common tail of every such GUID.
ColourChoice ConventionOf(const GUID& subtype) {
  for (const SubtypeConvention& convention : kConventions) {
    GUID fourCcSubtype = MEDIASUBTYPE_YUY2;
    fourCcSubtype.Data1 = convention.fourCc;
    if (IsEqualGUID(subtype, fourCcSubtype)) return convention.colour;
  }
  return {};
}

// Players treat unlabelled HD video as BT.709: the smallest HD frame is 1280
// columns wide, and no SD frame has more than 576 rows.
uint32_t MatrixOfSize(int32_t width, int32_t rows) {
  return width >= 1280 || rows > 576 ? kColourMatrixBt709 : kColourMatrixBt601;
}

uint32_t FirstGiven(uint32_t first, uint32_t second, uint32_t third) {
  return first != kColourAuto ? first : second != kColourAuto ? second : third;
}

}  // namespace

ColourChoice DecideColour(const AM_MEDIA_TYPE& type, int32_t pictureWidth, int32_t pictureRows,
                          const ColourChoice& application) {
  const ColourChoice stated = StatedColour(type);
  const ColourChoice convention = ConventionOf(type.subtype);
  ColourChoice decided;
  decided.matrix = application.matrix != kColourAuto
                       ? application.matrix
                       : FirstGiven(stated.matrix, convention.matrix, MatrixOfSize(pictureWidth, pictureRows));
  decided.range = application.range != kColourAuto ? application.range
                                                   : FirstGiven(stated.range, convention.range, kColourRangeLimited);
  return decided;
}

bool IsColourChoice(int64_t matrix, int64_t range) {
  return matrix >= kColourAuto && matrix <= kColourMatrixBt2020 && range >= kColourAuto && range <= kColourRangeFull;
}
