#include "model/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/Errors.h"
#include "model/PlainFile.h"

namespace fs = std::filesystem;

namespace {

// A temporary older than this was left by an earlier run (a save that was killed); one made since
// may belong to a save of this program going on now.
const fs::file_time_type kProgramStart = fs::file_time_type::clock::now();

[[noreturn]] void Fail(const fs::path& file, const char* what, int error) {
  throw EFileError("cannot write \"" + file.string() + "\": " + what + ": " + std::strerror(error));
}

// What mkstemp puts after the prefix.
constexpr std::size_t kUniqueLength = 6;

// The marker makes the name one the program alone gives: the sweep removes no file of the user's.
constexpr std::string_view kMarker = ".quarn4-save-";
// The digest that stands for the rest of a name cut short: "~" and eight hex digits.
constexpr std::size_t kDigestLength = 9;
// The shortest temporary's name: ".", the digest, the marker and the unique part.
constexpr std::size_t kShortestTemporary = 1 + kDigestLength + kMarker.size() + kUniqueLength;

// FNV-1a, folded to 32 bits: two long names that begin alike still get temporaries of their own.
std::string Digest(std::string_view Name) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : Name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char text[kDigestLength + 1];
  std::snprintf(text, sizeof text, "~%08x", static_cast<unsigned>((h >> 32) ^ h));
  return std::string(text, kDigestLength);
}

// The start of the temporaries' names for a file named Name, in a folder whose names may have
// Room bytes: ".NAME.quarn4-save-", or, when that leaves no room for the unique part, the name
// cut between two characters and the digest of the whole name in place of the rest (a name of
// 255 bytes gets ".NAME-START~1a2b3c4d.quarn4-save-").
std::string TemporaryPrefix(const std::string& Name, std::size_t Room) {
  if (1 + Name.size() + kMarker.size() + kUniqueLength <= Room) return "." + Name + std::string(kMarker);
  std::size_t cut = Room - kShortestTemporary;
  while (cut > 0 && (static_cast<unsigned char>(Name[cut]) & 0xC0) == 0x80) --cut;
  return "." + Name.substr(0, cut) + Digest(Name) + std::string(kMarker);
}

bool IsTemporaryName(const std::string& Name, const std::string& Prefix) {
  if (Name.size() != Prefix.size() + kUniqueLength || Name.compare(0, Prefix.size(), Prefix) != 0) return false;
  for (std::size_t i = Prefix.size(); i < Name.size(); ++i) {
    const char c = Name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Once a run for each file: later temporaries of this run are its own and are removed by it.
void RemoveStaleTemporaries(const fs::path& Folder, const std::string& Prefix) {
  static std::mutex guard;
  static std::set<fs::path> swept;
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (!swept.insert(Folder / Prefix).second) return;
  }
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsTemporaryName(it->path().filename().string(), Prefix)) continue;
    std::error_code entryError;
    if (!fs::is_regular_file(fs::symlink_status(it->path(), entryError))) continue;
    const fs::file_time_type written = fs::last_write_time(it->path(), entryError);
    if (!entryError && written < kProgramStart) fs::remove(it->path(), entryError);
  }
}

// Where File's symbolic links lead, each one's target taken relative to the link's folder; File
// itself when it is no link. A link that leads nowhere gives the file it names, to be made.
fs::path LinkTarget(const fs::path& File) {
  fs::path at = File;
  for (int links = 0;; ++links) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
    if (links == 40) throw EFileError("cannot write \"" + File.string() + "\": its symbolic links lead round in a circle");
    const fs::path next = fs::read_symlink(at, ec);
    if (ec) throw EFileError("cannot write \"" + File.string() + "\": its symbolic link cannot be read: " + ec.message());
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
}

