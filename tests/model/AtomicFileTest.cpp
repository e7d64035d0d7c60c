// Replacing a file through a temporary beside it: temporaries a killed save left behind are
// removed by the next save of that file (those of a save going on now are not, nor any file the
// program did not name), a symbolic link leads the save to its file, a read-only file, a folder, a
// named pipe or a device (or a link to one), a missing folder or a name too long for the folder
// are refused by name with nothing written, any name the folder can hold saves (its temporary's
// name shortened), and holes written into the new content stay holes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/AtomicFile.h"
#include "model/Encoding.h"
#include "model/Errors.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder(const std::string& Name) {
  const fs::path dir = fs::temp_directory_path() / ("quarn-atomic-" + Name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string Bytes(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& File, const std::string& Bytes) { std::ofstream(File, std::ios::binary) << Bytes; }

TEST(AtomicFile, TheNextSaveRemovesTemporariesOfAKilledOne) {
  const fs::path dir = Folder("stale");
  Write(dir / "p.q4xd", "old");
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  struct Entry {
    const char* Name;
    bool Old;
    bool Stays;
  } entries[] = {
      {".p.q4xd.quarn4-save-a1B2c3", true, false},  // a killed save's
      {".p.q4xd.quarn4-save-Zz9Yy8", false, true},  // a save going on now
      {".q.q4xd.quarn4-save-a1B2c3", true, true},   // another file's
      {".p.q4xd.quarn4-save-a1B2c", true, true},    // not a temporary's name
      {".p.q4xd.quarn4-save-a1B2c3~", true, true},
      {".p.q4xd.quarn4-save-a1B2-3", true, true},
      {"p.q4xd.quarn4-save-a1B2c3", true, true},
      {".p.q4xd.backup", true, true},  // the user's own files, whatever their names look like
      {".p.q4xd.a1B2c3", true, true},
  };
  for (const Entry& e : entries) {
    Write(dir / e.Name, "temporary");
    if (e.Old) fs::last_write_time(dir / e.Name, hourAgo);
  }
  WriteFileAtomically(dir / "p.q4xd", "new");
  EXPECT_EQ(Bytes(dir / "p.q4xd"), "new");
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir / e.Name), e.Stays) << e.Name;
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u + 8u);  // the file and what stays; no temporary of this save
}

// A save through a symbolic link (or a chain of them, relative or absolute) writes the file the
// link leads to, its temporary beside that file, and leaves the links as they were; a link that
// leads nowhere gets its file made.
TEST(AtomicFile, ASymbolicLinkIsFollowedNotReplaced) {
  const fs::path dir = Folder("links");
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "elsewhere");
  Write(dir / "real/p.q4xd", "old");
  fs::permissions(dir / "real/p.q4xd", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("../real/p.q4xd", dir / "elsewhere/relative.q4xd");
  fs::create_symlink(dir / "elsewhere/relative.q4xd", dir / "absolute.q4xd");
  fs::create_symlink("real/new.q4xd", dir / "dangling.q4xd");
  struct Case {
    const char* Link;
    std::string Target;
  } cases[] = {{"elsewhere/relative.q4xd", "real/p.q4xd"}, {"absolute.q4xd", "real/p.q4xd"}, {"dangling.q4xd", "real/new.q4xd"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Link);
    const std::string content = std::string("through ") + c.Link;
    {
      TAtomicFile out(dir / c.Link);
      EXPECT_EQ(fs::weakly_canonical(out.TemporaryPath().parent_path()), fs::weakly_canonical(dir / "real"));
      EXPECT_EQ(fs::weakly_canonical(out.Target()), fs::weakly_canonical(dir / c.Target));
      out.Write(content);
      out.Commit();
    }
    EXPECT_TRUE(fs::is_symlink(dir / c.Link));
    EXPECT_EQ(Bytes(dir / c.Target), content);
    EXPECT_EQ(Bytes(dir / c.Link), content);
  }
  EXPECT_EQ(fs::status(dir / "real/p.q4xd").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 2);

  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  EXPECT_THROW(WriteFileAtomically(dir / "loop-a", "x"), EFileError);
  EXPECT_TRUE(fs::is_symlink(dir / "loop-a"));
  fs::remove_all(dir);
}

