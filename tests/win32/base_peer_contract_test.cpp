// What a peer sees of our base classes, one table per interface: the codes of
// IPin connections and their negotiation, the enumerators' positions, the
// IMemInputPin answers in each state, the routes of quality messages and the
// properties of output samples, with the pass-through transform between the
// test source and the test sink or the platform's Null Renderer.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <functional>
#include <string>
#include <vector>

#include "base_graph_fixture.h"
#include "guarded_allocator.h"
#include "quality_recorder.h"
#include "type_attaching_allocator.h"

namespace {

using namespace basetest;

CMediaType AudioType()
{
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX* format =
        reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *format = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    return type;
}

CMediaType Rgb24Type()
{
    VideoType video(MEDIASUBTYPE_RGB24, kWidth, kHeight, 24);
    return CMediaType(*video.get());
}

ComPtr<IQualityControl> QualityOf(IPin* pin)
{
    ComPtr<IQualityControl> quality;
    pin->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(quality.GetAddressOf()));
    return quality;
}

class PeerContractTest : public GraphTest {
protected:
    void PauseGraph()
    {
        ComPtr<IMediaControl> control;
        ASSERT_EQ(m_graph.As(&control), S_OK);
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
        OAFilterState state = State_Stopped;
        ASSERT_EQ(control->GetState(5000, &state), S_OK);
        ASSERT_EQ(state, State_Paused);
    }
    // Leaves the transform with only its output connected.
    void DisconnectInput()
    {
        ASSERT_EQ(m_graph->Disconnect(&m_pSource->Pin()), S_OK);
        ASSERT_EQ(m_graph->Disconnect(m_pTransform->Input()), S_OK);
    }
    ComPtr<IPin> SinkInput() { return ComPtr<IPin>(&m_pSink->Pin()); }
};

// The filter keeps the name it is given, with or without a graph.
TEST_F(BaseClassesTest, JoinFilterGraphKeepsTheNameItIsGiven)
{
    ComPtr<IBaseFilter> filter = Hold<IBaseFilter>(new CTestTransform(nullptr));
    struct Case {
        LPCWSTR name;
        LPCWSTR expected;
    };
    for (const Case& c : {Case{L"alone", L"alone"}, Case{nullptr, L""}}) {
        ASSERT_EQ(filter->JoinFilterGraph(nullptr, c.name), S_OK);
        FILTER_INFO info = {};
        ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
        EXPECT_STREQ(info.achName, c.expected);
        EXPECT_EQ(info.pGraph, nullptr);
    }
}

