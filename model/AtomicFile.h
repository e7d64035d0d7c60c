#pragma once
// Writing the files a user owns so that a failed write never damages the old file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// What a save does with a symbolic link standing at the file's name.
enum class ELinks {
  Follow,   // the file the link leads to is replaced (a user's own saves)
  Replace,  // the link itself is replaced by the file, never written through (archive members)
};

// A file being replaced: its new content goes to a temporary file ".NAME.quarn4-save-XXXXXX"
// beside it, which Commit flushes to disk and renames over it. Until then the old file stays as it
// was; a temporary that is not committed is removed. A File that is a symbolic link is not
// replaced: the file it leads to is, its temporary beside that file (unless Links is Replace).
// A name too long to leave room for the temporary's marker gives a temporary named after the
// name's start and a digest of the whole name, so any name the folder can hold can be saved.
class TAtomicFile {
public:
  // Makes the temporary file, first removing File's own temporaries that a save killed before
  // this program started left behind (only names of that form: a user's ".NAME.backup" stays).
  // Raises EFileError naming File, writing nothing, when File (or where its links lead) is a
  // folder, a named pipe, a device or a socket, when its folder does not exist (naming that
  // folder), when its name is longer than the folder allows, when it is read-only, or when the
  // temporary cannot be made.
  explicit TAtomicFile(const std::filesystem::path& File, ELinks Links = ELinks::Follow);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Appends Bytes after the end of what was written so far.
  void Write(std::string_view Bytes);
  // Writes Bytes at Offset; a gap before it stays a hole that reads as zeros and takes no room.
  void WriteAt(std::uint64_t Offset, std::string_view Bytes);
  // Sets the length: beyond what was written the file ends in a hole.
  void Resize(std::uint64_t Size);
  // Flushes the temporary and renames it over File, keeping an existing file's permissions.
  void Commit();

  const std::filesystem::path& TemporaryPath() const { return FTemporary; }
  // The file replaced: File, or where its symbolic links lead.
  const std::filesystem::path& Target() const { return FFile; }

private:
  [[noreturn]] void Abandon(const char* What);
  std::filesystem::path FFile;
  std::filesystem::path FTemporary;
  int FDescriptor = -1;
  std::uint64_t FEnd = 0;
};

// True when File is a file whose permissions forbid writing it, for the superuser too: such a file
// is not replaced, as an editor would not replace it.
bool FileIsReadOnly(const std::filesystem::path& File);

// Writes Bytes to File through a TAtomicFile. On failure raises EFileError and leaves any old File
// untouched.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);
