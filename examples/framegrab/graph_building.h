// The pieces of the graphs framegrab builds: a file's source and whatever
// the graph builder inserts (file_capture.h) or a video capture device
// (device_selection.h), into the capture filter and a Null Renderer.
#pragma once

#include <windows.h>

#include <dshow.h>

// strmiids defines it; the installed headers do not declare it.
extern "C" const CLSID CLSID_NullRenderer;

HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name, IBaseFilter** filter);

// The first pin of `filter` in `direction`.
HRESULT FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** found);

// Connects the first output pin of `upstream` that `downstream`'s input takes.
// `direct` allows no filter in between; otherwise the graph may insert a
// splitter and a decoder (a compressed file, a camera that sends compressed video).
HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream, bool direct);

// The connection type's frame duration on the input pin of `filter`; 0 when it
// names none.
REFERENCE_TIME ConnectedFrameDuration(IBaseFilter* filter);
