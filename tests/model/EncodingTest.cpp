// Checks the Windows-1252 <-> UTF-8 conversions and the repair of mixed UTF-8 / Windows-1252 text.

#include <gtest/gtest.h>

#include <string>

#include "model/Encoding.h"

namespace {

TEST(EncodingTest, AnsiToUtf8MapsTheCodePage) {
  struct Case {
    std::string ansi, utf8;
  } cases[] = {
      {"plain", "plain"},
      {"\x80", "\xE2\x82\xAC"},                 // euro sign
      {"\x9F", "\xC5\xB8"},                     // Y with diaeresis
      {"\x81", "\xC2\x81"},                     // undefined: the C1 control
      {"Gr\xF6\xDF" "e", "Gr\xC3\xB6\xC3\x9F" "e"},
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.ansi;
}

TEST(EncodingTest, EveryAnsiByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(byte)), byte) << b;
    EXPECT_EQ(RepairUtf8(byte), AnsiToUtf8(byte)) << b;
  }
}

TEST(EncodingTest, Utf8ToAnsiMarksWhatTheCodePageLacks) {
  struct Case {
    std::string utf8, ansi;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},        // CJK
      {"\xF0\x9F\x98\x80!", "?!"},               // outside the BMP: one mark
      {"\xC2\x80", "?"},                         // C1 control U+0080 has no byte
      {"bad \xE9 byte", "bad ? byte"},           // not UTF-8
      {"\xC0\xAF", "??"},                        // overlong
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

TEST(EncodingTest, RepairUtf8KeepsUtf8AndReadsTheRestAsAnsi) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},                                // already UTF-8
      {"caf\xE9 and caf\xC3\xA9", "caf\xC3\xA9 and caf\xC3\xA9"},   // mixed
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},                          // truncated sequence
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                              // overlong form
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},              // encoded surrogate
      {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
  };
  for (const Case& c : cases) EXPECT_EQ(RepairUtf8(c.in), c.out) << c.in;
}

// One encoding for a whole file; only a mark names it, never a run of bytes that looks like UTF-8.
TEST(EncodingTest, AFileIsReadInOneEncoding) {
  struct Case {
    std::string bytes;
    bool xml;
    std::string utf8;
  } cases[] = {
      {"S\xC3\xB8ren", false, "S\xC3\xB8ren"},                                   // valid UTF-8 throughout
      {"\xD8\x92s S\xF8ren", false, "\xC3\x98\xE2\x80\x99s S\xC3\xB8ren"},         // Windows-1252 throughout
      {"\xEF\xBB\xBF\xD8\x92s S\xF8ren", false, "\xD8\x92s S\xC3\xB8ren"},         // marked UTF-8, a stray byte
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\xF8", true, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\xC3\xB8"},
      {"<?xml version=\"1.0\" encoding = \"Windows-1252\"?>\xC3\xA9", true,
       "<?xml version=\"1.0\" encoding = \"Windows-1252\"?>\xC3\x83\xC2\xA9"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\xC3\xA9", false,  // not read as XML
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\xC3\xA9"},
      {"<?xmlish encoding=\"windows-1252\"?>\xC3\xA9", true, "<?xmlish encoding=\"windows-1252\"?>\xC3\xA9"},
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTextAsUtf8(c.bytes, c.xml), c.utf8) << c.bytes;
}

// Split anywhere, a text reads as it reads whole.
TEST(EncodingTest, PiecesReadAsTheWholeText) {
  const std::string texts[] = {"caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC", "caf\xE9 \xF0\x9F\x98", "\xC3", "a\xE2\x82"};
  for (const std::string& text : texts)
    for (std::size_t a = 0; a <= text.size(); ++a)
      for (std::size_t b = a; b <= text.size(); ++b) {
        TUtf8Pieces pieces;
        std::string out;
        pieces.Feed(std::string_view(text).substr(0, a), &out);
        pieces.Feed(std::string_view(text).substr(a, b - a), &out);
        pieces.Feed(std::string_view(text).substr(b), &out);
        pieces.Finish(&out);
        EXPECT_EQ(out, RepairUtf8(text)) << text << " " << a << " " << b;
        EXPECT_EQ(pieces.Valid(), IsValidUtf8(text)) << text;
      }
}

}  // namespace

// What the older editions read as Windows-1252 and this edition reads back unchanged: texts and
// attribute values take character references where the code page falls short, or where the whole
// would pass for UTF-8; names keep their bytes.
TEST(EncodingTest, XmlToAnsiLeavesNothingToMisread) {
  struct Case {
    std::string Xml, Ansi;
  } cases[] = {
      {"<a b=\"\xC3\xB8\">S\xC3\xB8ren</a>", "<a b=\"\xF8\">S\xF8ren</a>"},
      {"<a>\xC5\x81ukasz \xC3\xB8</a>", "<a>&#321;ukasz \xF8</a>"},
      {"<a b=\"\xC5\x81\">x</a>", "<a b=\"&#321;\">x</a>"},
      // "JOS\xC9\x92" would read as UTF-8: nothing beyond ASCII stays.
      {"<a b=\"\xC3\x89\xE2\x80\x99\">JOS\xC3\x89\xE2\x80\x99</a>", "<a b=\"&#201;&#8217;\">JOS&#201;&#8217;</a>"},
      {"<a>\xC3\x98\xE2\x80\x99s \xC3\x86\xC2\xB0</a>", "<a>&#216;&#8217;s &#198;&#176;</a>"},
      // A quote and markup escaped in a value or text do not end it.
      {"<a b=\"&quot;\xC5\x81\" c=\"&gt;\">&lt;\xC5\x81&gt;</a>", "<a b=\"&quot;&#321;\" c=\"&gt;\">&lt;&#321;&gt;</a>"},
      // A name cannot hold a reference.
      {"<\xC3\xA6 b=\"1\">\xC3\xB8</\xC3\xA6>", "<\xE6 b=\"1\">\xF8</\xE6>"},
      {"<\xC5\x81>x</\xC5\x81>", "<?>x</?>"},
      {"<a>plain</a>", "<a>plain</a>"},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlToAnsi(c.Xml), c.Ansi) << c.Xml;
}

// A byte that is not UTF-8 (text read from an 8-bit file, a truncated sequence) ends nothing early
// and hangs nothing: it becomes one replacement character.
TEST(EncodingTest, CodePointsOfTextWithBytesThatAreNotUtf8) {
  EXPECT_EQ(Utf8ToUtf32("S\xC3\xB8ren \xC5\x81ukasz"), U"Søren Łukasz");
  EXPECT_EQ(Utf8ToUtf32("JOS\xC9 \xE2\x80"), U"JOS\uFFFD \uFFFD\uFFFD");
  EXPECT_EQ(Utf32ToUtf8(U"Ø’s Æ°"), "Ø’s Æ°");
}
