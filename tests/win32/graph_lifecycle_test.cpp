// The capture filter's states in a real graph, alone and connected, the refusal of
// samples while stopped, and that a released graph leaves nothing of ours behind.
#include <gtest/gtest.h>

#include <vector>

#include "capture_graph_fixture.h"
#include "guarded_allocator.h"
#include "video_type.h"

namespace {

enum class Step { kPause, kRun, kStop };

struct StateStep {
  Step step;
  FILTER_STATE expected;
};

// Every transition between the three states, each from two sides.
const std::vector<StateStep> kSteps = {
    {Step::kPause, State_Paused}, {Step::kRun, State_Running}, {Step::kPause, State_Paused},
    {Step::kStop, State_Stopped}, {Step::kRun, State_Running}, {Step::kStop, State_Stopped},
};

class FilterStateTest : public CaptureGraphTest {
 protected:
  // Drives the filter itself through kSteps, as the graph manager would.
  void WalkStates() {
    for (const StateStep& each : kSteps) {
      SCOPED_TRACE(testing::Message() << "to state " << each.expected);
      HRESULT hr = E_FAIL;
      switch (each.step) {
        case Step::kPause: hr = m_filter->Pause(); break;
        case Step::kRun: hr = m_filter->Run(0); break;
        case Step::kStop: hr = m_filter->Stop(); break;
      }
      EXPECT_EQ(S_OK, hr);
      FILTER_STATE state = State_Stopped;
      EXPECT_EQ(S_OK, m_filter->GetState(0, &state));
      EXPECT_EQ(each.expected, state);
    }
  }

  void ConnectGraph() {
    VideoType type(MEDIASUBTYPE_RGB32, 8, 4, 32);
    ConnectSource(CMediaType(*type.get()), TestAllocator::kOwn);
  }
};

TEST_F(FilterStateTest, UnconnectedFilterChangesState) { WalkStates(); }

TEST_F(FilterStateTest, ConnectedFilterChangesState) {
  ConnectGraph();
  WalkStates();
}

TEST_F(FilterStateTest, ConnectedFilterFollowsTheGraph) {
  ConnectGraph();
  ComPtr<IMediaControl> control;
  ASSERT_EQ(S_OK, m_graph->QueryInterface(IID_PPV_ARGS(&control)));
  FILTER_STATE state = State_Stopped;
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  EXPECT_EQ(S_OK, m_filter->GetState(0, &state));
  EXPECT_EQ(State_Paused, state);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  EXPECT_EQ(S_OK, m_filter->GetState(0, &state));
  EXPECT_EQ(State_Running, state);
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_EQ(S_OK, m_filter->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
}

TEST_F(FilterStateTest, ReceiveWhileStoppedIsRefused) {
  ConnectGraph();
  ComPtr<CGuardedAllocator> allocator(new CGuardedAllocator());
  ALLOCATOR_PROPERTIES request{1, 128, 1, 0};
  ALLOCATOR_PROPERTIES granted{};
  ASSERT_EQ(S_OK, allocator->SetProperties(&request, &granted));
  ASSERT_EQ(S_OK, allocator->Commit());
  ComPtr<IMediaSample> sample;
  ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
  REFERENCE_TIME start = 0, stop = 1;
  ASSERT_EQ(S_OK, sample->SetTime(&start, &stop));
  ComPtr<IMemInputPin> input;
  ASSERT_EQ(S_OK, m_input.As(&input));

  EXPECT_EQ(VFW_E_WRONG_STATE, input->Receive(sample.Get()));
  // The same sample is taken once the graph runs: the refusal was the state's.
  ASSERT_TRUE(RunGraph(m_graph.Get()));
  EXPECT_EQ(S_OK, input->Receive(sample.Get()));
  ASSERT_TRUE(StopGraph(m_graph.Get()));
  EXPECT_EQ(VFW_E_WRONG_STATE, input->Receive(sample.Get()));
  sample.Reset();
  EXPECT_EQ(S_OK, allocator->Decommit());
}

// The graph manager's own release, without taking the graph apart first.
TEST_F(FilterStateTest, ReleasedGraphLeavesNoReference) {
  ConnectGraph();
  ASSERT_TRUE(RunGraph(m_graph.Get()));
  TestSample sample;
  ASSERT_EQ(S_OK, m_source->OutputPin()->Send(sample));
  m_source.Reset();
  m_graph.Reset();
}

}  // namespace
