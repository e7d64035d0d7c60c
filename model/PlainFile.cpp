#include "model/PlainFile.h"

#include <sys/stat.h>

#include "model/Errors.h"

void CheckPlainFile(const std::filesystem::path& File) {
  struct stat status {};
  if (stat(File.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return;
  const char* what = S_ISDIR(status.st_mode)    ? "it is a folder, not a file"
                     : S_ISFIFO(status.st_mode) ? "it is a named pipe, not a file"
                     : S_ISSOCK(status.st_mode) ? "it is a socket, not a file"
                     : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "it is a device, not a file"
                                                                          : "it is not a file";
  throw EFileError("cannot read \"" + File.string() + "\": " + what);
}
