#include "cpu_pinning.h"

#ifdef _WIN32
#include <windows.h>

int PinToOneCpu(int cpu) {
  DWORD_PTR processMask = 0;
  DWORD_PTR systemMask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) || processMask == 0) return -1;
  if (cpu < 0) {
    for (cpu = static_cast<int>(sizeof(DWORD_PTR) * 8) - 1; !(processMask & (DWORD_PTR{1} << cpu)); --cpu) {
    }
  }
  if (cpu >= static_cast<int>(sizeof(DWORD_PTR) * 8) || !(processMask & (DWORD_PTR{1} << cpu))) return -1;
  return SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR{1} << cpu) ? cpu : -1;
}

#else
#include <sched.h>

int PinToOneCpu(int cpu) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) == 0) return -1;
  if (cpu < 0) {
    for (cpu = CPU_SETSIZE - 1; !CPU_ISSET(cpu, &allowed); --cpu) {
    }
  }
  if (cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof(one), &one) == 0 ? cpu : -1;
}

#endif
