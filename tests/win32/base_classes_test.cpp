// Our DirectShow base classes in real graphs under the platform's filter graph
// manager: the small transform filter of base_test_filters.h between its
// source and its sink, or the platform's Null Renderer and Sample Grabber.
#include <gtest/gtest.h>

#include <qedit.h>

#include <algorithm>
#include <vector>

#include "base_graph_fixture.h"

namespace {

using namespace basetest;

TEST_F(BaseClassesTest, EveryFilterInterfaceReachesTheOthers)
{
    ComPtr<IBaseFilter> filter = Hold<IBaseFilter>(new CTestTransform(nullptr));
    const IID kIids[] = {IID_IUnknown, IID_IBaseFilter, IID_IMediaFilter, IID_IPersist,
                         IID_IAMovieSetup};
    ComPtr<IUnknown> identity;
    ASSERT_EQ(
        filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.GetAddressOf())),
        S_OK);
    for (const IID& from : kIids) {
        ComPtr<IUnknown> start;
        ASSERT_EQ(filter->QueryInterface(from, reinterpret_cast<void**>(start.GetAddressOf())),
                  S_OK);
        for (const IID& to : kIids) {
            ComPtr<IUnknown> reached;
            EXPECT_EQ(start->QueryInterface(to, reinterpret_cast<void**>(reached.GetAddressOf())),
                      S_OK);
            EXPECT_NE(reached.Get(), nullptr);
        }
        ComPtr<IUnknown> back;
        ASSERT_EQ(
            start->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(back.GetAddressOf())),
            S_OK);
        EXPECT_EQ(back.Get(), identity.Get());
    }
    void* unknown = reinterpret_cast<void*>(1);
    EXPECT_EQ(filter->QueryInterface(IID_IMemInputPin, &unknown), E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(filter->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
    CLSID clsid = {};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kClsidTestTransform));
}

// The pins are separate COM objects whose references are the filter's.
TEST_F(BaseClassesTest, PinsAnswerTheirOwnInterfacesAndCountOnTheFilter)
{
    CTestTransform* const pTransform = new CTestTransform(nullptr);
    ComPtr<IBaseFilter> filter = Hold<IBaseFilter>(pTransform);
    const ULONG filterRefs = ReferenceCount(filter.Get());

    ComPtr<IPin> input;
    ASSERT_EQ(filter->FindPin(L"In", &input), S_OK);
    EXPECT_EQ(input.Get(), pTransform->Input());
    EXPECT_EQ(ReferenceCount(filter.Get()), filterRefs + 1);
    ComPtr<IMemInputPin> memInput;
    ASSERT_EQ(input.As(&memInput), S_OK);
    ComPtr<IQualityControl> quality;
    ASSERT_EQ(memInput.As(&quality), S_OK);
    ComPtr<IPin> again;
    ASSERT_EQ(quality.As(&again), S_OK);
    EXPECT_EQ(again.Get(), input.Get());
    EXPECT_EQ(ReferenceCount(filter.Get()), filterRefs + 4);
    ComPtr<IBaseFilter> notAPin;
    EXPECT_EQ(input.As(&notAPin), E_NOINTERFACE);

    ComPtr<IPin> output;
    ASSERT_EQ(filter->FindPin(L"Out", &output), S_OK);
    ComPtr<IMemInputPin> outputMem;
    EXPECT_EQ(output.As(&outputMem), E_NOINTERFACE);
    IPin* missing = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(filter->FindPin(L"in", &missing), VFW_E_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);

    PIN_INFO info = {};
    ASSERT_EQ(output->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, filter.Get());
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_STREQ(info.achName, L"Out");
    info.pFilter->Release();
    LPWSTR id = nullptr;
    ASSERT_EQ(output->QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"Out");
    CoTaskMemFree(id);
}

// An outer object that aggregates a filter: hands out the filter's interfaces
// and counts the references they take.
class CAggregator : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_inner->NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_refs); }

    INonDelegatingUnknown* m_inner = nullptr;
    long m_refs = 1;
};

TEST_F(BaseClassesTest, AggregatedFilterForwardsToTheOuterUnknown)
{
    CAggregator outer;
    CTestTransform* const pInner = new CTestTransform(&outer);
    outer.m_inner = pInner;
    pInner->NonDelegatingAddRef();
    {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(
            outer.QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf())),
            S_OK);
        EXPECT_EQ(outer.m_refs, 2);
        ComPtr<IUnknown> identity;
        ASSERT_EQ(
            filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.GetAddressOf())),
            S_OK);
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
        EXPECT_EQ(outer.m_refs, 3);
        // The inner object's own count is untouched by its interfaces.
        EXPECT_EQ(pInner->NonDelegatingAddRef(), 2u);
        EXPECT_EQ(pInner->NonDelegatingRelease(), 1u);
    }
    EXPECT_EQ(outer.m_refs, 1);
    EXPECT_EQ(pInner->NonDelegatingRelease(), 0u);
}

