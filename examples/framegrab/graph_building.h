// The graphs framegrab builds: a file through File Source (Async) and the AVI
// Splitter, or a video capture device (device_selection.h), into the capture
// filter and a Null Renderer.
#pragma once

#include <windows.h>

#include <dshow.h>

// strmiids defines it; the installed headers do not declare it.
extern "C" const CLSID CLSID_NullRenderer;

HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name, IBaseFilter** filter);

// The first pin of `filter` in `direction`.
HRESULT FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** found);

// Connects the first output pin of `upstream` that `downstream`'s input takes.
// `direct` allows no filter in between; otherwise the graph may insert a decoder
// (a camera that sends compressed video).
HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream, bool direct);

// File Source (Async) reading `path`, connected to an AVI Splitter; both in `graph`.
HRESULT AddFileSource(IGraphBuilder* graph, const wchar_t* path, IBaseFilter** splitter);

// The subtype of the first video type that an output pin of `filter` offers;
// GUID_NULL when none does.
GUID OfferedVideoSubtype(IBaseFilter* filter);

// The connection type's frame duration on the input pin of `filter`; 0 when it
// names none.
REFERENCE_TIME ConnectedFrameDuration(IBaseFilter* filter);
