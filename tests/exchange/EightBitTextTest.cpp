// Unmarked 8-bit text is read in one encoding for the whole file: Windows-1252 keywords whose
// bytes happen to form valid UTF-8 come back as they were written, through a previous-edition
// ".qxd" file (and its export), an archive's patient member and a statistics file, while files
// that are UTF-8 throughout stay UTF-8. And what this edition writes itself reads back unchanged,
// whether or not the code page holds it and whatever its 8-bit bytes look like.

#include <gtest/gtest.h>

#include <string>

#include "tests/exchange/ExchangeFixtures.h"
#include "exchange/QuarnArchive.h"
#include "exchange/QuarnExporter.h"
#include "exchange/Statistics.h"
#include "model/Encoding.h"
#include "model/PatientFile.h"
#include "tests/common/ShippedReferences.h"

namespace {

using namespace exchange_test;

struct Case {
  const char* Name;
  std::string Ansi;  // the keywords as an older edition wrote them
  std::string Utf8;  // as they read
};

// Each run of bytes below is valid UTF-8 for something else ("\xD8\x92" is U+0612).
const Case kCases[] = {
    {"report example", "\xD8\x92s \xC6\xB0 S\xF8ren", "\xC3\x98\xE2\x80\x99s \xC3\x86\xC2\xB0 S\xC3\xB8ren"},
    {"two-byte look-alike", "\xC3\xA9tude", "\xC3\x83\xC2\xA9tude"},
    {"three-byte look-alike", "\xE2\x80\x99", "\xC3\xA2\xE2\x82\xAC\xE2\x84\xA2"},
    {"four-byte look-alike", "\xF0\x9F\x98\x80", "\xC3\xB0\xC5\xB8\xCB\x9C\xE2\x82\xAC"},
    {"plain letters", "\xC6r\xF8", "\xC3\x86r\xC3\xB8"},
};

// The sample patient, with Keywords, as an older edition's file: all of it Windows-1252 (its
// first name "Søren" is 8-bit too, so the file as a whole is not UTF-8).
std::string OldPatientFile(const std::string& AnsiKeywords) {
  std::string text = Utf8ToAnsi(Bytes(kData / "WholePatient.q4xd"));
  const std::string old = "<Keywords>Class II activator</Keywords>";
  text.replace(text.find(old), old.size(), "<Keywords>" + AnsiKeywords + "</Keywords>");
  return text;
}

std::string Keywords(TXMLDocument& Doc) { return GetPatient(Doc)->Maindata()->KeywordsNode()->Text(); }

TEST(EightBitText, PreviousEditionFileReadsAndExportsAsWritten) {
  const fs::path root = Scratch("eightbit-qxd");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    const fs::path file = root / "p.qxd";
    WriteBytes(file, OldPatientFile(c.Ansi));
    std::unique_ptr<TXMLDocument> doc = LoadPatientFile(file, Shipped().Refs);
    EXPECT_EQ(Keywords(*doc), c.Utf8);
    EXPECT_EQ(GetPatient(*doc)->Maindata()->FirstNameNode()->Text(), "S\xC3\xB8ren");
    TQuarnExporter exporter(kSystem / "Quarn2000");
    EXPECT_NE(exporter.Quarn2005Bytes(GetPatient(*doc)).find("<Keywords>" + c.Ansi + "</Keywords>"), std::string::npos);
  }
}

TEST(EightBitText, ArchivePatientMemberReadsAsWritten) {
  const fs::path root = Scratch("eightbit-qxa");
  Settings settings(root / "data", root / "xray", root / "photo", root / "model", "Expert");
  struct Member {
    std::string Bytes, Keywords;
  };
  std::vector<Member> members;
  for (const Case& c : kCases) members.push_back({OldPatientFile(c.Ansi), c.Utf8});
  // UTF-8 throughout, with or without a byte-order mark, stays UTF-8.
  const std::string lodz = "\xC5\x81\xC3\xB3" "d\xC5\xBA";
  std::string utf8 = Bytes(kData / "WholePatient.q4xd");
  utf8.replace(utf8.find("Class II activator"), 18, lodz);
  members.push_back({utf8, lodz});
  members.push_back({"\xEF\xBB\xBF" + utf8, lodz});
  for (const Member& m : members) {
    SCOPED_TRACE(m.Keywords);
    const fs::path archive = root / "p.qxa";
    WriteBytes(archive, MakeTar({{"P1/p.qxd", m.Bytes}}));
    TQuarnArchive reader(archive);
    reader.Environment = settings.Env;
    const TArchiveExtraction result = reader.ExtractArchive();
    ASSERT_TRUE(result.PatientExtracted);
    EXPECT_EQ(Bytes(result.PatientFile).substr(0, 3), "\xEF\xBB\xBF");
    std::unique_ptr<TXMLDocument> doc = LoadPatientFile(result.PatientFile, Shipped().Refs);
    EXPECT_EQ(Keywords(*doc), m.Keywords);
  }
}

TEST(EightBitText, StatisticsFileReadsAsWritten) {
  const fs::path file = Scratch("eightbit-csv") / "group.csv";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(file, "sep=,\r\nPatients,Filename\r\n0,/g/S\xF8ren.q4xd\r\n1,/g/" + c.Ansi + ".q4xd\r\n\r\n");
    TStatistics group("");
    group.ReadFile(file);
    ASSERT_EQ(group.Patients.size(), 2u);
    EXPECT_EQ(group.Patients[1]->Filename, "/g/" + c.Utf8 + ".q4xd");
  }
  // A group written by this edition is UTF-8 and reads back unchanged.
  TStatistics written("");
  written.AddPatient("/g/\xC3\x98\xE2\x80\x99s.q4xd");
  written.WriteFile(file);
  TStatistics read("");
  read.ReadFile(file);
  ASSERT_EQ(read.Patients.size(), 1u);
  EXPECT_EQ(read.Patients[0]->Filename, "/g/\xC3\x98\xE2\x80\x99s.q4xd");
}

