// Checks the system's XML form byte for byte, escaping, dropped characters, the round trip of texts
// of every character class and the atomic file replacement.

#include "model/XMLWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "model/Encoding.h"
#include "model/XMLNode.h"

namespace {

std::string Written(std::string_view xml) {
  TXMLDocument doc;
  doc.LoadFromString(xml);
  return XmlNodeToString(doc.DocumentElement());
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(XMLWriter, WritesOneElementPerLineWithCrLf) {
  const std::string expected =
      "<Patient>\r\n"
      "  <Properties>\r\n"
      "    <Version>3.6</Version>\r\n"
      "  </Properties>\r\n"
      "  <Variables Expanded=\"True\">\r\n"
      "    <Variable Id=\"snb\">\r\n"
      "      <Value>80.5</Value>\r\n"
      "      <Mean></Mean>\r\n"
      "    </Variable>\r\n"
      "  </Variables>\r\n"
      "  <Empty Id=\"e\"></Empty>\r\n"
      "</Patient>\r\n";
  EXPECT_EQ(expected, Written("<?xml version=\"1.0\"?><Patient><Properties><Version>3.6</Version></Properties>"
                              "<Variables Expanded=\"True\"><Variable Id=\"snb\"><Value>80.5</Value><Mean/>"
                              "</Variable></Variables><Empty Id=\"e\"/></Patient>"));
}

TEST(XMLWriter, EscapesReservedCharacters) {
  struct Case {
    const char* Xml;
    const char* Line;
  } cases[] = {
      {"<K>A &amp; B &lt; C &gt; \"D\"</K>", "<K>A &amp; B &lt; C &gt; \"D\"</K>\r\n"},
      {"<K Id='say \"hi\" &amp; &lt;go&gt;'/>", "<K Id=\"say &quot;hi&quot; &amp; &lt;go&gt;\"></K>\r\n"},
      {"<K>S\xC3\xB8ren \xE2\x82\xAC</K>", "<K>S\xC3\xB8ren \xE2\x82\xAC</K>\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Line, Written(c.Xml)) << c.Xml;
}

TEST(XMLWriter, DropsCharactersXmlCannotHold) {
  TXMLDocument doc;
  auto root = doc.CreateDocumentElement("K");
  root->SetAttribute("A", std::string("a\x01" "b\x1F", 4));
  root->SetText("x\x01y\x07z\tw");
  const std::string written = XmlNodeToString(root);
  EXPECT_EQ("<K A=\"ab\">xyz\tw</K>\r\n", written);
  TXMLDocument back;
  EXPECT_NO_THROW(back.LoadFromString(written));
}

TEST(XMLWriter, WritesOnlyElementsAndTheirTexts) {
  // Text beside child elements is not part of the system's form; CDATA content is written as text.
  EXPECT_EQ("<A>\r\n  <B>1</B>\r\n</A>\r\n", Written("<A>loose<B>1</B>text</A>"));
  EXPECT_EQ("<A>x&lt;</A>\r\n", Written("<A><![CDATA[x<]]></A>"));
}

// Every element as name, attributes and text as the node layer answers them, children indented.
std::string Describe(const IXMLNode& node, const std::string& indent = "") {
  std::string out = indent + node->NodeName();
  for (const auto& [name, value] : node->Attributes()) out += " " + name + "=[" + value + "]";
  out += " {" + node->Text() + "}\n";
  for (const auto& child : node->Children()) out += Describe(child, indent + "  ");
  return out;
}

// What a document answers while open is what it answers after a save and reload, and the second
// save gives the same bytes.
void ExpectStableRoundTrip(const IXMLNode& root, const std::string& label) {
  const std::string written = XmlNodeToString(root);
  TXMLDocument back;
  ASSERT_NO_THROW(back.LoadFromString(written)) << label;
  EXPECT_EQ(Describe(root), Describe(back.DocumentElement())) << label << "\nwritten: " << written;
  EXPECT_EQ(written, XmlNodeToString(back.DocumentElement())) << label;
}

TEST(XMLWriter, TextsOfEveryCharacterClassSurviveSaveAndReload) {
  // Values set while the document is open, in element text and in an attribute.
  struct Case {
    const char* Label;
    std::string Value;
    std::string Kept;  // what is left once the characters XML cannot hold are dropped
  } cases[] = {
      {"plain", "-7630", "-7630"},
      {"reserved", "a & b < c > d \"q\" 'a'", "a & b < c > d \"q\" 'a'"},
      {"beyond ASCII", "S\xC3\xB8ren \xE2\x82\xAC \xF0\x9F\x98\x80", "S\xC3\xB8ren \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"tab", "a\tb", "a\tb"},
      {"line feed", "a\nb", "a\nb"},
      {"carriage return", "a\rb", "a\rb"},
      {"CR LF", "line 1\r\nline 2\r\n", "line 1\r\nline 2\r\n"},
      {"outer blanks", "  a b  ", "  a b  "},
      {"one blank", " ", " "},
      {"blanks only", " \t\n ", " \t\n "},
      {"CR only", "\r", "\r"},
      {"control characters", std::string("a\x01" "b\x0B" "c\x1F\x7F", 7), "abc\x7F"},
      {"controls and a blank", "\x02 ", " "},
      {"controls only", "\x01\x08", ""},
      // Bytes that are not UTF-8 reach no file: each becomes U+FFFD.
      {"Windows-1252 bytes", "S\xF8ren", "S\xEF\xBF\xBDren"},
      {"an encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a sequence cut short", "a\xC3", "a\xEF\xBF\xBD"},
      {"an overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    TXMLDocument doc;
    IXMLNode root = doc.CreateDocumentElement("Root");
    root->AddChild("Text")->SetText(c.Value);
    root->AddChild("Attribute")->SetAttribute("Value", c.Value);
    const std::string written = XmlNodeToString(root);
    EXPECT_TRUE(IsValidUtf8(written)) << c.Label;
    TXMLDocument back;
    ASSERT_NO_THROW(back.LoadFromString(written)) << c.Label;
    EXPECT_EQ(c.Kept, back.DocumentElement()->ChildText("Text")) << c.Label << "\nwritten: " << written;
    EXPECT_EQ(c.Kept, back.DocumentElement()->FindChild("Attribute")->Attribute("Value")) << c.Label;
    EXPECT_EQ(written, XmlNodeToString(back.DocumentElement())) << c.Label;
  }
  // What a reader would change is written as a reference; everything else keeps its bytes.
  EXPECT_EQ("<T A=\"a&#9;b&#10;c&#13;d\">a\tb\nc&#13;d</T>\r\n", [] {
    TXMLDocument doc;
    IXMLNode root = doc.CreateDocumentElement("T");
    root->SetAttribute("A", "a\tb\nc\rd");
    root->SetText("a\tb\nc\rd");
    return XmlNodeToString(root);
  }());
}

TEST(XMLWriter, WhatIsReadIsWhatIsWritten) {
  // Files as other programs or hand edits leave them: read, save and read again agree.
  struct Case {
    const char* Label;
    std::string Xml;
    const char* Read;
  } cases[] = {
      {"raw control characters", std::string("<X A=\"1\x0B" "2\">-76\x0B" "30\x01</X>"), "X A=[12] {-7630}\n"},
      {"referenced control characters", "<X A=\"1&#11;2\">-76&#x0B;30&#1;</X>", "X A=[12] {-7630}\n"},
      {"CDATA section", "<X><![CDATA[-7630]]></X>", "X {-7630}\n"},
      {"text and CDATA", "<X>1<![CDATA[<2>]]>3</X>", "X {1<2>3}\n"},
      {"text beside elements", "<X>loose<B>1</B>text<![CDATA[c]]></X>", "X {}\n  B {1}\n"},
      {"raw blanks only", "<X> \t </X>", "X {}\n"},
      {"referenced blank", "<X>&#32; </X>", "X {  }\n"},
      {"raw whitespace in an attribute", "<X A=\"a\tb\nc\"/>", "X A=[a b c] {}\n"},
      {"referenced whitespace in an attribute", "<X A=\"a&#9;b&#10;c&#13;\"/>", "X A=[a\tb\nc\r] {}\n"},
      {"CR LF in text", "<X>a\r\nb\rc</X>", "X {a\nb\nc}\n"},
      {"referenced CR in text", "<X>a&#13;&#10;b</X>", "X {a\r\nb}\n"},
      // References the parser would turn into bytes that are not UTF-8: a pair of surrogates (as
      // UTF-16 writers store a character beyond U+FFFF) is its character, a lone one U+FFFD.
      {"referenced surrogate pair", "<X A=\"&#xD83D;&#xDE00;\">S\xC3\xB8ren &#55357;&#56832;</X>",
       "X A=[\xF0\x9F\x98\x80] {S\xC3\xB8ren \xF0\x9F\x98\x80}\n"},
      {"referenced lone surrogates", "<X A=\"&#xDC00;&#xD800;\">&#xD800;a&#xDBFF;&#65;</X>",
       "X A=[\xEF\xBF\xBD\xEF\xBF\xBD] {\xEF\xBF\xBD" "a\xEF\xBF\xBD" "A}\n"},
      {"references beyond U+10FFFF", "<X>&#x110000;&#4294967362;</X>", "X {\xEF\xBF\xBD\xEF\xBF\xBD}\n"},
      {"referenced NUL", "<X A=\"a&#0;b\">a&#x0;b</X>", "X A=[ab] {ab}\n"},
      {"a referenced control among blanks", "<X> &#1; </X>", "X {  }\n"},
      {"a referenced control after CR LF", "<X>\r\n&#1;</X>", "X {\n}\n"},
      {"references in CDATA and comments are text", "<X A=\"&#xD800;\"><![CDATA[&#xD800;&#1;]]><!-- &#xD800; --></X>",
       "X A=[\xEF\xBF\xBD] {&#xD800;&#1;}\n"},
      {"what is no reference stays text", "<X>&#XD800; &#xD800 &#;&#x;&#xD80G;&#xD800;</X>",
       "X {&#XD800; &#xD800 &#;&#x;&#xD80G;\xEF\xBF\xBD}\n"},
  };
  for (const auto& c : cases) {
    TXMLDocument doc;
    ASSERT_NO_THROW(doc.LoadFromString(c.Xml)) << c.Label;
    EXPECT_EQ(c.Read, Describe(doc.DocumentElement())) << c.Label;
    ExpectStableRoundTrip(doc.DocumentElement(), c.Label);
  }
}

TEST(XMLWriter, RoundTripGivesSameDocument) {
  const char* xml =
      "<Patient><MainData><FirstName>S\xC3\xB8ren</FirstName><Keywords>a &amp; b &lt; c</Keywords></MainData>"
      "<Stages><Stage><Lateral><Points><Points Id=\"photo\"><Point Id=\"re1\"><X>1</X><Y>-2</Y></Point></Points>"
      "</Points></Lateral></Stage></Stages></Patient>";
  const std::string once = Written(xml);
  EXPECT_EQ(once, Written(once));
  EXPECT_NE(once.find("\r\n            <Point Id=\"re1\">\r\n              <X>1</X>"), std::string::npos);
  TXMLDocument doc;
  doc.LoadFromString(once);
  EXPECT_EQ("a & b < c", doc.DocumentElement()->FindChild("MainData")->ChildText("Keywords"));
}

// Output far larger than the writer's buffers, with texts and attributes of every length so that
// pieces end on every byte: each element still reads back whole.
TEST(XMLWriter, LongOutputIsWrittenWhole) {
  TXMLDocument doc;
  auto root = doc.CreateDocumentElement("K");
  std::string expected = "<K>\r\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string text(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    auto child = root->AddChild("E");
    child->SetAttribute("Id", std::to_string(i) + "&");
    child->SetText(text + "<");
    expected += "  <E Id=\"" + std::to_string(i) + "&amp;\">" + text + "&lt;</E>\r\n";
  }
  const std::string huge(200000, 'x');
  root->SetChildText("Huge", huge);
  expected += "  <Huge>" + huge + "</Huge>\r\n</K>\r\n";
  EXPECT_EQ(expected, XmlNodeToString(root));
  std::string appended = "head";
  AppendXmlNode(appended, *root, 0);
  EXPECT_EQ("head" + expected, appended);
}

TEST(XMLWriter, FileIsReplacedAtomically) {
  const auto folder = std::filesystem::temp_directory_path() / "quarn-writer-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  TXMLDocument doc;
  auto root = doc.CreateDocumentElement("Environment");
  root->SetAttribute("Version", "2.7");
  const auto file = folder / "Quarn.cfg";
  std::ofstream(file) << "old";
  WriteXmlFile(file, root);
  EXPECT_EQ("<Environment Version=\"2.7\"></Environment>\r\n", ReadFile(file));
  // A target that cannot be replaced raises and leaves what was there and no temporary file.
  const auto blocked = folder / "Blocked";
  std::filesystem::create_directories(blocked / "inside");
  EXPECT_THROW(WriteXmlFile(blocked, root), EFileError);
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  EXPECT_THROW(WriteXmlFile(folder / "missing" / "x.q4xd", root), EFileError);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(2, files);
  std::filesystem::remove_all(folder);
}

}  // namespace
