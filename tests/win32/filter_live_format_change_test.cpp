// A new media type proposed by the connected upstream pin while the connection
// stays up: what is accepted, the order of the allocator calls, and that a
// refusal leaves the connection, the allocator and the flag as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "filter_fake_harness.h"
#include "filter_fake_media_sample.h"
#include "guarded_buffer.h"
#include "watchdog.h"
#include "video_type.h"

namespace {

using Calls = std::vector<std::string>;

class FilterLiveFormatChange : public testing::Test {
 protected:
  void SetUp() override {
    m_harness.m_upstreamAllocator.m_properties = {3, 32, 4, 0};
    ASSERT_EQ(S_OK, m_harness.ConnectInput(*m_initial.get()));
    m_harness.m_upstreamAllocator.m_calls.clear();
  }

  HRESULT Propose(const AM_MEDIA_TYPE* type) {
    return m_harness.InputPin()->ReceiveConnection(&m_harness.m_upstream, type);
  }

  CMediaType ConnectionType() {
    CMediaType type;
    EXPECT_EQ(S_OK, m_harness.InputPin()->ConnectionMediaType(&type));
    return type;
  }

  LONG FormatChanged() {
    LONG changed = -1;
    EXPECT_EQ(S_OK, m_harness.Capture()->GetFormatChanged(&changed));
    return changed;
  }

  void ExpectUnchanged(const char* name) {
    EXPECT_TRUE(ConnectionType() == CMediaType(*m_initial.get())) << name;
    EXPECT_EQ(0, FormatChanged()) << name;
    for (const std::string& call : m_harness.m_upstreamAllocator.m_calls) {
      EXPECT_TRUE(call == "GetProperties") << name << ": " << call;
    }
  }

