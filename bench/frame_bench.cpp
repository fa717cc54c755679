// Times every route of the conversion dispatch and the frame copies beside memcpy
// and (natively) libyuv, and prints a Markdown table.
//
// frame_bench [--rounds N] [--batch-ms MS] [--cold-mb MB] [--settle-mb MB] [--cpu N]
//             [--case cold|hot[:WxH]]... [--only TEXT]...
// Without --case: cold and hot at every size. --only keeps the entries whose form
// names contain one of the texts (e.g. "memcpy" to look at a peer alone).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_entries.h"
#include "bench_runner.h"
#include "cpu_pinning.h"
#include "results_table.h"

namespace {

bool ParseCase(const char* text, BenchCase* benchCase) {
  const std::string value = text;
  const std::string temperature = value.substr(0, value.find(':'));
  if (temperature != "cold" && temperature != "hot") return false;
  benchCase->temperature = temperature == "cold" ? Temperature::kCold : Temperature::kHot;
  benchCase->everySize = value.find(':') == std::string::npos;
  benchCase->size = {0, 0};
  return benchCase->everySize || std::sscanf(value.c_str() + temperature.size() + 1, "%dx%d", &benchCase->size.width,
                                             &benchCase->size.height) == 2;
}

int Usage() {
  std::fprintf(stderr,
               "usage: frame_bench [--rounds N] [--batch-ms MS] [--cold-mb MB] [--settle-mb MB] [--cpu N] "
               "[--case cold|hot[:WxH]]... [--only TEXT]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options;
  std::vector<BenchCase> cases;
  std::vector<std::string> only;
  int cpu = -1;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (hasValue && std::strcmp(argv[i], "--rounds") == 0) {
      options.rounds = std::atoi(argv[++i]);
    } else if (hasValue && std::strcmp(argv[i], "--batch-ms") == 0) {
      options.batchSeconds = std::atof(argv[++i]) / 1000;
    } else if (hasValue && std::strcmp(argv[i], "--cold-mb") == 0) {
      options.coldBytes = static_cast<uint64_t>(std::atoi(argv[++i])) << 20;
    } else if (hasValue && std::strcmp(argv[i], "--settle-mb") == 0) {
      options.settleBytes = static_cast<uint64_t>(std::atoi(argv[++i])) << 20;
    } else if (hasValue && std::strcmp(argv[i], "--cpu") == 0) {
      cpu = std::atoi(argv[++i]);
    } else if (hasValue && std::strcmp(argv[i], "--only") == 0) {
      only.push_back(argv[++i]);
    } else if (hasValue && std::strcmp(argv[i], "--case") == 0) {
      BenchCase benchCase;
      if (!ParseCase(argv[++i], &benchCase)) return Usage();
      cases.push_back(benchCase);
    } else {
      return Usage();
    }
  }
  if (options.rounds < 1 || options.batchSeconds <= 0 || options.coldBytes == 0) return Usage();
  if (cases.empty()) cases = {{Temperature::kCold, true, {0, 0}}, {Temperature::kHot, true, {0, 0}}};

  const int pinned = PinToOneCpu(cpu);
  if (pinned < 0) std::fprintf(stderr, "warning: could not pin the process to one CPU\n");

  std::vector<BenchEntry> entries;
  AddOurEntries(entries);
#ifdef VK_BENCH_LIBYUV
  AddLibyuvEntries(entries);
#endif
  AddMemcpyEntries(entries);
  if (!only.empty()) {
    const auto unwanted = [&only](const BenchEntry& entry) {
      for (const std::string& text : only) {
        if (entry.form.find(text) != std::string::npos) return false;
      }
      return true;
    };
    entries.erase(std::remove_if(entries.begin(), entries.end(), unwanted), entries.end());
  }
  const std::vector<BenchResult> results = RunBench(entries, cases, options);

  std::printf(
      "Median time per frame over %d rounds (each entry once per round, in a fresh random order, as a batch "
      "of about %.1f ms after reading %llu MB of other memory, so that no batch pays for writing back what "
      "the one before left in the caches, and, when hot, one untimed call), process pinned to CPU %d. Cold "
      "rotates through %llu MB of buffer sets, hot reuses one set. Sources start at a page boundary, "
      "destinations 2048 bytes into a page. A ratio is our time divided by the peer's (below 1: ours is "
      "faster). The memcpy peer is the C runtime's own memcpy (glibc's, or msvcrt's under Wine), called by the "
      "process at run time, and moves (source bytes + destination bytes) / 2, so that it reads and writes as "
      "many bytes as the route does.\n\n",
      options.rounds, options.batchSeconds * 1000, static_cast<unsigned long long>(options.settleBytes >> 20), pinned,
      static_cast<unsigned long long>(options.coldBytes >> 20));
  std::printf("%s", MarkdownTable(results, cases).c_str());
  return 0;
}