TEST_F(BaseClassesTest, EnumPinsWalksClonesAndNoticesChangedPins)
{
    CTestTransform* const pTransform = new CTestTransform(nullptr);
    ComPtr<IBaseFilter> filter = Hold<IBaseFilter>(pTransform);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(&pins), S_OK);
    EXPECT_EQ(PinNames(pins.Get()), (std::vector<std::wstring>{L"In", L"Out"}));

    ASSERT_EQ(pins->Reset(), S_OK);
    IPin* fetched[3] = {};
    ULONG count = 99;
    EXPECT_EQ(pins->Next(3, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(fetched[0], pTransform->Input());
    EXPECT_EQ(fetched[1], pTransform->Output());
    fetched[0]->Release();
    fetched[1]->Release();
    EXPECT_EQ(pins->Next(2, fetched, nullptr), E_INVALIDARG);

    ASSERT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(1), S_OK);
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(pins->Clone(&clone), S_OK);
    EXPECT_EQ(PinNames(clone.Get()), (std::vector<std::wstring>{L"Out"}));
    EXPECT_EQ(pins->Skip(5), S_FALSE);

    pTransform->ChangePins();
    IPin* pin = nullptr;
    EXPECT_EQ(pins->Next(1, &pin, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pin, nullptr);
    ASSERT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(PinNames(pins.Get()).size(), 2u);
}

TEST_F(GraphTest, ConnectsRunsStopsAndDisconnectsWithTheNullRenderer)
{
    ComPtr<IBaseFilter> renderer;
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"renderer", &renderer));

    // The output cannot connect before the input has a type to derive from.
    ComPtr<IPin> rendererInput = FirstFreePin(renderer.Get(), PINDIR_INPUT);
    EXPECT_TRUE(
        FAILED(m_graph->ConnectDirect(m_pTransform->Output(), rendererInput.Get(), nullptr)));
    ASSERT_NO_FATAL_FAILURE(ConnectAll(renderer.Get()));

    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(m_pTransform->Output()->ConnectionMediaType(&connected), S_OK);
    EXPECT_TRUE(CMediaType(connected) == FrameType());
    FreeMediaType(connected);
    ComPtr<IPin> peer;
    ASSERT_EQ(m_pTransform->Input()->ConnectedTo(&peer), S_OK);
    EXPECT_EQ(peer.Get(), static_cast<IPin*>(&m_pSource->Pin()));

    FILTER_INFO info = {};
    ASSERT_EQ(m_transform->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"transform");
    ASSERT_NE(info.pGraph, nullptr);
    info.pGraph->Release();

    // A renderer completes its transition only once a first sample has come.
    ASSERT_NO_FATAL_FAILURE(StartGraph());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_pSource->Pin().Push({i * 100, i * 100 + 100, 0, 0, TRUE, FALSE, FALSE, 7}),
                  S_OK);
    }
    EXPECT_EQ(m_pTransform->m_transformed, 3);
    ASSERT_NO_FATAL_FAILURE(ExpectGraphRunning());
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(m_transform->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    ComPtr<IReferenceClock> clock;
    EXPECT_EQ(m_transform->GetSyncSource(&clock), S_OK);
    EXPECT_TRUE(clock);  // the graph hands every filter its clock

    ASSERT_TRUE(StopGraph(m_graph.Get()));
    EXPECT_EQ(m_transform->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    // A stopped source has decommitted its allocator: no buffer to send.
    EXPECT_TRUE(FAILED(m_pSource->Pin().Push({0, 100, 0, 0, TRUE, FALSE, FALSE, 7})));
    EXPECT_EQ(m_pTransform->m_transformed, 3);

    // Disconnecting while connected and stopped works; a second time there is nothing left.
    EXPECT_EQ(m_graph->Disconnect(m_pTransform->Output()), S_OK);
    EXPECT_EQ(m_graph->Disconnect(rendererInput.Get()), S_OK);
    EXPECT_EQ(m_pTransform->Output()->Disconnect(), S_FALSE);
    EXPECT_EQ(m_pTransform->Output()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer.Get(), nullptr);
}

// The output's types follow the input connection; a changed list puts
// enumerators out of sync until they are reset.
TEST_F(GraphTest, OutputTypesFollowTheInputConnection)
{
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(m_pTransform->Output()->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* fetched[2] = {};
    ULONG count = 9;
    EXPECT_EQ(types->Next(2, fetched, &count), S_FALSE);
    EXPECT_EQ(count, 0u);

    AddSink();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    ASSERT_EQ(types->Reset(), S_OK);
    EXPECT_EQ(types->Next(2, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 1u);
    EXPECT_TRUE(CMediaType(*fetched[0]) == FrameType());
    DeleteMediaType(fetched[0]);
    EXPECT_EQ(types->Skip(1), S_FALSE);

    ComPtr<IEnumMediaTypes> clone;
    ASSERT_EQ(types->Reset(), S_OK);
    ASSERT_EQ(types->Clone(&clone), S_OK);
    m_pTransform->ChangeOutputTypes();
    EXPECT_EQ(types->Next(1, fetched, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(clone->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    ASSERT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Skip(1), S_OK);
}

// Samples reaching the input outside streaming are refused, each for its reason.
TEST_F(GraphTest, ReceiveRefusesSamplesWhenNotStreaming)
{
    ComPtr<IMemAllocator> allocator;
    ComPtr<IMediaSample> sample;
    ASSERT_NO_FATAL_FAILURE(TakeLoneSample(&allocator, &sample));

    EXPECT_EQ(m_pTransform->InputMem()->Receive(sample.Get()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(m_pTransform->InputMem()->Receive(nullptr), E_POINTER);
    AddSink();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    EXPECT_EQ(m_pTransform->InputMem()->Receive(sample.Get()), VFW_E_WRONG_STATE);
    EXPECT_EQ(m_pTransform->m_transformed, 0);

    ASSERT_TRUE(RunGraph(m_graph.Get()));
    ASSERT_EQ(m_pTransform->Input()->BeginFlush(), S_OK);
    EXPECT_EQ(m_pTransform->InputMem()->Receive(sample.Get()), S_FALSE);
    ASSERT_EQ(m_pTransform->Input()->EndFlush(), S_OK);
    EXPECT_EQ(m_pTransform->InputMem()->Receive(sample.Get()), S_OK);
    EXPECT_EQ(m_pTransform->m_transformed, 1);
    ASSERT_TRUE(StopGraph(m_graph.Get()));
    sample.Reset();
    allocator->Decommit();
}

TEST_F(GraphTest, SamplePropertiesAndStreamEventsReachDownstream)
{
    AddSink();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    CTestSourcePin& source = m_pSource->Pin();
    EXPECT_EQ(source.DeliverNewSegment(10, 990, 2.0), S_OK);
    EXPECT_EQ(source.Push({100, 200, 5, 6, TRUE, FALSE, TRUE, 0x31}), S_OK);
    EXPECT_EQ(source.Push({200, 300, 7, 8, FALSE, TRUE, FALSE, 0x32}), S_OK);
    EXPECT_EQ(source.DeliverBeginFlush(), S_OK);
    EXPECT_EQ(source.DeliverEndFlush(), S_OK);
    EXPECT_EQ(source.DeliverEndOfStream(), S_OK);

    const CTestSinkPin& sink = m_pSink->Pin();
    ASSERT_EQ(sink.m_received.size(), 2u);
    const auto& first = sink.m_received[0];
    EXPECT_EQ(first.timeResult, S_OK);
    EXPECT_EQ(first.start, 100);
    EXPECT_EQ(first.stop, 200);
    // The platform's samples take the properties in one SetProperties, which
    // carries no media times.
    EXPECT_EQ(first.mediaTimeResult, VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_TRUE(first.sync);
    EXPECT_FALSE(first.preroll);
    EXPECT_TRUE(first.discontinuity);
    EXPECT_EQ(first.first, 0x31);
    EXPECT_EQ(first.length, kFrameBytes);
    const auto& second = sink.m_received[1];
    EXPECT_EQ(second.start, 200);
    EXPECT_FALSE(second.sync);
    EXPECT_TRUE(second.preroll);
    EXPECT_FALSE(second.discontinuity);
    EXPECT_EQ(second.first, 0x32);

    EXPECT_EQ(sink.m_newSegments, 1);
    EXPECT_EQ(sink.SegmentStart(), 10);
    EXPECT_EQ(sink.SegmentStop(), 990);
    EXPECT_EQ(sink.SegmentRate(), 2.0);
    EXPECT_EQ(sink.m_beginFlushes, 1);
    EXPECT_EQ(sink.m_endFlushes, 1);
    EXPECT_EQ(sink.m_endOfStreams, 1);
    ASSERT_TRUE(StopGraph(m_graph.Get()));
}

// S_FALSE drops a sample with one quality event; a failure goes back upstream
// and nowhere else, and the next sample is transformed and delivered.
TEST_F(GraphTest, TransformResultsDecideDelivery)
{
    AddSink();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    CTestSourcePin& source = m_pSource->Pin();
    TakeEvents();

    m_pTransform->m_result = S_FALSE;
    EXPECT_EQ(source.Push({0, 100, 0, 0, TRUE, FALSE, FALSE, 1}), S_OK);
    EXPECT_EQ(source.Push({100, 200, 0, 0, TRUE, FALSE, FALSE, 2}), S_OK);
    EXPECT_TRUE(m_pSink->Pin().m_received.empty());
    std::vector<long> events = TakeEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), EC_QUALITY_CHANGE), 1);

    m_pTransform->m_result = E_UNEXPECTED;
    EXPECT_EQ(source.Push({200, 300, 0, 0, TRUE, FALSE, FALSE, 3}), E_UNEXPECTED);
    EXPECT_EQ(source.Push({300, 400, 0, 0, TRUE, FALSE, FALSE, 4}), E_UNEXPECTED);
    EXPECT_TRUE(m_pSink->Pin().m_received.empty());
    m_pTransform->m_result = S_OK;
    EXPECT_EQ(source.Push({400, 500, 0, 0, TRUE, FALSE, FALSE, 5}), S_OK);
    ASSERT_EQ(m_pSink->Pin().m_received.size(), 1u);
    EXPECT_EQ(m_pSink->Pin().m_received[0].first, 5);
    EXPECT_EQ(m_pTransform->m_transformed, 5);
    events = TakeEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), EC_ERRORABORT), 0);
    ASSERT_TRUE(StopGraph(m_graph.Get()));
}

// The Sample Grabber's input has no allocator to offer, so our output must
// bring its own.
TEST_F(GraphTest, OutputFallsBackToItsOwnAllocator)
{
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<IBaseFilter> renderer;
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_SampleGrabber, L"grabber", &grabberFilter));
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"renderer", &renderer));
    ComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(grabberFilter->QueryInterface(__uuidof(ISampleGrabber),
                                            reinterpret_cast<void**>(grabber.GetAddressOf())),
              S_OK);
    ASSERT_EQ(grabber->SetBufferSamples(TRUE), S_OK);
    ASSERT_NO_FATAL_FAILURE(ConnectAll(grabberFilter.Get()));
    ASSERT_TRUE(ConnectFilters(m_graph.Get(), grabberFilter.Get(), renderer.Get()));

    ASSERT_NO_FATAL_FAILURE(StartGraph());
    EXPECT_EQ(m_pSource->Pin().Push({0, 100, 0, 0, TRUE, FALSE, FALSE, 0x5A}), S_OK);
    ASSERT_NO_FATAL_FAILURE(ExpectGraphRunning());
    long size = kFrameBytes;
    std::vector<BYTE> frame(kFrameBytes);
    ASSERT_EQ(grabber->GetCurrentBuffer(&size, reinterpret_cast<long*>(frame.data())), S_OK);
    EXPECT_EQ(size, kFrameBytes);
    EXPECT_EQ(frame, std::vector<BYTE>(kFrameBytes, 0x5A));
    ASSERT_TRUE(StopGraph(m_graph.Get()));
}

// Seeking on our output goes through the platform's pass-through object that
// the pin aggregates: its interfaces must belong to the pin and leave no
// reference behind.
TEST_F(GraphTest, OutputSeekingIsAggregatedIntoThePin)
{
    AddSink();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    const ULONG refs = ReferenceCount(m_transform.Get());
    {
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(m_pTransform->Output()->QueryInterface(
                      IID_IMediaSeeking, reinterpret_cast<void**>(seeking.GetAddressOf())),
                  S_OK);
        EXPECT_EQ(ReferenceCount(m_transform.Get()), refs + 1);
        ComPtr<IPin> pin;
        ASSERT_EQ(seeking.As(&pin), S_OK);
        EXPECT_EQ(pin.Get(), m_pTransform->Output());
        ComPtr<IMediaPosition> position;
        EXPECT_EQ(pin->QueryInterface(IID_IMediaPosition,
                                      reinterpret_cast<void**>(position.GetAddressOf())),
                  S_OK);
        // Our source cannot seek; the pass-through asks it and says so.
        DWORD capabilities = 0;
        EXPECT_TRUE(FAILED(seeking->GetCapabilities(&capabilities)));
    }
    EXPECT_EQ(ReferenceCount(m_transform.Get()), refs);
}

}  // namespace
