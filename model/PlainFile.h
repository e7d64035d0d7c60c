#pragma once
// Files read whole: only a plain file is read, so a folder, a named pipe or a device named as one
// gives a clear message instead of a read that never ends or never fills. Saves refuse them too.

#include <filesystem>
#include <string>

// Why File (or where its links lead) is not a plain file ("it is a named pipe, not a file");
// empty for a plain file and for a name where nothing is.
std::string NotPlainFileReason(const std::filesystem::path& File);

// Raises EFileError naming File when it (or where its links lead) is a folder, a named pipe, a
// device or a socket. A missing or unreadable file is left to the reading that follows.
void CheckPlainFile(const std::filesystem::path& File);
