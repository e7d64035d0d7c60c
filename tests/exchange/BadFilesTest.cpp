// The exchange readers given a folder, a named pipe or a device where a file belongs (an
// imported text file, an archive, a statistics file): a clear error naming it, no read that hangs
// or fills the memory, nothing written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/exchange/ExchangeFixtures.h"
#include "exchange/PatientImport.h"
#include "exchange/QuarnArchive.h"
#include "exchange/Statistics.h"
#include "model/Errors.h"

namespace {

using namespace exchange_test;

TEST(ExchangeBadFiles, AFolderAPipeOrADeviceIsRefusedByName) {
  const fs::path root = Scratch("bad-kinds");
  fs::create_directories(root / "folder");
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", root / "device");
  Settings to(root / "data", root / "xray", root / "photo", root / "model");
  struct Kind {
    const char* File;
    const char* Why;
  } kinds[] = {
      {"folder", "it is a folder, not a file"},
      {"pipe", "it is a named pipe, not a file"},
      {"device", "it is a device, not a file"},
  };
  struct Reader {
    const char* Name;
    std::function<void(const fs::path&)> Read;
  } readers[] = {
      {"Quarn2000 import", [](const fs::path& f) { ImportQuarn2000Patient(f, Schema(), nullptr); }},
      {"archive", [&](const fs::path& f) {
         TQuarnArchive archive(f);
         archive.Environment = to.Env;
         archive.ExtractArchive();
       }},
      {"statistics", [](const fs::path& f) { TStatistics("").ReadFile(f); }},
  };
  for (const Reader& reader : readers)
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(reader.Name) + " " + kind.File);
      const fs::path file = root / kind.File;
      try {
        reader.Read(file);
        ADD_FAILURE() << "read";
      } catch (const EFileError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(file.string()), std::string::npos) << what;
        EXPECT_NE(what.find(kind.Why), std::string::npos) << what;
      }
    }
  for (const char* folder : {"data", "xray", "photo", "model"}) EXPECT_FALSE(fs::exists(root / folder));
  fs::remove_all(root);
}

}  // namespace
