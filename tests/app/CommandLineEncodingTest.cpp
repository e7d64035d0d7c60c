// Command-line values in the locale's character set: main-data values become UTF-8 (converted
// from an 8-bit locale, taken as they are under a UTF-8 or the C locale) or are refused with a
// message when they are not text in it or hold a control character the patient file cannot
// hold; file names stay the bytes that name the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/logic/CommandLine.h"
#include "model/Patient.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"

namespace {

TEST(CommandLineEncoding, MainDataValuesAreUtf8OrRefused) {
  const std::string utf8 = "S\xC3\xB8ren", latin1 = "S\xF8ren";
  struct Case {
    const char* CodeSet;
    std::string Value;
    bool Used;
    std::string Read;
  } cases[] = {
      {"UTF-8", utf8, true, utf8},
      {"UTF-8", latin1, false, ""},
      {"ANSI_X3.4-1968", utf8, true, utf8},  // the C locale: arguments are UTF-8 all the same
      {"ANSI_X3.4-1968", latin1, false, ""},
      {"ISO-8859-1", latin1, true, utf8},
      {"ISO-8859-1", utf8, true, "S\xC3\x83\xC2\xB8ren"},  // the locale says what the bytes are
      {"ISO-8859-15", "\xA4", true, "\xE2\x82\xAC"},
      {"no such set", utf8, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.CodeSet) + " " + c.Value);
    const TCommandLine cl = ParseCommandLine({"quarn4", "-DFIRSTNAME=" + c.Value, "-DKEYWORDS=" + c.Value, "p.q4xd"}, 2024, c.CodeSet);
    EXPECT_EQ(cl.CLFirstnameValid, c.Used);
    EXPECT_EQ(cl.CLKeywordsValid, c.Used);
    EXPECT_EQ(cl.CLFirstname, c.Read);
    EXPECT_EQ(cl.CLKeywords, c.Read);
    if (c.Used) {
      EXPECT_TRUE(cl.Refused.empty());
    } else {
      ASSERT_EQ(cl.Refused.size(), 2u);
      EXPECT_EQ(cl.Refused[0], std::string("The command-line value of FIRSTNAME is not text in the character set of the locale (") +
                                   c.CodeSet + ") and is not used");
    }
  }
}

// What is used reaches the patient file as UTF-8 and reads back as given; the file name is the
// file's own bytes.
TEST(CommandLineEncoding, ValuesReachThePatientFileAsText) {
  const TCommandLine cl =
      ParseCommandLine({"quarn4", "-DLASTNAME=\xC6r\xF8", "-DSEX=Male", "\xC6r\xF8.q4xd"}, 2024, "ISO-8859-1");
  EXPECT_EQ(cl.CLFilename, "\xC6r\xF8.q4xd");
  EXPECT_EQ(cl.Hint, "Command Line Parameters: -DLASTNAME=\xC3\x86r\xC3\xB8 -DSEX=Male \xC3\x86r\xC3\xB8.q4xd");
  TXMLDocument doc;
  doc.LoadFromString("<Patient><MainData><FirstName/><LastName/><Sex/></MainData></Patient>");
  ApplyMainDataOptions(cl, GetPatient(doc)->Maindata(), "ID+Date", {});
  TXMLDocument read;
  read.LoadFromString(XmlNodeToString(GetPatient(doc)));
  EXPECT_EQ(GetPatient(read)->Maindata()->LastNameNode()->Text(), "\xC3\x86r\xC3\xB8");
}

// A value the patient file could not hold is refused with its warning; what is used is kept in
// the patient as it reads back from the file.
TEST(CommandLineEncoding, ControlCharactersAreRefusedOrKeptInFileAndMemoryAlike) {
  struct Case {
    std::string Value;
    bool Used;
  } cases[] = {
      {"Ann\x01", false}, {"Ann\x7F", true}, {"\x1B[31mAnn", false}, {"Ann\x1F", false},
      {"A\tB", true},     {"A\nB", true},                  {"A\rB", true},         {"A\r\nB", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    const TCommandLine cl = ParseCommandLine({"quarn4", "-DKEYWORDS=" + c.Value, "p.q4xd"}, 2024, "UTF-8");
    EXPECT_EQ(cl.CLKeywordsValid, c.Used);
    if (!c.Used) {
      ASSERT_EQ(cl.Refused.size(), 1u);
      EXPECT_EQ(cl.Refused[0], "The command-line value of KEYWORDS holds a control character and is not used");
      continue;
    }
    EXPECT_TRUE(cl.Refused.empty());
    TXMLDocument doc;
    doc.LoadFromString("<Patient><MainData><Keywords/></MainData></Patient>");
    ApplyMainDataOptions(cl, GetPatient(doc)->Maindata(), "ID+Date", {});
    const std::string kept = GetPatient(doc)->Maindata()->KeywordsNode()->Text();
    EXPECT_EQ(kept, c.Value);
    TXMLDocument read;
    read.LoadFromString(XmlNodeToString(GetPatient(doc)));
    EXPECT_EQ(GetPatient(read)->Maindata()->KeywordsNode()->Text(), kept);
  }
}

}  // namespace
