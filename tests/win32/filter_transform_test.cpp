// The per-sample transform: which samples are captured, what the output sample
// is given, and that a sample's stated length is never trusted beyond its size.
#include <gtest/gtest.h>

#include <vector>

#include "filter_fake_harness.h"
#include "filter_fake_media_sample.h"
#include "guarded_buffer.h"
#include "video_type.h"

namespace {

constexpr int32_t kWidth = 8;
constexpr int32_t kHeight = 4;
constexpr long kFrameBytes = kWidth * kHeight * 3 / 2;  // YV12

// A YV12 input captured in the planar format: the capture holds the input bytes
// unchanged, so the frame itself is the expected capture.
class FilterTransform : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, m_harness.Capture()->SetCaptureFormat(1));
    ASSERT_EQ(S_OK, m_harness.ConnectInput(*m_type.get()));
  }

  // A sample of `frame` with both times.
  void Script(CFakeMediaSample& sample, GuardedBuffer& frame) {
    sample.m_script.data = frame.data();
    sample.m_script.size = static_cast<long>(frame.size());
    sample.m_script.actualLength = static_cast<long>(frame.size());
    sample.m_script.timeResult = S_OK;
    sample.m_script.start = 100;
    sample.m_script.stop = 200;
  }

  std::vector<BYTE> Bytes(const GuardedBuffer& frame) { return {frame.data(), frame.data() + frame.size()}; }

  HRESULT Transform(CFakeMediaSample& in, CFakeMediaSample& out) { return m_harness.Filter()->Transform(&in, &out); }

  CFilterHarness m_harness;
  VideoType m_type{MEDIASUBTYPE_YV12, kWidth, kHeight, 12};
};

TEST_F(FilterTransform, OnlySamplesWithBothTimesAreCaptured) {
  struct Case {
    HRESULT timeResult;
    bool captured;
  };
  const Case cases[] = {{S_OK, true}, {VFW_S_NO_STOP_TIME, false}, {VFW_E_SAMPLE_TIME_NOT_SET, false}};
  GuardedBuffer previous(kFrameBytes);
  previous.FillRandom(1);
  GuardedBuffer next(kFrameBytes);
  next.FillRandom(2);
  for (const Case& c : cases) {
    CFakeMediaSample first, firstOut;
    Script(first, previous);
    ASSERT_EQ(S_OK, Transform(first, firstOut));
    ASSERT_EQ(Bytes(previous), m_harness.CopiedFrame());

    CFakeMediaSample in, out;
    Script(in, next);
    in.m_script.timeResult = c.timeResult;
    in.m_script.syncPoint = S_OK;
    EXPECT_EQ(S_OK, Transform(in, out)) << c.timeResult;
    EXPECT_EQ(c.captured ? Bytes(next) : Bytes(previous), m_harness.CopiedFrame()) << c.timeResult;
    EXPECT_EQ(c.captured, out.m_record.timeSet) << c.timeResult;
    if (c.captured) {
      EXPECT_EQ(100, out.m_record.start);
      EXPECT_EQ(200, out.m_record.stop);
    }
    EXPECT_EQ(TRUE, out.m_record.syncPoint) << c.timeResult;
    EXPECT_EQ(0, out.m_record.pointerRequests) << "output data are never touched";
  }
}

TEST_F(FilterTransform, CopiesEachCombinationOfTheThreeFlags) {
  GuardedBuffer frame(kFrameBytes);
  frame.FillRandom(3);
  for (int bits = 0; bits < 8; ++bits) {
    CFakeMediaSample in, out;
    Script(in, frame);
    in.m_script.syncPoint = bits & 1 ? S_OK : S_FALSE;
    in.m_script.preroll = bits & 2 ? S_OK : S_FALSE;
    in.m_script.discontinuity = bits & 4 ? S_OK : S_FALSE;
    ASSERT_EQ(S_OK, Transform(in, out)) << bits;
    EXPECT_EQ(bits & 1 ? TRUE : FALSE, out.m_record.syncPoint) << bits;
    EXPECT_EQ(bits & 2 ? TRUE : FALSE, out.m_record.preroll) << bits;
    EXPECT_EQ(bits & 4 ? TRUE : FALSE, out.m_record.discontinuity) << bits;
  }
}

TEST_F(FilterTransform, FlagQueryWithAnotherAnswerStopsAtThatFlag) {
  struct Case {
    HRESULT syncPoint, preroll, discontinuity;
    int expectSync, expectPreroll, expectDiscontinuity;
  };
  const Case cases[] = {
      {E_FAIL, S_OK, S_OK, kFlagNotSet, kFlagNotSet, kFlagNotSet},
      {S_OK, E_NOTIMPL, S_OK, TRUE, kFlagNotSet, kFlagNotSet},
      {S_OK, S_FALSE, 2, TRUE, FALSE, kFlagNotSet},
  };
  GuardedBuffer frame(kFrameBytes);
  frame.FillRandom(4);
  for (const Case& c : cases) {
    CFakeMediaSample in, out;
    Script(in, frame);
    in.m_script.syncPoint = c.syncPoint;
    in.m_script.preroll = c.preroll;
    in.m_script.discontinuity = c.discontinuity;
    EXPECT_EQ(E_UNEXPECTED, Transform(in, out));
    EXPECT_EQ(c.expectSync, out.m_record.syncPoint);
    EXPECT_EQ(c.expectPreroll, out.m_record.preroll);
    EXPECT_EQ(c.expectDiscontinuity, out.m_record.discontinuity);
  }
}

