#pragma once
// How the process's allocator treats freed memory.

// Freed memory stays with the process for the next allocation instead of going back to the
// system at once, and large blocks come from the same pool. Opening a patient allocates and
// frees a few megabytes; handed back each time, every page would be faulted in again on the
// next opening, which on a virtual machine costs more than the recomputation. Called once at
// start-up, before the first document is made.
void KeepFreedMemoryForReuse();
