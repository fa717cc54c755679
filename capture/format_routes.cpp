#include "format_routes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "large_frame.h"
#include "media_types.h"

namespace {

// Columns a route converts at once where it goes through a row scratch: few
// enough for the scratch to stay in the first-level cache, enough that the calls
// cost nothing beside the pixels. Even, so that only a frame's last strip can
// have an odd width.
constexpr uint32_t kStripPixels = 2048;
constexpr uint8_t kNeutralChroma = 128;

bool IsRgb(SourceLayout layout) {
  return layout == SourceLayout::kRgb32 || layout == SourceLayout::kRgb24 || layout == SourceLayout::kRgb555 ||
         layout == SourceLayout::kRgb565;
}

size_t BytesPerPixel(SourceLayout layout) {
  switch (layout) {
    case SourceLayout::kRgb32: return 4;
    case SourceLayout::kRgb24: return 3;
    case SourceLayout::kGrey: return 1;
    default: return 2;
  }
}

// Where picture row `row` of a packed, RGB or luma-only frame lies: RGB comes
// bottom-up, its converted rows ending with the last but one of an odd height.
const uint8_t* SourceRow(const SourceFrame& frame, int32_t row) {
  const int32_t memoryRow = IsRgb(frame.layout) ? frame.evenHeight - 1 - row : row;
  return frame.data + static_cast<ptrdiff_t>(memoryRow) * frame.stride;
}

// The colours the frame was decided to have: the kernels' constants.
const ColourConstants* ColourOf(const CapturedFrame& captured) {
  return &ColourConstantsOf(captured.matrix, captured.range);
}

// Calls `strip(pair, x, count)` for every row pair and every run of columns.
template <typename Strip>
void ForEachStrip(const SourceFrame& frame, Strip strip) {
  const uint32_t width = static_cast<uint32_t>(frame.width);
  for (int32_t pair = 0; pair < frame.evenHeight / 2; ++pair) {
    for (uint32_t x = 0; x < width; x += kStripPixels) strip(pair, x, std::min(kStripPixels, width - x));
  }
}

void CopyRows(CopyRoutine copy, uint8_t* destination, int32_t destinationStride, const uint8_t* source,
              int32_t sourceStride, uint32_t rowBytes, int32_t rows) {
  if (rows <= 0) return;
  if (destinationStride == sourceStride && static_cast<uint32_t>(sourceStride) == rowBytes) {
    copy(destination, source, rowBytes * static_cast<uint32_t>(rows));
    return;
  }
  for (int32_t row = 0; row < rows; ++row) {
    copy(destination + static_cast<ptrdiff_t>(row) * destinationStride,
         source + static_cast<ptrdiff_t>(row) * sourceStride, rowBytes);
  }
}

void CopyLuma(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms) {
  if (frame.layout == SourceLayout::kGrey) {
    CopyRows(forms.copy, block, captured.stride, frame.data, frame.stride, static_cast<uint32_t>(frame.width),
             frame.evenHeight);
  } else {
    CopyRows(forms.copy, block, captured.stride, frame.Luma(), frame.planes.lumaStride,
             static_cast<uint32_t>(frame.width), frame.evenHeight);
  }
}

// The chroma of a luma-only strip.
struct NeutralChroma {
  uint8_t bytes[kStripPixels / 2];
};
constexpr NeutralChroma MakeNeutralChroma() {
  NeutralChroma chroma{};
  for (uint8_t& byte : chroma.bytes) byte = kNeutralChroma;
  return chroma;
}
constexpr NeutralChroma kNeutral = MakeNeutralChroma();

// Picture rows 2 x pair and the next, columns x to x + count - 1, into 32-bit RGB
// rows `outStride` apart. The planar routes leave an odd width's last column
// unwritten where it has no chroma sample of its own.
void RowPairToRgb32(const SourceFrame& frame, const RouteForms& forms, int32_t pair, uint32_t x, uint32_t count,
                    uint8_t* out, int32_t outStride, const ColourConstants* colour) {
  const int32_t width = static_cast<int32_t>(count);
  const ptrdiff_t column = static_cast<ptrdiff_t>(x) * static_cast<ptrdiff_t>(BytesPerPixel(frame.layout));
  const Yv12Planes& planes = frame.planes;
  const auto luma = [&] { return frame.Luma() + static_cast<ptrdiff_t>(2 * pair) * planes.lumaStride + x; };
  const ptrdiff_t chromaRow = static_cast<ptrdiff_t>(pair) * planes.chromaStride;
  // A row pair reads one chroma row, so the planar kernel's chroma stride says only
  // how long that row is: one sample more than the pairs converts the last column.
  const bool lastColumn = x + count == static_cast<uint32_t>(frame.width) && frame.LastColumnHasChroma();
  const uint32_t chromaSamples = count / 2 + (lastColumn ? 1 : 0);
  const int32_t chromaLength = static_cast<int32_t>(chromaSamples);
  // Two RGB rows are read from the lower one in memory, then turned.
  Rgb32Converter rgb = nullptr;
  switch (frame.layout) {
    case SourceLayout::kYuy2:
      forms.yuy2ToRgb32(out, SourceRow(frame, 2 * pair) + column, width, 2, outStride, frame.stride, colour);
      return;
    case SourceLayout::kUyvy:
      forms.uyvyToRgb32(out, SourceRow(frame, 2 * pair) + column, width, 2, outStride, frame.stride, colour);
      return;
    case SourceLayout::kRgb32: rgb = forms.rgb32ToRgb32; break;
    case SourceLayout::kRgb24: rgb = forms.rgb24ToRgb32; break;
    case SourceLayout::kRgb555: rgb = forms.rgb555ToRgb32; break;
    case SourceLayout::kRgb565: rgb = forms.rgb565ToRgb32; break;
    case SourceLayout::kYv12:
    case SourceLayout::kI420:
      forms.yv12ToRgb32(out, luma(), frame.U() + chromaRow + x / 2, frame.V() + chromaRow + x / 2, width, 2, outStride,
                        planes.lumaStride, chromaLength, colour);
      return;
    case SourceLayout::kNv12:
      forms.nv12ToRgb32(out, luma(), frame.U() + chromaRow + x, width, 2, outStride, planes.lumaStride,
                        2 * chromaLength, colour);
      return;
    case SourceLayout::kGrey: {
      forms.yv12ToRgb32(out, SourceRow(frame, 2 * pair) + column, kNeutral.bytes, kNeutral.bytes, width, 2, outStride,
                        frame.stride, chromaLength, colour);
      return;
    }
    case SourceLayout::kNone: return;
  }
  rgb(out, SourceRow(frame, 2 * pair + 1) + column, width, 2, outStride, frame.stride);
}

// A frame this large comes from memory and goes there: its rows take the kernels
// that fetch their lines ahead.
bool IsLargeFrame(const CapturedFrame& captured) { return captured.frameBytes >= kLargeFramePlaneBytes; }

// The same for the source alone, of a packed, RGB or luma-only frame: its rows
// take the kernels made for reading from memory.
bool IsLargeSource(const SourceFrame& frame) {
  return BytesPerPixel(frame.layout) * static_cast<uint64_t>(frame.width) * static_cast<uint64_t>(frame.evenHeight) >=
         kLargeFramePlaneBytes;
}

// Fills `planeBytes` bytes of rows `stride` apart from `sourceRows` rows
// `sourceStride` apart, each cut to the plane's stride. The bytes the source's
// rows do not reach (an odd width's plane holds more than its rows) are zeroed:
// no byte of an earlier frame stays among this one's.
void PackPlane(CopyRoutine copy, uint8_t* plane, uint32_t planeBytes, uint32_t stride, const uint8_t* source,
               uint32_t sourceStride, uint32_t sourceRows) {
  uint32_t done = 0;
  if (stride == sourceStride) {
    done = static_cast<uint32_t>(std::min<uint64_t>(planeBytes, static_cast<uint64_t>(sourceRows) * stride));
    copy(plane, source, done);
  } else {
    for (uint32_t row = 0; row < sourceRows && done < planeBytes; ++row) {
      const uint32_t bytes = std::min(stride, planeBytes - done);
      copy(plane + done, source + static_cast<size_t>(row) * sourceStride, bytes);
      done += bytes;
    }
  }
  std::memset(plane + done, 0, planeBytes - done);
}

// YV12 and I420 go into either plane order whole, every luma row, in the layout
// of a tight frame: padded rows are packed, plane by plane, where `captured`
// says the planes lie, each chroma plane of the height's half. A tight frame in
// its own plane order is one copy.
void CopyPlanes(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, CopyRoutine copy) {
  const bool uFirst = captured.captureFormat == kCaptureI420;
  if (!frame.padded && uFirst == (frame.layout == SourceLayout::kI420)) {
    copy(block, frame.data, captured.frameBytes);
    return;
  }
  const Yv12Planes& source = frame.planes;
  const uint32_t chromaStride = static_cast<uint32_t>(captured.chromaStride);
  const uint32_t first = std::min(captured.uOffset, captured.vOffset);
  const uint32_t second = std::max(captured.uOffset, captured.vOffset);
  const uint32_t chromaRows = static_cast<uint32_t>(captured.rows / 2);
  PackPlane(copy, block, first, static_cast<uint32_t>(captured.stride), frame.data,
            static_cast<uint32_t>(source.lumaStride), static_cast<uint32_t>(frame.height));
  PackPlane(copy, block + first, second - first, chromaStride, uFirst ? frame.U() : frame.V(),
            static_cast<uint32_t>(source.chromaStride), chromaRows);
  PackPlane(copy, block + second, captured.frameBytes - second, chromaStride, uFirst ? frame.V() : frame.U(),
            static_cast<uint32_t>(source.chromaStride), chromaRows);
}

}  // namespace

