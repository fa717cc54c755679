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

// Frames first to last that the filter captured but another one replaced
// before they could be copied.
struct SequenceGap {
  long first;
  long last;
};

// The latest frame with the record of exactly that frame. A frame that grows
// between the two calls is asked for again at its new size. VFW_E_WRONG_STATE
// when no frame is held, E_OUTOFMEMORY when there is no room for it.
HRESULT CopyLatestFrame(IFrameCapture2* capture, Frame* frame, FrameCaptureInfo* info);
