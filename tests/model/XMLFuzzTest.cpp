// Feeds thousands of random mutations of a patient fragment to the loader and the writer: every
// input either loads or raises a parse error, and whatever loads writes and loads again with the
// same content, all of it UTF-8.

#include <gtest/gtest.h>

#include <random>

#include "model/Encoding.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"

namespace {

const char* const kFixture =
    "<Patient><MainData><FirstName>S\xC3\xB8ren &amp; Co</FirstName><Sex>Male</Sex>"
    "<Keywords Note=\"a&#9;b&#xD83D;&#xDE00;\"><![CDATA[x<y]]> z&#13;&#xD800;&#1;</Keywords></MainData>"
    "<Stages><Stage><No>1</No><Lateral><Points><Points Id=\"photo\"><Point Id=\"re1\"><X>1</X><Y>2</Y></Point>"
    "</Points><Point Id=\"n\"><X>-120</X><Y>3400</Y></Point></Points></Lateral></Stage></Stages></Patient>";

std::string Mutate(std::string text, std::mt19937& random) {
  const std::string alphabet = "<>/=\"'&;!?[]-x \r\n\t\x80\xC3\xFF\x01\x0B#";
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const std::size_t at = random() % text.size();
    switch (random() % 4) {
      case 0: text[at] = alphabet[random() % alphabet.size()]; break;
      case 1: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      case 2: text.erase(at, 1 + random() % 8); break;
      default: text.resize(at); break;
    }
  }
  return text;
}

// Every element's name, attributes and text, as the document answers them while open.
void Walk(const IXMLNode& node, int& count, std::string& content) {
  ++count;
  content += node->NodeName() + "{" + node->Text() + "}";
  for (const auto& [name, value] : node->Attributes()) content += name + "=" + value + ";";
  for (const auto& child : node->Children()) Walk(child, count, content);
  content += "/";
}

TEST(XMLFuzz, MutatedDocumentsLoadOrFailCleanly) {
  std::mt19937 random(20261215);
  int loaded = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string input = Mutate(kFixture, random);
    TXMLDocument doc;
    try {
      doc.LoadFromString(input, "fuzz");
    } catch (const EXMLParseError&) {
      continue;
    }
    ++loaded;
    int count = 0;
    std::string content;
    Walk(doc.DocumentElement(), count, content);
    const std::string written = XmlNodeToString(doc.DocumentElement());
    // What is read is UTF-8, and so is what is written: no reference turns into other bytes.
    EXPECT_TRUE(IsValidUtf8(content)) << input;
    EXPECT_TRUE(IsValidUtf8(written)) << input;
    TXMLDocument again;
    ASSERT_NO_THROW(again.LoadFromString(written)) << input;
    EXPECT_EQ(written, XmlNodeToString(again.DocumentElement()));
    // What was used while open is what the saved file holds.
    std::string reread;
    Walk(again.DocumentElement(), count, reread);
    EXPECT_EQ(content, reread) << input;
  }
  EXPECT_GT(loaded, 100);
}

}  // namespace