RouteForms RouteFormsFor(uint32_t f, uint32_t e) {
  RouteForms forms;
  forms.features = f;
  forms.extensions = e;
  forms.copy = ChooseRoutine<CopyRoutine>(f, e, CopyBuffer, CopyBufferMmx, CopyBufferSse2, CopyBufferAvx2);
  forms.rows = ChooseRoutine<const PlaneRowKernels*>(f, e, &kPlaneRowsPlain, &kPlaneRowsSse2, &kPlaneRowsAvx2);
  forms.yuy2ToPlanes =
      ChooseRoutine<PlanarConverter>(f, e, Yuy2ToYuv420, Yuy2ToYuv420Mmx, Yuy2ToYuv420Sse2, Yuy2ToYuv420Avx2);
  forms.uyvyToPlanes =
      ChooseRoutine<PlanarConverter>(f, e, UyvyToYuv420, UyvyToYuv420Mmx, UyvyToYuv420Sse2, UyvyToYuv420Avx2);
  forms.rgb32ToPlanes =
      ChooseRoutine<RgbPlanarConverter>(f, e, Rgb32ToYuv420, Rgb32ToYuv420Mmx, Rgb32ToYuv420Sse2, Rgb32ToYuv420Avx2);
  forms.rgb555ToPlanes =
      ChooseRoutine<RgbPlanarConverter>(f, e, Rgb555ToYuv420, Rgb555ToYuv420Sse2, Rgb555ToYuv420Avx2);
  forms.rgb32ToNv12 = ChooseRoutine<RgbPlanarConverter>(f, e, Rgb32ToNv12, Rgb32ToNv12Sse2, Rgb32ToNv12Avx2);
  forms.rgb24ToNv12 = ChooseRoutine<RgbPlanarConverter>(f, e, Rgb24ToNv12, Rgb24ToNv12Sse2, Rgb24ToNv12Avx2);
  forms.rgb555ToNv12 = ChooseRoutine<RgbPlanarConverter>(f, e, Rgb555ToNv12, Rgb555ToNv12Sse2, Rgb555ToNv12Avx2);
  forms.rgb565ToNv12 = ChooseRoutine<RgbPlanarConverter>(f, e, Rgb565ToNv12, Rgb565ToNv12Sse2, Rgb565ToNv12Avx2);
  forms.rgb32ToLuma = ChooseRoutine<RgbLumaRowKernel>(f, e, Rgb32LumaRow, Rgb32LumaRowSse2, Rgb32LumaRowAvx2);
  forms.rgb32ToLumaLargeFrame =
      ChooseRoutine<RgbLumaRowKernel>(f, e, Rgb32LumaRow, Rgb32LumaRowSse2, Rgb32LumaRowAvx2LargeFrame);
  forms.rgb24ToLuma = ChooseRoutine<RgbLumaRowKernel>(f, e, Rgb24LumaRow, Rgb24LumaRowSse2, Rgb24LumaRowAvx2);
  forms.rgb555ToLuma = ChooseRoutine<RgbLumaRowKernel>(f, Rgb555LumaRow, Rgb555LumaRowSse2);
  forms.rgb565ToLuma = ChooseRoutine<RgbLumaRowKernel>(f, Rgb565LumaRow, Rgb565LumaRowSse2);
  forms.yuy2ToNv12 = ChooseRoutine<PlanarConverter>(f, e, Yuy2ToNv12, Yuy2ToNv12Sse2, Yuy2ToNv12Avx2);
  forms.uyvyToNv12 = ChooseRoutine<PlanarConverter>(f, e, UyvyToNv12, UyvyToNv12Sse2, UyvyToNv12Avx2);
  forms.rgb565ToPlanes =
      ChooseRoutine<RgbPlanarConverter>(f, e, Rgb565ToYuv420, Rgb565ToYuv420Sse2, Rgb565ToYuv420Avx2);
  forms.yuy2ToRgb32 = ChooseRoutine<YuvRgb32Converter>(f, e, Yuy2ToRgb32, Yuy2ToRgb32Sse2, Yuy2ToRgb32Avx2);
  forms.uyvyToRgb32 = ChooseRoutine<YuvRgb32Converter>(f, e, UyvyToRgb32, UyvyToRgb32Sse2, UyvyToRgb32Avx2);
  forms.rgb32ToRgb32 = ChooseRoutine<Rgb32Converter>(f, e, Rgb32ToRgb32, Rgb32ToRgb32Sse2, Rgb32ToRgb32Avx2);
  forms.rgb24ToRgb32 = ChooseRoutine<Rgb32Converter>(f, e, Rgb24ToRgb32, Rgb24ToRgb32Sse2, Rgb24ToRgb32Avx2);
  forms.rgb555ToRgb32 = ChooseRoutine<Rgb32Converter>(f, e, Rgb555ToRgb32, Rgb555ToRgb32Sse2, Rgb555ToRgb32Avx2);
  forms.rgb565ToRgb32 = ChooseRoutine<Rgb32Converter>(f, e, Rgb565ToRgb32, Rgb565ToRgb32Sse2, Rgb565ToRgb32Avx2);
  forms.yv12ToRgb32 = ChooseRoutine<Yv12Rgb32Converter>(f, e, Yv12ToRgb32, Yv12ToRgb32Sse2, Yv12ToRgb32Avx2);
  forms.nv12ToRgb32 = ChooseRoutine<Nv12Rgb32Converter>(f, e, Nv12ToRgb32, Nv12ToRgb32Sse2, Nv12ToRgb32Avx2);
  forms.yv12ToRgb24 = ChooseRoutine<Yv12Rgb32Converter>(f, e, Yv12ToRgb24, nullptr, Yv12ToRgb24Avx2);
  forms.nv12ToRgb24 = ChooseRoutine<Nv12Rgb32Converter>(f, e, Nv12ToRgb24, nullptr, Nv12ToRgb24Avx2);
  return forms;
}

