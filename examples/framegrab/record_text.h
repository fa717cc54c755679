// The frame record in words: the facts the summary line gives of the frames
// written, and the whole record of one frame for --info, as a script reads it.
#pragma once

#include <windows.h>

#include <string>

#include "frame_capture.h"

// ", BT.601 limited range, progressive" and ", shown at 16:9" when the pixels are
// not square; "" from a filter whose record has none of these.
std::wstring PictureFacts(const FrameCaptureInfo& info);

// "frames lost: 3 (2 replaced before they were copied, 1 without times)", or ""
// from a filter whose record has no counts.
std::wstring LostFrames(const FrameCaptureInfo& last);

// "info frame=N size=176 format=10 ... discontinuities=0": every field the
// filter filled, as name=value with the record's own names, numbers in decimal,
// the subtype as {GUID}.
std::wstring RecordLine(long number, const FrameCaptureInfo& info);
