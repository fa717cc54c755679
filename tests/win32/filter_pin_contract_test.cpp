// The capture filter's pins as peers in a real graph see them: the codes of a
// refused connection and of QueryAccept, the order of output negotiation, what
// ReceiveCanBlock reports of the platform's filters downstream, and the end of
// stream that a paused filter with only its output connected sends on.
#include <gtest/gtest.h>

#include <qedit.h>

#include "base_test_filters.h"
#include "capture_graph_fixture.h"
#include "video_type.h"

namespace {

CMediaType Rgb32Frame() {
  VideoType type(MEDIASUBTYPE_RGB32, 8, 4, 32);
  return CMediaType(*type.get());
}

// The input type after `change`; each one is refused by the filter's input check.
struct RefusedInput {
  const char* name;
  void (*change)(AM_MEDIA_TYPE& type);
};

const RefusedInput kRefusedInputs[] = {
    {"audio major type", [](AM_MEDIA_TYPE& t) { t.majortype = MEDIATYPE_Audio; }},
    {"wave format type", [](AM_MEDIA_TYPE& t) { t.formattype = FORMAT_WaveFormatEx; }},
    {"no format type", [](AM_MEDIA_TYPE& t) { t.formattype = GUID_NULL; }},
    {"AYUV subtype", [](AM_MEDIA_TYPE& t) { t.subtype = MEDIASUBTYPE_AYUV; }},
    {"RGB8 subtype", [](AM_MEDIA_TYPE& t) { t.subtype = MEDIASUBTYPE_RGB8; }},
};

class FilterPinContractTest : public CaptureGraphTest {
 protected:
  void AddUnconnectedSource() {
    m_source = new CTestSourceFilter(Rgb32Frame(), TestAllocator::kOwn);
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_source.Get(), L"Test source"));
  }
};

// A refused type reaches the upstream pin as VFW_E_TYPE_NOT_ACCEPTED and
// QueryAccept as S_FALSE, whatever code the filter's check gave; the pin stays
// unconnected and takes a good type afterwards.
TEST_F(FilterPinContractTest, InputRefusalsCarryTheConnectionCodes) {
  ASSERT_NO_FATAL_FAILURE(AddUnconnectedSource());
  IPin* const upstream = m_source->OutputPin();
  for (const RefusedInput& c : kRefusedInputs) {
    SCOPED_TRACE(c.name);
    CMediaType type = Rgb32Frame();
    c.change(type);
    EXPECT_EQ(S_FALSE, m_input->QueryAccept(&type));
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_input->ReceiveConnection(upstream, &type));
    ComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, m_input->ConnectedTo(&peer));
  }
  // A subtype outside the application's restriction is refused the same way.
  ASSERT_EQ(S_OK, m_capture->SetInputSubtypeIndex(8));  // RGB24 only
  const CMediaType rgb32 = Rgb32Frame();
  EXPECT_EQ(S_FALSE, m_input->QueryAccept(&rgb32));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_input->ReceiveConnection(upstream, &rgb32));
  ASSERT_EQ(S_OK, m_capture->SetInputSubtypeIndex(0));
  EXPECT_EQ(S_OK, m_input->QueryAccept(&rgb32));
  EXPECT_EQ(E_POINTER, m_input->QueryAccept(nullptr));
  EXPECT_TRUE(ConnectFilters(m_graph.Get(), m_source.Get(), m_filter.Get(), &rgb32));
}

// The output answers QueryAccept with S_OK or S_FALSE only, before and after
// the input is connected.
TEST_F(FilterPinContractTest, OutputQueryAcceptAnswersSOkOrSFalse) {
  ASSERT_NO_FATAL_FAILURE(AddUnconnectedSource());
  VideoType rgb24(MEDIASUBTYPE_RGB24, 1, 1, 24);
  EXPECT_EQ(S_FALSE, m_output->QueryAccept(rgb24.get()));  // no input type to convert from yet
  const CMediaType rgb32 = Rgb32Frame();
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_source.Get(), m_filter.Get(), &rgb32));
  EXPECT_EQ(S_OK, m_output->QueryAccept(rgb24.get()));
  VideoType videoInfo2(MEDIASUBTYPE_RGB24, 1, 1, 24, true);
  EXPECT_EQ(S_FALSE, m_output->QueryAccept(videoInfo2.get()));
  VideoType yuy2(MEDIASUBTYPE_YUY2, 1, 1, 16);
  EXPECT_EQ(S_FALSE, m_output->QueryAccept(yuy2.get()));
  AM_MEDIA_TYPE audio = *rgb24.get();
  audio.majortype = MEDIATYPE_Audio;
  EXPECT_EQ(S_FALSE, m_output->QueryAccept(&audio));
}

