// Linked into every Windows test program, portable ones included: a fault on any
// thread of the program fails it, also one on a thread the test started.
#include "graph_helpers.h"

namespace {

const bool kFaultsFail = (FailOnUnhandledFaults(), true);

}  // namespace