  CFilterHarness m_harness;
  VideoType m_initial{MEDIASUBTYPE_RGB32, 4, 2, 32};
};

// The upstream pin commits its allocator when the graph leaves the stopped
// state: a change while stopped only sets the properties, one while paused
// commits them too.
TEST_F(FilterLiveFormatChange, LargerFrameResizesAllocatorAndCaptureAndRaisesTheFlag) {
  struct Case {
    bool paused;
    Calls calls;
  };
  const Case cases[] = {
      {false, {"GetProperties", "Decommit", "SetProperties"}},
      {true, {"GetProperties", "Decommit", "SetProperties", "Commit"}},
  };
  for (const Case& c : cases) {
    CFilterHarness harness;
    harness.m_upstreamAllocator.m_properties = {3, 32, 4, 0};
    ASSERT_EQ(S_OK, harness.ConnectInput(*m_initial.get()));
    if (c.paused) {
      ASSERT_EQ(S_OK, harness.BaseFilter()->Pause());
    }
    harness.m_upstreamAllocator.m_calls.clear();
    VideoType larger(MEDIASUBTYPE_RGB32, 8, 4, 32);
    ASSERT_EQ(128u, larger.header().biSizeImage);
    EXPECT_EQ(S_OK, harness.InputPin()->ReceiveConnection(&harness.m_upstream, larger.get()));

    EXPECT_EQ(c.calls, harness.m_upstreamAllocator.m_calls) << c.paused;
    const ALLOCATOR_PROPERTIES& request = harness.m_upstreamAllocator.m_lastRequest;
    EXPECT_EQ(3, request.cBuffers);
    EXPECT_EQ(128, request.cbBuffer);
    EXPECT_EQ(4, request.cbAlign);
    EXPECT_EQ(0, request.cbPrefix);
    CMediaType current;
    ASSERT_EQ(S_OK, harness.InputPin()->ConnectionMediaType(&current));
    EXPECT_TRUE(current == CMediaType(*larger.get()));
    EXPECT_GE(harness.CaptureSize(), 128u);
    LONG changed = -1;
    EXPECT_EQ(S_OK, harness.Capture()->GetFormatChanged(&changed));
    EXPECT_EQ(1, changed);
    EXPECT_EQ(S_OK, harness.Capture()->GetFormatChanged(&changed));
    EXPECT_EQ(0, changed);
    EXPECT_EQ(S_OK, harness.BaseFilter()->Stop());
  }
}

// Buffers that already hold the new frame are left as they are: a source may
// be filling one of them.
TEST_F(FilterLiveFormatChange, SmallerFrameKeepsTheAllocatorAndTheLargerCaptureBuffer) {
  VideoType larger(MEDIASUBTYPE_RGB32, 8, 4, 32);
  ASSERT_EQ(S_OK, Propose(larger.get()));
  ASSERT_EQ(1, FormatChanged());
  m_harness.m_upstreamAllocator.m_calls.clear();
  VideoType smaller(MEDIASUBTYPE_RGB32, 2, 2, 32);
  EXPECT_EQ(S_OK, Propose(smaller.get()));
  EXPECT_EQ(Calls{"GetProperties"}, m_harness.m_upstreamAllocator.m_calls);
  EXPECT_EQ(128, m_harness.m_upstreamAllocator.m_properties.cbBuffer);
  EXPECT_TRUE(ConnectionType() == CMediaType(*smaller.get()));
  EXPECT_EQ(128u, m_harness.CaptureSize());
  EXPECT_EQ(1, FormatChanged());
}

// A type without an image size (allowed for uncompressed RGB) asks for the
// frame's own size, rows padded to 32-bit words.
TEST_F(FilterLiveFormatChange, MissingImageSizeAsksForTheFramesOwnSize) {
  VideoType rgb24(MEDIASUBTYPE_RGB24, 7, 4, 24);  // rows of 21 bytes padded to 24
  rgb24.header().biSizeImage = 0;
  EXPECT_EQ(S_OK, Propose(rgb24.get()));
  EXPECT_EQ(96, m_harness.m_upstreamAllocator.m_lastRequest.cbBuffer);
  EXPECT_TRUE(ConnectionType() == CMediaType(*rgb24.get()));
}

TEST_F(FilterLiveFormatChange, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    void (*mutate)(VideoType&);
    HRESULT allocatorAnswer;
    HRESULT expected;
  };
  const Case cases[] = {
      {"the connection type again",
       [](VideoType& t) {
         t.header().biWidth = 4;
         t.header().biHeight = 2;
         t.header().biSizeImage = 32;
       },
       S_OK, VFW_E_ALREADY_CONNECTED},
      {"samples of varying size", [](VideoType& t) { t.get()->bFixedSizeSamples = FALSE; }, S_OK, E_UNEXPECTED},
      {"short format block", [](VideoType& t) { t.TruncateFormat(sizeof(VIDEOINFOHEADER) - 4); }, S_OK, E_UNEXPECTED},
      {"no format block", [](VideoType& t) { t.TruncateFormat(0); }, S_OK, E_UNEXPECTED},
      {"short VIDEOINFOHEADER2 block",
       [](VideoType& t) {
         t.get()->formattype = FORMAT_VideoInfo2;
         t.TruncateFormat(sizeof(VIDEOINFOHEADER));
       },
       S_OK, E_UNEXPECTED},
      {"audio", [](VideoType& t) { t.get()->majortype = MEDIATYPE_Audio; }, S_OK, E_FAIL},
      {"another format type", [](VideoType& t) { t.get()->formattype = FORMAT_WaveFormatEx; }, S_OK, E_INVALIDARG},
      {"AYUV", [](VideoType& t) { t.get()->subtype = MEDIASUBTYPE_AYUV; }, S_OK, E_FAIL},
      {"allocator properties unreadable", [](VideoType&) {}, E_OUTOFMEMORY, E_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    CFilterHarness& harness = m_harness;
    VideoType type(MEDIASUBTYPE_RGB32, 8, 4, 32);
    c.mutate(type);
    harness.m_upstreamAllocator.m_getPropertiesResult = c.allocatorAnswer;
    EXPECT_EQ(c.expected, Propose(type.get())) << c.name;
    ExpectUnchanged(c.name);
    EXPECT_EQ(0u, harness.CaptureSize()) << c.name;
    harness.m_upstreamAllocator.m_getPropertiesResult = S_OK;
    harness.m_upstreamAllocator.m_calls.clear();
  }
}

TEST_F(FilterLiveFormatChange, RestrictedSubtypeIsRefused) {
  ASSERT_EQ(S_OK, m_harness.Capture()->SetInputSubtypeIndex(6));  // RGB32 only
  VideoType rgb24(MEDIASUBTYPE_RGB24, 8, 4, 24);
  EXPECT_EQ(E_FAIL, Propose(rgb24.get()));
  ExpectUnchanged("RGB24 under RGB32 only");
}

TEST_F(FilterLiveFormatChange, OnlyTheConnectedPinMayChangeTheType) {
  CFakeUpstreamPin stranger;
  VideoType larger(MEDIASUBTYPE_RGB32, 8, 4, 32);
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, m_harness.InputPin()->ReceiveConnection(&stranger, larger.get()));
  EXPECT_EQ(E_POINTER, m_harness.InputPin()->ReceiveConnection(nullptr, larger.get()));
  EXPECT_EQ(E_POINTER, Propose(nullptr));
  ExpectUnchanged("another pin");
}

