// A deadline for every case of a test program whose steps could hang where no
// step's own watchdog reaches: a sender blocked in a graph, a future whose
// destructor waits for a stranded thread, a child process that never ends. A
// case that does not end in time ends the program with a failure naming it,
// well before CTest's own limit would kill the program without a word.
//
// A test program puts its cases under it with one line at namespace scope:
//   const bool kCasesWatched = WatchEveryCase(std::chrono::seconds(120));
#pragma once

#include <chrono>

// Arms a watchdog of `limit` at the start of every case and disarms it at its
// end. Returns true, for the line above.
bool WatchEveryCase(std::chrono::seconds limit);
