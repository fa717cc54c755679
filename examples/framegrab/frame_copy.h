// The frames framegrab takes from the filter: each copied with the record of
// exactly that frame, and numbered as the command line counts frames.
#pragma once

#include <windows.h>

#include <vector>

#include "frame_capture.h"
#include "picture_files.h"

struct NumberedFrame {
  long number = 0;  // file: counted from 1; device: the filter's sequence since the graph ran
  Frame frame;
  FrameCaptureInfo info = {};
};

// The latest frame with the record of exactly that frame. A frame that grows
// between the two calls is asked for again at its new size. VFW_E_WRONG_STATE
// when no frame is held.
HRESULT CopyLatestFrame(IFrameCapture2* capture, Frame* frame, FrameCaptureInfo* info);
