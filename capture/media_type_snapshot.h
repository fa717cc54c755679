// The input connection type as the capture core reads it. A live format change
// or a type attached to a sample replaces it on one thread while the streaming
// thread converts a frame with it and the pins answer type questions from it on
// others. Each reader takes a reference to an immutable copy and works with that
// copy for as long as it needs it; a replacement only swaps the reference, so it
// never waits for a reader, and the copy it replaced is freed when its last
// reader lets go.
#pragma once

#include <memory>
#include <mutex>

#include "block_memory.h"
#include "platform_types.h"

// A deep copy of one media type, format block included, in a single block of
// BlockMemory. It never changes after it is made.
class MediaTypeCopy {
 public:
  // Null when the block cannot be had.
  static std::shared_ptr<const MediaTypeCopy> Make(const AM_MEDIA_TYPE& type);

  const AM_MEDIA_TYPE& Type() const { return m_type; }
  // Same major type, subtype, format type and format bytes, as pins compare types.
  bool SameAs(const AM_MEDIA_TYPE& type) const;

  MediaTypeCopy(const MediaTypeCopy&) = delete;
  MediaTypeCopy& operator=(const MediaTypeCopy&) = delete;

 private:
  explicit MediaTypeCopy(const AM_MEDIA_TYPE& type);
  ~MediaTypeCopy();
  struct Release;

  AM_MEDIA_TYPE m_type;  // pbFormat points just behind this object, into the same block
};

using SharedMediaType = std::shared_ptr<const MediaTypeCopy>;

class MediaTypeSnapshot {
 public:
  // The type in force, or null while there is none. The lock is held only to
  // take the reference.
  SharedMediaType Get() const;
  // `next` is in force for every Get that follows; the replaced copy is
  // released outside the lock. Null clears the snapshot.
  void Replace(SharedMediaType next);

 private:
  mutable std::mutex m_lock;
  SharedMediaType m_current;
};
