// What a running graph does between the steps of a negotiation: live format
// changes from another thread while the renderer holds its preroll sample,
// flushes, type questions on both pins from any thread, types attached to
// samples, a source holding the buffer it fills, an application holding the
// capture buffer's address. Each row is one such situation, played in a graph of
// a test source, the filter and a renderer-like test sink, under a watchdog: a
// deadlock fails the row instead of hanging. Freed capture blocks and type copies
// fault (the fixture's guarded block memory), and so do freed task memory blocks,
// format blocks of media types among them (the fixture's task memory spy).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_graph_fixture.h"
#include "expected_capture.h"
#include "media_types.h"
#include "task_memory_spy.h"
#include "test_sink_filter.h"
#include "video_type.h"
#include "watchdog.h"

namespace {

constexpr std::chrono::seconds kWait{30};

CMediaType VideoMediaType(const GUID& subtype, int32_t width, int32_t height, uint16_t bits) {
  VideoType type(subtype, width, height, bits);
  return CMediaType(*type.get());
}

CMediaType Rgb32Type(int32_t width, int32_t height) { return VideoMediaType(MEDIASUBTYPE_RGB32, width, height, 32); }

std::vector<uint8_t> RandomFrame(const CMediaType& type, uint32_t seed) {
  std::vector<uint8_t> frame(type.lSampleSize);
  FillRandomBytes(frame.data(), frame.size(), seed);
  return frame;
}

// A one-shot signal between two threads.
class Signal {
 public:
  void Raise() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_raised = true;
    }
    m_changed.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, kWait, [this] { return m_raised; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_raised = false;
};

class GraphDynamicsTest : public CaptureGraphTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_taskMemory.Armed());
    CaptureGraphTest::SetUp();
  }

  void TearDown() override {
    m_sink.Reset();  // the graph lets go of it in the fixture's teardown
    CaptureGraphTest::TearDown();
  }

  void Start(const CMediaType& type, TestAllocator allocator, bool paused = false) {
    m_sink = new CTestSinkFilter();
    ASSERT_NO_FATAL_FAILURE(ConnectSource(type, allocator, 0, m_sink.Get()));
    if (paused) {
      ComPtr<IMediaControl> control;
      ASSERT_EQ(S_OK, m_graph.As(&control));
      ASSERT_TRUE(SUCCEEDED(control->Pause()));
    } else {
      ASSERT_TRUE(RunGraph(m_graph.Get()));
    }
  }

  LONG FormatChanged() {
    LONG changed = -1;
    EXPECT_EQ(S_OK, m_capture->GetFormatChanged(&changed));
    return changed;
  }

  BYTE* FrameAddress() {
    BYTE* buffer = nullptr;
    EXPECT_EQ(S_OK, m_capture->GetFrameBuffer(&buffer));
    return buffer;
  }

  void ExpectConnectionType(const CMediaType& type) {
    CMediaType connected;
    ASSERT_TRUE(InputConnectionType(&connected));
    EXPECT_TRUE(connected == type);
  }

  HRESULT Propose(const CMediaType& type) { return m_source->OutputPin()->ProposeType(type); }

  // Revokes the format block of the input pin's own record of its connection
  // type: every reader of the input type reads the filter's snapshot instead, and
  // one that reads the record (which a live change frees) now faults at once.
  bool RevokePinRecord() {
    const CBasePin* input = static_cast<CFrameCaptureFilter*>(m_filter.Get())->GetPin(0);
    return m_taskMemory.RevokeInUse(const_cast<CBasePin*>(input)->CurrentMediaType().pbFormat);
  }

 public:
  // The scenarios, one for each row of the table below.

  // 1. Paused, the sink holds its preroll sample, so the streaming thread is
  // inside our Receive. A live change from another thread, then the flush of a
  // seek: both get through, and the flush frees the streaming thread.
  void FlushAfterALiveChangeWhileTheRendererHoldsItsSample() {
    const CMediaType first = Rgb32Type(8, 4), second = Rgb32Type(4, 8);
    Start(first, TestAllocator::kGuarded, /*paused=*/true);
    std::atomic<HRESULT> sent{E_PENDING};
    std::thread streaming([&] {
      CComApartment com;
      sent = SendFrame(RandomFrame(first, 1));
    });
    ASSERT_TRUE(m_sink->WaitUntilHolding(kWait));
    HRESULT changed = E_PENDING;
    std::thread([&] { changed = Propose(second); }).join();
    EXPECT_EQ(S_OK, changed);
    HRESULT flushed = E_PENDING;
    std::thread([&] { flushed = m_source->OutputPin()->DeliverBeginFlush(); }).join();
    EXPECT_EQ(S_OK, flushed);
    streaming.join();
    EXPECT_EQ(S_OK, sent.load());
    EXPECT_EQ(1, m_sink->FlushesSeen());
    EXPECT_EQ(S_OK, m_source->OutputPin()->DeliverEndFlush());
    ExpectConnectionType(second);
  }

  // 2. Live changes on one thread; on another, what a renderer's window thread
  // asks of our output pin: its types, and whether one is accepted. The pin's
  // own record of each type is revoked as soon as the type is in place: the
  // answers come from the snapshot.
  void OutputQuestionsDuringLiveChanges() {
    const CMediaType types[2] = {Rgb32Type(8, 4), Rgb32Type(16, 2)};
    Start(types[0], TestAllocator::kGuarded);
    const CMediaType output = VideoMediaType(MEDIASUBTYPE_RGB32, 1, 1, 32);
    auto wrongAnswers = [&] {
      int wrong = 0;
      ComPtr<IEnumMediaTypes> enumerator;
      if (m_output->EnumMediaTypes(&enumerator) != S_OK) ++wrong;
      AM_MEDIA_TYPE* offered[4] = {};
      ULONG fetched = 0;
      if (enumerator && enumerator->Next(4, offered, &fetched) != S_FALSE) ++wrong;
      if (fetched != 3) ++wrong;
      for (ULONG i = 0; i < fetched; ++i) {
        const VIDEOINFOHEADER* format = reinterpret_cast<const VIDEOINFOHEADER*>(offered[i]->pbFormat);
        if (!format || format->bmiHeader.biWidth != 1 || format->bmiHeader.biHeight != 1) ++wrong;
        DeleteMediaType(offered[i]);
      }
      if (m_output->QueryAccept(&output) != S_OK) ++wrong;
      return wrong;
    };
    ASSERT_TRUE(RevokePinRecord());
    std::atomic<bool> changing{true};
    std::atomic<int> wrong{0}, asked{0};
    std::thread downstream([&] {
      CComApartment com;
      while (changing.load() || asked.load() < 50) {
        wrong += wrongAnswers();
        ++asked;
      }
    });
    int unrevoked = 0;
    for (int n = 0; n < 400; ++n) {
      EXPECT_EQ(S_OK, Propose(types[(n + 1) % 2])) << n;
      if (!RevokePinRecord()) ++unrevoked;
    }
    changing = false;
    downstream.join();
    EXPECT_EQ(0, unrevoked);
    EXPECT_EQ(0, wrong.load()) << "of " << asked.load() << " rounds of questions";
    EXPECT_EQ(0, wrongAnswers()) << "once the changes are done";
  }

  // 3. The application keeps the address of a 1280 x 720 planar capture and
  // switches to 32-bit RGB: the next frame needs a larger block. The flag says
  // so, and the old address still reads the old frame.
  void HeldAddressAcrossACaptureFormatSwitch() {
    const CMediaType type = VideoMediaType(MEDIASUBTYPE_YV12, 1280, 720, 12);
    ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(kCaptureYuv420));
    Start(type, TestAllocator::kGuarded);
    const std::vector<uint8_t> planar = RandomFrame(type, 3);
    ASSERT_EQ(S_OK, SendFrame(planar));
    const BYTE* held = FrameAddress();
    ASSERT_EQ(0, FormatChanged());

    ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(kCaptureRgb32));
    const std::vector<uint8_t> next = RandomFrame(type, 4);
    ASSERT_EQ(S_OK, SendFrame(next));
    EXPECT_EQ(1, FormatChanged());
    const BYTE* moved = FrameAddress();
    EXPECT_NE(held, moved);
    EXPECT_EQ(0, std::memcmp(held, planar.data(), planar.size())) << "the old block holds the old frame";
    const std::vector<uint8_t> expected =
        ExpectedCapture(type, next.data(), static_cast<uint32_t>(next.size()), kCaptureRgb32);
    ASSERT_EQ(1280u * 720 * 4, expected.size());
    EXPECT_EQ(0, std::memcmp(moved, expected.data(), expected.size()));
  }

  // 4. Upstream merely asks whether a larger frame would do: the capture, its
  // size and its address stay as the application knows them.
  void InputQuestionLeavesTheCaptureAlone() {
    const CMediaType type = Rgb32Type(8, 4);
    Start(type, TestAllocator::kGuarded);
    ASSERT_EQ(S_OK, SendFrame(RandomFrame(type, 5)));
    const BYTE* address = FrameAddress();
    GuardedBuffer destination(128);  // what CopyFrame reported: one byte more faults
    ULONG count = 0;
    ASSERT_EQ(S_OK, m_capture->CopyFrame(destination.data(), &count));
    ASSERT_EQ(128u, count);

    const CMediaType larger = Rgb32Type(640, 480);
    EXPECT_EQ(S_OK, m_input->QueryAccept(&larger));
    EXPECT_EQ(S_OK, m_capture->CopyFrame(destination.data(), &count));
    EXPECT_EQ(128u, count);
    EXPECT_EQ(address, FrameAddress());
    EXPECT_EQ(0, FormatChanged());
    ExpectConnectionType(type);
  }

  // 5. A probe the filter refuses (a top-down frame) takes nothing away.
  void RefusedProbeKeepsTheFrame() {
    const CMediaType type = Rgb32Type(8, 4);
    Start(type, TestAllocator::kGuarded);
    const std::vector<uint8_t> frame = RandomFrame(type, 6);
    ASSERT_EQ(S_OK, SendFrame(frame));
    const CMediaType topDown = Rgb32Type(8, -4);
    EXPECT_EQ(S_FALSE, m_input->QueryAccept(&topDown));
    ExpectCapture(ExpectedCapture(type, frame.data(), static_cast<uint32_t>(frame.size()), kCaptureRgb32));
    EXPECT_EQ(0, FormatChanged());
  }

  // 6. The usual dynamic change: QueryAccept, then the type attached to the next
  // sample. It is adopted from that sample on; a refused one changes nothing.
  void AttachedTypeIsAdopted() {
    const CMediaType type = Rgb32Type(8, 4), next = Rgb32Type(16, 2);
    Start(type, TestAllocator::kGuarded);
    ASSERT_EQ(S_OK, SendFrame(RandomFrame(type, 7)));
    ASSERT_EQ(S_OK, m_input->QueryAccept(&next));
    EXPECT_EQ(0, FormatChanged());

    std::vector<uint8_t> frame = RandomFrame(next, 8);
    TestSample sample;
    sample.data = frame.data();
    sample.length = static_cast<long>(frame.size());
    sample.mediaType = &next;
    ASSERT_EQ(S_OK, m_source->OutputPin()->Send(sample));
    ExpectCapturedAs(next, frame);
    EXPECT_EQ(1, FormatChanged());
    ExpectConnectionType(next);
    frame = RandomFrame(next, 9);
    ASSERT_EQ(S_OK, SendFrame(frame));
    ExpectCapturedAs(next, frame);

    const CMediaType topDown = Rgb32Type(16, -2);
    const std::vector<uint8_t> before = CopyCapture();
    sample.mediaType = &topDown;
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, m_source->OutputPin()->Send(sample));
    EXPECT_EQ(before, CopyCapture());
    EXPECT_EQ(0, FormatChanged());
    ExpectConnectionType(next);
    frame = RandomFrame(next, 10);
    ASSERT_EQ(S_OK, SendFrame(frame));
    ExpectCapturedAs(next, frame);
  }

  // 7. A pushing source holds the buffer it fills between two samples. A change
  // its buffers already hold goes through; one they do not is refused whole, and
  // the stream goes on.
  void LiveChangeWhileTheSourceHoldsItsBuffer() {
    const CMediaType type = Rgb32Type(8, 4), same = Rgb32Type(16, 2), larger = Rgb32Type(16, 8);
    Start(type, TestAllocator::kOwn);
    std::vector<uint8_t> frame = RandomFrame(same, 11);
    TestSample sample;
    sample.data = frame.data();
    sample.length = static_cast<long>(frame.size());
    HRESULT changed = E_PENDING;
    sample.whileHeld = [&] { changed = Propose(same); };
    ASSERT_EQ(S_OK, m_source->OutputPin()->Send(sample));
    EXPECT_EQ(S_OK, changed);
    ExpectCapturedAs(same, frame);

    sample.whileHeld = [&] { changed = Propose(larger); };
    EXPECT_EQ(S_OK, m_source->OutputPin()->Send(sample));
    EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, changed) << HresultText(changed);
    ExpectConnectionType(same);
    EXPECT_EQ(1, FormatChanged()) << "the first change only";
    frame = RandomFrame(same, 12);
    ASSERT_EQ(S_OK, SendFrame(frame)) << "the allocator is committed again";
    ExpectCapturedAs(same, frame);
  }

  // 8. A change to RGB without an image size (allowed for uncompressed RGB)
  // asks the source's allocator for the frame's own size.
  void LiveChangeWithoutImageSize() {
    const CMediaType type = Rgb32Type(4, 2);
    Start(type, TestAllocator::kOwn);
    VideoType unsized(MEDIASUBTYPE_RGB32, 8, 4, 32);
    unsized.header().biSizeImage = 0;
    unsized.get()->lSampleSize = 0;
    const CMediaType next(*unsized.get());
    ASSERT_EQ(S_OK, Propose(next));
    ALLOCATOR_PROPERTIES properties{};
    ASSERT_EQ(S_OK, m_source->OutputPin()->AllocatorProperties(&properties));
    EXPECT_EQ(128, properties.cbBuffer);
    std::vector<uint8_t> frame(128);
    FillRandomBytes(frame.data(), frame.size(), 13);
    ASSERT_EQ(S_OK, SendFrame(frame));
    ExpectCapturedAs(next, frame);
  }

  // 9. The flag goes up once the new block is in place: while the filter
  // allocates it, an application polling the flag sees nothing yet.
  void FlagRisesAfterTheNewBlock() {
    const CMediaType type = Rgb32Type(8, 4), larger = Rgb32Type(16, 8);
    Start(type, TestAllocator::kGuarded);
    ASSERT_EQ(S_OK, SendFrame(RandomFrame(type, 14)));
    const BYTE* old = FrameAddress();
    const std::vector<uint8_t> before = CopyCapture();
    ASSERT_EQ(0, FormatChanged());
    std::atomic<int> captureBlocks{0}, flaggedEarly{0};
    m_blockMemory.Memory().SetBeforeAllocate([&](size_t bytes) {
      if (bytes < 512) return;  // a copy of the type, not the capture block
      ++captureBlocks;
      LONG changed = 0;
      m_capture->GetFormatChanged(&changed);
      flaggedEarly += changed;
    });
    ASSERT_EQ(S_OK, Propose(larger));
    m_blockMemory.Memory().SetBeforeAllocate(nullptr);
    EXPECT_EQ(1, captureBlocks.load());
    EXPECT_EQ(0, flaggedEarly.load());
    EXPECT_EQ(1, FormatChanged());
    EXPECT_NE(old, FrameAddress());
    EXPECT_EQ(0, std::memcmp(old, before.data(), before.size())) << "the old block holds the old frame";
    const std::vector<uint8_t> frame = RandomFrame(larger, 15);
    ASSERT_EQ(S_OK, SendFrame(frame));
    ExpectCapturedAs(larger, frame);
  }

  // 10. A YV12 frame of one row, captured as planar 4:2:0, is the frame's own bytes.
  void Yv12OfOneRowIsCopied() {
    const CMediaType type = VideoMediaType(MEDIASUBTYPE_YV12, 8, 1, 12);
    ASSERT_EQ(12u, type.lSampleSize);
    ASSERT_EQ(S_OK, m_capture->SetCaptureFormat(kCaptureYuv420));
    Start(type, TestAllocator::kGuarded);
    const std::vector<uint8_t> frame = RandomFrame(type, 16);
    ASSERT_EQ(S_OK, SendFrame(frame));
    ExpectCapture(frame);
  }

  // The conversion holds the type it converts with: while the streaming thread
  // is held in the middle of its work on a sample (in the sample's GetPointer),
  // a live change from another thread completes, and the frame is still
  // converted with the type it arrived in. A replaced type freed too early faults.
  void ConversionKeepsItsTypeThroughALiveChange() {
    const CMediaType type = Rgb32Type(8, 4), next = Rgb32Type(16, 2);
    Start(type, TestAllocator::kGuarded);
    const std::vector<uint8_t> frame = RandomFrame(type, 17);
    Signal entered, released;
    TestSample sample;
    sample.data = frame.data();
    sample.length = static_cast<long>(frame.size());
    sample.onReceiverPointer = [&] {
      entered.Raise();
      released.Wait();
    };
    std::atomic<HRESULT> sent{E_PENDING};
    std::thread streaming([&] {
      CComApartment com;
      sent = m_source->OutputPin()->Send(sample);
    });
    ASSERT_TRUE(entered.Wait());
    EXPECT_EQ(S_OK, Propose(next));
    released.Raise();
    streaming.join();
    EXPECT_EQ(S_OK, sent.load());
    ExpectCapturedAs(type, frame);
    const std::vector<uint8_t> after = RandomFrame(next, 18);
    ASSERT_EQ(S_OK, SendFrame(after));
    ExpectCapturedAs(next, after);
  }

  // The fixture's own objects are torn down with the graph.
 protected:
  ScopedTaskMemorySpy m_taskMemory;  // after COM, before the graph: armed for the whole test
  ComPtr<CTestSinkFilter> m_sink;
};