void ToChromaPlanes(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms) {
  const ColourConstants* const colour = ColourOf(captured);
  uint8_t* const y = block;
  uint8_t* const u = block + captured.uOffset;
  uint8_t* const v = block + captured.vOffset;
  const int32_t lumaStride = captured.stride, chromaStride = captured.chromaStride;
  const uint32_t width = static_cast<uint32_t>(frame.width);
  const int32_t rows = frame.evenHeight;
  switch (frame.layout) {
    case SourceLayout::kYuy2:
      forms.yuy2ToPlanes(y, u, v, lumaStride, chromaStride, frame.data, frame.stride, width, rows);
      return;
    case SourceLayout::kUyvy:
      forms.uyvyToPlanes(y, u, v, lumaStride, chromaStride, frame.data, frame.stride, width, rows);
      return;
    // Bottom-up RGB is read from its last row in memory, the top of the picture.
    case SourceLayout::kRgb32:
      if (width % 2 == 0) {
        forms.rgb32ToPlanes(y, u, v, lumaStride, chromaStride, frame.data, frame.stride, width, -rows, colour);
        return;
      }
      RgbToPlanes(frame.data, width, rows, frame.stride, y, u, v, width, rows, lumaStride, kRgbVariant32,
                  forms.features, forms.extensions, colour);
      return;
    case SourceLayout::kRgb24:
      RgbToPlanes(frame.data, width, rows, frame.stride, y, u, v, width, rows, lumaStride, kRgbVariant24,
                  forms.features, forms.extensions, colour);
      return;
    case SourceLayout::kRgb555:
      forms.rgb555ToPlanes(y, u, v, lumaStride, chromaStride, frame.data, frame.stride, width, -rows, colour);
      return;
    case SourceLayout::kRgb565:
      forms.rgb565ToPlanes(y, u, v, lumaStride, chromaStride, frame.data, frame.stride, width, -rows, colour);
      return;
    case SourceLayout::kYv12:
    case SourceLayout::kI420: CopyPlanes(frame, captured, block, forms.copy); return;
    case SourceLayout::kNv12: {
      CopyLuma(frame, captured, block, forms);
      // Chroma rows without a gap between them, in the source and in both planes,
      // are split as one row: a small frame's rows are short beside a call.
      const uint32_t pairs = width / 2;
      if (static_cast<uint32_t>(chromaStride) == pairs &&
          static_cast<uint32_t>(frame.planes.chromaStride) == 2 * pairs) {
        forms.rows->splitUv(u, v, frame.U(), pairs * static_cast<uint32_t>(rows / 2));
        return;
      }
      for (int32_t pair = 0; pair < rows / 2; ++pair) {
        forms.rows->splitUv(u + static_cast<ptrdiff_t>(pair) * chromaStride,
                            v + static_cast<ptrdiff_t>(pair) * chromaStride,
                            frame.U() + static_cast<ptrdiff_t>(pair) * frame.planes.chromaStride, pairs);
      }
      return;
    }
    case SourceLayout::kGrey: {
      CopyLuma(frame, captured, block, forms);
      const size_t chromaBytes = static_cast<size_t>(chromaStride) * static_cast<size_t>(rows / 2);
      std::memset(u, kNeutralChroma, chromaBytes);
      std::memset(v, kNeutralChroma, chromaBytes);
      return;
    }
    case SourceLayout::kNone: return;
  }
}