bool IsReadOnly(const fs::path& File, const struct stat& Status) {
  if (!S_ISREG(Status.st_mode)) return false;
  if ((Status.st_mode & 0222) == 0) return true;  // the superuser, whom access() lets through
  return access(File.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

// Why the folder a file would be written in cannot hold it; empty when it is a folder. A folder
// that is missing is named, or the file that stands where one of its folders would be.
std::string FolderProblem(const fs::path& Folder) {
  struct stat status {};
  if (stat(Folder.c_str(), &status) == 0)
    return S_ISDIR(status.st_mode) ? std::string() : "\"" + Folder.string() + "\" is a file, not a folder";
  for (fs::path above = Folder.parent_path(); !above.empty() && above != above.parent_path(); above = above.parent_path())
    if (stat(above.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return "\"" + above.string() + "\" is a file, not a folder";
      break;
    }
  return "the folder \"" + Folder.string() + "\" does not exist";
}

std::size_t NameMax(const fs::path& Folder) {
  const long n = pathconf(Folder.c_str(), _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : 255;
}

}  // namespace

bool FileIsReadOnly(const fs::path& File) {
  struct stat status {};
  return stat(File.c_str(), &status) == 0 && IsReadOnly(File, status);
}

TAtomicFile::TAtomicFile(const fs::path& File, ELinks Links)
    : FFile(Links == ELinks::Follow ? LinkTarget(File) : File) {
  const auto refuse = [&](const std::string& Why) {
    // Through a link the message says where it led.
    const std::string via = FFile == File ? "" : " (its link leads to \"" + FFile.string() + "\")";
    throw EFileError("cannot write \"" + File.string() + "\": " + Why + via);
  };
  const fs::path folder = FFile.has_parent_path() ? FFile.parent_path() : fs::path(".");
  const std::string name = FFile.filename().string();
  if (name.empty() || name == "." || name == "..") refuse("it names a folder, not a file");
  struct stat old {};
  bool exists = lstat(FFile.c_str(), &old) == 0;
  if (exists && S_ISLNK(old.st_mode)) exists = false;  // a link replaced by the file (ELinks::Replace)
  else if (exists && !S_ISREG(old.st_mode)) refuse(NotPlainFileReason(FFile));
  if (const std::string problem = FolderProblem(folder); !problem.empty()) refuse(problem);
  const std::size_t nameMax = NameMax(folder);
  if (name.size() > nameMax)
    refuse("its name is " + std::to_string(name.size()) + " bytes long, more than the " + std::to_string(nameMax) +
           " a file name may have there");
  // The temporary's whole path must fit in PATH_MAX with its terminating NUL.
  const std::size_t folderPath = folder.string().size() + 1;
  if (folderPath + kShortestTemporary >= PATH_MAX) refuse("the path of its folder is too long");
  if (exists && IsReadOnly(FFile, old)) refuse("the file is read-only");
  const std::string prefix = TemporaryPrefix(name, std::min(nameMax, PATH_MAX - 1 - folderPath));
  RemoveStaleTemporaries(folder, prefix);
  std::string pattern = (folder / (prefix + std::string(kUniqueLength, 'X'))).string();
  FDescriptor = mkstemp(pattern.data());
  if (FDescriptor < 0) Fail(File, "temporary file", errno);
  FTemporary = pattern;
  if (exists) fchmod(FDescriptor, old.st_mode & 07777);
  else fchmod(FDescriptor, 0666 & ~[] { mode_t m = umask(0); umask(m); return m; }());
}

TAtomicFile::~TAtomicFile() {
  if (FDescriptor >= 0) close(FDescriptor);
  if (!FTemporary.empty()) unlink(FTemporary.c_str());
}

void TAtomicFile::Abandon(const char* What) {
  const int error = errno;
  if (FDescriptor >= 0) close(FDescriptor);
  FDescriptor = -1;
  unlink(FTemporary.c_str());
  FTemporary.clear();
  Fail(FFile, What, error);
}

void TAtomicFile::WriteAt(std::uint64_t Offset, std::string_view Bytes) {
  if (FDescriptor < 0) {
    errno = EBADF;
    Abandon("write");
  }
  for (std::size_t done = 0; done < Bytes.size();) {
    const ssize_t n = pwrite(FDescriptor, Bytes.data() + done, Bytes.size() - done, off_t(Offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Abandon("write");
    }
    done += static_cast<std::size_t>(n);
  }
  if (Offset + Bytes.size() > FEnd) FEnd = Offset + Bytes.size();
}

void TAtomicFile::Write(std::string_view Bytes) { WriteAt(FEnd, Bytes); }

void TAtomicFile::Resize(std::uint64_t Size) {
  if (FDescriptor < 0 || ftruncate(FDescriptor, off_t(Size)) != 0) Abandon("write");
  FEnd = Size;
}

void TAtomicFile::Commit() {
  if (FDescriptor < 0) {
    errno = EBADF;
    Abandon("write");
  }
  if (fsync(FDescriptor) != 0) Abandon("flush");
  const int fd = FDescriptor;
  FDescriptor = -1;
  if (close(fd) != 0) Abandon("close");
  if (rename(FTemporary.c_str(), FFile.c_str()) != 0) Abandon("rename");
  FTemporary.clear();
}

void WriteFileAtomically(const fs::path& file, std::string_view bytes) {
  TAtomicFile out(file);
  out.Write(bytes);
  out.Commit();
}
