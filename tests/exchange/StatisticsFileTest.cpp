// Checks the statistics file: the golden file of the designed three-member group byte for byte
// and its read-back, an empty group, the short data set, coordinates of every magnitude, reading
// the quoted and the older unquoted member lists (separators, quotes and line breaks in names, a
// missing "sep=" line, a missing empty line before the table, 8-bit text), and the errors of
// reading and writing.
// The golden file is rewritten by running with QUARN_REGENERATE_GOLDEN set.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/exchange/StatisticsFixture.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "model/MathLib.h"

namespace {

using namespace statistics_fixture;

const fs::path kGolden = fs::path(QUARN_TEST_DATA) / "statistics" / "DesignedGroup.csv";

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

TEST(StatisticsFile, TheDesignedGroupWritesTheGoldenFileAndReadsItsMembersBack) {
  // Numbers never follow the process locale (when a comma-decimal one is installed).
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  struct TRestore {
    ~TRestore() { std::setlocale(LC_ALL, "C"); }
  } restore;
  TMemberFiles files;
  TStatistics group("");
  for (const std::string& name : WriteDesignedGroup(files)) group.AddPatient(name);
  TTestSequences sequences;
  ComputeGroup(group, &sequences);
  // Names as a clinic's would be, one holding the separator and quotes.
  const std::vector<std::string> names = {"/data/group/SP-0001.q4xd", "/data/group/Sample, \"Ida\" 2.q4xd",
                                          "/data/group/SP-0003.q4xd"};
  for (std::size_t i = 0; i < names.size(); ++i) group.Patients[i]->Filename = names[i];
  group.Modified = true;
  const fs::path written = files.Folder / "group.csv";
  group.WriteFile(written);
  EXPECT_FALSE(group.Modified);
  if (std::getenv("QUARN_REGENERATE_GOLDEN")) WriteBytes(kGolden, FileBytes(written));
  EXPECT_EQ(FileBytes(written), FileBytes(kGolden));

  TStatistics read("");
  read.Modified = true;
  read.ReadFile(kGolden);
  EXPECT_FALSE(read.Modified);
  ASSERT_EQ(read.Patients.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(read.Patients[i]->Filename, names[i]);
}

TEST(StatisticsFile, AGroupWithoutMembersWritesFourLines) {
  TStatistics group("");
  EXPECT_EQ(group.FileText(), "sep=,\r\nPatients,Filename\r\n\r\nKey,Data,Number,Analysis,Variable,Mean\r\n");
}

TEST(StatisticsFile, TheShortDataSetHoldsTheSexTheAgesAndTheValuesOnly) {
  TMemberFiles files;
  TStatistics group("");
  for (const std::string& name : WriteDesignedGroup(files)) group.AddPatient(name);
  group.ShortDataSet = true;
  TTestSequences sequences;
  ComputeGroup(group, &sequences);
  const std::vector<std::string> lines = Lines(group.FileText());
  ASSERT_GT(lines.size(), 7u);
  EXPECT_EQ(lines[6], "Key,Data,Number,Analysis,Variable,Mean,0,1,2");
  EXPECT_EQ(lines[7], "Patient.maindata.sex,Patient,,,maindata.sex,Female,Female,Female,Male");
  int ages = 0, values = 0;
  for (std::size_t i = 8; i < lines.size(); ++i) {
    const std::string key = lines[i].substr(0, lines[i].find(','));
    if (key.ends_with(".value")) ++values;
    else if (key.starts_with("Stage.") && std::count(key.begin(), key.end(), '.') == 2) ++ages;
    else ADD_FAILURE() << lines[i];
  }
  EXPECT_EQ(ages, 15);  // five rows for each of the three stage slots
  EXPECT_GT(values, 0);
}

TEST(StatisticsFile, TheTableFollowsTheMeanAndLeavesMissingValuesEmpty) {
  TMemberFiles files;
  TStatistics group("");
  for (const std::string& name : WriteDesignedGroup(files)) group.AddPatient(name);
  TTestSequences sequences;
  ComputeGroup(group, &sequences);
  const std::string text = group.FileText();
  for (const char* row : {
           "Stage.1.chronological_age,Stage,1,,chronological_age,12.08,12.08,11.08,13.08\r\n",
           "Stage.1.skeletal_age,Stage,1,,skeletal_age,12.33,12,12,18\r\n",
           "Stage.2.heigth,Stage,2,,heigth,159.2,158.1,160.3,\r\n",
           "Stage.3.type,Stage,3,,type,TA,TA,TA,\r\n",
           "Stage.1.Lateral.sa.x,Stage,1,Lateral,sa.x,150,0,300,\r\n",
           "Stage.1.Lateral.n.y,Stage,1,Lateral,n.y,-50,0,0,-150\r\n",
       })
    EXPECT_NE(text.find(row), std::string::npos) << row;
  EXPECT_EQ(text.find(",s-ar."), std::string::npos) << "a variable the mean hides has no rows";
  EXPECT_NE(text.find("Stage.1.Lateral.s-n.dev,"), std::string::npos);
}

TEST(StatisticsFile, CoordinatesOfEveryMagnitudeAreWrittenInTheGeneralRealFormat) {
  TMemberFiles files;
  TStatistics group("");
  for (const std::string& name : WriteDesignedGroup(files)) group.AddPatient(name);
  TTestSequences sequences;
  ComputeGroup(group, &sequences);
  // Constructed points keep unrounded coordinates in memory (digitised ones hold their whole
  // hundredths); the table writes those, also for a landmark that only a construction gives. The
  // mean's column shows it: the members keep their landmarks apart from their documents.
  const struct {
    const char* Id;
    double X, Y;
  } cases[] = {
      {"n", 0.5, -1234.5678},
      {"sa", 1e-7, -0.0001},
      {"s", 0.000012345678901234, 123456.789012345678},
      {"ar", -2e9 + 0.25, -0.0},
  };
  IXMLPointData lateral = group.MeanPatient->GetStageByNo(1)->Lateral();
  for (const auto& c : cases) {
    lateral->DeletePoint(c.Id);
    lateral->GetOrAddCalculatedPoint(c.Id)->SetXY(c.X, c.Y);
  }
  const std::string text = group.FileText();
  for (const auto& c : cases)
    for (const auto& [axis, value] : {std::pair{"x", c.X}, std::pair{"y", c.Y}}) {
      const std::string key = std::string("\r\nStage.1.Lateral.") + c.Id + "." + axis + ",";
      const std::size_t row = text.find(key);
      ASSERT_NE(row, std::string::npos) << key;
      std::vector<std::string> fields;
      std::stringstream line(text.substr(row + 2, text.find("\r\n", row + 2) - row - 2));
      for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
      ASSERT_GT(fields.size(), 6u);
      EXPECT_EQ(fields[5], FloatToStrDot(value)) << key;
    }
}

TEST(StatisticsFile, TheMemberListReadsInEveryForm) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Members;
  } cases[] = {
      {"current form", "sep=,\r\nPatients,Filename\r\n0,/a.q4xd\r\n1,/b.q4xd\r\n\r\nKey,Data\r\n", {"/a.q4xd", "/b.q4xd"}},
      {"no sep line", "Patients,Filename\r\n0,/a.q4xd\r\n\r\n", {"/a.q4xd"}},
      {"line feeds only", "sep=,\nPatients,Filename\n0,/a.q4xd\n1,/b.q4xd\n\n", {"/a.q4xd", "/b.q4xd"}},
      {"older unquoted name with the separator", "sep=,\r\nPatients,Filename\r\n0,C:\\Korvi4\\Berg, Ida.q4xd\r\n\r\n",
       {"C:\\Korvi4\\Berg, Ida.q4xd"}},
      {"quoted names", "sep=,\r\nPatients,Filename\r\n0,\"/g/Berg, \"\"Ida\"\".q4xd\"\r\n1,\"/g/two\r\nlines.q4xd\"\r\n\r\n",
       {"/g/Berg, \"Ida\".q4xd", "/g/two\r\nlines.q4xd"}},
      {"no empty line before the table",
       "sep=,\r\nPatients,Filename\r\n0,/a.q4xd\r\nKey,Data,Number,Analysis,Variable,Mean,0\r\n"
       "Patient.maindata.sex,Patient,,,maindata.sex,Female,Female\r\n",
       {"/a.q4xd"}},
      {"a line beginning with the separator ends the list", "sep=,\r\nPatients,Filename\r\n0,/a.q4xd\r\n,/b.q4xd\r\n", {"/a.q4xd"}},
      {"8-bit text", "sep=,\r\nPatients,Filename\r\n0,C:\\Korvi4\\S\xF8rensen.q4xd\r\n", {"C:\\Korvi4\\S\xC3\xB8rensen.q4xd"}},
      {"a member listed twice", "sep=,\r\nPatients,Filename\r\n0,/a.q4xd\r\n1,/a.q4xd\r\n\r\n", {"/a.q4xd"}},
      {"no members", "sep=,\r\nPatients,Filename\r\n\r\nKey,Data,Number,Analysis,Variable,Mean\r\n", {}},
  };
  TMemberFiles files;
  const fs::path file = files.Folder / "read.csv";
  for (const Case& c : cases) {
    WriteBytes(file, c.Bytes);
    TStatistics group("");
    group.ReadFile(file);
    std::vector<std::string> members;
    for (const auto& member : group.Patients) members.push_back(member->Filename);
    EXPECT_EQ(members, c.Members) << c.Name;
  }
  // Reading appends after the members already listed.
  WriteBytes(file, cases[0].Bytes);
  TStatistics group("");
  group.AddPatient("/z.q4xd");
  group.ReadFile(file);
  ASSERT_EQ(group.Patients.size(), 3u);
  EXPECT_EQ(group.Patients[0]->Filename, "/z.q4xd");
}