// Whole or nothing: an allocator that fails any step leaves the type, the flag
// and the allocator as they were, committed again when it was.
TEST_F(FilterLiveFormatChange, AllocatorFailuresLeaveTypeAndAllocatorAsTheyWere) {
  struct Case {
    HRESULT CFakeAllocator::*answer;
    Calls calls;
  };
  const Case cases[] = {
      {&CFakeAllocator::m_decommitResult, {"GetProperties", "Decommit"}},
      {&CFakeAllocator::m_setPropertiesResult, {"GetProperties", "Decommit", "SetProperties", "Commit"}},
      {&CFakeAllocator::m_commitResult,
       {"GetProperties", "Decommit", "SetProperties", "Commit", "SetProperties", "Commit"}},
  };
  for (const Case& c : cases) {
    CFilterHarness harness;
    harness.m_upstreamAllocator.m_properties = {3, 32, 4, 0};
    ASSERT_EQ(S_OK, harness.ConnectInput(*m_initial.get()));
    ASSERT_EQ(S_OK, harness.BaseFilter()->Pause());
    harness.m_upstreamAllocator.m_calls.clear();
    harness.m_upstreamAllocator.*c.answer = VFW_E_BUFFERS_OUTSTANDING;
    VideoType larger(MEDIASUBTYPE_RGB32, 8, 4, 32);
    EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, harness.InputPin()->ReceiveConnection(&harness.m_upstream, larger.get()));
    EXPECT_EQ(c.calls, harness.m_upstreamAllocator.m_calls);
    EXPECT_EQ(32, harness.m_upstreamAllocator.m_properties.cbBuffer);
    CMediaType current;
    ASSERT_EQ(S_OK, harness.InputPin()->ConnectionMediaType(&current));
    EXPECT_TRUE(current == CMediaType(*m_initial.get()));
    LONG changed = -1;
    EXPECT_EQ(S_OK, harness.Capture()->GetFormatChanged(&changed));
    EXPECT_EQ(0, changed);
    EXPECT_EQ(S_OK, harness.BaseFilter()->Stop());
  }
}

TEST(FilterLiveFormatChangeWithoutAllocator, IsRefusedAndChangesNothing) {
  CFilterHarness harness;
  VideoType initial(MEDIASUBTYPE_RGB32, 4, 2, 32);
  ASSERT_EQ(S_OK, harness.ConnectInput(*initial.get(), false));
  ASSERT_EQ(S_OK, harness.ConnectOutput());
  ASSERT_EQ(32u, harness.CaptureSize());
  VideoType larger(MEDIASUBTYPE_RGB32, 8, 4, 32);
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, harness.InputPin()->ReceiveConnection(&harness.m_upstream, larger.get()));
  CMediaType current;
  ASSERT_EQ(S_OK, harness.InputPin()->ConnectionMediaType(&current));
  EXPECT_TRUE(current == CMediaType(*initial.get()));
  EXPECT_EQ(32u, harness.CaptureSize());
  LONG changed = -1;
  EXPECT_EQ(S_OK, harness.Capture()->GetFormatChanged(&changed));
  EXPECT_EQ(0, changed);
}

// A frame that cannot be captured does not refuse the upstream pin's type: the
// application learns of it from the flag and from reads that fail.
TEST_F(FilterLiveFormatChange, UncapturableFrameIsAcceptedWithoutCaptureBuffer) {
  VideoType larger(MEDIASUBTYPE_RGB32, 8, 4, 32);
  ASSERT_EQ(S_OK, Propose(larger.get()));
  ASSERT_EQ(1, FormatChanged());
  VideoType topDown(MEDIASUBTYPE_RGB32, 8, -4, 32);
  EXPECT_EQ(S_OK, Propose(topDown.get()));
  EXPECT_EQ(1, FormatChanged());
  BYTE* buffer = reinterpret_cast<BYTE*>(this);
  EXPECT_EQ(E_FAIL, m_harness.Capture()->GetFrameBuffer(&buffer));
  EXPECT_EQ(nullptr, buffer);
}

