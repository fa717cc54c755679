// What calls that describe or wait for a frame give the application: the frame
// record, as much of it as the caller gave room for, and the wait's code.
#pragma once

#include <cstdint>

#include "captured_frame.h"
#include "frame_capture.h"
#include "frame_signal.h"

// A record shorter than the first version cannot be filled in a way the caller
// could rely on.
bool RecordUsable(const FrameCaptureInfo& info);

// Fills as much of `info` as the caller gave room for, and says how much that was.
void FillRecord(const CapturedFrame& frame, uint32_t bufferSize, FrameCaptureInfo* info);

// S_OK for a frame, else FRAME_CAPTURE_E_TIMEOUT or FRAME_CAPTURE_E_NO_MORE_FRAMES.
HRESULT WaitAnswer(FrameWait answer);