// Texts the code page holds, ones whose Windows-1252 bytes happen to be valid UTF-8 ("JOS\xC9\x92"),
// and one it lacks.
const char* const kWritten[] = {"S\xC3\xB8ren \xC3\x85ge", "JOS\xC3\x89\xE2\x80\x99",
                                "\xC3\x98\xE2\x80\x99s \xC3\x86\xC2\xB0", "\xC5\x81ukasz"};

// The shipped patient whose names and keywords all read Text.
std::unique_ptr<TXMLDocument> PatientNamed(const std::string& Text) {
  std::unique_ptr<TXMLDocument> doc = LoadPatientFile(kData / "WholePatient.q4xd", Shipped().Refs);
  IXMLMaindata main = GetPatient(*doc)->Maindata();
  main->FirstNameNode()->SetText(Text);
  main->KeywordsNode()->SetText(Text + " & <" + Text + ">");
  main->SetChildText("LastName", Text);
  return doc;
}

void ExpectNamed(TXMLDocument& Doc, const std::string& Text) {
  IXMLMaindata main = GetPatient(Doc)->Maindata();
  EXPECT_EQ(main->FirstNameNode()->Text(), Text);
  EXPECT_EQ(main->ChildText("LastName"), Text);
  EXPECT_EQ(Keywords(Doc), Text + " & <" + Text + ">");
}

TEST(EightBitText, WhatThisEditionWritesReadsBackUnchanged) {
  const fs::path root = Scratch("eightbit-written");
  for (const char* text : kWritten) {
    SCOPED_TRACE(text);
    {
      SCOPED_TRACE("the previous edition's file, imported");
      std::unique_ptr<TXMLDocument> doc = PatientNamed(text);
      const fs::path file = root / "p.qxd";
      TQuarnExporter(kSystem / "Quarn2000").ExportQuarn2005(file, GetPatient(*doc), nullptr);
      ExpectNamed(*LoadPatientFile(file, Shipped().Refs), text);
    }
    {
      SCOPED_TRACE("an archive, its patient file named by the text too, imported elsewhere");
      Settings from(root / "A/data", root / "A/xray", root / "A/photo", root / "A/model");
      Settings to(root / "B/data", root / "B/xray", root / "B/photo", root / "B/model", "Expert");
      std::unique_ptr<TXMLDocument> doc = PatientNamed(text);
      const fs::path archive = root / "p.q4xa";
      TQuarnArchive writer(archive);
      writer.Environment = from.Env;
      writer.PatientFolderName = text;
      writer.CreateArchive(GetPatient(*doc), (root / "A/data" / text / (std::string(text) + ".q4xd")).string());
      TQuarnArchive reader(archive);
      reader.Environment = to.Env;
      const TArchiveExtraction result = reader.ExtractArchive();
      ASSERT_TRUE(result.PatientExtracted);
      EXPECT_EQ(result.PatientFile, (root / "B/data" / text / (std::string(text) + ".q4xd")).string());
      ExpectNamed(*LoadPatientFile(result.PatientFile, Shipped().Refs), text);
    }
    {
      SCOPED_TRACE("a statistics file");
      const fs::path file = root / "group.csv";
      TStatistics written("");
      written.AddPatient("/g/" + std::string(text) + ".q4xd");
      written.AddPatient("/g/S\xC3\xB8ren.q4xd");
      written.WriteFile(file);
      TStatistics read("");
      read.ReadFile(file);
      ASSERT_EQ(read.Patients.size(), 2u);
      EXPECT_EQ(read.Patients[0]->Filename, "/g/" + std::string(text) + ".q4xd");
      EXPECT_EQ(read.Patients[1]->Filename, "/g/S\xC3\xB8ren.q4xd");
    }
  }
}

// An older edition reads the previous edition's file as Windows-1252: what the code page holds
// stays 8-bit there, and the rest are character references it reads too; never a "?".
TEST(EightBitText, TheExportedFileStaysWhatAnOlderEditionReads) {
  struct Case {
    const char* Text;
    const char* Written;  // the first name as the file holds it
  };
  const Case cases[] = {
      {"S\xC3\xB8ren \xC3\x85ge", "S\xF8ren \xC5ge"},
      {"\xC5\x81ukasz", "&#321;ukasz"},
      // Alone its 8-bit bytes would read as UTF-8: every letter beyond ASCII is a reference.
      {"JOS\xC3\x89\xE2\x80\x99", "JOS&#201;&#8217;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::unique_ptr<TXMLDocument> doc = LoadPatientFile(kData / "WholePatient.q4xd", Shipped().Refs);
    IXMLMaindata main = GetPatient(*doc)->Maindata();
    // Only the first name is beyond ASCII.
    main->SetChildText("LastName", "Hansen");
    main->FirstNameNode()->SetText(c.Text);
    const std::string bytes = TQuarnExporter(kSystem / "Quarn2000").Quarn2005Bytes(GetPatient(*doc));
    EXPECT_NE(bytes.find(std::string("<FirstName>") + c.Written + "</FirstName>"), std::string::npos);
    EXPECT_EQ(bytes.find('?'), std::string::npos);
  }
}

}  // namespace
