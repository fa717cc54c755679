// Chooses the converter for one input frame and writes the frame into the
// capture buffer.
#pragma once

#include <cstdint>

#include "capture_buffer.h"
#include "colour_decision.h"
#include "format_routes.h"
#include "platform_types.h"
#include "source_frame.h"

// `inputLength` is the number of bytes the sample holds. A frame that needs more
// source bytes than that, has a height of 0 or a missing or short format block is
// skipped: S_OK, nothing read, nothing written. E_POINTER for a null type or data.
// A frame written is recorded in the buffer with its layout, `times` and the
// input subtype, the picture's shape and `arrival`, under the buffer's next
// sequence number, with the matrix and range its colours were decided to have
// (DecideColour, `application` first).
HRESULT ConvertFrame(const AM_MEDIA_TYPE* inputType, const uint8_t* inputData, uint32_t inputLength,
                     int32_t captureFormat, uint32_t cpuFeatures, uint32_t cpuExtensions, CaptureBuffer& buffer,
                     const SampleTimes& times = SampleTimes{}, const SampleArrival& arrival = SampleArrival{},
                     const ColourChoice& application = ColourChoice{});

// The route ConvertFrame takes for one frame: where the frame lies, where it goes
// and the capture size it needs. False for a frame ConvertFrame skips.
struct FrameRoute {
  SourceFrame frame;
  CapturedFrame captured;
  uint32_t neededBytes;
};
bool RouteFor(const AM_MEDIA_TYPE& inputType, const uint8_t* inputData, uint32_t inputLength, int32_t captureFormat,
              FrameRoute* route);
// Writes the frame into `block`, which holds route.neededBytes.
void WriteRoute(const FrameRoute& route, uint8_t* block, const RouteForms& forms);
