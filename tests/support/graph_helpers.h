// Building and running real DirectShow graphs in tests: the filter graph manager
// and the platform filters (File Source (Async), AVI Splitter, Null Renderer,
// Sample Grabber). A platform filter that cannot be created fails the test with
// the packages that provide it; nothing here passes silently.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>

using Microsoft::WRL::ComPtr;

// strmiids defines these two, but the installed headers do not declare them.
extern "C" const CLSID CLSID_NullRenderer;
extern "C" const CLSID CLSID_SampleGrabber;

// COM on the calling thread for the life of the object (multithreaded apartment:
// the graph's streaming threads call back into the tests' objects).
class CComApartment {
 public:
  CComApartment();
  ~CComApartment();
  CComApartment(const CComApartment&) = delete;
  CComApartment& operator=(const CComApartment&) = delete;
  HRESULT Result() const { return m_hr; }

 private:
  HRESULT m_hr;
};

testing::AssertionResult CreateFilterGraph(ComPtr<IGraphBuilder>* graph);

// A platform filter by class identifier: CLSID_AsyncReader, CLSID_AviSplitter,
// CLSID_NullRenderer or CLSID_SampleGrabber.
testing::AssertionResult CreatePlatformFilter(REFCLSID clsid, ComPtr<IBaseFilter>* filter);

// Creates the platform filter and adds it to `graph` under `name`.
testing::AssertionResult AddPlatformFilter(IGraphBuilder* graph, REFCLSID clsid, LPCWSTR name,
                                           ComPtr<IBaseFilter>* filter);

// A File Source (Async) in `graph` that reads `path`.
testing::AssertionResult AddFileSource(IGraphBuilder* graph, const std::string& path, ComPtr<IBaseFilter>* source);

// File Source (Async) reading `path`, connected to an AVI Splitter; both in `graph`.
testing::AssertionResult AddAviSource(IGraphBuilder* graph, const std::string& path, ComPtr<IBaseFilter>* splitter);

// The first pin of `filter` in direction `direction`, connected or not.
ComPtr<IPin> FilterPin(IBaseFilter* filter, PIN_DIRECTION direction);

// The first pin of `filter` in direction `direction` that is not connected yet.
ComPtr<IPin> FirstFreePin(IBaseFilter* filter, PIN_DIRECTION direction);

// ConnectDirect from the first free output pin of `upstream` to the first free
// input pin of `downstream`, with `type` (null: let the pins agree).
testing::AssertionResult ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream,
                                        const AM_MEDIA_TYPE* type = nullptr);

// Runs the graph until every renderer has reached the end of the stream, then stops
// it. Fails after `timeoutMs` without completion.
testing::AssertionResult RunToCompletion(IGraphBuilder* graph, DWORD timeoutMs);

// Starts the graph. The filters may only be paused when this returns: while a
// renderer waits for its first sample (which a push source of the test's then
// sends), the graph runs them later, on its own thread.
testing::AssertionResult RunGraph(IGraphBuilder* graph);

// Waits until the graph has run every filter, at most `timeoutMs`: a test that
// changes a filter's state itself must not race the graph's own thread.
testing::AssertionResult WaitUntilRunning(IGraphBuilder* graph, DWORD timeoutMs);

// Takes the clock away, so that renderers present every sample at once: a test's
// push source need not wait for its samples' times.
testing::AssertionResult RemoveClock(IGraphBuilder* graph);
testing::AssertionResult StopGraph(IGraphBuilder* graph);

// Disconnects every pin of every filter in `graph` and removes the filters, so that
// nothing the graph holds keeps a reference to them.
testing::AssertionResult DismantleGraph(IGraphBuilder* graph);

// A file under the temporary directory, unique to this process, deleted with the object.
class CTemporaryFile {
 public:
  explicit CTemporaryFile(const char* stem);
  ~CTemporaryFile();
  CTemporaryFile(const CTemporaryFile&) = delete;
  CTemporaryFile& operator=(const CTemporaryFile&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Makes a fault on any thread of the test program end it with a failure. Under
// Wine an unhandled fault on a thread other than the test's own reaches the
// debugger, which ends the process with a code that CTest takes for a pass.
void FailOnUnhandledFaults();

// "0x8004020B" and the like, for failure messages.
std::string HresultText(HRESULT hr);

// The current reference count of `object` (one AddRef and one Release).
ULONG ReferenceCount(IUnknown* object);

#endif  // _WIN32
