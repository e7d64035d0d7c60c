// Checks the statistics group's members as the selector and the main view read them: the group's
// defaults, members in list order, loading that skips missing files and loads each member once.

#include "exchange/Statistics.h"

#include <gtest/gtest.h>

#include "../common/ShippedReferences.h"
#include "model/Patient.h"

namespace {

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
  group.AddPatient(kSample.string());
  group.LoadPatients(Shipped().Refs);
  EXPECT_EQ(group.Patients[0]->Patient, first) << "a loaded member is not loaded again";
  EXPECT_NE(group.Patients[2]->Patient, nullptr);
}

}  // namespace
