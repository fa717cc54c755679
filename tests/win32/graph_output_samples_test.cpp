// What the capture filter passes downstream in a real graph: a Sample Grabber
// behind its output pin sees one output sample per input sample, with the input's
// times and its sync point, preroll and discontinuity flags.
#include <gtest/gtest.h>

#include <vector>

#include "capture_graph_fixture.h"
#include "sample_recorder.h"
#include "test_source_filter.h"
#include "video_type.h"

namespace {

HRESULT FlagAnswer(BOOL flag) { return flag ? S_OK : S_FALSE; }

TestSample Timed(REFERENCE_TIME start, REFERENCE_TIME stop, BOOL syncPoint, BOOL preroll, BOOL discontinuity) {
  TestSample sample;
  sample.start = start;
  sample.stop = stop;
  sample.syncPoint = syncPoint;
  sample.preroll = preroll;
  sample.discontinuity = discontinuity;
  return sample;
}

TestSample Untimed(BOOL syncPoint, BOOL preroll, BOOL discontinuity) {
  TestSample sample = Timed(0, 0, syncPoint, preroll, discontinuity);
  sample.hasStart = false;
  return sample;
}

class OutputSampleTest : public CaptureGraphTest {};

TEST_F(OutputSampleTest, CarriesTheInputTimesAndFlags) {
  VideoType type(MEDIASUBTYPE_RGB32, 8, 4, 32);
  const CMediaType offered(*type.get());
  ComPtr<CTestSourceFilter> source(new CTestSourceFilter(offered, TestAllocator::kOwn));
  ComPtr<IBaseFilter> grabberFilter, renderer;
  ASSERT_EQ(S_OK, m_graph->AddFilter(source.Get(), L"Test source"));
  ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_SampleGrabber, L"Sample Grabber", &grabberFilter));
  ASSERT_TRUE(AddPlatformFilter(m_graph.Get(), CLSID_NullRenderer, L"Null Renderer", &renderer));
  CSampleRecorder recorder;
  ComPtr<ISampleGrabber> grabber;
  ASSERT_EQ(S_OK, grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(grabber.GetAddressOf())));
  ASSERT_EQ(S_OK, grabber->SetCallback(&recorder, 0));

  ASSERT_TRUE(ConnectFilters(m_graph.Get(), source.Get(), m_filter.Get(), &offered));
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), m_filter.Get(), grabberFilter.Get()));
  ASSERT_TRUE(ConnectFilters(m_graph.Get(), grabberFilter.Get(), renderer.Get()));
  ASSERT_TRUE(RemoveClock(m_graph.Get()));
  ASSERT_TRUE(RunGraph(m_graph.Get()));

  const std::vector<TestSample> sent = {
      Timed(0, 400000, TRUE, FALSE, TRUE),
      Timed(400000, 800000, FALSE, TRUE, FALSE),
      Timed(800000, 1200000, FALSE, FALSE, FALSE),
      Timed(-5, 7, TRUE, TRUE, TRUE),
      Untimed(TRUE, FALSE, TRUE),
      Untimed(FALSE, TRUE, FALSE),
  };
  for (const TestSample& sample : sent) ASSERT_EQ(S_OK, source->OutputPin()->Send(sample));
  ASSERT_TRUE(StopGraph(m_graph.Get()));
  ASSERT_EQ(S_OK, grabber->SetCallback(nullptr, 0));

  const std::vector<RecordedSample> received = recorder.Samples();
  ASSERT_EQ(sent.size(), received.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "sample " << i);
    if (sent[i].hasStart) {
      EXPECT_EQ(S_OK, received[i].timeResult);
      EXPECT_EQ(sent[i].start, received[i].start);
      EXPECT_EQ(sent[i].stop, received[i].stop);
    } else {
      EXPECT_TRUE(FAILED(received[i].timeResult)) << "an output time the input never had";
    }
    EXPECT_EQ(FlagAnswer(sent[i].syncPoint), received[i].syncPoint);
    EXPECT_EQ(FlagAnswer(sent[i].preroll), received[i].preroll);
    EXPECT_EQ(FlagAnswer(sent[i].discontinuity), received[i].discontinuity);
  }
}

}  // namespace
