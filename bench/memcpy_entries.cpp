#include <cstring>

#include "bench_entries.h"

void AddMemcpyEntries(std::vector<BenchEntry>& entries) {
  std::vector<BenchEntry> peers;
  for (RouteId route : AllRoutes()) {
    for (NominalSize size : NominalSizesOf(route)) {
      const RouteFrame frame = FrameOf(route, size);
      const uint32_t bytes = static_cast<uint32_t>((uint64_t{frame.sourceBytes} + frame.destinationBytes) / 2);
      const FrameCall call = [bytes](uint8_t* destination, const uint8_t* source) {
        std::memcpy(destination, source, bytes);
      };
      peers.push_back({route, size, EntryRole::kMemcpy, "memcpy", bytes, bytes, call});
    }
  }
  entries.insert(entries.end(), peers.begin(), peers.end());
}
