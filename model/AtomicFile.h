#pragma once
// Writing the files a user owns so that a failed write never damages the old file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// A file being replaced: its new content goes to a temporary file ".NAME.quarn4-save-XXXXXX"
// beside it, which Commit flushes to disk and renames over it. Until then the old file stays as it
// was; a temporary that is not committed is removed. A File that is a symbolic link is not
// replaced: the file it leads to is, its temporary beside that file.
class TAtomicFile {
public:
  // Makes the temporary file, first removing File's own temporaries that a save killed before
  // this program started left behind (only names of that form: a user's ".NAME.backup" stays).
  // Raises EFileError, writing nothing, when File is read-only or the temporary cannot be made.
  explicit TAtomicFile(const std::filesystem::path& File);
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

// How many characters a temporary's name has more than the name of its file.
constexpr std::size_t kTemporaryNameExtra = std::char_traits<char>::length("..quarn4-save-XXXXXX");

// True when File is a file whose permissions forbid writing it, for the superuser too: such a file
// is not replaced, as an editor would not replace it.
bool FileIsReadOnly(const std::filesystem::path& File);

// Writes Bytes to File through a TAtomicFile. On failure raises EFileError and leaves any old File
// untouched.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);
