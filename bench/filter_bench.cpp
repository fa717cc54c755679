// Times the whole capture filter in a running graph, frame by frame, beside the
// conversion it does (the same dispatch, on the same frame, into a capture
// buffer of the bench's own) and a memcpy of the same frame, in one process;
// prints the processor and a Markdown table with the filter's overhead beyond
// the conversion.
//
// filter_bench [--rounds N] [--batch-ms MS] [--cpu N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_runner.h"
#include "conversion_dispatch.h"
#include "cpu_features.h"
#include "cpu_pinning.h"
#include "delivery_graph.h"
#include "filter_graph.h"
#include "filter_processor.h"
#include "filter_table.h"
#include "media_types.h"

namespace {

struct Input {
  const GUID* subtype;
  uint16_t bitCount;
  RouteId toRgb32;
  RouteId toYuv420;
};

// One graph and what the filter's work is measured beside.
struct Subject {
  RouteId route;
  NominalSize size;
  int32_t captureFormat;
  std::unique_ptr<CFilterGraph> graph;
  std::unique_ptr<CaptureBuffer> converted;
  std::vector<uint8_t> copy;
};

int Usage() {
  std::fprintf(stderr, "usage: filter_bench [--rounds N] [--batch-ms MS] [--cpu N]\n");
  return 2;
}

// The measured calls bring their own buffers; the runner's are a page each.
BenchEntry EntryOf(const Subject& subject, FilterColumn column, FrameCall call) {
  return {subject.route,
          subject.size,
          column == FilterColumn::kMemcpy ? EntryRole::kMemcpy : EntryRole::kOurs,
          FilterColumnName(column),
          1,
          1,
          std::move(call)};
}

void AddEntries(Subject& subject, uint32_t cpuFeatures, uint32_t cpuExtensions, std::vector<BenchEntry>& entries) {
  CFilterGraph* graph = subject.graph.get();
  entries.push_back(EntryOf(subject, FilterColumn::kFilter, [graph](uint8_t*, const uint8_t*) { graph->Receive(); }));
  CaptureBuffer* converted = subject.converted.get();
  const int32_t format = subject.captureFormat;
  entries.push_back(EntryOf(subject, FilterColumn::kConverter,
                            [graph, converted, format, cpuFeatures, cpuExtensions](uint8_t*, const uint8_t*) {
                              ConvertFrame(graph->InputType(), graph->Frame(), graph->FrameBytes(), format, cpuFeatures,
                                           cpuExtensions, *converted,
                                           SampleTimes{CFilterGraph::kStart, CFilterGraph::kStop});
                            }));
  uint8_t* copy = subject.copy.data();
  entries.push_back(EntryOf(subject, FilterColumn::kMemcpy, [graph, copy](uint8_t*, const uint8_t*) {
    std::memcpy(copy, graph->Frame(), graph->FrameBytes());
  }));
  entries.push_back(
      EntryOf(subject, FilterColumn::kUntimed, [graph](uint8_t*, const uint8_t*) { graph->ReceiveUntimed(); }));
  entries.push_back(EntryOf(subject, FilterColumn::kOutputAllocator,
                            [graph](uint8_t*, const uint8_t*) { graph->CycleOutputBuffer(); }));
  entries.push_back(EntryOf(subject, FilterColumn::kPlatformAllocator,
                            [graph](uint8_t*, const uint8_t*) { graph->CyclePlatformBuffer(); }));
}

// What the filter made of the last frame is what the converter alone made of
// it: the figures are of the same work, done in full.
bool SameWorkDone(Subject& subject) {
  CFilterGraph& graph = *subject.graph;
  FrameCaptureInfo info = {};
  BYTE* buffer = nullptr;
  if (graph.StreamFailure() != S_OK) {
    std::fprintf(stderr, "Receive or the output allocator answered %s\n", HresultText(graph.StreamFailure()).c_str());
    return false;
  }
  if (graph.FrameInfo(&info) != S_OK || info.sequence == 0 || graph.FrameBuffer(&buffer) != S_OK ||
      info.frameBytes == 0 || info.frameBytes > subject.converted->Size()) {
    std::fprintf(stderr, "the filter captured no frame\n");
    return false;
  }
  if (std::memcmp(buffer, subject.converted->Address(), info.frameBytes) != 0) {
    std::fprintf(stderr, "the filter's frame differs from the converter's\n");
    return false;
  }
  return true;
}

// The graphs of the delivery table, measured as the filter's entries are: for
// each kind of source allocator, straight and through the filter.
bool MeasureDelivery(const BenchOptions& options, std::vector<DeliveryRow>* rows) {
  struct Choice {
    const char* name;
    TestAllocator allocator;
  };
  const Choice choices[] = {{"the downstream pin's", TestAllocator::kDownstream},
                            {"a platform allocator of its own", TestAllocator::kOwn}};
  std::vector<std::unique_ptr<CDeliveryGraph>> graphs;
  std::vector<BenchEntry> entries;
  const NominalSize tiny = {2, 2};
  for (const Choice& choice : choices) {
    for (const bool through : {false, true}) {
      graphs.push_back(std::make_unique<CDeliveryGraph>(through, choice.allocator));
      CDeliveryGraph* graph = graphs.back().get();
      if (!graph->Failure().empty()) {
        std::fprintf(stderr, "2x2 delivery: %s\n", graph->Failure().c_str());
        return false;
      }
      entries.push_back({RouteId::kYuy2ToRgb32, tiny, EntryRole::kOurs,
                         std::string(choice.name) + (through ? "|through" : "|straight"), 1, 1,
                         [graph](uint8_t*, const uint8_t*) { graph->Send(); }});
    }
  }
  const std::vector<BenchCase> cases = {{Temperature::kHot, true, {0, 0}}};
  const std::vector<BenchResult> results = RunBench(entries, cases, options);
  for (const std::unique_ptr<CDeliveryGraph>& graph : graphs) {
    if (graph->StreamFailure() != S_OK) {
      std::fprintf(stderr, "2x2 delivery answered %s\n", HresultText(graph->StreamFailure()).c_str());
      return false;
    }
  }
  for (const Choice& choice : choices) {
    DeliveryRow row = {choice.name, 0, 0};
    for (const BenchResult& result : results) {
      if (result.entry->form == std::string(choice.name) + "|straight") row.straightSeconds = result.medianSeconds;
      if (result.entry->form == std::string(choice.name) + "|through") row.throughSeconds = result.medianSeconds;
    }
    rows->push_back(row);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options;
  int cpu = -1;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (hasValue && std::strcmp(argv[i], "--rounds") == 0) {
      options.rounds = std::atoi(argv[++i]);
    } else if (hasValue && std::strcmp(argv[i], "--batch-ms") == 0) {
      options.batchSeconds = std::atof(argv[++i]) / 1000;
    } else if (hasValue && std::strcmp(argv[i], "--cpu") == 0) {
      cpu = std::atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (options.rounds < 1 || options.batchSeconds <= 0) return Usage();
  FailOnUnhandledFaults();
  CComApartment com;
  if (FAILED(com.Result())) {
    std::fprintf(stderr, "CoInitializeEx failed, hr %s\n", HresultText(com.Result()).c_str());
    return 1;
  }
  const int pinned = PinToOneCpu(cpu);
  if (pinned < 0) std::fprintf(stderr, "warning: could not pin the process to one CPU\n");

  const uint32_t cpuFeatures = DetectCpuFeatures();
  const uint32_t cpuExtensions = DetectCpuExtensions();
  const Input inputs[] = {{&MEDIASUBTYPE_YUY2, 16, RouteId::kYuy2ToRgb32, RouteId::kYuy2ToYuv420},
                          {&MEDIASUBTYPE_RGB24, 24, RouteId::kRgb24ToRgb32, RouteId::kRgb24ToYuv420}};
  const NominalSize sizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};
  std::vector<Subject> subjects;
  uint32_t seed = options.seed;
  for (const NominalSize size : sizes) {
    for (const Input& input : inputs) {
      for (const int32_t format : {kCaptureRgb32, kCaptureYuv420}) {
        Subject subject;
        subject.route = format == kCaptureRgb32 ? input.toRgb32 : input.toYuv420;
        subject.size = size;
        subject.captureFormat = format;
        subject.graph = std::make_unique<CFilterGraph>(
            *input.subtype, input.bitCount, size.width, size.height,
            format == kCaptureRgb32 ? FRAME_CAPTURE_RGB32 : FRAME_CAPTURE_YUV420, seed++);
        if (!subject.graph->Failure().empty()) {
          std::fprintf(stderr, "%s %dx%d: %s\n", RouteName(subject.route), size.width, size.height,
                       subject.graph->Failure().c_str());
          return 1;
        }
        subject.converted = std::make_unique<CaptureBuffer>();
        if (subject.converted->EnsureFor(subject.graph->InputType(), format) != S_OK) {
          std::fprintf(stderr, "no capture buffer for %s %dx%d\n", RouteName(subject.route), size.width, size.height);
          return 1;
        }
        subject.copy.assign(subject.graph->FrameBytes(), 0);
        subjects.push_back(std::move(subject));
      }
    }
  }

  std::vector<BenchEntry> entries;
  for (Subject& subject : subjects) AddEntries(subject, cpuFeatures, cpuExtensions, entries);
  const std::vector<BenchCase> cases = {{Temperature::kHot, true, {0, 0}}};
  const std::vector<BenchResult> results = RunBench(entries, cases, options);
  for (Subject& subject : subjects) {
    if (!SameWorkDone(subject)) {
      std::fprintf(stderr, "%s %dx%d: no figures\n", RouteName(subject.route), subject.size.width, subject.size.height);
      return 1;
    }
  }

  std::printf("Processor: %s; conversion forms chosen: %s.\n\n", ProcessorName().c_str(), ChosenForms().c_str());
  std::printf(
      "Median time per frame over %d rounds (each measurement once per round, in a fresh random order, as a "
      "batch of about %.1f ms after reading %llu MB of other memory and one untimed call), process pinned to CPU "
      "%d. Each graph holds one source sample and the filter one capture block, reused frame after frame as in "
      "a stream. The filter column is one IMemInputPin::Receive of a time-stamped sample on the filter's input "
      "pin, from the source pin's Deliver to its return: the frame is then readable through IFrameCapture, and "
      "the 1 x 1 output sample has been taken by the sink. The converter column is ConvertFrame, the dispatch the "
      "filter calls, on the same sample's bytes into a capture buffer of the bench's own; memcpy copies the "
      "sample's bytes (the C runtime's). The overhead is the filter's time beyond the converter's, in µs and as "
      "a share of the filter's time. An untimed sample is one the filter passes on without capturing it: the "
      "pins, the transform's output sample and the delivery downstream. The output allocator column is what the "
      "filter's output pin does with the allocator it gave the sink for every sample, alone: GetBuffer, then "
      "the sample's Release; the platform allocator column is the same turn of a platform memory allocator of "
      "the same properties.\n\n",
      options.rounds, options.batchSeconds * 1000, static_cast<unsigned long long>(options.settleBytes >> 20), pinned);
  std::printf("%s", FilterTable(results).c_str());

  std::vector<DeliveryRow> delivery;
  if (!MeasureDelivery(options, &delivery)) return 1;
  std::printf(
      "\nThe cost the filter adds to a source's delivery: a source of the bench's own delivering 2 x 2 YUY2 frames "
      "(GetDeliveryBuffer, filling, Deliver) to the platform's Null Renderer in a running graph without a clock, "
      "straight or through the filter, which captures each; the source takes its samples from the allocator the "
      "downstream pin offers (the Null Renderer's is the platform's, the filter's is ours), or from a platform "
      "allocator of its own, whatever is downstream.\n\n%s",
      DeliveryTable(delivery).c_str());
  return 0;
}