void ToNv12(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms) {
  uint8_t* const uv = block + captured.uOffset;
  const int32_t uvStride = captured.chromaStride;
  const uint32_t pairs = static_cast<uint32_t>(frame.width) / 2;
  const int32_t rowPairs = frame.evenHeight / 2;
  switch (frame.layout) {
    case SourceLayout::kNv12:
      CopyLuma(frame, captured, block, forms);
      CopyRows(forms.copy, uv, uvStride, frame.U(), frame.planes.chromaStride, 2 * pairs, rowPairs);
      return;
    case SourceLayout::kYv12:
    case SourceLayout::kI420:
      CopyLuma(frame, captured, block, forms);
      for (int32_t pair = 0; pair < rowPairs; ++pair) {
        const ptrdiff_t chromaRow = static_cast<ptrdiff_t>(pair) * frame.planes.chromaStride;
        forms.rows->mergeUv(uv + static_cast<ptrdiff_t>(pair) * uvStride, frame.U() + chromaRow, frame.V() + chromaRow,
                            pairs);
      }
      return;
    case SourceLayout::kGrey:
      CopyLuma(frame, captured, block, forms);
      std::memset(uv, kNeutralChroma, static_cast<size_t>(uvStride) * static_cast<size_t>(rowPairs));
      return;
    case SourceLayout::kYuy2:
    case SourceLayout::kUyvy:
      (frame.layout == SourceLayout::kYuy2 ? forms.yuy2ToNv12 : forms.uyvyToNv12)(
          block, uv, uv, captured.stride, uvStride, frame.data, frame.stride, static_cast<uint32_t>(frame.width),
          frame.evenHeight);
      return;
    case SourceLayout::kRgb32:
    case SourceLayout::kRgb24:
    case SourceLayout::kRgb555:
    case SourceLayout::kRgb565: {
      RgbPlanarConverter convert = forms.rgb32ToNv12;
      if (frame.layout == SourceLayout::kRgb24) convert = forms.rgb24ToNv12;
      if (frame.layout == SourceLayout::kRgb555) convert = forms.rgb555ToNv12;
      if (frame.layout == SourceLayout::kRgb565) convert = forms.rgb565ToNv12;
      // Bottom-up RGB is read from its last row in memory, the top of the picture.
      convert(block, uv, uv, captured.stride, uvStride, frame.data, frame.stride, static_cast<uint32_t>(frame.width),
              -frame.evenHeight, ColourOf(captured));
      return;
    }
    case SourceLayout::kNone: return;
  }
}

