// The patient search: its predicate as a table of cases, and a run over a tree with both logs,
// an unreadable file that does not end the search and copies that could not be made.

#include <gtest/gtest.h>

#include <string>

#include "tests/exchange/ExchangeFixtures.h"
#include "exchange/PatientSearch.h"
#include "model/Encoding.h"
#include "model/Errors.h"
#include "tests/common/ShippedReferences.h"

namespace {

using namespace exchange_test;

// A patient as the search sees it after the recomputation: the first stage's ages and overjet.
std::string PatientText(const std::string& sex, const std::string& skeletal, const std::string& chronological,
                        const std::string& overjet, bool withStage = true) {
  std::string stage = "<Stage><No>1</No><CDS><ChronologicalAge>" + chronological +
                      "</ChronologicalAge><SkeletalAge>" + skeletal + "</SkeletalAge></CDS>";
  if (!overjet.empty())
    stage += "<Lateral><Variables><Variable Id=\"Overjet\"><Value>" + overjet + "</Value></Variable></Variables></Lateral>";
  stage += "</Stage>";
  return "<Patient><MainData><Sex>" + sex + "</Sex></MainData><Stages>" + (withStage ? stage : "") +
         "</Stages><Simulations/></Patient>";
}

TEST(PatientSearch, ThePredicateTestsTheFirstStage) {
  TSearchCriteria skeletal;  // Female, skeletal age from 7.5 to 8.5
  TSearchCriteria seven = skeletal;
  seven.SkeletalAgeFrom = 7;
  seven.SkeletalAgeTo = 8;
  TSearchCriteria adult = skeletal;
  adult.SkeletalAgeAdult = true;
  TSearchCriteria sexOnly = skeletal;
  sexOnly.UseSkeletalAge = false;
  TSearchCriteria all = skeletal;
  all.UseChronologicalAge = true;
  all.ChronologicalAgeFrom = 9;
  all.ChronologicalAgeTo = 10;
  all.UseOverjet = true;
  all.UseVariableDump = true;
  TSearchCriteria overjetFails = all;
  overjetFails.OverjetTo = 3;

  struct Case {
    const char* Name;
    std::string Patient;
    const TSearchCriteria& Criteria;
    bool Match;
    std::vector<std::string> Dump;
  };
  const Case cases[] = {
      {"7.5 years is in [7.5, 8.5)", PatientText("Female", "7:6", "", ""), skeletal, true, {}},
      {"8.5 years is not", PatientText("Female", "8:6", "", ""), skeletal, false, {}},
      {"7.5 years is in [7, 8)", PatientText("Female", "7:6", "", ""), seven, true, {}},
      {"8.5 years is not in [7, 8)", PatientText("Female", "8:6", "", ""), seven, false, {}},
      {"female is not Female", PatientText("female", "7:6", "", ""), skeletal, false, {}},
      {"no skeletal age", PatientText("Female", "", "", ""), skeletal, false, {}},
      {"Adult passes Adult Skeletal", PatientText("Female", "Adult", "", ""), adult, true, {}},
      {"an age fails Adult Skeletal", PatientText("Female", "7:6", "", ""), adult, false, {}},
      {"Adult is no age in a range", PatientText("Female", "Adult", "", ""), skeletal, false, {}},
      {"no stage, sex alone", PatientText("Female", "", "", "", false), sexOnly, true, {}},
      {"no stage, an age test", PatientText("Female", "", "", "", false), skeletal, false, {}},
      {"every test with its dump", PatientText("Female", "8", "9:6", "2.5"), all, true, {"8", "9.5", "2.5"}},
      {"a failing overjet keeps the earlier dump", PatientText("Female", "8", "9:6", "3.5"), overjetFails, false,
       {"8", "9.5"}},
      {"no overjet variable", PatientText("Female", "8", "9:6", ""), all, false, {"8", "9.5"}},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    doc.LoadFromString(c.Patient);
    const TSearchOutcome outcome = MatchPatient(GetPatient(doc), c.Criteria);
    EXPECT_EQ(outcome.Match, c.Match) << c.Name;
    EXPECT_EQ(outcome.Dump, c.Dump) << c.Name;
  }
}

// The shipped-style patient with its sex and a forced skeletal age at the date of the RUS stages.
std::string PatientFile(const std::string& sex, const std::string& skeletal) {
  std::string text = Bytes(kData / "WholePatient.q4xd");
  auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("<Sex>Male</Sex>", "<Sex>" + sex + "</Sex>");
  replace("<DateOfRusStages>2021-03-08</DateOfRusStages>", "<DateOfRusStages>2021-03-10</DateOfRusStages>");
  replace("<ForcedSkeletalAge></ForcedSkeletalAge>", "<ForcedSkeletalAge>" + skeletal + "</ForcedSkeletalAge>");
  return text;
}

TEST(PatientSearch, ARunCopiesTheMatchesAndWritesBothLogs) {
  const fs::path root = Scratch("search");
  const fs::path source = root / "source";
  const fs::path destination = root / "found";
  WriteBytes(source / "a/match.q4xd", PatientFile("Female", "7:6"));
  WriteBytes(source / "b/bad.q4xd", "<Patient><MainData>");
  WriteBytes(source / "c/male.q4xd", PatientFile("Male", "7:6"));
  WriteBytes(source / "d/twice.q4xd", PatientFile("Female", "8"));
  WriteBytes(source / "e/old.q4xd", PatientFile("Female", "8:6"));
  WriteBytes(source / "e/notes.Q4XD", PatientFile("Female", "8"));
  WriteBytes(destination / "twice.q4xd", "already here");

  TSearchCriteria criteria;
  criteria.UseVariableDump = true;
  const std::vector<std::string> files = CollectPatientFiles(source);
  ASSERT_EQ(files.size(), 5u);
  TPatientSearch search(files, criteria, destination, Shipped().Refs);
  std::vector<TPatientSearch::EOutcome> outcomes;
  while (!search.Finished()) outcomes.push_back(search.Step().Outcome);
  using O = TPatientSearch::EOutcome;
  // The unreadable file is logged and the search goes on.
  EXPECT_EQ(outcomes, (std::vector<O>{O::Copied, O::Unreadable, O::NoMatch, O::NotCopied, O::NoMatch}));
  EXPECT_EQ(search.FoundFilenames(),
            (std::vector<std::string>{(source / "a/match.q4xd").string(), (source / "d/twice.q4xd").string()}));
  EXPECT_EQ(Bytes(destination / "match.q4xd"), Bytes(source / "a/match.q4xd"));
  EXPECT_EQ(Bytes(destination / "twice.q4xd"), "already here");

  search.WriteLogs(root, [] { return std::string("15-12-2026 10:11:12"); });
  const std::string find = Bytes(root / "Quarn4Find.log");
  const std::string header = "Quarn4Find (15-12-2026 10:11:12)\r\n";
  EXPECT_TRUE(find.starts_with(header + (source / "a/match.q4xd").string() + "\r\n" + (source / "b/bad.q4xd").string() +
                               " (read error: "));
  EXPECT_TRUE(find.ends_with("\r\n" + (source / "d/twice.q4xd").string() + " (not copied: \"" +
                             (destination / "twice.q4xd").string() + "\" exists already)\r\n"));
  EXPECT_EQ(Bytes(root / "Quarn4Var.log"), header + "7.5\r\n8\r\n");

  // A destination that does not exist: the match is logged as not copied, never as copied.
  TPatientSearch nowhere({(source / "a/match.q4xd").string()}, criteria, root / "missing", Shipped().Refs);
  const TPatientSearch::TStep step = nowhere.Step();
  EXPECT_EQ(step.Outcome, O::NotCopied);
  ASSERT_EQ(nowhere.FindLogLines().size(), 1u);
  EXPECT_NE(nowhere.FindLogLines()[0].find(" (not copied: "), std::string::npos);
  EXPECT_THROW(nowhere.WriteLogs(root / "missing"), EFileError);
}

TEST(PatientSearch, CodePageTextOfOlderFilesIsRead) {
  const fs::path root = Scratch("search-codepage");
  std::string text = PatientFile("Female", "7:6");
  WriteBytes(root / "s/p.q4xd", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Utf8ToAnsi(text));
  TPatientSearch search(CollectPatientFiles(root / "s"), TSearchCriteria(), root, Shipped().Refs);
  EXPECT_EQ(search.Step().Outcome, TPatientSearch::EOutcome::Copied);
  EXPECT_NE(AnsiToUtf8(Bytes(root / "p.q4xd")).find("Ærø"), std::string::npos);
  EXPECT_NE(ReadOldPatientText(root / "s/p.q4xd").find("<LastName>Ærø</LastName>"), std::string::npos);
  // A file an archive extraction wrote: UTF-8 with a byte-order mark.
  WriteBytes(root / "t/q.q4xd", "\xEF\xBB\xBF" + text);
  TPatientSearch marked(CollectPatientFiles(root / "t"), TSearchCriteria(), root, Shipped().Refs);
  EXPECT_EQ(marked.Step().Outcome, TPatientSearch::EOutcome::Copied);
}

// The copies of an earlier search inside the source are not patients of the next one, whatever
// spelling names the destination; a source that is the destination itself is still searched.
TEST(PatientSearch, ASearchPassesOverItsOwnDestination) {
  const fs::path root = Scratch("search-destination");
  const fs::path source = root / "source";
  WriteBytes(source / "a/first.q4xd", PatientFile("Female", "7:6"));
  WriteBytes(source / "b/second.q4xd", PatientFile("Female", "8"));
  fs::create_directories(root / "elsewhere");
  fs::create_symlink(source / "Found", root / "elsewhere/link");
  const std::vector<std::string> patients{(source / "a/first.q4xd").string(), (source / "b/second.q4xd").string()};
  struct Case {
    const char* Name;
    fs::path Destination;
  };
  for (const Case& c : {Case{"as written", source / "Found"}, Case{"with a final slash", source / "Found/"},
                        Case{"through \"..\"", source / "a/../Found"}, Case{"through a link", root / "elsewhere/link"}}) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(source / "Found");
    fs::create_directories(source / "Found");
    TSearchCriteria criteria;
    criteria.UseVariableDump = true;
    std::vector<std::vector<std::string>> found, dumped;
    for (int run = 0; run < 2; ++run) {
      TPatientSearch search(CollectPatientFiles(source, c.Destination), criteria, c.Destination, Shipped().Refs);
      while (!search.Finished()) search.Step();
      found.push_back(search.FoundFilenames());
      dumped.push_back(search.FoundVariables());
    }
    EXPECT_EQ(found[0], patients);
    EXPECT_EQ(found[1], found[0]);
    EXPECT_EQ(dumped[1], dumped[0]);
    EXPECT_TRUE(fs::exists(source / "Found/second.q4xd"));
  }
  EXPECT_EQ(CollectPatientFiles(source / "a", source / "a"), std::vector<std::string>{patients[0]});
}

}  // namespace
