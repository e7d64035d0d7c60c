#include "model/PlainFile.h"

#include <sys/stat.h>

#include "model/Errors.h"

std::string NotPlainFileReason(const std::filesystem::path& File) {
  struct stat status {};
  if (stat(File.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {};
  return S_ISDIR(status.st_mode)                                ? "it is a folder, not a file"
         : S_ISFIFO(status.st_mode)                             ? "it is a named pipe, not a file"
         : S_ISSOCK(status.st_mode)                             ? "it is a socket, not a file"
         : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "it is a device, not a file"
                                                                : "it is not a file";
}

void CheckPlainFile(const std::filesystem::path& File) {
  if (const std::string why = NotPlainFileReason(File); !why.empty())
    throw EFileError("cannot read \"" + File.string() + "\": " + why);
}