void ToGray8(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms) {
  const uint32_t width = static_cast<uint32_t>(frame.width);
  switch (frame.layout) {
    case SourceLayout::kYv12:
    case SourceLayout::kI420:
    case SourceLayout::kNv12:
    case SourceLayout::kGrey: CopyLuma(frame, captured, block, forms); return;
    case SourceLayout::kYuy2:
    case SourceLayout::kUyvy: {
      const PickBytesRowKernel luma =
          frame.layout == SourceLayout::kYuy2
              ? forms.rows->evenBytes
              : (IsLargeSource(frame) ? forms.rows->oddBytesLargeFrame : forms.rows->oddBytes);
      // Rows without gaps on either side are one long row.
      if (frame.stride == 2 * frame.width && captured.stride == frame.width) {
        luma(block, frame.data, width * static_cast<uint32_t>(frame.evenHeight));
        return;
      }
      for (int32_t row = 0; row < frame.evenHeight; ++row) {
        luma(block + static_cast<ptrdiff_t>(row) * captured.stride, SourceRow(frame, row), width);
      }
      return;
    }
    case SourceLayout::kRgb32:
    case SourceLayout::kRgb24:
    case SourceLayout::kRgb555:
    case SourceLayout::kRgb565: {
      RgbLumaRowKernel luma = IsLargeSource(frame) ? forms.rgb32ToLumaLargeFrame : forms.rgb32ToLuma;
      if (frame.layout == SourceLayout::kRgb24) luma = forms.rgb24ToLuma;
      if (frame.layout == SourceLayout::kRgb555) luma = forms.rgb555ToLuma;
      if (frame.layout == SourceLayout::kRgb565) luma = forms.rgb565ToLuma;
      // Every column, in the rows' order in memory, the picture's last first.
      for (int32_t row = frame.evenHeight - 1; row >= 0; --row) {
        luma(block + static_cast<ptrdiff_t>(row) * captured.stride, SourceRow(frame, row), width, ColourOf(captured));
      }
      return;
    }
    case SourceLayout::kNone: return;
  }
}

