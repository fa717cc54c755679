// The part of a captured frame that is picture, as the frame's record states it:
// decoders that pad their rows or their height (864-byte rows for an 854-wide
// picture, 1088 rows for 1080) hand the filter the whole bitmap.
#pragma once

#include "frame_capture.h"
#include "picture_files.h"

// The visible rectangle of `captured` alone, in the same format: RGB or luma rows
// without padding, or the planes each without padding, in the capture's order. A planar
// rectangle keeps the chroma samples of its row pairs and column pairs, from the
// pair its left column and top row fall in. A record without a rectangle (an
// older module) leaves the frame whole.
Frame VisiblePicture(const Frame& captured, const FrameCaptureInfo& info);

// What the picture files take: the 24-bit and luma captures as 32-bit rows
// (grey in each colour); any other frame as it is.
Frame PictureAsWritten(const Frame& picture, LONG format);
