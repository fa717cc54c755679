// framegrab's graph for a file. The graph builder picks the source filter for
// the file (IGraphBuilder::AddSourceFilter) and connects it into the capture
// filter by intelligent connect, inserting whatever splitter and decoder the
// system has for the stream; the capture filter's output goes directly to a
// Null Renderer. Frame N is found by seeking to it while the graph is stopped
// and then pausing: the paused renderer holds the first frame at the new
// position, so the filter's latest frame is frame N, and nothing before it is
// delivered. With the platform's decoders under Wine that holds for streams
// whose only key frame is the first too (H.264 with B-frames, MPEG-4 part 2):
// the splitter decodes from the key frame and hands on frame N alone.
#pragma once

#include <windows.h>

#include <dshow.h>

// Builds the graph for `path` in `graph` (which holds `capture`), seeks to frame
// `frame` (from 1) and pauses, waiting up to `timeoutMs` for the pause. S_OK: the
// paused graph holds frame `frame` and `control` runs it. S_FALSE: the file
// cannot give that frame, and a message on stderr has said why. Any other result
// is a failure that `*what` names. A decoder that never finishes connecting ends
// the process with `stuckExitCode`, after saying so.
HRESULT PauseAtFileFrame(IGraphBuilder* graph, IBaseFilter* capture, const wchar_t* path, long frame, DWORD timeoutMs,
                         int stuckExitCode, IMediaControl** control, const wchar_t** what);