void ToRgb32(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms) {
  Rgb32Converter convert = nullptr;
  switch (frame.layout) {
    case SourceLayout::kRgb32: convert = forms.rgb32ToRgb32; break;
    case SourceLayout::kRgb24: convert = forms.rgb24ToRgb32; break;
    case SourceLayout::kRgb555: convert = forms.rgb555ToRgb32; break;
    case SourceLayout::kRgb565: convert = forms.rgb565ToRgb32; break;
    case SourceLayout::kYuy2:
    case SourceLayout::kUyvy:
      (frame.layout == SourceLayout::kYuy2 ? forms.yuy2ToRgb32 : forms.uyvyToRgb32)(
          block, frame.data, frame.width, frame.evenHeight, captured.stride, frame.stride, ColourOf(captured));
      return;
    case SourceLayout::kYv12:
    case SourceLayout::kI420:
      // The planes lie where the sample has them, after every luma row, the last
      // row of an odd height too, which is not converted.
      forms.yv12ToRgb32(block, frame.Luma(), frame.U(), frame.V(), frame.width, frame.evenHeight, captured.stride,
                        frame.planes.lumaStride, frame.planes.chromaStride, ColourOf(captured));
      return;
    case SourceLayout::kNv12:
      forms.nv12ToRgb32(block, frame.Luma(), frame.U(), frame.width, frame.evenHeight, captured.stride,
                        frame.planes.lumaStride, frame.planes.chromaStride, ColourOf(captured));
      return;
    case SourceLayout::kGrey:
      ForEachStrip(frame, [&](int32_t pair, uint32_t x, uint32_t count) {
        RowPairToRgb32(frame, forms, pair, x, count, block + static_cast<ptrdiff_t>(2 * pair) * captured.stride + 4 * x,
                       captured.stride, ColourOf(captured));
      });
      return;
    case SourceLayout::kNone: return;
  }
  convert(block, frame.data, frame.width, frame.evenHeight, captured.stride, frame.stride);
}

