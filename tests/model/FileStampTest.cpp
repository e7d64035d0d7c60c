// The stamp that tells whether a decoded picture's file is still the one decoded: the times of a
// file system with whole-second times, and rewrites of the same size that leave the modification
// time, or every time, as it was.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/Bitmap32.h"
#include "model/PictureFile.h"

namespace {

namespace fs = std::filesystem;

// The bytes of a small BMP of one colour; every colour gives as many bytes.
std::string BmpBytes(std::uint32_t Colour, const fs::path& Scratch) {
  WriteBmpFile(TBitmap32(4, 3, Colour), Scratch.string());
  std::ifstream in(Scratch, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Times within the file system's step of the stamp cannot show a change still to come.
TEST(PictureFile, AStampTakenWithinTheTimeStepOfTheFilesChangeIsRacy) {
  constexpr std::int64_t s = 1000000000, ms = 1000000;
  const struct {
    const char* Name;
    std::int64_t Modified, Changed, Taken;
    bool Racy;
  } cases[] = {
      {"whole seconds, within the second", 100 * s, 100 * s, 100 * s + 500 * ms, true},
      {"whole seconds, a FAT step later", 100 * s, 100 * s, 101 * s + 999 * ms, true},
      {"whole seconds, two seconds older", 100 * s, 100 * s, 102 * s, false},
      {"nanoseconds, just after", 100 * s + 7, 100 * s + 9, 100 * s + 1 * ms, true},
      {"nanoseconds, half a second older", 100 * s + 7, 100 * s + 9, 100 * s + 500 * ms, false},
      {"changed after it was modified", 50 * s + 1, 100 * s + 1, 100 * s + 1 * ms, true},
      {"a time ahead of the clock", 200 * s + 3, 200 * s + 3, 100 * s, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRacyFileTime(c.Modified, c.Changed, c.Taken), c.Racy) << c.Name;
}

// A stamp follows the file's change time, which a writer cannot put back, and a racy one (here
// a time ahead of the clock, as a share's can be) its content, by which a rewrite that leaves
// every time as it was (a whole-second file system within the second) shows.
TEST(PictureFile, AStampShowsARewriteThatKeepsSizeAndTime) {
  const fs::path dir = fs::temp_directory_path() / ("quarn-stamp-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "a.bmp").string();
  const auto write = [&](const std::string& bytes) { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; };
  const std::string one = BmpBytes(0xFF102030, dir / "one.bmp"), two = BmpBytes(0xFF405060, dir / "two.bmp");
  ASSERT_EQ(one.size(), two.size());
  ASSERT_NE(one, two);

  // Its time put back, as "touch -r" or a restore does.
  write(one);
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
  TFileStamp stamp;
  ReadPictureFile(file, false, &stamp);
  EXPECT_TRUE(FileStillMatches(file, stamp));
  const auto time = fs::last_write_time(file);
  write(two);
  fs::last_write_time(file, time);
  EXPECT_EQ(FileStampOf(file).ModifiedNs, stamp.ModifiedNs);
  EXPECT_FALSE(FileStillMatches(file, stamp));

  // Racy: the content decides.
  write(one);
  fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(1));
  ReadPictureFile(file, false, &stamp);
  ASSERT_TRUE(stamp.Racy);
  EXPECT_TRUE(FileStillMatches(file, stamp));
  EXPECT_TRUE(FileStillMatches(file, stamp));
  write(two);
  TFileStamp same = FileStampOf(file);  // every field as the decode saw it
  same.Racy = stamp.Racy;
  same.Content = stamp.Content;
  EXPECT_FALSE(FileStillMatches(file, same));
  write(one);
  same = FileStampOf(file);
  same.Racy = stamp.Racy;
  same.Content = stamp.Content;
  EXPECT_TRUE(FileStillMatches(file, same));
  fs::remove_all(dir);
}

}  // namespace