TEST_F(FilterTransform, FailingDataPointer) {
  GuardedBuffer frame(kFrameBytes);
  frame.FillRandom(5);
  CFakeMediaSample in, out;
  Script(in, frame);
  in.m_script.pointerResult = E_FAIL;
  in.m_script.syncPoint = S_OK;
  EXPECT_EQ(E_POINTER, Transform(in, out));
  EXPECT_EQ(kFlagNotSet, out.m_record.syncPoint);
  EXPECT_EQ(kFlagNotSet, out.m_record.preroll);
  EXPECT_EQ(kFlagNotSet, out.m_record.discontinuity);
  EXPECT_TRUE(m_harness.CopiedFrame().empty());

  // Without times the pointer is not needed.
  CFakeMediaSample untimed, untimedOut;
  Script(untimed, frame);
  untimed.m_script.pointerResult = E_FAIL;
  untimed.m_script.timeResult = VFW_E_SAMPLE_TIME_NOT_SET;
  untimed.m_script.syncPoint = S_OK;
  EXPECT_EQ(S_OK, Transform(untimed, untimedOut));
  EXPECT_EQ(TRUE, untimedOut.m_record.syncPoint);
}

// The frame needs 48 bytes; the sample's buffer ends at a guard page.
TEST_F(FilterTransform, StatedLengthIsClampedToTheSampleSize) {
  struct Case {
    long bufferBytes;
    long size;
    long actualLength;
    bool captured;
  };
  const Case cases[] = {
      {kFrameBytes, kFrameBytes, kFrameBytes, true},
      {kFrameBytes, kFrameBytes, 4 * kFrameBytes, true},
      {kFrameBytes - 1, kFrameBytes - 1, kFrameBytes, false},
      {kFrameBytes - 1, kFrameBytes - 1, 4 * kFrameBytes, false},
      {kFrameBytes, kFrameBytes, kFrameBytes - 1, false},
      {kFrameBytes, kFrameBytes, -1, false},
      {kFrameBytes, -5, kFrameBytes, false},
  };
  for (const Case& c : cases) {
    CFilterHarness harness;
    ASSERT_EQ(S_OK, harness.Capture()->SetCaptureFormat(1));
    ASSERT_EQ(S_OK, harness.ConnectInput(*m_type.get()));
    GuardedBuffer frame(static_cast<size_t>(c.bufferBytes));
    frame.FillRandom(6);
    CFakeMediaSample in, out;
    Script(in, frame);
    in.m_script.size = c.size;
    in.m_script.actualLength = c.actualLength;
    EXPECT_EQ(S_OK, harness.Filter()->Transform(&in, &out)) << c.size << " " << c.actualLength;
    const std::vector<BYTE> captured = harness.CopiedFrame();
    if (c.captured) {
      EXPECT_EQ(Bytes(frame), captured) << c.size << " " << c.actualLength;
    } else {
      EXPECT_TRUE(captured.empty()) << c.size << " " << c.actualLength;
    }
  }
}

TEST(FilterTransformWithoutConverter, NullSubtypeIsPassedOnUncaptured) {
  CFilterHarness harness;
  VideoType type(GUID_NULL, kWidth, kHeight, 32);
  ASSERT_EQ(S_OK, harness.ConnectInput(*type.get()));
  GuardedBuffer frame(128);
  frame.FillRandom(7);
  CFakeMediaSample in, out;
  in.m_script = {frame.data(), S_OK, 128, 128, S_OK, 1, 2, S_OK, S_FALSE, S_OK};
  EXPECT_EQ(S_OK, harness.Filter()->Transform(&in, &out));
  EXPECT_TRUE(out.m_record.timeSet);
  EXPECT_EQ(TRUE, out.m_record.discontinuity);
  EXPECT_TRUE(harness.CopiedFrame().empty());
}

// Through the input pin as a streaming upstream filter calls it: the sample is
// captured and an output sample reaches the downstream pin.
TEST(FilterTransformStreaming, ReceivedSampleIsCapturedAndDelivered) {
  CFilterHarness harness;
  VideoType type(MEDIASUBTYPE_YV12, kWidth, kHeight, 12);
  ASSERT_EQ(S_OK, harness.Capture()->SetCaptureFormat(1));
  ASSERT_EQ(S_OK, harness.ConnectInput(*type.get()));
  ASSERT_EQ(S_OK, harness.ConnectOutput());
  ASSERT_EQ(S_OK, harness.BaseFilter()->Pause());

  GuardedBuffer frame(kFrameBytes);
  frame.FillRandom(8);
  CFakeMediaSample in;
  in.m_script = {frame.data(), S_OK, kFrameBytes, kFrameBytes, S_OK, 10, 20, S_OK, S_FALSE, S_FALSE};
  IMemInputPin* memInput = nullptr;
  ASSERT_EQ(S_OK, harness.InputPin()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput)));
  EXPECT_EQ(S_OK, memInput->Receive(&in));
  memInput->Release();
  EXPECT_EQ(1, harness.m_downstream.m_samplesReceived);
  EXPECT_EQ(std::vector<BYTE>(frame.data(), frame.data() + kFrameBytes), harness.CopiedFrame());
  EXPECT_EQ(S_OK, harness.BaseFilter()->Stop());
}

}  // namespace
