// Checks the path helpers (joining, separators, the search of moved files), splitting, prefix
// tests, integer and age texts, trimming, and reading and writing 8-bit text lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/Errors.h"
#include "model/StringLib.h"

namespace fs = std::filesystem;

namespace {

TEST(PathTest, JoinPath) {
  EXPECT_EQ(JoinPath("/data/pics", "a.jpg"), "/data/pics/a.jpg");
  EXPECT_EQ(JoinPath("/data/pics/", "a.jpg"), "/data/pics/a.jpg");
  EXPECT_EQ(JoinPath("", "a.jpg"), "/a.jpg");
  EXPECT_EQ(JoinPath("/data", "/a.jpg"), "/data//a.jpg");
}

TEST(PathTest, NormalizePathSeparators) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\a  \\b /c.jpg", "C:/a/b/c.jpg"},
      {"a\\b\\c", "a/b/c"},
      {"  \\x", "/x"},
      {"dir /", "dir/"},
      {"/home/me/file name.jpg", "/home/me/file name.jpg"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePathSeparators(c.in), c.out) << c.in;
}

class FindFileInPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "quarn-findfile-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root = templ;
  }
  void TearDown() override { fs::remove_all(root); }
  void Touch(const std::string& relative) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << "x";
  }
  std::string Folder() const { return root.string(); }
  fs::path root;
};

