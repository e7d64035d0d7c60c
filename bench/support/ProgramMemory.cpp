// Runs before any benchmark: the allocator set up as the program's main sets it up.
#include "model/ProcessMemory.h"

namespace {
const bool kProgramMemory = (KeepFreedMemoryForReuse(), true);
}  // namespace