// Whatever the pin's own check answers for a type it refuses, the connecting
// peer hears VFW_E_TYPE_NOT_ACCEPTED; a specific failure passes unchanged. The
// pin stays unconnected either way.
TEST_F(PeerContractTest, RefusedTypesGiveTheConnectionCodes)
{
    struct Case {
        HRESULT check;
        HRESULT expected;
    };
    const Case cases[] = {
        {S_FALSE, VFW_E_TYPE_NOT_ACCEPTED},
        {E_FAIL, VFW_E_TYPE_NOT_ACCEPTED},
        {E_INVALIDARG, VFW_E_TYPE_NOT_ACCEPTED},
        {VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
        {VFW_E_INVALIDMEDIATYPE, VFW_E_INVALIDMEDIATYPE},
        {E_UNEXPECTED, E_UNEXPECTED},
    };
    AddSink();
    const CMediaType audio = AudioType();
    const CMediaType rgb24 = Rgb24Type();
    IPin* const input = m_pTransform->Input();
    IPin* const output = m_pTransform->Output();
    for (const Case& c : cases) {
        SCOPED_TRACE(HresultText(c.check));
        m_pTransform->m_refusal = c.check;
        EXPECT_EQ(input->ReceiveConnection(&m_pSource->Pin(), &audio), c.expected);
        ComPtr<IPin> peer;
        EXPECT_EQ(input->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    }
    m_pTransform->m_refusal = VFW_E_TYPE_NOT_ACCEPTED;
    ASSERT_EQ(m_graph->ConnectDirect(&m_pSource->Pin(), input, nullptr), S_OK);
    // A complete type refused by the output's own check, through Connect.
    for (const Case& c : cases) {
        SCOPED_TRACE(HresultText(c.check));
        m_pTransform->m_refusal = c.check;
        EXPECT_EQ(output->Connect(&m_pSink->Pin(), &rgb24), c.expected);
        ComPtr<IPin> peer;
        EXPECT_EQ(output->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
        EXPECT_EQ(m_pSink->Pin().ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    }
}

// The codes of the checks before any type, in their order, in each state.
TEST_F(PeerContractTest, ConnectionCallsOutOfStateOrDirection)
{
    AddSink();
    const CMediaType frame = FrameType();
    IPin* const input = m_pTransform->Input();
    IPin* const output = m_pTransform->Output();
    EXPECT_EQ(input->ReceiveConnection(nullptr, &frame), E_POINTER);
    EXPECT_EQ(input->ReceiveConnection(&m_pSource->Pin(), nullptr), E_POINTER);
    EXPECT_EQ(output->Connect(nullptr, &frame), E_POINTER);
    // Two input pins never connect.
    EXPECT_EQ(input->ReceiveConnection(&m_pSink->Pin(), &frame), VFW_E_INVALID_DIRECTION);
    // The output has nothing to offer before the input is connected: with a
    // complete type the output's check says so, in negotiation no type is found.
    EXPECT_EQ(output->Connect(&m_pSink->Pin(), &frame), E_UNEXPECTED);
    EXPECT_EQ(output->Connect(&m_pSink->Pin(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);

    ASSERT_EQ(m_graph->ConnectDirect(&m_pSource->Pin(), input, nullptr), S_OK);
    EXPECT_EQ(input->ReceiveConnection(&m_pSource->Pin(), &frame), VFW_E_ALREADY_CONNECTED);
    // An active filter takes no new connection; a connected pin says that first.
    ASSERT_EQ(m_transform->Pause(), S_OK);
    EXPECT_EQ(output->Connect(&m_pSink->Pin(), &frame), VFW_E_NOT_STOPPED);
    EXPECT_EQ(input->ReceiveConnection(&m_pSource->Pin(), &frame), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(input->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_EQ(m_transform->Stop(), S_OK);
    EXPECT_EQ(output->Connect(&m_pSink->Pin(), &frame), S_OK);
    EXPECT_EQ(output->Connect(&m_pSink->Pin(), &frame), VFW_E_ALREADY_CONNECTED);
}

// Without a complete type the receiver's proposals come first, then ours. A
// peer that proposes and takes only audio leaves no acceptable type, however
// it refuses ours.
TEST_F(PeerContractTest, NegotiationTriesTheReceiversTypesFirst)
{
    AddSink();
    ASSERT_EQ(m_graph->ConnectDirect(&m_pSource->Pin(), m_pTransform->Input(), nullptr), S_OK);
    CTestSinkPin& sink = m_pSink->Pin();
    IPin* const output = m_pTransform->Output();

    sink.m_proposals = {AudioType()};
    sink.m_acceptedMajorType = MEDIATYPE_Audio;
    for (HRESULT refusal : {S_FALSE, E_FAIL, E_INVALIDARG}) {
        SCOPED_TRACE(HresultText(refusal));
        sink.m_refusal = refusal;
        m_pTransform->m_refusal = E_INVALIDARG;
        EXPECT_EQ(output->Connect(&sink, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    }
    CMediaType partialAudio;
    partialAudio.SetType(&MEDIATYPE_Audio);
    EXPECT_EQ(output->Connect(&sink, &partialAudio), VFW_E_NO_ACCEPTABLE_TYPES);

    // The transform takes any type here, so whichever list is tried first wins.
    sink.m_acceptedMajorType = MEDIATYPE_Video;
    sink.m_proposals = {AudioType(), Rgb24Type()};
    m_pTransform->m_acceptAnyOutput = true;
    CMediaType partialVideo;
    partialVideo.SetType(&MEDIATYPE_Video);
    ASSERT_EQ(output->Connect(&sink, &partialVideo), S_OK);
    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(output->ConnectionMediaType(&connected), S_OK);
    EXPECT_TRUE(CMediaType(connected) == Rgb24Type());
    FreeMediaType(connected);
}

// Of several types refused for reasons of their own, the first reason is the
// one the peer hears: the one its most wanted type failed with. The receiver
// proposes nothing, so the output's own list decides.
TEST_F(PeerContractTest, NegotiationReportsTheFirstSpecificFailure)
{
    AddSink();
    ASSERT_EQ(m_graph->ConnectDirect(&m_pSource->Pin(), m_pTransform->Input(), nullptr), S_OK);
    CTestSinkPin& sink = m_pSink->Pin();
    VideoType rgb565(MEDIASUBTYPE_RGB565, kWidth, kHeight, 16);
    m_pTransform->m_acceptAnyOutput = true;
    m_pTransform->m_outputProposals = {Rgb24Type(), CMediaType(*rgb565.get())};
    sink.m_subtypeRefusals = {{MEDIASUBTYPE_RGB24, VFW_E_INVALIDMEDIATYPE},
                              {MEDIASUBTYPE_RGB565, E_UNEXPECTED}};
    EXPECT_EQ(m_pTransform->Output()->Connect(&sink, nullptr), VFW_E_INVALIDMEDIATYPE);
    ComPtr<IPin> peer;
    EXPECT_EQ(sink.ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
}

// The enumerators walked as a peer walks them: positions after Skip, Next and
// Clone, the counts at the end, and the order of the checks.
enum class Op { kReset, kSkip, kNext, kNextWithoutCount, kCloneNext };

struct EnumStep {
    Op op;
    ULONG count;
    HRESULT expected;
    std::vector<std::wstring> names;  // what Next hands out, in order
};

template <class Enum, class Item>
std::vector<std::wstring> Fetch(Enum* pEnum, ULONG count, bool withCount, HRESULT* hr,
                                std::wstring (*label)(Item*), void (*release)(Item*))
{
    std::vector<Item*> items(count + 1, nullptr);
    ULONG fetched = 99;
    *hr = pEnum->Next(count, items.data(), withCount ? &fetched : nullptr);
    if (!withCount) fetched = *hr == S_OK ? count : 0;
    std::vector<std::wstring> names;
    for (ULONG i = 0; i < fetched && i < count; ++i) {
        names.push_back(label(items[i]));
        release(items[i]);
    }
    return names;
}

template <class Enum, class Item>
void RunScript(Enum* pEnum, const std::vector<EnumStep>& steps, std::wstring (*label)(Item*),
               void (*release)(Item*))
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const EnumStep& step = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        HRESULT hr = E_FAIL;
        switch (step.op) {
        case Op::kReset:
            EXPECT_EQ(pEnum->Reset(), step.expected);
            break;
        case Op::kSkip:
            EXPECT_EQ(pEnum->Skip(step.count), step.expected);
            break;
        case Op::kNext:
        case Op::kNextWithoutCount:
            EXPECT_EQ(Fetch(pEnum, step.count, step.op == Op::kNext, &hr, label, release),
                      step.names);
            EXPECT_EQ(hr, step.expected);
            break;
        case Op::kCloneNext: {
            Enum* clone = reinterpret_cast<Enum*>(1);
            hr = pEnum->Clone(&clone);
            EXPECT_EQ(hr, step.expected);
            if (FAILED(hr)) {
                EXPECT_EQ(clone, nullptr);
                break;
            }
            EXPECT_EQ(Fetch(clone, step.count, true, &hr, label, release), step.names);
            clone->Release();
            break;
        }
        }
    }
}

std::wstring PinLabel(IPin* pin)
{
    PIN_INFO info = {};
    pin->QueryPinInfo(&info);
    info.pFilter->Release();
    return info.achName;
}

void ReleasePin(IPin* pin) { pin->Release(); }

std::wstring TypeLabel(AM_MEDIA_TYPE* type)
{
    if (IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB32)) return L"RGB32";
    if (IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB24)) return L"RGB24";
    if (IsEqualGUID(type->subtype, MEDIASUBTYPE_PCM)) return L"PCM";
    return L"?";
}

TEST_F(PeerContractTest, EnumPinsPositions)
{
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(m_transform->EnumPins(&pins), S_OK);
    const std::vector<EnumStep> steps = {
        {Op::kSkip, 2, S_OK, {}},  // exactly to the end
        {Op::kNext, 1, S_FALSE, {}},
        {Op::kSkip, 1, S_FALSE, {}},
        {Op::kReset, 0, S_OK, {}},
        {Op::kSkip, 1, S_OK, {}},
        {Op::kSkip, 2, S_FALSE, {}},  // past the end: the position stays
        {Op::kNext, 1, S_OK, {L"Out"}},
        {Op::kReset, 0, S_OK, {}},
        {Op::kSkip, 3, S_FALSE, {}},
        {Op::kSkip, 0, S_OK, {}},
        {Op::kNext, 1, S_OK, {L"In"}},
        {Op::kCloneNext, 2, S_OK, {L"Out"}},  // the clone starts where Next left off
        {Op::kNext, 2, S_FALSE, {L"Out"}},
        {Op::kReset, 0, S_OK, {}},
        {Op::kNextWithoutCount, 2, E_INVALIDARG, {}},
        {Op::kNextWithoutCount, 0, S_OK, {}},
        {Op::kNextWithoutCount, 1, S_OK, {L"In"}},
    };
    RunScript(pins.Get(), steps, PinLabel, ReleasePin);

    m_pTransform->ChangePins();
    const std::vector<EnumStep> outOfSync = {
        {Op::kNext, 1, VFW_E_ENUM_OUT_OF_SYNC, {}},      {Op::kSkip, 1, VFW_E_ENUM_OUT_OF_SYNC, {}},
        {Op::kCloneNext, 1, VFW_E_ENUM_OUT_OF_SYNC, {}}, {Op::kReset, 0, S_OK, {}},
        {Op::kNext, 3, S_FALSE, {L"In", L"Out"}},
    };
    RunScript(pins.Get(), outOfSync, PinLabel, ReleasePin);
}

// The sink's input pin proposes three types through our enumerator.
TEST_F(PeerContractTest, EnumMediaTypesPositions)
{
    AddSink();
    CTestSinkPin& sink = m_pSink->Pin();
    sink.m_proposals = {FrameType(), AudioType(), Rgb24Type()};
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(sink.EnumMediaTypes(&types), S_OK);
    const std::vector<EnumStep> steps = {
        {Op::kNext, 1, S_OK, {L"RGB32"}},
        {Op::kCloneNext, 1, S_OK, {L"PCM"}},  // the clone starts where Next left off
        {Op::kSkip, 2, S_OK, {}},             // exactly to the end
        {Op::kSkip, 1, S_FALSE, {}},
        {Op::kNext, 1, S_FALSE, {}},
        {Op::kReset, 0, S_OK, {}},
        {Op::kSkip, 4, S_FALSE, {}},
        {Op::kNext, 1, S_FALSE, {}},
        {Op::kReset, 0, S_OK, {}},
        {Op::kSkip, 0, S_OK, {}},
        {Op::kNext, 4, S_FALSE, {L"RGB32", L"PCM", L"RGB24"}},
        {Op::kReset, 0, S_OK, {}},
        {Op::kNextWithoutCount, 2, E_INVALIDARG, {}},
        {Op::kNextWithoutCount, 0, S_OK, {}},
        {Op::kNextWithoutCount, 1, S_OK, {L"RGB32"}},
    };
    RunScript(types.Get(), steps, TypeLabel, DeleteMediaType);

    // A changed list is reported before a bad count; nothing to skip still succeeds.
    sink.IncrementTypeVersion();
    const std::vector<EnumStep> outOfSync = {
        {Op::kNextWithoutCount, 2, VFW_E_ENUM_OUT_OF_SYNC, {}},
        {Op::kNext, 1, VFW_E_ENUM_OUT_OF_SYNC, {}},
        {Op::kSkip, 0, S_OK, {}},
        {Op::kSkip, 1, VFW_E_ENUM_OUT_OF_SYNC, {}},
        {Op::kCloneNext, 1, VFW_E_ENUM_OUT_OF_SYNC, {}},
        {Op::kReset, 0, S_OK, {}},
        {Op::kNext, 1, S_OK, {L"RGB32"}},
    };
    RunScript(types.Get(), outOfSync, TypeLabel, DeleteMediaType);
}

// Receive and EndOfStream on the transform's input in every state, and what
// reaches the sink.
TEST_F(PeerContractTest, InputAnswersInEachState)
{
    ComPtr<IMemAllocator> allocator;
    ComPtr<IMediaSample> sample;
    ASSERT_NO_FATAL_FAILURE(TakeLoneSample(&allocator, &sample));

    IPin* const input = m_pTransform->Input();
    const auto nothing = [] {};
    const auto flush = [input] { ASSERT_EQ(input->BeginFlush(), S_OK); };
    const auto endFlush = [input] { ASSERT_EQ(input->EndFlush(), S_OK); };
    struct Case {
        const char* state;
        std::function<void()> enter;
        HRESULT receive;
        HRESULT endOfStream;
        bool delivered;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"unconnected", nothing, VFW_E_NOT_CONNECTED, VFW_E_NOT_CONNECTED, false, nothing},
        {"connected, stopped",
         [this] {
             AddSink();
             ConnectAll(m_sink.Get());
         },
         VFW_E_WRONG_STATE, VFW_E_WRONG_STATE, false, nothing},
        {"stopped, flushing", flush, S_FALSE, S_FALSE, false, endFlush},
        {"paused", [this] { PauseGraph(); }, S_OK, S_OK, true, nothing},
        {"running", [this] { ASSERT_TRUE(RunGraph(m_graph.Get())); }, S_OK, S_OK, true, nothing},
        {"running, flushing", flush, S_FALSE, S_FALSE, false, endFlush},
        {"running after a failed transform", [this] { m_pTransform->m_result = E_UNEXPECTED; },
         E_UNEXPECTED, S_OK, false, [this] { m_pTransform->m_result = S_OK; }},
        {"running again", nothing, S_OK, S_OK, true,
         [this] { ASSERT_TRUE(StopGraph(m_graph.Get())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ASSERT_NO_FATAL_FAILURE(c.enter());
        const size_t samplesBefore = m_pSink != nullptr ? m_pSink->Pin().m_received.size() : 0;
        const int endsBefore = m_pSink != nullptr ? m_pSink->Pin().m_endOfStreams : 0;
        EXPECT_EQ(m_pTransform->InputMem()->Receive(sample.Get()), c.receive);
        EXPECT_EQ(input->EndOfStream(), c.endOfStream);
        if (m_pSink != nullptr) {
            EXPECT_EQ(m_pSink->Pin().m_received.size(), samplesBefore + (c.delivered ? 1 : 0));
            EXPECT_EQ(m_pSink->Pin().m_endOfStreams, endsBefore + (c.endOfStream == S_OK ? 1 : 0));
        }
        ASSERT_NO_FATAL_FAILURE(c.leave());
    }
    sample.Reset();
    allocator->Decommit();
}

// ReceiveCanBlock answers for the downstream pin that Receive delivers to.
TEST_F(PeerContractTest, ReceiveCanBlockAsksDownstream)
{
    AddSink();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    struct Case {
        HRESULT downstream;
        HRESULT expected;
    };
    const Case cases[] = {{S_OK, S_OK}, {S_FALSE, S_FALSE}, {E_FAIL, S_OK}, {E_NOTIMPL, S_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(HresultText(c.downstream));
        m_pSink->Pin().m_canBlock = c.downstream;
        EXPECT_EQ(m_pTransform->InputMem()->ReceiveCanBlock(), c.expected);
    }
    // Nothing downstream: the transform's own Receive may still block.
    ASSERT_EQ(m_graph->Disconnect(m_pTransform->Output()), S_OK);
    EXPECT_EQ(m_pTransform->InputMem()->ReceiveCanBlock(), S_OK);

    ComPtr<IBaseFilter> renderer;
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"renderer", &renderer));
    ComPtr<IPin> rendererInput = FirstFreePin(renderer.Get(), PINDIR_INPUT);
    ASSERT_EQ(m_graph->ConnectDirect(m_pTransform->Output(), rendererInput.Get(), nullptr), S_OK);
    ComPtr<IMemInputPin> rendererMem;
    ASSERT_EQ(rendererInput.As(&rendererMem), S_OK);
    EXPECT_EQ(m_pTransform->InputMem()->ReceiveCanBlock(),
              rendererMem->ReceiveCanBlock() == S_FALSE ? S_FALSE : S_OK);
}

// Quality messages from downstream reach the input pin's sink when one is
// set, else the upstream pin; a sink on the output pin takes no part.
TEST_F(PeerContractTest, QualityMessagesGoUpstreamThroughTheInputPin)
{
    AddSink();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    CQualityRecorder inputSink;
    CQualityRecorder outputSink;
    ComPtr<IQualityControl> inputQuality = QualityOf(m_pTransform->Input());
    ComPtr<IQualityControl> outputQuality = QualityOf(m_pTransform->Output());
    ASSERT_TRUE(inputQuality && outputQuality);
    CTestSourcePin& upstream = m_pSource->Pin();
    IBaseFilter* const self = m_transform.Get();

    struct Case {
        const char* name;
        bool inputSinkSet;
        bool outputSinkSet;
        CQualityRecorder* receiver;  // null: the upstream pin
    };
    const Case cases[] = {
        {"no sink", false, false, nullptr},
        {"sink on the input", true, false, &inputSink},
        {"sink on the output only", false, true, nullptr},
        {"sinks on both", true, true, &inputSink},
    };
    const Quality q = {Famine, 700, 12345, 67890};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(inputQuality->SetSink(c.inputSinkSet ? &inputSink : nullptr), S_OK);
        ASSERT_EQ(outputQuality->SetSink(c.outputSinkSet ? &outputSink : nullptr), S_OK);
        const int upstreamBefore = upstream.m_notifies;
        const int inputSinkBefore = inputSink.m_notifies;
        EXPECT_EQ(outputQuality->Notify(m_sink.Get(), q), S_OK);
        EXPECT_EQ(upstream.m_notifies, upstreamBefore + (c.receiver == nullptr ? 1 : 0));
        EXPECT_EQ(inputSink.m_notifies, inputSinkBefore + (c.receiver == &inputSink ? 1 : 0));
        EXPECT_EQ(outputSink.m_notifies, 0);
        IBaseFilter* const sender =
            c.receiver == nullptr ? upstream.m_lastSender : c.receiver->m_lastSender;
        const Quality& got =
            c.receiver == nullptr ? upstream.m_lastQuality : c.receiver->m_lastQuality;
        EXPECT_EQ(sender, self);  // the message goes on as ours
        EXPECT_EQ(got.Proportion, 700);
        EXPECT_EQ(got.Late, 12345);
    }
    // An input pin is no place for quality messages: taken, and passed nowhere.
    const int upstreamBefore = upstream.m_notifies;
    EXPECT_EQ(inputQuality->Notify(m_sink.Get(), q), S_OK);
    EXPECT_EQ(upstream.m_notifies, upstreamBefore);
    EXPECT_EQ(outputSink.m_notifies, 0);

    // With no sink and no upstream pin there is no one to tell.
    ASSERT_EQ(inputQuality->SetSink(nullptr), S_OK);
    ASSERT_EQ(outputQuality->SetSink(nullptr), S_OK);
    ASSERT_NO_FATAL_FAILURE(DisconnectInput());
    EXPECT_EQ(outputQuality->Notify(m_sink.Get(), q), VFW_E_NOT_FOUND);
    EXPECT_EQ(upstream.m_notifies, upstreamBefore);
}

// The platform allocator's samples take the input's properties in one
// SetProperties: times, flags and type-specific flags, but no media times.
TEST_F(PeerContractTest, OutputSamplesCarryTheInputPropertiesButNotItsMediaTimes)
{
    AddSink();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    CTestSourcePin::Frame frame = {100, 200, 5, 6, TRUE, TRUE, TRUE, 0x31};
    frame.typeSpecificFlags = 0x5A5A;
    ASSERT_EQ(m_pSource->Pin().Push(frame), S_OK);
    ASSERT_EQ(m_pSource->Pin().Push({200, 300, 7, 8, FALSE, FALSE, FALSE, 0x32}), S_OK);
    ASSERT_TRUE(StopGraph(m_graph.Get()));

    const std::vector<CTestSinkPin::Received>& received = m_pSink->Pin().m_received;
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].timeResult, S_OK);
    EXPECT_EQ(received[0].start, 100);
    EXPECT_EQ(received[0].stop, 200);
    EXPECT_TRUE(received[0].sync && received[0].preroll && received[0].discontinuity);
    EXPECT_EQ(received[0].typeSpecificFlags, 0x5A5Au);
    EXPECT_EQ(received[0].mediaTimeResult, VFW_E_MEDIA_TIME_NOT_SET);
    // The next sample has none of the first one's properties.
    EXPECT_EQ(received[1].start, 200);
    EXPECT_FALSE(received[1].sync || received[1].preroll || received[1].discontinuity);
    EXPECT_EQ(received[1].typeSpecificFlags, 0u);
    EXPECT_EQ(received[1].mediaTimeResult, VFW_E_MEDIA_TIME_NOT_SET);
}

// Output samples without IMediaSample2 take the times and flags one by one,
// media times included: the allocator recycles its samples with the media
// times of the last, which a sample without any must not keep.
TEST_F(PeerContractTest, OutputSamplesWithoutSample2TakeThePropertiesOneByOne)
{
    AddSink();
    ComPtr<IMemAllocator> guarded(static_cast<IMemAllocator*>(new CGuardedAllocator()));
    m_pSink->Pin().m_offeredAllocator = guarded.Get();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    ASSERT_EQ(m_pSource->Pin().Push({100, 200, 5, 6, TRUE, TRUE, TRUE, 0x31}), S_OK);
    CTestSourcePin::Frame withoutMediaTimes = {300, 400, 0, 0, FALSE, FALSE, FALSE, 0x32};
    withoutMediaTimes.hasMediaTimes = false;
    ASSERT_EQ(m_pSource->Pin().Push(withoutMediaTimes), S_OK);
    ASSERT_TRUE(StopGraph(m_graph.Get()));

    const std::vector<CTestSinkPin::Received>& received = m_pSink->Pin().m_received;
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].timeResult, S_OK);
    EXPECT_EQ(received[0].start, 100);
    EXPECT_EQ(received[0].stop, 200);
    EXPECT_TRUE(received[0].sync && received[0].preroll && received[0].discontinuity);
    EXPECT_EQ(received[0].mediaTimeResult, S_OK);
    EXPECT_EQ(received[0].mediaStart, 5);
    EXPECT_EQ(received[0].mediaStop, 6);
    EXPECT_EQ(received[1].start, 300);
    EXPECT_EQ(received[1].stop, 400);
    EXPECT_FALSE(received[1].sync || received[1].preroll || received[1].discontinuity);
    EXPECT_EQ(received[1].mediaTimeResult, VFW_E_MEDIA_TIME_NOT_SET)
        << "the media times of the sample before";
}

// A type the downstream allocator attached to its sample (a renderer whose
// buffers changed format) goes downstream with the sample: the input's
// properties fill it, but its type and the flag that announces it stay.
TEST_F(PeerContractTest, OutputSamplesKeepTheTypeTheirAllocatorAttached)
{
    AddSink();
    HRESULT hr = S_OK;
    CTypeAttachingAllocator* attaching = new CTypeAttachingAllocator(&hr);
    ComPtr<IMemAllocator> allocator(static_cast<IMemAllocator*>(attaching));
    ASSERT_EQ(hr, S_OK);
    m_pSink->Pin().m_offeredAllocator = allocator.Get();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    VideoType topDown(MEDIASUBTYPE_RGB32, kWidth, -kHeight, 32);
    const CMediaType attached(*topDown.get());
    attaching->AttachToNextSample(attached);
    ASSERT_EQ(m_pSource->Pin().Push({100, 200, 5, 6, TRUE, FALSE, TRUE, 0x31}), S_OK);
    ASSERT_EQ(m_pSource->Pin().Push({200, 300, 7, 8, TRUE, FALSE, FALSE, 0x32}), S_OK);
    ASSERT_TRUE(StopGraph(m_graph.Get()));

    const std::vector<CTestSinkPin::Received>& received = m_pSink->Pin().m_received;
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0].typeChanged) << "the allocator's type-changed flag was lost";
    EXPECT_EQ(received[0].typeResult, S_OK);
    EXPECT_TRUE(received[0].type == attached);
    EXPECT_EQ(received[0].start, 100);
    EXPECT_TRUE(received[0].sync && received[0].discontinuity);
    EXPECT_FALSE(received[1].typeChanged) << "a type the allocator never attached";
    EXPECT_EQ(received[1].typeResult, S_FALSE);
}

// With only its output connected the transform will never deliver a sample,
// so pausing it sends one end of stream downstream, once until it stops.
TEST_F(PeerContractTest, PausedWithOnlyTheOutputConnectedEndsTheStream)
{
    AddSink();
    ASSERT_NO_FATAL_FAILURE(ConnectAll(m_sink.Get()));
    ASSERT_NO_FATAL_FAILURE(DisconnectInput());
    const int& ends = m_pSink->Pin().m_endOfStreams;
    ASSERT_NO_FATAL_FAILURE(PauseGraph());
    EXPECT_EQ(ends, 1);
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    ASSERT_NO_FATAL_FAILURE(PauseGraph());
    EXPECT_EQ(ends, 1);
    ASSERT_TRUE(StopGraph(m_graph.Get()));
    ASSERT_TRUE(RunGraph(m_graph.Get()));
    EXPECT_EQ(ends, 2);
    ASSERT_TRUE(StopGraph(m_graph.Get()));
}

// A platform renderer behind such a transform completes instead of waiting.
TEST_F(PeerContractTest, NullRendererCompletesBehindAnUnfedTransform)
{
    ComPtr<IBaseFilter> renderer;
    ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"renderer", &renderer));
    ASSERT_NO_FATAL_FAILURE(ConnectAll(renderer.Get()));
    ASSERT_NO_FATAL_FAILURE(DisconnectInput());
    ASSERT_TRUE(RunToCompletion(m_graph.Get(), 10000));
}

}  // namespace
