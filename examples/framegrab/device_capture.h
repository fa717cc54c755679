// Frames from a video capture device: the graph runs, and each frame the filter
// captures is copied as WaitForFrame announces it, the frames from the Nth
// after the start kept in memory, so that writing files never holds up the
// copies. A frame that another one replaced before it could be copied is a gap.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "frame_copy.h"

// Frames options.frame to options.frame + options.count - 1 of the device the
// options choose, as far as they were not missed; 0, or the exit code after a
// message.
int CaptureFromDevice(const Options& options, IGraphBuilder* graph, IBaseFilter* capture, IFrameCapture2* frames,
                      std::vector<NumberedFrame>* captured, std::vector<SequenceGap>* gaps, std::wstring* deviceName);
