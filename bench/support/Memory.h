// What a benchmark reports of the process's memory.
#pragma once

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace bench {

// The resident set, in MB.
inline double ResidentMB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What the allocator has handed out and not had back, in MB: the blocks of its arenas and those
// it mapped on their own (the large ones). Beside the resident set it tells memory held from
// memory freed but kept by the allocator.
inline double HeapInUseMB() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

}  // namespace bench
