/*
 * Turns captured frames into picture files and sums up the run in text. Write cuts a frame to its
 * visible rectangle, encodes it by the picture kind asked for, and only once the file is written
 * records the frame's number and filter record, and the size of the first one. PrintSummary reads
 * what those writes recorded, so it has to follow a successful Write. The options are held by
 * reference and must outlive the object.
 */
#include "frame_output.h"

#include "console_text.h"
#include "messages.h"
#include "output_names.h"
#include "visible_picture.h"

namespace {

// "12-13, 20", or "none".
std::wstring GapList(const std::vector<SequenceGap>& gaps) {
  std::wstring list;
  for (const SequenceGap& gap : gaps) {
    if (!list.empty()) list += L", ";
    list += std::to_wstring(gap.first);
    if (gap.last != gap.first) list += L"-" + std::to_wstring(gap.last);
  }
  return list.empty() ? L"none" : list;
}

// The colours the frames were asked for: what --matrix and --range fixed, or the
// video's own where they were left to it.
std::wstring ColoursText(const Options& options) {
  // The option values index these arrays directly, so the entries must stand in the order of the
  // values, from 0 for the video's own; a value without an entry would read past the end.
  const wchar_t* const matrices[] = {L"the video's matrix", L"BT.601", L"BT.709", L"BT.2020"};
  const wchar_t* const ranges[] = {L"the video's range", L"limited range", L"full range"};
  return std::wstring(L", colours ") + matrices[options.matrix] + L", " + ranges[options.range];
}

}  // namespace

bool FrameOutput::Write(const NumberedFrame& frame) {
  const std::wstring path = FrameFileName(m_options.outPath, frame.number, m_options.count > 1);
  const Frame visible = VisiblePicture(frame.frame, frame.info);
  // A kind that no case handles leaves this code in place and is reported as a failed write.
  HRESULT hr = E_UNEXPECTED;
  switch (m_options.kind) {
    case PictureKind::kPng: hr = WritePng(path.c_str(), visible); break;
    case PictureKind::kBmp: hr = WriteBmp(path.c_str(), visible); break;
    case PictureKind::kYuv: hr = WriteYuv(path.c_str(), visible); break;
  }
  if (FAILED(hr)) {
    PrintTo(stderr, L"framegrab: cannot write '%ls': %ls\n", path.c_str(), ErrorText(hr).c_str());
    return false;
  }
  // Zero stands for nothing written yet, which works because frame numbers start at 1.
  if (m_first == 0) {
    m_first = frame.number;
    m_firstInfo = frame.info;
    m_width = visible.width;
    m_height = visible.height;
  }
  m_last = frame.number;
  m_lastInfo = frame.info;
  return true;
}

// The filter's sequence number shows how many frames were read to get there.
void FrameOutput::PrintSummary(double milliseconds, IBaseFilter* capture, const std::wstring& deviceName,
                               const std::vector<SequenceGap>* gaps) const {
  const wchar_t* format = m_firstInfo.format == FRAME_CAPTURE_YUV420 ? L"planar YUV 4:2:0 (Y, V, U)" : L"32-bit RGB";
  const bool numbered = m_options.count > 1;
  // The same arguments as in Write, so the name printed is that of the file written.
  const std::wstring firstPath = FrameFileName(m_options.outPath, m_first, numbered);
  const unsigned long long read = m_lastInfo.sequence;
  const std::wstring dropped = DroppedRowNote(capture, m_firstInfo) + ColoursText(m_options);
  if (!numbered) {
    PrintTo(stdout, L"captured frame %ld: %ld x %ld%ls, %ls, in %.1f ms (%llu read) -> %ls\n", m_first, m_width,
            m_height, dropped.c_str(), format, milliseconds, read, firstPath.c_str());
  } else {
    const std::wstring lastPath = FrameFileName(m_options.outPath, m_last, numbered);
    PrintTo(stdout, L"captured frames %ld to %ld: %ld x %ld%ls, %ls, in %.1f ms (%llu read) -> %ls ... %ls\n",
            m_options.frame, m_options.frame + m_options.count - 1, m_width, m_height, dropped.c_str(), format,
            milliseconds, read, firstPath.c_str(), lastPath.c_str());
  }
  if (gaps) PrintTo(stdout, L"from '%ls'; sequence gaps: %ls\n", deviceName.c_str(), GapList(*gaps).c_str());
}