struct Scenario {
  const char* name;
  void (GraphDynamicsTest::*play)();
};

const Scenario kScenarios[] = {
    {"FlushAfterALiveChangeWhileTheRendererHoldsItsSample",
     &GraphDynamicsTest::FlushAfterALiveChangeWhileTheRendererHoldsItsSample},
    {"OutputQuestionsDuringLiveChanges", &GraphDynamicsTest::OutputQuestionsDuringLiveChanges},
    {"HeldAddressAcrossACaptureFormatSwitch", &GraphDynamicsTest::HeldAddressAcrossACaptureFormatSwitch},
    {"InputQuestionLeavesTheCaptureAlone", &GraphDynamicsTest::InputQuestionLeavesTheCaptureAlone},
    {"RefusedProbeKeepsTheFrame", &GraphDynamicsTest::RefusedProbeKeepsTheFrame},
    {"AttachedTypeIsAdopted", &GraphDynamicsTest::AttachedTypeIsAdopted},
    {"LiveChangeWhileTheSourceHoldsItsBuffer", &GraphDynamicsTest::LiveChangeWhileTheSourceHoldsItsBuffer},
    {"LiveChangeWithoutImageSize", &GraphDynamicsTest::LiveChangeWithoutImageSize},
    {"FlagRisesAfterTheNewBlock", &GraphDynamicsTest::FlagRisesAfterTheNewBlock},
    {"Yv12OfOneRowIsCopied", &GraphDynamicsTest::Yv12OfOneRowIsCopied},
    {"ConversionKeepsItsTypeThroughALiveChange", &GraphDynamicsTest::ConversionKeepsItsTypeThroughALiveChange},
};

class GraphScenarioTest : public GraphDynamicsTest, public testing::WithParamInterface<Scenario> {};

TEST_P(GraphScenarioTest, BehavesSoundly) {
  const Watchdog watchdog(GetParam().name, Watchdog::kGraphStep);
  (this->*GetParam().play)();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GraphScenarioTest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

}  // namespace
