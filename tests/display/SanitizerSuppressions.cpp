// Leaks of the font configuration and D-Bus libraries that Qt keeps for the process's lifetime are not ours.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus\n"; }