// As an editor would, even for the superuser whom the permissions do not stop.
TEST(AtomicFile, AReadOnlyFileIsNotReplaced) {
  const fs::path dir = Folder("readonly");
  const fs::path file = dir / "p.q4xd";
  Write(file, "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  try {
    WriteFileAtomically(file, "new");
    ADD_FAILURE() << "replaced";
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write \"" + file.string() + "\": the file is read-only");
  }
  EXPECT_EQ(Bytes(file), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // Writable again, it is replaced and keeps its permissions.
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  WriteFileAtomically(file, "new");
  EXPECT_EQ(Bytes(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(AtomicFile, HolesStayHoles) {
  const fs::path dir = Folder("holes");
  const fs::path file = dir / "big.bmp";
  constexpr std::uint64_t kSize = 256ull * 1024 * 1024;
  {
    TAtomicFile out(file);
    out.WriteAt(kSize / 2, "data");
    out.Resize(kSize);
    EXPECT_FALSE(fs::exists(file));
    out.Commit();
  }
  EXPECT_EQ(fs::file_size(file), kSize);
  struct stat st {};
  stat(file.c_str(), &st);
  EXPECT_LT(std::uint64_t(st.st_blocks) * 512, 1024u * 1024u);
  std::ifstream in(file, std::ios::binary);
  in.seekg(std::streamoff(kSize / 2 - 1));
  std::string around(6, 'x');
  in.read(around.data(), 6);
  EXPECT_EQ(around, std::string(1, '\0') + "data" + std::string(1, '\0'));
  // Not committed: the old file stays, the temporary goes.
  {
    TAtomicFile abandoned(file);
    abandoned.Write("other");
  }
  EXPECT_EQ(fs::file_size(file), kSize);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// Every file in a folder, by name.
std::vector<std::string> Listing(const fs::path& Dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Refused by name before anything is written, as reading refuses such a file: no temporary is
// made, what stands at the name stays as it was.
TEST(AtomicFile, WhatIsNoFileOrCannotHoldOneIsRefusedByNameBeforeWriting) {
  const fs::path dir = Folder("kinds");
  fs::create_directories(dir / "folder.q4xd");
  ASSERT_EQ(mkfifo((dir / "pipe.q4xd").c_str(), 0600), 0);
  // A device of its own where the system lets a test make one, else the system's.
  if (mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) fs::create_symlink("/dev/zero", dir / "device");
  fs::create_symlink("device", dir / "device.q4xd");
  fs::create_symlink("pipe.q4xd", dir / "link-to-pipe.q4xd");
  fs::create_symlink("folder.q4xd", dir / "link-to-folder.q4xd");
  fs::create_symlink("missing/sub/p.q4xd", dir / "link-into-missing.q4xd");
  Write(dir / "plain", "a file");
  const std::vector<std::string> before = Listing(dir);
  const std::string tooLong(256, 'n');
  struct Case {
    fs::path File;
    std::string Why;
  } cases[] = {
      {dir / "folder.q4xd", "it is a folder, not a file"},
      {dir / "link-to-folder.q4xd", "it is a folder, not a file (its link leads to"},
      {dir / "pipe.q4xd", "it is a named pipe, not a file"},
      {dir / "link-to-pipe.q4xd", "it is a named pipe, not a file (its link leads to \"" + (dir / "pipe.q4xd").string() + "\")"},
      {dir / "device.q4xd", "it is a device, not a file"},
      {dir / "link-into-missing.q4xd", "the folder \"" + (dir / "missing/sub").string() + "\" does not exist"},
      {dir / "absent/p.q4xd", "the folder \"" + (dir / "absent").string() + "\" does not exist"},
      {dir / "plain/p.q4xd", "\"" + (dir / "plain").string() + "\" is a file, not a folder"},
      {dir / tooLong, "its name is 256 bytes long, more than the 255 a file name may have there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File.filename().string().substr(0, 40));
    try {
      WriteFileAtomically(c.File, "new");
      ADD_FAILURE() << "written";
    } catch (const EFileError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("cannot write \"" + c.File.string() + "\": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.Why), std::string::npos) << what;
    }
    EXPECT_EQ(Listing(dir), before);
  }
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.q4xd"));
  EXPECT_TRUE(fs::is_character_file(dir / "device"));
  EXPECT_TRUE(fs::is_empty(dir / "folder.q4xd"));
  fs::remove_all(dir);
}

// The temporary's name is longer than its file's: for names up to the folder's limit its part
// taken from the name is shortened, so every name that opens also saves, and two long names that
// begin alike keep their own temporaries and contents.
TEST(AtomicFile, ANameUpToTheFoldersLimitSaves) {
  const fs::path dir = Folder("long");
  const std::string letters = "\xC3\xB8";  // "ø"
  std::vector<std::string> names;
  for (std::size_t length : {200u, 235u, 236u, 240u, 254u, 255u}) names.push_back(std::string(length - 5, 'p') + ".q4xd");
  std::string cut(51, 'p');  // the shortened part would end inside a letter
  for (int i = 0; i < 99; ++i) cut += letters;
  names.push_back(cut + ".q4xd");
  names.push_back(std::string(250, 'p') + "B.q4x");  // begins as the 255-byte name above
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    ASSERT_LE(name.size(), 255u);
    for (const char* content : {"first", "second"}) {
      TAtomicFile out(dir / name);
      const std::string temporary = out.TemporaryPath().filename().string();
      EXPECT_LE(temporary.size(), 255u);
      EXPECT_EQ(out.TemporaryPath().parent_path(), dir);
      EXPECT_TRUE(temporary.starts_with("." + name.substr(0, std::min<std::size_t>(name.size(), 200))));
      EXPECT_TRUE(IsValidUtf8(temporary)) << "a letter was cut";
      out.Write(std::string(content) + name);
      out.Commit();
    }
  }
  for (const std::string& name : names) EXPECT_EQ(Bytes(dir / name), "second" + name) << name.size();
  EXPECT_EQ(Listing(dir).size(), names.size());  // no temporary left
  fs::remove_all(dir);
}

}  // namespace
