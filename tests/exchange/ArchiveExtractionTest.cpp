// Archive extraction of members that are large, sparse or badly placed: members are streamed to
// their files (a sparse member keeps its length and its holes), a link already in a target folder
// cannot lead a member out of it, a link, named pipe or device at a member's own name is never
// written through, and a name too long to write, or a file in the way, refuses the whole archive
// before anything is written.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/exchange/ExchangeFixtures.h"
#include "exchange/QuarnArchive.h"
#include "model/Errors.h"

namespace {

using namespace exchange_test;

// Runs GNU tar in Folder; the archive's members are named as given.
void Tar(const fs::path& Archive, const fs::path& Folder, const std::string& Options, const std::vector<std::string>& Names) {
  std::string command = "tar " + Options + " -cf '" + Archive.string() + "' -C '" + Folder.string() + "'";
  for (const std::string& name : Names) command += " '" + name + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string ReadAt(const fs::path& File, std::uintmax_t Offset, std::size_t Size) {
  std::ifstream in(File, std::ios::binary);
  in.seekg(std::streamoff(Offset));
  std::string bytes(Size, '\0');
  in.read(bytes.data(), std::streamsize(Size));
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

std::uintmax_t AllocatedBytes(const fs::path& File) {
  struct stat st {};
  stat(File.c_str(), &st);
  return std::uintmax_t(st.st_blocks) * 512;
}

TArchiveExtraction Extract(const fs::path& Archive, const Settings& Where) {
  TQuarnArchive archive(Archive);
  archive.Environment = Where.Env;
  return archive.ExtractArchive();
}

constexpr std::uintmax_t kGiB = 1024ull * 1024 * 1024;

TEST(ArchiveExtraction, SparseMembersKeepTheirLengthAndHoles) {
  const fs::path root = Scratch("sparse");
  const fs::path source = root / "src/$Xray$";
  fs::create_directories(source);
  // All hole; and data in the middle of a hole that also ends the file.
  std::ofstream(source / "hole.bmp").close();
  fs::resize_file(source / "hole.bmp", kGiB);
  {
    std::ofstream(source / "middle.bmp").close();
    fs::resize_file(source / "middle.bmp", kGiB);
    std::fstream middle(source / "middle.bmp", std::ios::in | std::ios::out | std::ios::binary);
    middle.seekp(std::streamoff(kGiB / 2));
    middle << "MIDDLE";
  }
  Tar(root / "p.q4xa", root / "src", "--sparse", {"$Xray$/hole.bmp", "$Xray$/middle.bmp"});
  ASSERT_LT(fs::file_size(root / "p.q4xa"), 1024u * 1024u);

  Settings to(root / "data", root / "xray", root / "photo", root / "model");
  Extract(root / "p.q4xa", to);
  for (const char* name : {"hole.bmp", "middle.bmp"}) {
    SCOPED_TRACE(name);
    const fs::path file = root / "xray" / name;
    EXPECT_EQ(fs::file_size(file), kGiB);
    EXPECT_LT(AllocatedBytes(file), 16u * 1024 * 1024);
    EXPECT_EQ(ReadAt(file, kGiB - 4, 8), std::string(4, '\0'));
  }
  EXPECT_EQ(ReadAt(root / "xray/middle.bmp", kGiB / 2 - 2, 10), std::string(2, '\0') + "MIDDLE" + std::string(2, '\0'));
}

// Many blocks, each where it belongs: every 4-byte word holds its own offset.
TEST(ArchiveExtraction, ALargeMemberArrivesWhole) {
  const fs::path root = Scratch("large");
  fs::create_directories(root / "src/$Photo$");
  constexpr std::uint32_t kWords = 6 * 1024 * 1024;  // 24 MB
  std::string bytes(std::size_t(kWords) * 4, '\0');
  for (std::uint32_t i = 0; i < kWords; ++i) std::memcpy(&bytes[std::size_t(i) * 4], &i, 4);
  std::ofstream(root / "src/$Photo$/large.bmp", std::ios::binary) << bytes;
  Tar(root / "p.q4xa", root / "src", "", {"$Photo$/large.bmp"});
  Settings to(root / "data", root / "xray", root / "photo", root / "model");
  Extract(root / "p.q4xa", to);
  EXPECT_EQ(fs::file_size(root / "photo/large.bmp"), bytes.size());
  EXPECT_TRUE(Bytes(root / "photo/large.bmp") == bytes);
}

// A link in the receiving folders, made by the user or another program, is followed only as far
// as it stays inside the folder.
TEST(ArchiveExtraction, ALinkInsideAFolderCannotLeadOutOfIt) {
  const fs::path root = Scratch("links");
  Settings to(root / "data", root / "xray", root / "photo", root / "model");
  fs::create_directories(root / "outside");
  fs::create_directories(root / "xray/inner");
  fs::create_directories(root / "data");
  fs::create_symlink(root / "outside", root / "xray/out");
  fs::create_symlink(root / "outside", root / "data/P1");
  fs::create_symlink(root / "xray/inner", root / "xray/in");
  struct Case {
    std::string Member;
    bool Refused;
  } cases[] = {
      {"$Xray$/out/evil.bmp", true},
      {"$xray$/out/deeper/evil.bmp", true},
      {"P1/evil.q4xd", true},
      {"$Xray$/in/good.bmp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Member);
    const fs::path archive = root / "p.q4xa";
    WriteBytes(archive, MakeTar({{"$Photo$/first.bmp", "first"}, {c.Member, "evil"}}));
    try {
      Extract(archive, to);
      EXPECT_FALSE(c.Refused);
    } catch (const EFileError& e) {
      EXPECT_TRUE(c.Refused) << e.what();
      EXPECT_NE(std::string(e.what()).find("a link would lead it outside its folder"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(root / "outside"));
    EXPECT_EQ(fs::exists(root / "photo/first.bmp"), !c.Refused);
    fs::remove_all(root / "photo");
  }
  EXPECT_EQ(Bytes(root / "xray/inner/good.bmp"), "evil");
}

// Nothing is written when a later member could not be: its name longer than a file name may be,
// a file where its folder would be, a folder where it would be, a read-only file it would
// replace, or another member's folder. A name that fits is extracted, however long.
TEST(ArchiveExtraction, AMemberThatCannotBeWrittenRefusesTheArchiveFirst) {
  const fs::path root = Scratch("unwritable");
  const std::string longName = std::string(250, 'n') + ".bmp";  // 254 bytes: it fits
  fs::create_directories(root / "src/$Xray$");
  WriteBytes(root / "src/$Xray$/good.bmp", "good");
  WriteBytes(root / "src/$Xray$" / longName, "long");
  Settings to(root / "data", root / "xray", root / "photo", root / "model");
  fs::create_directories(root / "model/folder");
  WriteBytes(root / "model/file", "a file");
  WriteBytes(root / "model/kept.bmp", "kept");
  fs::permissions(root / "model/kept.bmp", fs::perms::owner_read);

  struct Case {
    const char* Name;
    std::string Archive;
    const char* Why;
  } cases[] = {
      {"too long", "", "too long"},  // 256 bytes, one more than a name may have
      {"a file where its folder would be", MakeTar({{"$Xray$/good.bmp", "good"}, {"$Model$/file/m.bmp", "m"}}), "is a file, not a folder"},
      {"a folder where it would be", MakeTar({{"$Xray$/good.bmp", "good"}, {"$Model$/folder", "m"}}), "a folder of that name"},
      {"a read-only file there", MakeTar({{"$Xray$/good.bmp", "good"}, {"$Model$/kept.bmp", "m"}}), "is read-only"},
      {"another member's folder", MakeTar({{"$Xray$/good.bmp", "good"}, {"$Model$/a/b.bmp", "b"}, {"$Model$/a", "a"}}),
       "is the folder of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path archive = root / "p.q4xa";
    if (c.Archive.empty())
      Tar(archive, root / "src", "'--transform=s,n\\.bmp$,nnn.bmp,'", {"$Xray$/good.bmp", "$Xray$/" + longName});
    else WriteBytes(archive, c.Archive);
    try {
      Extract(archive, to);
      ADD_FAILURE() << "accepted";
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("nothing was extracted"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(root / "xray"));
    EXPECT_FALSE(fs::exists(root / "model/a"));
  }
  // A name of 254 bytes fits, and so does its temporary, named after the name's start.
  Tar(root / "p.q4xa", root / "src", "", {"$Xray$/good.bmp", "$Xray$/" + longName});
  Extract(root / "p.q4xa", to);
  EXPECT_EQ(Bytes(root / "xray" / longName), "long");
}

struct CountingPrompt : IReplacePrompt {
  int Asked = 0;
  EReplaceAnswer AskReplace(const std::string&) override {
    ++Asked;
    return EReplaceAnswer::YesToAll;
  }
};

// A symbolic link standing at a member's own name, wherever it leads (a file outside, nowhere, a
// device, round in a circle, or another file of the folder), refuses the archive before anything
// is written or asked, in expert mode as in standard mode; so do a named pipe and a device there.
TEST(ArchiveExtraction, ALinkAtAMembersNameIsNeverWrittenThrough) {
  const fs::path root = Scratch("member-links");
  fs::create_directories(root / "outside");
  fs::create_directories(root / "xray/P1");
  fs::create_directories(root / "data/P1");
  WriteBytes(root / "outside/victim.bmp", "kept");
  WriteBytes(root / "xray/P1/inside.bmp", "inside");
  // A device of its own where the system lets a test make one, else the system's.
  const bool ownDevices = mknod((root / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (!ownDevices) fs::create_symlink("/dev/zero", root / "device");
  fs::create_symlink(root / "outside/victim.bmp", root / "xray/P1/file.bmp");
  fs::create_symlink(root / "outside/new.bmp", root / "xray/P1/dangling.bmp");
  fs::create_symlink(root / "device", root / "xray/P1/device.bmp");
  fs::create_symlink("loop-b.bmp", root / "xray/P1/loop-a.bmp");
  fs::create_symlink("loop-a.bmp", root / "xray/P1/loop-b.bmp");
  fs::create_symlink("inside.bmp", root / "xray/P1/sibling.bmp");
  fs::create_symlink(root / "outside/p.q4xd", root / "data/P1/p.q4xd");
  ASSERT_EQ(mkfifo((root / "xray/P1/pipe.bmp").c_str(), 0600), 0);
  struct Case {
    std::string Member;
    const char* Why;
  };
  std::vector<Case> cases = {
      {"$Xray$/P1/file.bmp", "a symbolic link of that name is there"},
      {"$Xray$/P1/dangling.bmp", "a symbolic link of that name is there"},
      {"$Xray$/P1/device.bmp", "a symbolic link of that name is there"},
      {"$Xray$/P1/loop-a.bmp", "a symbolic link of that name is there"},
      {"$Xray$/P1/sibling.bmp", "a symbolic link of that name is there (to \"inside.bmp\")"},
      {"P1/p.q4xd", "a symbolic link of that name is there"},
      {"$Xray$/P1/pipe.bmp", "is a named pipe, not a file"},
  };
  if (ownDevices) {
    ASSERT_EQ(mknod((root / "xray/P1/node.bmp").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    cases.push_back({"$Xray$/P1/node.bmp", "is a device, not a file"});
  }
  const auto listing = [&](const fs::path& Dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string() + ">" + (fs::is_symlink(e.symlink_status()) ? fs::read_symlink(e.path()).string() : ""));
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto outside = listing(root / "outside"), xray = listing(root / "xray/P1"), data = listing(root / "data/P1");
  for (const char* mode : {"Expert", "Standard"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + " " + c.Member);
      Settings to(root / "data", root / "xray", root / "photo", root / "model", mode);
      WriteBytes(root / "p.q4xa", MakeTar({{"$Photo$/first.bmp", "first"}, {c.Member, "evil"}, {"$Photo$/last.bmp", "last"}}));
      TQuarnArchive archive(root / "p.q4xa");
      archive.Environment = to.Env;
      CountingPrompt prompt;
      archive.Prompt = &prompt;
      try {
        archive.ExtractArchive();
        ADD_FAILURE() << "extracted";
      } catch (const EFileError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("the member \"" + c.Member + "\" is refused: "), std::string::npos) << what;
        EXPECT_NE(what.find(c.Why), std::string::npos) << what;
        EXPECT_NE(what.find("nothing was extracted"), std::string::npos) << what;
      }
      EXPECT_EQ(prompt.Asked, 0);
      EXPECT_FALSE(fs::exists(root / "photo"));
      EXPECT_EQ(listing(root / "outside"), outside);
      EXPECT_EQ(listing(root / "xray/P1"), xray);
      EXPECT_EQ(listing(root / "data/P1"), data);
      EXPECT_EQ(Bytes(root / "outside/victim.bmp"), "kept");
      EXPECT_EQ(Bytes(root / "xray/P1/inside.bmp"), "inside");
      EXPECT_TRUE(fs::is_character_file(root / "device"));
      EXPECT_TRUE(fs::is_fifo(root / "xray/P1/pipe.bmp"));
    }
}

}  // namespace
