// framegrab's graph for a file. The graph builder picks the source filter for
// the file (IGraphBuilder::AddSourceFilter) and connects it into the capture
// filter by intelligent connect, inserting whatever splitter and decoder the
// system has for the stream; the capture filter's output goes directly to a
// Null Renderer. Frame N is found by seeking to it while the graph is stopped
// and then pausing: the paused renderer holds the first frame at the new
// position, so the filter's latest frame is frame N, and nothing before it is
// delivered. With the platform's decoders under Wine that holds for streams
// whose only key frame is the first too (H.264 with B-frames, MPEG-4 part 2):
// the splitter decodes from the key frame and hands on frame N alone. The
// frames of --count come from one run after that seek: the filter keeps every
// frame (its EVERY queue), so none is lost, and the graph, without a clock,
// plays the file as fast as the frames are taken rather than at its own rate; a
// module without that queue gets each frame found alone, as frame N is.
#pragma once

#include <windows.h>

#include <dshow.h>

#include "command_line.h"
#include "frame_output.h"

// Frames options.frame to options.frame + options.count - 1 of options.inputPath
// through `graph` (which holds `capture`), each written to `output` as it is
// found; 0, or the exit code after a message. A decoder that never finishes
// connecting ends the process with that exit code, after saying so.
int CaptureFromFile(const Options& options, IGraphBuilder* graph, IBaseFilter* capture, IFrameCapture2* frames,
                    FrameOutput* output);
