/*
 * Makes deep copies of media types and hands them out by shared reference. Make puts the object
 * and its format bytes into one block, and the deleter it attaches destroys the object and frees
 * the block when the last reference goes. The snapshot's mutex guards only the pointer, since a
 * copy's contents stay fixed.
 */
#include "media_type_snapshot.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// The copy's header, rounded up so that the format block behind it keeps the
// alignment its records need.
constexpr size_t kHeaderBytes = (sizeof(AM_MEDIA_TYPE) + 15) / 16 * 16;

}  // namespace

// Remembers the BlockMemory that supplied the block and the size asked for, so that Free gets the
// same pair. The destructor is called by hand because the object was built with placement new.
struct MediaTypeCopy::Release {
  BlockMemory* memory;
  size_t bytes;
  void operator()(const MediaTypeCopy* copy) const {
    copy->~MediaTypeCopy();
    memory->Free(const_cast<MediaTypeCopy*>(copy), bytes);
  }
};

MediaTypeCopy::MediaTypeCopy(const AM_MEDIA_TYPE& type) : m_type(type) {
  static_assert(kHeaderBytes >= sizeof(MediaTypeCopy), "the copy's header holds the object");
  const bool hasFormat = type.cbFormat != 0 && type.pbFormat != nullptr;
  m_type.cbFormat = hasFormat ? type.cbFormat : 0;
  // The member-wise copy still holds the source's pointer, so it is redirected to the bytes behind
  // this object before the format is copied there.
  m_type.pbFormat = hasFormat ? reinterpret_cast<BYTE*>(this) + kHeaderBytes : nullptr;
  if (hasFormat) std::memcpy(m_type.pbFormat, type.pbFormat, type.cbFormat);
  HoldUnknown(m_type.pUnk);
}

MediaTypeCopy::~MediaTypeCopy() { ReleaseUnknown(m_type.pUnk); }

std::shared_ptr<const MediaTypeCopy> MediaTypeCopy::Make(const AM_MEDIA_TYPE& type) {
  // Must agree with the constructor on when there is a format: a null pointer counts as no bytes,
  // whatever length the type states.
  const size_t formatBytes = type.pbFormat != nullptr ? type.cbFormat : 0;
  const size_t bytes = kHeaderBytes + formatBytes;
  BlockMemory& memory = CurrentBlockMemory();
  void* const block = memory.Allocate(bytes);
  if (block == nullptr) return nullptr;
  const MediaTypeCopy* const copy = new (block) MediaTypeCopy(type);
  try {
    return std::shared_ptr<const MediaTypeCopy>(copy, Release{&memory, bytes});
  } catch (const std::bad_alloc&) {
    // shared_ptr has already run the deleter on the copy.
    return nullptr;
  }
}

bool MediaTypeCopy::SameAs(const AM_MEDIA_TYPE& type) const {
  if (!IsEqualGUID(m_type.majortype, type.majortype) || !IsEqualGUID(m_type.subtype, type.subtype) ||
      !IsEqualGUID(m_type.formattype, type.formattype) || m_type.cbFormat != type.cbFormat) {
    return false;
  }
  // Both lengths are zero here, so the pointers are not looked at.
  if (m_type.cbFormat == 0) return true;
  if (type.pbFormat == nullptr) return false;
  return std::memcmp(m_type.pbFormat, type.pbFormat, m_type.cbFormat) == 0;
}

SharedMediaType MediaTypeSnapshot::Get() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_current;
}

void MediaTypeSnapshot::Replace(SharedMediaType next) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_current.swap(next);
  }
  // `next` now holds the replaced copy; it goes here, unlocked.
}