// The file is UTF-8 throughout, whatever bytes a member's name holds: such a name's bytes that
// are not UTF-8 are written as U+FFFD, and every other name reads back as it was. A file written
// so opens and saves the same bytes.
TEST(StatisticsFile, MemberNamesAreWrittenAsUtf8AndReadBackUnchanged) {
  TMemberFiles files;
  TStatistics group("");
  for (const char* name : {"/g/S\xC3\xB8ren.q4xd", "/g/J\xF8rgen.q4xd", "/g/\xC3\x86r\xC3\xB8, \"2\".q4xd"})
    group.AddPatient(name);
  const fs::path file = files.Folder / "names.csv";
  group.WriteFile(file);
  const std::string bytes = FileBytes(file);
  EXPECT_TRUE(IsValidUtf8(bytes));
  EXPECT_NE(bytes.find("\r\n1,/g/J\xEF\xBF\xBDrgen.q4xd\r\n"), std::string::npos) << bytes;

  TStatistics read("");
  read.ReadFile(file);
  ASSERT_EQ(read.Patients.size(), 3u);
  EXPECT_EQ(read.Patients[0]->Filename, "/g/S\xC3\xB8ren.q4xd");
  EXPECT_EQ(read.Patients[1]->Filename, "/g/J\xEF\xBF\xBDrgen.q4xd");
  EXPECT_EQ(read.Patients[2]->Filename, "/g/\xC3\x86r\xC3\xB8, \"2\".q4xd");
  const fs::path again = files.Folder / "again.csv";
  read.WriteFile(again);
  EXPECT_EQ(FileBytes(again), bytes);
}

TEST(StatisticsFile, WhatCannotBeReadOrWrittenRaisesAndLeavesTheOldFile) {
  TMemberFiles files;
  TStatistics group("");
  EXPECT_THROW(group.ReadFile(files.Folder / "missing.csv"), EFileError);
  EXPECT_TRUE(group.Patients.empty());
  group.AddPatient("/a.q4xd");
  group.Modified = true;
  EXPECT_THROW(group.WriteFile(files.Folder / "no-folder" / "group.csv"), EFileError);
  EXPECT_TRUE(group.Modified);
  const fs::path old = files.Folder / "old.csv";
  WriteBytes(old, "old");
  fs::permissions(files.Folder, fs::perms::owner_read | fs::perms::owner_exec);
  if (access(files.Folder.c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_THROW(group.WriteFile(old), EFileError);
    EXPECT_EQ(FileBytes(old), "old");
  }
  fs::permissions(files.Folder, fs::perms::owner_all);
}

}  // namespace
