// Checks where the configuration file is found and made (redirection file, common folder, user
// name), that a user's file is kept, and that it is rewritten, atomically, only after an upgrade
// and never when its mode makes it read-only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/TempFolder.h"
#include "app/logic/Configuration.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/XMLNode.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefault = "<Environment Version=\"2.7\"><Main/></Environment>";
constexpr std::string_view kOld =
    "<Environment Version=\"2.6\"><Main/><Stage/><View/><Simulation><TreatmentScenarios/></Simulation></Environment>";

struct Installation {
  TempFolder Root;
  fs::path Program = Root / "program";
  fs::path Common = Root / "xdg";
  Installation() { WriteText(Program / "Quarn.cfg", kDefault); }
  fs::path CommonFile(const std::string& name) const { return Common / "Quarn" / "Quarn4" / name; }
};

ino_t Inode(const fs::path& file) {
  struct stat s {};
  stat(file.c_str(), &s);
  return s.st_ino;
}

}  // namespace

TEST(ConfigurationLocation, FirstStartCopiesTheDefaultIntoTheCommonFolder) {
  Installation inst;
  EXPECT_EQ(LocateEnvironmentFile(inst.Program, inst.Common, ""), inst.CommonFile("Quarn.cfg"));
  EXPECT_EQ(ReadText(inst.CommonFile("Quarn.cfg")), kDefault);
  // The user's file sits in the same folder under its own name.
  EXPECT_EQ(LocateEnvironmentFile(inst.Program, inst.Common, "anna"), inst.CommonFile("Quarn_anna.cfg"));
  EXPECT_EQ(ReadText(inst.CommonFile("Quarn_anna.cfg")), kDefault);
  // No temporary file of the copies is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(inst.CommonFile("").parent_path()), fs::directory_iterator()), 2);
}

TEST(ConfigurationLocation, RedirectionFileNamesTheFolderWithOrWithoutItsSeparator) {
  for (const std::string end : {"", "/", "\r\n", "/\r\nignored line\n"}) {
    Installation inst;
    const fs::path folder = inst.Root / "shared" / "cfg";
    WriteText(inst.Program / "Quarn_cfg_path.cfg", folder.string() + end);
    EXPECT_EQ(LocateEnvironmentFile(inst.Program, inst.Common, "bo"), folder / "Quarn_bo.cfg") << end;
    EXPECT_EQ(ReadText(folder / "Quarn_bo.cfg"), kDefault);
    EXPECT_FALSE(fs::exists(inst.Common)) << "the common folder is not consulted";
  }
}

TEST(ConfigurationLocation, ExistingUserFileIsKept) {
  Installation inst;
  WriteText(inst.CommonFile("Quarn_anna.cfg"), "<Environment Version=\"2.7\"><Main>mine</Main></Environment>");
  EXPECT_EQ(LocateEnvironmentFile(inst.Program, inst.Common, "anna"), inst.CommonFile("Quarn_anna.cfg"));
  EXPECT_EQ(ReadText(inst.CommonFile("Quarn_anna.cfg")), "<Environment Version=\"2.7\"><Main>mine</Main></Environment>");
}

TEST(ConfigurationLocation, FailedCopyFallsBackToTheInstallationFile) {
  {
    Installation inst;
    WriteText(inst.Common, "a file where the folder should be");
    EXPECT_EQ(LocateEnvironmentFile(inst.Program, inst.Common, ""), inst.Program / "Quarn.cfg");
  }
  {
    Installation inst;  // the redirection names a folder that cannot be made
    WriteText(inst.Root / "blocker", "x");
    WriteText(inst.Program / "Quarn_cfg_path.cfg", (inst.Root / "blocker" / "cfg").string());
    EXPECT_EQ(LocateEnvironmentFile(inst.Program, inst.Common, ""), inst.Program / "Quarn.cfg");
  }
  {
    Installation inst;  // no common folder on this platform
    EXPECT_EQ(LocateEnvironmentFile(inst.Program, "", ""), inst.Program / "Quarn.cfg");
  }
}

TEST(ConfigurationLocation, UserNamesThatLeaveTheFolderAreRefused) {
  for (const std::string& user : std::vector<std::string>{"../x", "a/b", "a\\b", "..", "x..y", "tab\tname", std::string("nul\0x", 5),
                                 std::string("esc\x1b", 4), "line\n"}) {
    Installation inst;
    EXPECT_FALSE(IsAcceptableUserName(user));
    try {
      LocateEnvironmentFile(inst.Program, inst.Common, user);
      ADD_FAILURE() << "accepted " << user;
    } catch (const EQuarnError& error) {
      EXPECT_NE(std::string(error.what()).find("user name"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(inst.Common)) << "nothing is written for " << user;
  }
  for (const std::string user : {"anna", "Dr. Berg", "o'neil", "Søren"}) EXPECT_TRUE(IsAcceptableUserName(user)) << user;
}

TEST(ConfigurationFile, RewrittenOnlyAfterAnUpgradeAndAtomically) {
  TempFolder folder;
  const fs::path file = folder / "Quarn.cfg";
  WriteText(file, kOld);
  chmod(file.c_str(), 0640);
  const ino_t before = Inode(file);
  TLoadedEnvironment loaded = LoadEnvironmentFile(file);
  EXPECT_TRUE(UpgradeEnvironment(loaded.Environment, file));
  EXPECT_NE(ReadText(file).find("Version=\"2.7\""), std::string::npos);
  EXPECT_NE(Inode(file), before) << "a new file renamed over the old one";
  struct stat s {};
  stat(file.c_str(), &s);
  EXPECT_EQ(s.st_mode & 0777, 0640u) << "the file keeps its mode";
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

  // Already current: nothing is written.
  const std::string current = ReadText(file);
  const ino_t upgraded = Inode(file);
  TLoadedEnvironment again = LoadEnvironmentFile(file);
  EXPECT_FALSE(UpgradeEnvironment(again.Environment, file));
  EXPECT_EQ(ReadText(file), current);
  EXPECT_EQ(Inode(file), upgraded);
}

TEST(ConfigurationFile, ReadOnlyByItsModeIsUpgradedInMemoryOnly) {
  TempFolder folder;
  const fs::path file = folder / "Quarn.cfg";
  WriteText(file, kOld);
  chmod(file.c_str(), 0444);  // root could still write it: the mode decides
  EXPECT_TRUE(IsReadOnlyFile(file));
  TLoadedEnvironment loaded = LoadEnvironmentFile(file);
  EXPECT_FALSE(UpgradeEnvironment(loaded.Environment, file));
  EXPECT_EQ(loaded.Environment->Attribute("Version"), "2.7");
  EXPECT_EQ(ReadText(file), kOld);

  EXPECT_TRUE(IsReadOnlyFile(folder / "missing.cfg")) << "a file whose mode cannot be read";
  chmod(file.c_str(), 0200);
  EXPECT_FALSE(IsReadOnlyFile(file));
}

TEST(ConfigurationFile, MalformedFileRaisesNamingIt) {
  TempFolder folder;
  WriteText(folder / "Quarn.cfg", "<Environment><Main></Environment>");
  try {
    LoadEnvironmentFile(folder / "Quarn.cfg");
    FAIL();
  } catch (const EXMLParseError& error) {
    EXPECT_NE(std::string(error.what()).find((folder / "Quarn.cfg").string()), std::string::npos);
  }
  EXPECT_THROW(LoadEnvironmentFile(folder / "none.cfg"), EFileError);
}
