// One measured thing: a form of a route, or a peer (libyuv, memcpy) that does
// the same work on buffers of the same sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench_routes.h"

enum class EntryRole { kOurs, kLibyuv, kMemcpy };

using FrameCall = std::function<void(uint8_t* destination, const uint8_t* source)>;

struct BenchEntry {
  RouteId route;
  NominalSize size;
  EntryRole role;
  std::string form;  // the routine measured, as a reader would look it up
  uint32_t sourceBytes;
  uint32_t destinationBytes;
  FrameCall call;
};

// Every form of every route at every size, as the dispatch would call it.
void AddOurEntries(std::vector<BenchEntry>& entries);
// For each route and size, a memcpy whose source plus destination byte count
// equals the route's: (source + destination) / 2 bytes.
void AddMemcpyEntries(std::vector<BenchEntry>& entries);
#ifdef VK_BENCH_LIBYUV
// The libyuv function doing the same conversion, for each route that has one.
void AddLibyuvEntries(std::vector<BenchEntry>& entries);
#endif