// The downstream pin's own proposals are tried before the filter's: a sink
// that proposes the filter's third output type gets it, not the first.
TEST_F(FilterPinContractTest, OutputNegotiationTriesTheReceiversTypesFirst) {
  ASSERT_NO_FATAL_FAILURE(AddUnconnectedSource());
  const CMediaType rgb32 = Rgb32Frame();
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_source.Get(), m_filter.Get(), &rgb32));
  ComPtr<IEnumMediaTypes> offered;
  ASSERT_EQ(S_OK, m_output->EnumMediaTypes(&offered));
  ASSERT_EQ(S_OK, offered->Skip(2));
  AM_MEDIA_TYPE* third = nullptr;
  ASSERT_EQ(S_OK, offered->Next(1, &third, nullptr));
  const CMediaType rgb24(*third);
  DeleteMediaType(third);
  ASSERT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, rgb24.subtype));

  ComPtr<basetest::CTestSink> sink(new basetest::CTestSink());
  ASSERT_EQ(S_OK, m_graph->AddFilter(sink.Get(), L"Test sink"));
  basetest::CTestSinkPin& sinkPin = sink->Pin();
  // Only audio on both sides: there is no type to agree on.
  VideoType audio(MEDIASUBTYPE_PCM, 1, 1, 16);
  audio.get()->majortype = MEDIATYPE_Audio;
  sinkPin.m_proposals = {CMediaType(*audio.get())};
  sinkPin.m_acceptedMajorType = MEDIATYPE_Audio;
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, m_output->Connect(&sinkPin, nullptr));

  sinkPin.m_proposals = {CMediaType(*audio.get()), rgb24};
  sinkPin.m_acceptedMajorType = MEDIATYPE_Video;
  ASSERT_EQ(S_OK, m_output->Connect(&sinkPin, nullptr));
  AM_MEDIA_TYPE connected = {};
  ASSERT_EQ(S_OK, m_output->ConnectionMediaType(&connected));
  EXPECT_TRUE(CMediaType(connected) == rgb24);
  FreeMediaType(connected);
}

// ReceiveCanBlock reports what the platform's pins downstream report.
TEST_F(FilterPinContractTest, ReceiveCanBlockFollowsThePlatformFilterDownstream) {
  ASSERT_NO_FATAL_FAILURE(AddUnconnectedSource());
  const CMediaType rgb32 = Rgb32Frame();
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_source.Get(), m_filter.Get(), &rgb32));
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(S_OK, m_input.As(&input));
  EXPECT_EQ(S_OK, input->ReceiveCanBlock());  // nothing downstream yet
  for (REFCLSID clsid : {CLSID_SampleGrabber, CLSID_NullRenderer}) {
    ComPtr<IBaseFilter> downstream;
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), clsid, L"downstream", &downstream));
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_filter.Get(), downstream.Get()));
    ComPtr<IMemInputPin> peer;
    ASSERT_EQ(S_OK, FilterPin(downstream.Get(), PINDIR_INPUT).As(&peer));
    EXPECT_EQ(peer->ReceiveCanBlock() == S_FALSE ? S_FALSE : S_OK, input->ReceiveCanBlock());
    ASSERT_EQ(S_OK, m_graph->Disconnect(m_output.Get()));
    ASSERT_EQ(S_OK, m_graph->RemoveFilter(downstream.Get()));
  }
}

// Paused with only its output connected, the filter will never deliver a
// frame: the Null Renderer gets an end of stream and the graph completes.
TEST_F(FilterPinContractTest, RendererCompletesWhenOnlyTheOutputIsConnected) {
  ASSERT_NO_FATAL_FAILURE(ConnectSource(Rgb32Frame(), TestAllocator::kOwn));
  ASSERT_EQ(S_OK, m_graph->Disconnect(m_source->OutputPin()));
  ASSERT_EQ(S_OK, m_graph->Disconnect(m_input.Get()));
  EXPECT_TRUE(RunToCompletion(m_graph.Get(), 10000));
  // Once more after the stop: the next start ends the stream again.
  EXPECT_TRUE(RunToCompletion(m_graph.Get(), 10000));
}

}  // namespace
