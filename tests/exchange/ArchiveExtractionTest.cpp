// Archive extraction of members that are large, sparse or badly placed: members are streamed to
// their files (a sparse member keeps its length and its holes), a link already in a target folder
// cannot lead a member out of it, and a name too long to write, or a file in the way, refuses the
// whole archive before anything is written.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ExchangeFixtures.h"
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

// Nothing is written when a later member could not be: its name too long for the temporary file
// beside it, a file where its folder would be, a folder where it would be, a read-only file it
// would replace, or another member's folder.
TEST(ArchiveExtraction, AMemberThatCannotBeWrittenRefusesTheArchiveFirst) {
  const fs::path root = Scratch("unwritable");
  const std::string longName = std::string(250, 'n') + ".bmp";  // a name that fits, its temporary not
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
      {"too long", "", "too long"},
      {"a file where its folder would be", MakeTar({{"$Xray$/good.bmp", "good"}, {"$Model$/file/m.bmp", "m"}}), "is a file, not a folder"},
      {"a folder where it would be", MakeTar({{"$Xray$/good.bmp", "good"}, {"$Model$/folder", "m"}}), "a folder of that name"},
      {"a read-only file there", MakeTar({{"$Xray$/good.bmp", "good"}, {"$Model$/kept.bmp", "m"}}), "is read-only"},
      {"another member's folder", MakeTar({{"$Xray$/good.bmp", "good"}, {"$Model$/a/b.bmp", "b"}, {"$Model$/a", "a"}}),
       "is the folder of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path archive = root / "p.q4xa";
    if (c.Archive.empty()) Tar(archive, root / "src", "", {"$Xray$/good.bmp", "$Xray$/" + longName});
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
}

}  // namespace
