#include "record_text.h"

#include <cwchar>

namespace {

bool HasThirdVersion(const FrameCaptureInfo& info) { return info.size >= FRAME_CAPTURE_INFO_SIZE_V3; }

const wchar_t* MatrixName(LONG matrix) {
  switch (matrix) {
    case FRAME_CAPTURE_MATRIX_BT601: return L"BT.601";
    case FRAME_CAPTURE_MATRIX_BT709: return L"BT.709";
    case FRAME_CAPTURE_MATRIX_BT2020: return L"BT.2020";
    default: return L"unknown matrix";
  }
}

const wchar_t* RangeName(LONG range) {
  switch (range) {
    case FRAME_CAPTURE_RANGE_LIMITED: return L"limited range";
    case FRAME_CAPTURE_RANGE_FULL: return L"full range";
    default: return L"unknown range";
  }
}

std::wstring Interlacing(ULONG flags) {
  if ((flags & FRAME_CAPTURE_INTERLACED) == 0) return L"progressive";
  std::wstring text =
      (flags & FRAME_CAPTURE_INTERLACE_ONE_FIELD_PER_SAMPLE) != 0 ? L"interlaced, one field a sample" : L"interlaced";
  return text + ((flags & FRAME_CAPTURE_INTERLACE_FIELD1_FIRST) != 0 ? L", field 1 first" : L", field 2 first");
}

template <typename Number>
void Add(std::wstring* line, const wchar_t* name, Number value) {
  *line += L' ';
  *line += name;
  *line += L'=';
  *line += std::to_wstring(value);
}

std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

}  // namespace

std::wstring PictureFacts(const FrameCaptureInfo& info) {
  if (!HasThirdVersion(info)) return std::wstring();
  std::wstring facts = L", ";
  facts += MatrixName(info.matrix);
  facts += L' ';
  facts += RangeName(info.range);
  facts += L", " + Interlacing(info.interlaceFlags);
  const unsigned long long width = static_cast<unsigned long long>(info.visibleRight - info.visibleLeft);
  const unsigned long long height = static_cast<unsigned long long>(info.visibleBottom - info.visibleTop);
  // Square pixels: the picture is shown at its own shape.
  if (info.aspectX * height != info.aspectY * width) {
    facts += L", shown at " + std::to_wstring(info.aspectX) + L":" + std::to_wstring(info.aspectY);
  }
  return facts;
}

std::wstring LostFrames(const FrameCaptureInfo& last) {
  if (!HasThirdVersion(last)) return std::wstring();
  return L"frames lost: " + std::to_wstring(last.framesReplaced + last.framesUntimed) + L" (" +
         std::to_wstring(last.framesReplaced) + L" replaced before they were copied, " +
         std::to_wstring(last.framesUntimed) + L" without times)";
}

std::wstring RecordLine(long number, const FrameCaptureInfo& info) {
  std::wstring line = L"info";
  Add(&line, L"frame", number);
  Add(&line, L"size", info.size);
  Add(&line, L"format", info.format);
  Add(&line, L"width", info.width);
  Add(&line, L"height", info.height);
  Add(&line, L"stride", info.stride);
  Add(&line, L"chromaStride", info.chromaStride);
  Add(&line, L"vOffset", info.vOffset);
  Add(&line, L"uOffset", info.uOffset);
  Add(&line, L"frameBytes", info.frameBytes);
  Add(&line, L"bufferBytes", info.bufferBytes);
  Add(&line, L"sequence", info.sequence);
  Add(&line, L"startTime", info.startTime);
  Add(&line, L"stopTime", info.stopTime);
  line += L" inputSubtype=" + GuidText(info.inputSubtype);
  if (info.size >= FRAME_CAPTURE_INFO_SIZE_V2) {
    Add(&line, L"visibleLeft", info.visibleLeft);
    Add(&line, L"visibleTop", info.visibleTop);
    Add(&line, L"visibleRight", info.visibleRight);
    Add(&line, L"visibleBottom", info.visibleBottom);
  }
  if (HasThirdVersion(info)) {
    Add(&line, L"matrix", info.matrix);
    Add(&line, L"range", info.range);
    Add(&line, L"sampleFlags", info.sampleFlags);
    Add(&line, L"interlaceFlags", info.interlaceFlags);
    Add(&line, L"aspectX", info.aspectX);
    Add(&line, L"aspectY", info.aspectY);
    Add(&line, L"arrivalTime", info.arrivalTime);
    Add(&line, L"arrivalStreamTime", info.arrivalStreamTime);
    Add(&line, L"framesReceived", info.framesReceived);
    Add(&line, L"framesCaptured", info.framesCaptured);
    Add(&line, L"framesReplaced", info.framesReplaced);
    Add(&line, L"framesUntimed", info.framesUntimed);
    Add(&line, L"discontinuities", info.discontinuities);
  }
  return line;
}