// Where a stored name is normalised, one that names a file here stays itself: "P1 /a.bmp" and
// "P1/a.bmp" both there stay two.
TEST_F(FindFileInPathTest, StoredNamesAreNormalisedOnlyWhereTheyNameNothing) {
  Touch("P1 /a.bmp");
  Touch("P1/a.bmp");
  const std::string r = Folder();
  const struct {
    std::string In, Out;
  } cases[] = {
      {r + "/P1 /a.bmp", r + "/P1 /a.bmp"},
      {r + "/P1/a.bmp", r + "/P1/a.bmp"},
      {r + "/P1 /", r + "/P1 /"},
      {r + "/P2 /a.bmp", r + "/P2/a.bmp"},
      {r + "\\P2 \\b.bmp", r + "/P2/b.bmp"},
      {"C:\\Xray\\P1 \\a.bmp", "C:/Xray/P1/a.bmp"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeStoredPathSeparators(c.In), c.Out) << c.In;
}

TEST_F(FindFileInPathTest, ExistingNameIsKept) {
  Touch("here.jpg");
  const std::string name = (root / "here.jpg").string();
  std::string found;
  EXPECT_TRUE(FindFileInPath(found, name, "/nowhere"));
  EXPECT_EQ(found, name);
}

TEST_F(FindFileInPathTest, FindsATailOfAWindowsName) {
  Touch("b/c.jpg");
  std::string found;
  EXPECT_TRUE(FindFileInPath(found, "C:\\a\\b\\c.jpg", Folder()));
  EXPECT_EQ(found, Folder() + "/b/c.jpg");
}

TEST_F(FindFileInPathTest, ShortestExistingTailWins) {
  Touch("a/b/c.jpg");
  Touch("b/c.jpg");
  Touch("c.jpg");
  std::string found;
  EXPECT_TRUE(FindFileInPath(found, "C:\\a\\b\\c.jpg", Folder()));
  EXPECT_EQ(found, Folder() + "/c.jpg");
  fs::remove(root / "c.jpg");
  EXPECT_TRUE(FindFileInPath(found, "C:\\a\\b\\c.jpg", Folder() + "/"));
  EXPECT_EQ(found, Folder() + "/b/c.jpg");
}

TEST_F(FindFileInPathTest, FindsATailOfAPosixName) {
  Touch("pics/c.jpg");
  std::string found;
  EXPECT_TRUE(FindFileInPath(found, "/old/home/pics/c.jpg", Folder()));
  EXPECT_EQ(found, Folder() + "/pics/c.jpg");
}

TEST_F(FindFileInPathTest, MissingFileKeepsTheName) {
  fs::create_directories(root / "c.jpg");  // a folder is not a file
  std::string found = "stale";
  EXPECT_FALSE(FindFileInPath(found, "C:\\a\\b\\c.jpg", Folder()));
  EXPECT_EQ(found, "C:\\a\\b\\c.jpg");
  EXPECT_FALSE(FindFileInPath(found, "", Folder()));
  EXPECT_EQ(found, "");
  EXPECT_FALSE(FindFileInPath(found, "c.jpg\\", Folder()));
}

TEST(SplitTest, SplitAtCharAndSplitAtCharOrTail) {
  struct Case {
    const char* s;
    const char *orTailHead, *orTailTail, *head, *tail;
  } cases[] = {
      {"re1", "", "re1", "re1", ""},
      {"photo.li", "photo", "li", "photo", "li"},
      {"LowerMain.a.b", "LowerMain", "a.b", "LowerMain", "a.b"},
      {".x", "", "x", "", "x"},
      {"x.", "x", "", "x", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string head = "old", tail = "old";
    SplitAtCharOrTail('.', c.s, head, tail);
    EXPECT_EQ(head, c.orTailHead) << c.s;
    EXPECT_EQ(tail, c.orTailTail) << c.s;
    SplitAtChar('.', c.s, head, tail);
    EXPECT_EQ(head, c.head) << c.s;
    EXPECT_EQ(tail, c.tail) << c.s;
  }
  // Splitting a variable into itself, as the callers' loops do.
  std::string head, tail = "a.b.c";
  SplitAtChar('.', tail, head, tail);
  EXPECT_EQ(head, "a");
  EXPECT_EQ(tail, "b.c");
}

TEST(SplitTest, StartsWithAndEndsWith) {
  EXPECT_TRUE(EndsWith("quarn4", "/opt/quarn4"));
  EXPECT_FALSE(EndsWith("quarn4", "/opt/QUARN4"));
  EXPECT_FALSE(EndsWith("quarn4", "arn4"));
  EXPECT_TRUE(EndsWith("", "x"));
  EXPECT_TRUE(StartsWith("photo.", "photo.li"));
  EXPECT_FALSE(StartsWith("photo.", "Photo.li"));
  EXPECT_FALSE(StartsWith("photo.", "photo"));
  EXPECT_TRUE(StartsWith("", ""));
}

TEST(ShortTextTest, ParseIntPair) {
  struct Case {
    const char* s;
    int a, b;
  } cases[] = {{"3 4", 3, 4}, {"  -3 12 ", -3, 12}, {"7", 0, 0}, {"", 0, 0}, {"1  2", 1, 2},
               {"+5 6", 5, 6}};
  for (const Case& c : cases) {
    int a = -99, b = -99;
    ParseIntPair(a, b, c.s);
    EXPECT_EQ(a, c.a) << c.s;
    EXPECT_EQ(b, c.b) << c.s;
  }
  for (const char* bad : {"1 x", "x 1", "1.5 2", "1 2 3", "99999999999 1"}) {
    int a = 0, b = 0;
    EXPECT_THROW(ParseIntPair(a, b, bad), EConvertError) << bad;
  }
}

TEST(ShortTextTest, ParseIntTriple) {
  struct Case {
    const char* s;
    int a, b, c;
  } cases[] = {{"1 2 3", 1, 2, 3}, {"1 2", 1, 2, 2}, {"5", 5, 5, 5}, {"", 0, 0, 0},
               {" 4", 4, 4, 4}, {"-1 -2 -3", -1, -2, -3}};
  for (const Case& c : cases) {
    int a = -99, b = -99, cc = -99;
    ParseIntTriple(a, b, cc, c.s);
    EXPECT_EQ(a, c.a) << c.s;
    EXPECT_EQ(b, c.b) << c.s;
    EXPECT_EQ(cc, c.c) << c.s;
  }
  for (const char* bad : {"1 2 x", "a", "1 2 3 4", "1 b 3"}) {
    int a = 0, b = 0, c = 0;
    EXPECT_THROW(ParseIntTriple(a, b, c, bad), EConvertError) << bad;
  }
}

TEST(ShortTextTest, YearsToYearMonthText) {
  struct Case {
    double years;
    const char* text;
  } cases[] = {{7.5, "7:6"}, {7.99, "8:0"}, {0, "0:0"}, {12, "12:0"},
               {3.125, "3:2"}, {3.375, "3:4"}, {10.25, "10:3"}};
  for (const Case& c : cases) EXPECT_EQ(YearsToYearMonthText(c.years), c.text) << c.years;
  EXPECT_EQ(YearsToYearMonthText(std::nan("")), "");
}

TEST(ShortTextTest, TrimBlanks) {
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimBlanks(""), "");
}

std::vector<std::string> ReadAll(const std::string& bytes) {
  std::istringstream in(bytes);
  std::vector<std::string> lines;
  std::string line;
  while (in.peek() != std::char_traits<char>::eof()) {
    ReadAnsiTextLine(in, line);
    lines.push_back(line);
    if (lines.size() > 100) break;
  }
  return lines;
}

TEST(TextLineTest, ReadAnsiTextLineEndsLinesEveryWay) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF", "Name Anna\r\nAge 12\r\n", {"Name Anna", "Age 12"}},
      {"LF CR", "a\n\rb\n\r", {"a", "b"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"empty lines", "a\n\nb\r\n\r\nc", {"a", "", "b", "", "c"}},
      {"zero byte", std::string("a\0b\r\n", 5), {"a", "b"}},
      {"tab", "key\tvalue\r\n", {"key value"}},
      {"no final line end", "a\r\nlast", {"a", "last"}},
      {"8-bit bytes kept raw", "caf\xE9\r\n", {"caf\xE9"}},
      {"long line", std::string(300, 'x') + "\r\nnext", {std::string(300, 'x'), "next"}},
      {"129 characters", std::string(129, 'y') + "\r\n", {std::string(129, 'y')}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.bytes), c.lines) << c.what;
}

TEST(TextLineTest, ReadAnsiTextLineAtTheEnd) {
  std::istringstream in("one\r\ntwo\r\n");
  std::string line;
  ReadAnsiTextLine(in, line);
  EXPECT_EQ(line, "one");
  ReadAnsiTextLine(in, line);
  EXPECT_EQ(line, "two");
  EXPECT_EQ(in.tellg(), 10);
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof());

  std::istringstream empty("");
  line = "stale";
  ReadAnsiTextLine(empty, line);
  EXPECT_EQ(line, "");
  EXPECT_TRUE(empty.eof());
}

TEST(TextLineTest, WriteAnsiTextLine) {
  std::ostringstream out;
  WriteAnsiTextLine(out, "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC");
  WriteAnsiTextLine(out, "");
  WriteAnsiTextLine(out, "\xE6\x97\xA5 x");
  EXPECT_EQ(out.str(), "Gr\xF6\xDF" "e \x80\r\n\r\n? x\r\n");

  std::istringstream in(out.str());
  std::string line;
  ReadAnsiTextLine(in, line);
  EXPECT_EQ(line, "Gr\xF6\xDF" "e \x80");
}

}  // namespace
