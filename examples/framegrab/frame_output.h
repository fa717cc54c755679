// The files framegrab writes, one for each frame under the name --out gives it,
// each holding only the frame's visible rectangle (visible_picture.h), and the
// line that says what was written.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "frame_copy.h"

class FrameOutput {
 public:
  explicit FrameOutput(const Options& options) : m_options(options) {}

  // False, with a message, when the file cannot be written.
  bool Write(const NumberedFrame& frame);
  // On stdout; `capture` is the filter the frames came from (for the row an odd
  // height dropped), `gaps` only for a device.
  void PrintSummary(double milliseconds, IBaseFilter* capture, const std::wstring& deviceName,
                    const std::vector<SequenceGap>* gaps) const;

 private:
  const Options& m_options;
  long m_first = 0;  // frame numbers, 0 before the first frame written
  long m_last = 0;
  FrameCaptureInfo m_firstInfo = {};
  FrameCaptureInfo m_lastInfo = {};
  LONG m_width = 0;  // the first frame's visible rectangle
  LONG m_height = 0;
};
