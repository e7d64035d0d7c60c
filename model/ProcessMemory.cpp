#include "model/ProcessMemory.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // Up to 64 MB freed at the top of the heap is kept; blocks up to 16 MB (a large patient's
  // node table and written text) are served from the heap rather than mapped and unmapped.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
#endif
}
