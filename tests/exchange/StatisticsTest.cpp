// Checks the statistics group's members as the selector, the main view and the commands use
// them: the group's defaults, members in list order, a file listed once only (whole names
// compared), loading that skips missing files and loads each member once, the visibility the
// group tree sets, and the members' and the mean's documents going with the group.

#include "exchange/Statistics.h"

#include <gtest/gtest.h>

#include "StatisticsFixture.h"
#include "model/Patient.h"

namespace {

using namespace statistics_fixture;

TEST(Statistics, ANewGroupIsEmptyWithTheMeanShown) {
  TStatistics group("");
  EXPECT_EQ(group.CommaSeparator, ',');
  EXPECT_TRUE(group.Patients.empty());
  EXPECT_TRUE(group.MeanVisible);
  EXPECT_FALSE(group.Modified || group.Updating || group.StageMerge || group.StageOneOnly || group.ShortDataSet);
  EXPECT_EQ(group.MeanPatient, nullptr);
  EXPECT_EQ(TStatistics("/data/group.csv").Filename, "/data/group.csv");
}

TEST(Statistics, MembersLoadOnceAndMissingFilesStayWithoutADocument) {
  TMemberFiles files;
  TStatistics group("");
  group.AddPatient(kSample.string());
  group.AddPatient("/nonexistent/member.q4xd");
  ASSERT_EQ(group.Patients.size(), 2u);
  EXPECT_EQ(group.Patients[1]->Filename, "/nonexistent/member.q4xd");
  for (const auto& member : group.Patients) {
    EXPECT_FALSE(member->Visible);
    EXPECT_EQ(member->Patient, nullptr);
  }
  group.LoadPatients(Shipped().Refs);
  ASSERT_NE(group.Patients[0]->Patient, nullptr);
  EXPECT_EQ(group.Patients[0]->Patient->GetPatientIdentifier(), "SP-0001");
  EXPECT_EQ(group.Patients[1]->Patient, nullptr);
  const IXMLPatient first = group.Patients[0]->Patient;
  group.AddPatient(files.Write("copy.q4xd"));
  group.LoadPatients(Shipped().Refs);
  EXPECT_EQ(group.Patients[0]->Patient, first) << "a loaded member is not loaded again";
  EXPECT_NE(group.Patients[2]->Patient, nullptr);
}

TEST(Statistics, AFileIsListedOnceComparedByItsWholeName) {
  TStatistics group("");
  ASSERT_NE(group.AddPatient("/data/group/b.q4xd"), nullptr);
  struct Case {
    const char* Name;
    bool Listed;
  } cases[] = {
      {"/data/group/b.q4xd", true},
      {"/data/group/./b.q4xd", true},
      {"/data/group//b.q4xd", true},
      {"/data/group/b.q4xd.bak", false},
      {"/data/group/ab.q4xd", false},
      {"/x/data/group/b.q4xd", false},
      {"/data/group/B.q4xd", false},
      {"b.q4xd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(group.IsListed(c.Name), c.Listed) << c.Name;
    EXPECT_EQ(group.AddPatient(c.Name) == nullptr, c.Listed) << c.Name;
  }
  EXPECT_FALSE(group.Modified) << "AddPatient alone does not mark the group";

  TStatistics other("");
  const std::vector<std::string> listed = other.AddPatients({"/a.q4xd", "/b.q4xd", "/a.q4xd"});
  EXPECT_EQ(listed, std::vector<std::string>{"/a.q4xd"});
  EXPECT_EQ(other.Patients.size(), 2u);
  EXPECT_TRUE(other.Modified);
  other.Modified = false;
  EXPECT_EQ(other.AddPatients({"/b.q4xd"}), std::vector<std::string>{"/b.q4xd"});
  EXPECT_FALSE(other.Modified) << "adding nothing changes nothing";
}

TEST(Statistics, TheTreeSelectionSetsWhatTheMainViewDraws) {
  TStatistics group("");
  for (const char* name : {"/a.q4xd", "/b.q4xd", "/c.q4xd"}) group.AddPatient(name);
  group.SetVisibility(false, {1, 7});
  EXPECT_FALSE(group.MeanVisible);
  EXPECT_FALSE(group.Patients[0]->Visible);
  EXPECT_TRUE(group.Patients[1]->Visible);
  group.SetVisibility(true, {0});
  EXPECT_TRUE(group.MeanVisible && group.Patients[0]->Visible);
  EXPECT_FALSE(group.Patients[1]->Visible);
}

TEST(Statistics, TheDocumentsGoWithTheGroup) {
  TMemberFiles files;
  IXMLPatient member, mean;
  {
    TStatistics group("");
    group.AddPatient(files.Write("SP-0001.q4xd"));
    TTestSequences sequences;
    ComputeGroup(group, &sequences);
    member = group.Patients[0]->Patient;
    mean = group.MeanPatient;
    ASSERT_TRUE(member->IsBound() && mean->IsBound());
    // A new mean releases the previous mean document at once.
    group.CreateMean(PatientSchema());
    EXPECT_FALSE(mean->IsBound());
    mean = group.MeanPatient;
  }
  EXPECT_FALSE(member->IsBound());
  EXPECT_FALSE(mean->IsBound());
}

}  // namespace
