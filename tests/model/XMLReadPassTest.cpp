// The one pass over a text before it is parsed decides whether the parsed tree must be walked for
// its depth and whether character references must be written out first. Checked here where that
// pass could see otherwise than the parser: markup at every offset of its 16-byte blocks, a bound
// on the nesting that comments, CDATA sections, processing instructions or empty-element tags
// make unsure, and references and UTF-8 letters that straddle two blocks; on the text and the
// file roads alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"

namespace {

namespace fs = std::filesystem;

// "Patient" and Levels - 1 elements "K" inside it, each inside the one before; Before stands
// between the root's start tag and the first "K", Inner inside the last.
std::string Deep(int Levels, const std::string& Before = "", const std::string& Inner = "", const std::string& Prolog = "") {
  std::string text = Prolog + "<Patient>" + Before;
  for (int i = 1; i < Levels; ++i) text += "<K>";
  text += Inner;
  for (int i = 1; i < Levels; ++i) text += "</K>";
  return text + "</Patient>";
}

struct Road {
  const char* Name;
  std::function<void(TXMLDocument&, const std::string&)> Load;
};

const Road& TextRoad() {
  static const Road road{"text", [](TXMLDocument& doc, const std::string& text) { doc.LoadFromString(text, "t"); }};
  return road;
}

const Road& FileRoad() {
  static const Road road{"file", [](TXMLDocument& doc, const std::string& text) {
                           const fs::path file = fs::temp_directory_path() / "quarn-readpass.q4xd";
                           std::ofstream(file, std::ios::binary) << text;
                           doc.LoadFromFile(file);
                         }};
  return road;
}

bool Refused(const Road& road, const std::string& text) {
  TXMLDocument doc;
  try {
    road.Load(doc, text);
    return false;
  } catch (const EXMLParseError& e) {
    EXPECT_NE(std::string(e.what()).find("nested more than 256 levels deep"), std::string::npos) << e.what();
    return true;
  }
}

TEST(XMLReadPass, NestingIsRefusedExactlyBeyondTheLimitWhereverTheTagsFall) {
  const std::string repeated = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "</K>";
    return s;
  }();
  const std::string empties = [] {
    std::string s;
    for (int i = 0; i < 400; ++i) s += "<E/>";
    return s;
  }();
  struct Case {
    const char* Label;
    std::string Before, Inner, Prolog;
  } cases[] = {
      {"plain", "", "", ""},
      // End tags the bound would count, though they close nothing.
      {"end tags in a comment", "<!--" + repeated + "-->", "", ""},
      {"end tags in a CDATA section", "<![CDATA[" + repeated + "]]>", "", ""},
      {"end tags in a processing instruction", "<?pi " + repeated + "?>", "", ""},
      // Start tags the bound would count, though they open nothing deeper.
      {"empty-element tags", empties, "", ""},
      {"a declaration", "", "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"},
      {"references to be written out", "", "S\xC3\xB8ren &#xD800;", ""},
      {"a Windows-1252 letter", "", "S\xF8ren", ""},
  };
  for (const Road* road : {&TextRoad(), &FileRoad()})
    for (const Case& c : cases)
      for (int pad = 0; pad < 17; ++pad) {
        SCOPED_TRACE(std::string(road->Name) + " " + c.Label + " pad " + std::to_string(pad));
        const std::string before = std::string(pad, ' ') + c.Before;
        EXPECT_FALSE(Refused(*road, Deep(256, before, c.Inner, c.Prolog)));
        EXPECT_TRUE(Refused(*road, Deep(257, before, c.Inner, c.Prolog)));
      }
}

// Letters and references where a block ends inside them or just after them.
TEST(XMLReadPass, LettersAndReferencesAcrossBlocksAreReadWhole) {
  const std::string smile = "\xF0\x9F\x98\x80", replacement = "\xEF\xBF\xBD";
  for (const Road* road : {&TextRoad(), &FileRoad()})
    for (int pad = 0; pad < 33; ++pad) {
      SCOPED_TRACE(std::string(road->Name) + " pad " + std::to_string(pad));
      const std::string a(pad, 'a'), b(pad % 7, 'b');
      // Every reference well formed (the file is parsed where it was read) ...
      {
        TXMLDocument doc;
        road->Load(doc, "<X A=\"" + a + "\xC3\xB8&#xF8;\"><T>" + b + "S\xC3\xB8ren &#x1F600;\xE2\x82\xAC&amp;</T></X>");
        EXPECT_EQ(doc.DocumentElement()->Attribute("A"), a + "\xC3\xB8\xC3\xB8");
        EXPECT_EQ(doc.DocumentElement()->ChildText("T"), b + "S\xC3\xB8ren " + smile + "\xE2\x82\xAC&");
      }
      // ... or not: pairs joined, lone halves and controls written out, wherever they fall.
      {
        TXMLDocument doc;
        road->Load(doc, "<X A=\"" + a + "\xC3\xB8&#xD83D;&#xDE00;\"><T>" + b + "S\xC3\xB8ren&#xD800;&#1;" + b +
                            "&#55357;&#56832;\xE2\x82\xAC&amp;</T></X>");
        const std::string attribute = doc.DocumentElement()->Attribute("A"), text = doc.DocumentElement()->ChildText("T");
        EXPECT_EQ(attribute, a + "\xC3\xB8" + smile);
        EXPECT_EQ(text, b + "S\xC3\xB8ren" + replacement + b + smile + "\xE2\x82\xAC&");
        EXPECT_TRUE(IsValidUtf8(XmlNodeToString(doc.DocumentElement())));
      }
    }
}

// Writing references out changes the text before the parse (a text of CR LF and a dropped control
// becomes one reference): an error further on is still placed where it is in the file.
TEST(XMLReadPass, AnErrorIsPlacedInTheTextAsItWas) {
  for (const std::string inner : {"x", "&#1;", "&#xD800;"}) {
    SCOPED_TRACE(inner);
    for (const Road* road : {&TextRoad(), &FileRoad()}) {
      TXMLDocument doc;
      try {
        road->Load(doc, "<P><X>\r\n" + inner + "</X>\r\n\r\n  <Y></P>\r\n<");
        ADD_FAILURE() << "read";
      } catch (const EXMLParseError& e) {
        EXPECT_EQ(e.Line, 4) << e.what();
        EXPECT_EQ(e.Column, 8) << e.what();
      }
    }
  }
}

}  // namespace
