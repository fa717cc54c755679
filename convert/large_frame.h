// When a converter into the planar format sends its stores past the caches.
#pragma once

#include <cstdint>

// Planes of this size or more outgrow a core's own cache before anyone reads them,
// so their stores are better sent past the caches: that saves reading every
// destination line from memory before overwriting it. Smaller frames keep
// ordinary stores, which leave them cached for the reader.
constexpr uint64_t kLargeFramePlaneBytes = 2u << 20;
