// One whole capture filter at work, for the filter bench: a push source of the
// tests' own -> CFrameCaptureFilter -> a sink that takes every sample at once, in
// a running graph of the platform's filter graph manager, without a clock. The
// source holds one sample of a frame for the graph's life and hands it to the
// filter's input pin, as a source's Deliver does, whenever the bench asks.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <string>

#include "frame_capture.h"
#include "graph_helpers.h"
#include "test_sink_filter.h"
#include "test_source_filter.h"
#include "video_type.h"

class CFilterGraph {
 public:
  // `subtype` frames of `width` x `height` (bottom-up), captured in `captureFormat`
  // (FRAME_CAPTURE_RGB32 or FRAME_CAPTURE_YUV420); the held sample is filled
  // with random bytes from `seed`.
  CFilterGraph(const GUID& subtype, uint16_t bitCount, int32_t width, int32_t height, LONG captureFormat,
               uint32_t seed);
  ~CFilterGraph();
  CFilterGraph(const CFilterGraph&) = delete;
  CFilterGraph& operator=(const CFilterGraph&) = delete;

  // Empty when the graph runs and holds its sample; else what went wrong.
  const std::string& Failure() const { return m_failure; }

  // One Receive of the held sample, time-stamped (the filter captures it) or
  // not (the filter only passes it on).
  void Receive();
  void ReceiveUntimed();
  // What the filter's output pin does once per sample with the allocator the
  // sink gave it: takes a buffer and hands it back.
  void CycleOutputBuffer();
  // The same with a platform memory allocator of the same properties: what the
  // turn cost when the output pin was given one.
  void CyclePlatformBuffer();
  // The first answer of Receive or of the allocator other than S_OK, or S_OK.
  HRESULT StreamFailure() const { return m_streamFailure; }

  const AM_MEDIA_TYPE* InputType() const { return m_type.get(); }
  const uint8_t* Frame() const { return m_frame; }
  uint32_t FrameBytes() const { return m_frameBytes; }
  static constexpr REFERENCE_TIME kStart = 0;
  static constexpr REFERENCE_TIME kStop = 333333;

  // What an application reads of the latest frame: its record and its bytes.
  HRESULT FrameInfo(FrameCaptureInfo* info);
  HRESULT FrameBuffer(BYTE** buffer);

 private:
  bool Check(const testing::AssertionResult& result);
  bool Check(HRESULT hr, const char* what);
  void Deliver();
  void Record(HRESULT hr);

  VideoType m_type;
  ComPtr<IGraphBuilder> m_graph;
  ComPtr<IBaseFilter> m_filter;
  ComPtr<IFrameCapture2> m_capture;
  ComPtr<CTestSourceFilter> m_source;
  ComPtr<CTestSinkFilter> m_sink;
  ComPtr<IMemAllocator> m_outputAllocator;
  ComPtr<IMemAllocator> m_platformAllocator;
  IMediaSample* m_sample = nullptr;
  const uint8_t* m_frame = nullptr;
  uint32_t m_frameBytes = 0;
  HRESULT m_streamFailure = S_OK;
  std::string m_failure;
};

#endif  // _WIN32
