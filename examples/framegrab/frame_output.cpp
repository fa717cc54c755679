#include "frame_output.h"

#include "capture_formats.h"
#include "console_text.h"
#include "messages.h"
#include "output_names.h"
#include "record_text.h"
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

// "1 frame" or "5 frames".
std::wstring FramesText(unsigned long long frames) {
  return std::to_wstring(frames) + (frames == 1 ? L" frame" : L" frames");
}

}  // namespace

bool FrameOutput::Write(const NumberedFrame& frame) {
  const std::wstring path = FrameFileName(m_options.outPath, frame.number, m_options.count > 1);
  const Frame visible = PictureAsWritten(VisiblePicture(frame.frame, frame.info), frame.info.format);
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
  if (m_first == 0) {
    m_first = frame.number;
    m_firstInfo = frame.info;
    m_width = visible.width;
    m_height = visible.height;
  }
  m_last = frame.number;
  m_lastInfo = frame.info;
  if (m_options.info) PrintTo(stdout, L"%ls\n", RecordLine(frame.number, frame.info).c_str());
  return true;
}

// The filter's sequence number shows how many frames it captured to get there.
void FrameOutput::PrintSummary(double milliseconds, IBaseFilter* capture, const std::wstring& deviceName,
                               const std::vector<SequenceGap>* gaps) const {
  const wchar_t* format = CaptureFormatOf(m_firstInfo.format).words;
  const bool numbered = m_options.count > 1;
  const std::wstring firstPath = FrameFileName(m_options.outPath, m_first, numbered);
  const std::wstring passed = FramesText(m_lastInfo.sequence);
  const std::wstring dropped = DroppedRowNote(capture, m_firstInfo);
  const std::wstring facts = PictureFacts(m_firstInfo);
  if (!numbered) {
    PrintTo(stdout, L"captured frame %ld: %ld x %ld%ls, %ls%ls, in %.1f ms (%ls through the filter) -> %ls\n", m_first,
            m_width, m_height, dropped.c_str(), format, facts.c_str(), milliseconds, passed.c_str(), firstPath.c_str());
  } else {
    const std::wstring lastPath = FrameFileName(m_options.outPath, m_last, numbered);
    PrintTo(stdout,
            L"captured frames %ld to %ld: %ld x %ld%ls, %ls%ls, in %.1f ms (%ls through the filter) -> %ls ... %ls\n",
            m_options.frame, m_options.frame + m_options.count - 1, m_width, m_height, dropped.c_str(), format,
            facts.c_str(), milliseconds, passed.c_str(), firstPath.c_str(), lastPath.c_str());
  }
  if (!gaps) return;
  PrintTo(stdout, L"from '%ls'; sequence gaps: %ls\n", deviceName.c_str(), GapList(*gaps).c_str());
  // The device's run: the filter's counts of the last frame say what the gaps cost.
  const std::wstring lost = LostFrames(m_lastInfo);
  if (m_options.count > 1 && !lost.empty()) PrintTo(stdout, L"%ls\n", lost.c_str());
}
