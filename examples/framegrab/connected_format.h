// The video format a filter's input pin is connected with, for what framegrab
// says about the frame it captured.
#pragma once

#include <windows.h>

#include <dshow.h>

// The subtype and the picture header of the connection on the first input pin
// of `filter`; false when it is not connected with a video format block.
bool ConnectedVideoHeader(IBaseFilter* filter, GUID* subtype, BITMAPINFOHEADER* header);
