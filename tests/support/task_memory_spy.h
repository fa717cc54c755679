// COM task memory (CoTaskMemAlloc, and so every media type's format block) whose
// freed blocks fault: a malloc spy places each block it sees allocated at the end
// of pages of its own, just before a guard page, and a free revokes those pages
// instead of handing them back (under Wine freed task memory otherwise stays
// readable, so a reader still holding a freed format block reads stale bytes and
// no test notices). A test may also revoke a block still in use that nothing is
// meant to read any more, so that the first reader faults at once.
//
// The spy is process-wide. ScopedTaskMemorySpy arms it for its own life: install
// it after COM is initialized and before the objects under test are made. Blocks
// allocated while it is armed stay the spy's until they are freed, even after it
// is disarmed (COM keeps the spy registered until then); blocks allocated while it
// is disarmed are the heap's as usual.
#pragma once

#ifdef _WIN32

#include <windows.h>

class ScopedTaskMemorySpy {
 public:
  ScopedTaskMemorySpy();
  ~ScopedTaskMemorySpy();
  ScopedTaskMemorySpy(const ScopedTaskMemorySpy&) = delete;
  ScopedTaskMemorySpy& operator=(const ScopedTaskMemorySpy&) = delete;

  // Whether COM took the spy: without it, freed task memory does not fault.
  bool Armed() const { return m_armed; }
  // Makes the task memory block at `block`, allocated while the spy was armed and
  // not yet freed, fault on every read or write from now on; freeing it stays
  // allowed. False for a block the spy does not hold.
  bool RevokeInUse(const void* block);

 private:
  bool m_armed = false;
};

#endif  // _WIN32
