// Keeps the bench on one core, so that migrations and a second core's cache do
// not blur the figures.
#pragma once

// Pins the process to `cpu`, or to the highest-numbered CPU it may use when `cpu`
// is negative. Returns the CPU pinned to, or -1 when pinning failed.
int PinToOneCpu(int cpu);
