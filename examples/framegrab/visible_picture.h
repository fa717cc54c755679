// The part of a captured frame that is picture, as the frame's record states it:
// decoders that pad their rows or their height (864-byte rows for an 854-wide
// picture, 1088 rows for 1080) hand the filter the whole bitmap.
#pragma once

#include "frame_capture.h"
#include "picture_files.h"

// The visible rectangle of `captured` alone, in the same format: 32-bit rows
// `width * 4` bytes apart, or the planes Y, V, U each without padding. A planar
// rectangle keeps the chroma samples of its row pairs and column pairs, from the
// pair its left column and top row fall in. A record without a rectangle (an
// older module) leaves the frame whole.
Frame VisiblePicture(const Frame& captured, const FrameCaptureInfo& info);