TEST(FilterLiveFormatChangeStreaming, AcceptedWhileRunningAndNextFrameUsesTheNewGeometry) {
  CFilterHarness harness;
  ASSERT_EQ(S_OK, harness.Capture()->SetCaptureFormat(1));
  VideoType initial(MEDIASUBTYPE_YV12, 4, 2, 12);
  ASSERT_EQ(S_OK, harness.ConnectInput(*initial.get()));
  ASSERT_EQ(S_OK, harness.ConnectOutput());
  ASSERT_EQ(12u, harness.CaptureSize());
  ASSERT_EQ(S_OK, harness.BaseFilter()->Run(0));

  VideoType larger(MEDIASUBTYPE_YV12, 8, 4, 12);
  EXPECT_EQ(S_OK, harness.InputPin()->ReceiveConnection(&harness.m_upstream, larger.get()));
  EXPECT_EQ(48u, harness.CaptureSize());

  GuardedBuffer frame(48);
  frame.FillRandom(9);
  CFakeMediaSample in;
  in.m_script = {frame.data(), S_OK, 48, 48, S_OK, 1, 2, S_OK, S_FALSE, S_FALSE};
  IMemInputPin* memInput = nullptr;
  ASSERT_EQ(S_OK, harness.InputPin()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput)));
  EXPECT_EQ(S_OK, memInput->Receive(&in));
  memInput->Release();
  EXPECT_EQ(std::vector<BYTE>(frame.data(), frame.data() + 48), harness.CopiedFrame());
  EXPECT_EQ(S_OK, harness.BaseFilter()->Stop());
}

// Changes racing a streaming thread: neither waits on the other for good and
// every sample and change gets through. (A conversion reading a freed format
// block would not reliably fault here: freed task memory stays readable.)
TEST(FilterLiveFormatChangeStreaming, ChangesWhileSamplesArrive) {
  const Watchdog watchdog("format changes racing samples", Watchdog::kGraphStep);
  CFilterHarness harness;
  ASSERT_EQ(S_OK, harness.Capture()->SetCaptureFormat(1));
  VideoType small(MEDIASUBTYPE_YV12, 8, 4, 12);
  VideoType large(MEDIASUBTYPE_YV12, 16, 8, 12);
  ASSERT_EQ(S_OK, harness.ConnectInput(*small.get()));
  ASSERT_EQ(S_OK, harness.ConnectOutput());
  ASSERT_EQ(S_OK, harness.BaseFilter()->Run(0));
  IMemInputPin* memInput = nullptr;
  ASSERT_EQ(S_OK, harness.InputPin()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput)));

  GuardedBuffer frame(16 * 8 * 3 / 2);  // holds a frame of either size
  frame.FillRandom(10);
  std::atomic<bool> stop{false};
  std::atomic<int> received{0};
  std::atomic<int> refused{0};
  std::thread streaming([&] {
    while (!stop.load()) {
      CFakeMediaSample in;
      in.m_script = {frame.data(), S_OK, 192, 192, S_OK, 1, 2, S_OK, S_FALSE, S_FALSE};
      (memInput->Receive(&in) == S_OK ? received : refused).fetch_add(1);
    }
  });
  // Pairs of changes, large then small, until both sides have done plenty.
  for (int pair = 0; pair < 100000 && (pair < 100 || received.load() < 100); ++pair) {
    ASSERT_EQ(S_OK, harness.InputPin()->ReceiveConnection(&harness.m_upstream, large.get())) << pair;
    ASSERT_EQ(S_OK, harness.InputPin()->ReceiveConnection(&harness.m_upstream, small.get())) << pair;
  }
  stop.store(true);
  streaming.join();
  EXPECT_EQ(0, refused.load());
  EXPECT_GE(received.load(), 100);

  // The last change was back to the small frame: the next sample fills its 48 bytes.
  CFakeMediaSample in;
  in.m_script = {frame.data(), S_OK, 192, 192, S_OK, 1, 2, S_OK, S_FALSE, S_FALSE};
  EXPECT_EQ(S_OK, memInput->Receive(&in));
  memInput->Release();
  const std::vector<BYTE> captured = harness.CopiedFrame();
  ASSERT_EQ(192u, captured.size());
  EXPECT_EQ(std::vector<BYTE>(frame.data(), frame.data() + 48),
            std::vector<BYTE>(captured.begin(), captured.begin() + 48));
  EXPECT_EQ(S_OK, harness.BaseFilter()->Stop());
}

}  // namespace