void ToBgr24(const SourceFrame& frame, const CapturedFrame& captured, uint8_t* block, const RouteForms& forms) {
  const uint32_t width = static_cast<uint32_t>(frame.width);
  if (frame.layout == SourceLayout::kRgb24) {
    for (int32_t row = 0; row < frame.evenHeight; ++row) {
      forms.copy(block + static_cast<ptrdiff_t>(row) * captured.stride, SourceRow(frame, row), 3 * width);
    }
    return;
  }
  if (frame.layout == SourceLayout::kRgb32) {
    const Rgb32ToRgb24RowKernel pack =
        IsLargeSource(frame) ? forms.rows->rgb32ToRgb24LargeFrame : forms.rows->rgb32ToRgb24;
    // The rows in the order they lie in memory, the picture's last first.
    for (int32_t row = frame.evenHeight - 1; row >= 0; --row) {
      pack(block + static_cast<ptrdiff_t>(row) * captured.stride, SourceRow(frame, row), width);
    }
    return;
  }
  // Where the planar routes give an odd width's last column no colour, it is
  // black, so that no byte of an earlier frame stays.
  const bool lastColumnBlack = width % 2 != 0 && frame.IsPlanar420() && !frame.LastColumnHasChroma();
  if (frame.IsPlanar420() && forms.yv12ToRgb24 != nullptr) {
    const Yv12Planes& planes = frame.planes;
    if (frame.layout == SourceLayout::kNv12) {
      forms.nv12ToRgb24(block, frame.Luma(), frame.U(), frame.width, frame.evenHeight, captured.stride,
                        planes.lumaStride, planes.chromaStride, ColourOf(captured));
    } else {
      forms.yv12ToRgb24(block, frame.Luma(), frame.U(), frame.V(), frame.width, frame.evenHeight, captured.stride,
                        planes.lumaStride, planes.chromaStride, ColourOf(captured));
    }
    for (int32_t row = 0; lastColumnBlack && row < frame.evenHeight; ++row) {
      std::memset(block + static_cast<ptrdiff_t>(row) * captured.stride + 3 * static_cast<size_t>(width - 1), 0, 3);
    }
    return;
  }
  const Rgb32ToRgb24RowKernel pack =
      IsLargeFrame(captured) ? forms.rows->rgb32ToRgb24FetchingOutput : forms.rows->rgb32ToRgb24;
  ForEachStrip(frame, [&](int32_t pair, uint32_t x, uint32_t count) {
    uint8_t rgb[2][kStripPixels * 4];
    RowPairToRgb32(frame, forms, pair, x, count, rgb[0], kStripPixels * 4, ColourOf(captured));
    for (int32_t half = 0; half < 2; ++half) {
      uint8_t* out = block + static_cast<ptrdiff_t>(2 * pair + half) * captured.stride + 3 * static_cast<size_t>(x);
      const bool last = x + count == width;
      const uint32_t written = last && lastColumnBlack ? count - 1 : count;
      pack(out, rgb[half], written);
      if (written != count) std::memset(out + 3 * static_cast<size_t>(written), 0, 3);
    }
  });
}
