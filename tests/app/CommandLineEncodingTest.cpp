// Command-line values in the locale's character set: main-data values become UTF-8 (converted
// from an 8-bit locale, taken as they are under a UTF-8 or the C locale) or are refused with a
// message when they are not text in it or hold a control character the patient file cannot
// hold, or a birth date holding a letter beyond ASCII; file names stay the bytes that name the
// file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/logic/CommandLine.h"
#include "model/Encoding.h"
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

// A birth date is taken apart by byte position: a letter beyond ASCII, wherever it stands (from
// a UTF-8 or an 8-bit locale), refuses the value with its warning instead of cutting the letter
// in two; an ASCII date is used as before.
TEST(CommandLineEncoding, ABirthDateWithALetterBeyondAsciiIsRefused) {
  struct Case {
    const char* CodeSet;
    std::string Value;
    std::string Read;  // empty: refused
  } cases[] = {
      {"UTF-8", "24.12.1999", "1999-12-24"},
      {"UTF-8", "24.12.19\xC3\xB8", ""},     // 10 bytes: the date's year would end in half a letter
      {"UTF-8", "\xC3\xB8.12.1999", ""},
      {"UTF-8", "24.12.\xC3\xB8\xC3\xB8", ""},  // 10 bytes as well
      {"UTF-8", "05.03.\xE2\x82", ""},        // not text at all: the locale's warning
      {"ISO-8859-1", "24.12.199\xF8", ""},     // "ø" from an 8-bit locale is two bytes in UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.CodeSet) + " " + c.Value);
    const TCommandLine cl = ParseCommandLine({"quarn4", "-DBIRTHDATE=" + c.Value, "p.q4xd"}, 2024, c.CodeSet);
    EXPECT_EQ(cl.CLBirthdateValid, !c.Read.empty());
    EXPECT_EQ(cl.CLBirthdate, c.Read);
    EXPECT_TRUE(IsValidUtf8(cl.CLBirthdate));
    if (c.Read.empty()) {
      ASSERT_EQ(cl.Refused.size(), 1u);
      EXPECT_EQ(cl.Refused[0].rfind("The command-line value of BIRTHDATE ", 0), 0u) << cl.Refused[0];
      EXPECT_TRUE(cl.Refused[0].ends_with(" and is not used")) << cl.Refused[0];
    } else {
      EXPECT_TRUE(cl.Refused.empty());
    }
  }
  EXPECT_EQ(ParseCommandLine({"quarn4", "-DBIRTHDATE=24.12.19\xC3\xB8"}, 2024, "UTF-8").Refused,
            std::vector<std::string>{"The command-line value of BIRTHDATE holds a letter that no date holds and is not used"});
}

}  // namespace
