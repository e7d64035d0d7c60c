// Checks the mean patient of the designed three-member group against means computed by hand
// (main data, stage slots, dates, ages with the "Adult" rule, heights, enlargements, landmarks,
// simulation parameters, the messages in order), the level of each message (note, warning,
// error), the sex rules, a group without birth dates,
// members that are missing or left out, and the options that pair the stages differently.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/exchange/StatisticsFixture.h"

namespace {

using namespace statistics_fixture;

std::string Text(const IXMLNode& node) { return node ? node->Text() : "(missing)"; }

// Sets the member's sex; a member of no known sex has no growth tables, so its simulations go.
TChange Sex(const std::string& sex) {
  return [sex](const IXMLPatient& p) {
    p->Maindata()->SexNode()->SetText(sex);
    if (sex == "Male" || sex == "Female") return;
    while (IXMLSimulation simulation = p->Simulations()->GetFirst()) p->Simulations()->RemoveChild(simulation);
  };
}

struct TGroup {
  TMemberFiles Files;
  TStatistics Group{""};
  TTestSequences Sequences;
  explicit TGroup(const std::vector<TChange>& changes = {}, bool stageMerge = false, bool stageOneOnly = false) {
    for (const std::string& name : WriteDesignedGroup(Files, changes)) Group.AddPatient(name);
    Group.StageMerge = stageMerge;
    Group.StageOneOnly = stageOneOnly;
    ComputeGroup(Group, &Sequences);
  }
  IXMLStage Stage(int no) const { return Group.MeanPatient->GetStageByNo(no); }
};

TEST(MeanPatient, TheDesignedGroupAveragesWhatItsMembersHave) {
  TGroup g;
  const IXMLPatient& mean = g.Group.MeanPatient;
  IXMLMaindata maindata = mean->Maindata();
  // Born 2009-02-05, 2010-02-05 (+365 days) and 2008-02-05 (-366): the mean lies a third of a
  // day before 2009-02-05, on 2009-02-04.
  EXPECT_EQ(Text(maindata->FindChild("BirthDate")), "2009-02-04");
  EXPECT_EQ(Text(maindata->KeywordsNode()), "Statistics Mean");
  EXPECT_EQ(Text(maindata->SexNode()), "Female");
  EXPECT_EQ(Text(maindata->EthnicGroupNode()), "Scandinavian");
  EXPECT_EQ(mean->Stages()->Count(), 3);
  EXPECT_EQ(mean->Simulations()->Count(), 3);

  IXMLStage stage1 = g.Stage(1);
  EXPECT_EQ(stage1->StageType(), "MA");
  EXPECT_EQ(stage1->RegimenName(), "Complete");
  EXPECT_EQ(Text(stage1->Date()), "2021-03-13");  // +0, +6 and +3 days
  IXMLCDS cds = stage1->CDS();
  // Chronological 12:1, 11:1, 13:1: the mean is 12:1.
  EXPECT_EQ(Text(cds->ChronologicalAge()), "12:1");
  // Skeletal 12, 12 and "Adult" counted as its chronological 13:1 (4778.6875 days):
  // (4383 + 4383 + 4778.6875) / 3 = 4514.9 days, 148.3 months, so 12:4.
  EXPECT_EQ(Text(cds->SkeletalAge()), "12:4");
  // Dental 12:7, 12:7, 13:1: (2 x 4595.9375 + 4778.6875) / 3 = 4656.85 days, 153 months.
  EXPECT_EQ(Text(cds->DentalAge()), "12:9");
  // Mean heights 154.8, 154.8, 178; predicted 164.4, 164.4, 152.4.
  EXPECT_EQ(Text(cds->MeanHeightNode()), "162.5");
  EXPECT_EQ(Text(cds->PredictedHeightNode()), "160.4");
  EXPECT_EQ(Text(stage1->HeightNode()), "152.4");
  EXPECT_EQ(Text(stage1->RusStagesNode()), "");
  EXPECT_EQ(Text(stage1->NoOfTeethNode()), "");
  // Enlargements 10, 12 and 10.
  EXPECT_EQ(stage1->Lateral()->Xray()->GetEnlargement(), 10.7);
  // "n" at (-6250, 0), (-5950, 0), (-5650, -150); "sa" at (0, 0) and (300, 0) only.
  IXMLPoints points = stage1->Lateral()->Points();
  ASSERT_TRUE(points->GetPoint("n") && points->GetPoint("sa"));
  EXPECT_DOUBLE_EQ(points->GetPoint("n")->GetX(), -5950);
  EXPECT_DOUBLE_EQ(points->GetPoint("n")->GetY(), -50);
  EXPECT_DOUBLE_EQ(points->GetPoint("sa")->GetX(), 150);
  EXPECT_DOUBLE_EQ(points->GetPoint("sa")->GetY(), 0);
  // The photo landmark is averaged under its plain Id; the photos are the same in all three.
  IXMLPoint photo = stage1->Lateral()->PhotoPoints()->GetPoint("cbr1");
  ASSERT_TRUE(photo);
  TXMLDocument member;
  member.LoadFromFile(g.Group.Patients[0]->Filename);
  EXPECT_EQ(Text(photo->FindChild("X")), Text(GetPatient(member)->GetStageByNo(1)->Lateral()->PhotoPoints()->GetPoint("cbr1")->FindChild("X")));
  // Constructed points are rebuilt from the mean landmarks.
  EXPECT_TRUE(stage1->Lateral()->CalculatedPoints()->Count() > 0);

  // Heights 158.1 and 160.3 at stage 2; the third member has none.
  EXPECT_EQ(Text(g.Stage(2)->HeightNode()), "159.2");
  EXPECT_EQ(g.Stage(2)->Lateral()->Xray()->GetEnlargement(), 10);

  IXMLSimulation simulation1 = mean->GetSimulationByNo(1);
  EXPECT_EQ(simulation1->SimulationType(), "Growth");
  EXPECT_EQ(simulation1->Reference1(), "1");
  EXPECT_EQ(Text(simulation1->GeneralData()->FindChild("Period")), "25");  // 24, 25, 27
  EXPECT_EQ(Text(simulation1->GeneralData()->FindChild("LoSpaceRight")), "-0.9");
  EXPECT_EQ(Text(simulation1->Orthopaedics()->FindChild("MaxRotCent")), "pm");
  ASSERT_TRUE(simulation1->Lateral() && simulation1->Lateral()->CalculatedPoints()->GetPoint("sa"));
  EXPECT_DOUBLE_EQ(simulation1->Lateral()->CalculatedPoints()->GetPoint("sa")->GetX(), 150);

  const std::vector<std::string> expected = {
      "Warning: Mixed sex group with 2 female(s) and 1 male(s)",
      "Error: different regimens Complete and Standard",
      "Note: (SP-0003) stage 2 has no Height",
      "Note: (SP-0003) stage 2 has no MeanHeight",
      "Note: (SP-0003) stage 2 has no PredictedHeight",
      "Warning: 1 stage2 stages have no Height value",
      "Warning: 1 stage2 stages have no MeanHeight value",
      "Warning: 1 stage2 stages have no PredictedHeight value",
      "Warning: Stage3 only include 2 of 3 Stage",
      "Warning: 1 stage1 stages have no Lateral point sa",
      "Different simulation types for simulation1: Growth Ortho",
      "Warning: 1 simulation1 simulations have no Lateral point sa",
      "Warning: 1 simulation2 simulations have no Lateral point sa",
  };
  EXPECT_EQ(g.Group.Errors, expected);
  EXPECT_FALSE(g.Group.Updating);
}

TEST(MeanPatient, TheSexIsTheMajorityOfMalesAndFemalesOnly) {
  struct Case {
    std::vector<std::string> Sexes;
    const char* Sex;
    std::vector<std::string> Messages;
  } cases[] = {
      {{"Female", "Female", "Male"}, "Female", {"Warning: Mixed sex group with 2 female(s) and 1 male(s)"}},
      {{"Female", "Male", "Male"}, "Male", {"Warning: Mixed sex group with 1 female(s) and 2 male(s)"}},
      {{"Male", "Male", "Male"}, "Male", {}},
      // A member of no known sex does not count as female and is named.
      {{"Male", "", "Male"}, "Male",
       {"Error: SP-0002 is neither Male nor Female and is left out of the sex-dependent means"}},
      {{"Unknown", "Female", "Male"}, "Female",
       {"Error: SP-0001 is neither Male nor Female and is left out of the sex-dependent means",
        "Warning: Mixed sex group with 1 female(s) and 1 male(s)"}},
      {{"", "", ""}, "",
       {"Error: SP-0001 is neither Male nor Female and is left out of the sex-dependent means",
        "Error: SP-0002 is neither Male nor Female and is left out of the sex-dependent means",
        "Error: SP-0003 is neither Male nor Female and is left out of the sex-dependent means"}},
  };
  for (const Case& c : cases) {
    std::vector<TChange> changes;
    for (const std::string& sex : c.Sexes) changes.push_back(Sex(sex));
    TGroup g(changes);
    EXPECT_EQ(Text(g.Group.MeanPatient->Maindata()->SexNode()), c.Sex);
    std::vector<std::string> sexMessages;
    for (const std::string& e : g.Group.Errors)
      if (e.find("sex") != std::string::npos) sexMessages.push_back(e);
    EXPECT_EQ(sexMessages, c.Messages) << c.Sexes[0] << "," << c.Sexes[1] << "," << c.Sexes[2];
  }
}

// A member that went without optional data (teeth not counted, no hand-wrist film) gets a note;
// a mean of fewer members a warning; what is wrong (a stage without its date) stays an error.
TEST(MeanPatient, EachMessageSaysHowMuchItMatters) {
  const TChange noTeeth = [](const IXMLPatient& p) { p->GetStageByNo(1)->NoOfTeethNode()->SetText(""); };
  const TChange noRus = [](const IXMLPatient& p) { p->GetStageByNo(1)->RusStagesNode()->SetText(""); };
  const TChange noDate = [](const IXMLPatient& p) { p->GetStageByNo(1)->Date()->SetText(""); };
  const struct {
    const char* Name;
    std::vector<TChange> Changes;
    std::vector<std::string> Present;
  } cases[] = {
      {"one member's teeth not counted",
       {{}, {}, noTeeth},
       {"Note: (SP-0003) stage 1 has no NoOfTeeth", "Warning: 1 stage1 stages have no NoOfTeeth value"}},
      {"no member's hand-wrist film",
       {noRus, noRus, noRus},
       {"Note: (SP-0001) stage 1 has no RusStages", "Note: (SP-0003) stage 1 has no RusStages",
        "Note: stage1 stages have no RusStages value"}},
      {"a stage without its date", {{}, noDate, {}}, {"Error: (SP-0002) stage 1 has no Date", "Error: 1stage1 stages have no Date value"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGroup g(c.Changes);
    const std::vector<std::string>& errors = g.Group.Errors;
    for (const std::string& line : c.Present)
      EXPECT_NE(std::find(errors.begin(), errors.end(), line), errors.end()) << line;
    // Optional data is never an error.
    for (const std::string& line : errors)
      for (const char* optional : {"NoOfTeeth", "RusStages", "Height", "DentalAge", "SkeletalAge"})
        EXPECT_FALSE(line.rfind("Error: ", 0) == 0 && line.find(optional) != std::string::npos) << line;
  }
}

TEST(MeanPatient, AMemberOfNoKnownSexIsLeftOutOfTheSexDependentMeans) {
  TGroup g(std::vector<TChange>{{}, {}, Sex("")});
  IXMLCDS cds = g.Stage(1)->CDS();
  EXPECT_EQ(Text(cds->ChronologicalAge()), "12:1") << "the chronological age takes all three";
  EXPECT_EQ(Text(cds->SkeletalAge()), "12") << "the skeletal age takes the two females only";
  EXPECT_EQ(Text(cds->DentalAge()), "12:7");
  EXPECT_EQ(Text(cds->MeanHeightNode()), "154.8");
  for (const std::string& e : g.Group.Errors) {
    EXPECT_EQ(e.find("SkeletalAge"), std::string::npos) << e;
    EXPECT_EQ(e.find("MeanHeight"), std::string::npos) << e;
  }
}

TEST(MeanPatient, AGroupWithoutBirthDatesHasNoMeanBirthDateAndAdultAgesStayAdult) {
  const TChange noBirth = [](const IXMLPatient& p) {
    p->Maindata()->RemoveChild(p->Maindata()->FindChild("BirthDate"));
    p->GetStageByNo(1)->ForcedSkeletalAge()->SetText("18");
  };
  TGroup g(std::vector<TChange>{noBirth, noBirth, noBirth});
  EXPECT_EQ(Text(g.Group.MeanPatient->Maindata()->FindChild("BirthDate")), "");
  const auto& errors = g.Group.Errors;
  for (const char* id : {"SP-0001", "SP-0002", "SP-0003"})
    EXPECT_NE(std::find(errors.begin(), errors.end(), std::string("Error: ") + id + " did not have a birthdate or CPR"),
              errors.end());
  EXPECT_NE(std::find(errors.begin(), errors.end(), "Error: stage1 stages have no ChronologicalAge value"), errors.end());
  // Without chronological ages each "Adult" counts as 18 years: the mean is adult.
  EXPECT_EQ(Text(g.Stage(1)->CDS()->SkeletalAge()), "Adult");
  EXPECT_EQ(Text(g.Stage(1)->CDS()->ChronologicalAge()), "");
}

TEST(MeanPatient, MergedStagesAreBuiltFromCopiesOfEachMembersFirstStage) {
  TGroup g({}, true);
  const IXMLPatient& mean = g.Group.MeanPatient;
  ASSERT_EQ(mean->Stages()->Count(), 3);
  EXPECT_EQ(mean->Simulations()->Count(), 0);
  EXPECT_EQ(g.Stage(1)->StageType(), "MA");
  EXPECT_EQ(g.Stage(2)->StageType(), "TP");
  EXPECT_EQ(g.Stage(3)->StageType(), "TA");
  // Slot 2 is member 1's first stage: dated 2021-03-16, its "n" 300 to the right.
  EXPECT_EQ(Text(g.Stage(2)->Date()), "2021-03-16");
  EXPECT_DOUBLE_EQ(g.Stage(2)->Lateral()->Points()->GetPoint("n")->GetX(), -5950);
  EXPECT_DOUBLE_EQ(g.Stage(3)->Lateral()->Points()->GetPoint("n")->GetX(), -5650);
  // The members' own stages keep their numbers and types, so a second computation agrees.
  for (const auto& member : g.Group.Patients) {
    ASSERT_FALSE(member->Kept->Stages.empty());
    EXPECT_EQ(member->Kept->Stages.front().Type.Get(), "MA");
    EXPECT_EQ(member->Kept->Stages.front().No, "1");
  }
  const std::vector<std::string> first = g.Group.Errors;
  g.Group.CreateMean(PatientSchema());
  g.Group.CalculateMean(PatientSchema(), &g.Sequences, SmallReferences().PredefinedStructures);
  EXPECT_EQ(g.Group.MeanPatient->Stages()->Count(), 3);
  EXPECT_EQ(g.Group.Errors, first);
}

TEST(MeanPatient, MergedStagesNameTheMembersFromTheTenthOnAsLeftOut) {
  TMemberFiles files;
  TStatistics group("");
  for (int i = 0; i < 10; ++i)
    group.AddPatient(files.Write("M" + std::to_string(i) + ".q4xd", [i](const IXMLPatient& p) {
      p->Maindata()->IdentifierNode()->SetText("M" + std::to_string(i));
    }));
  group.StageMerge = true;
  TTestSequences sequences;
  ComputeGroup(group, &sequences);
  EXPECT_EQ(group.MeanPatient->Stages()->Count(), 9);
  ASSERT_FALSE(group.Errors.empty());
  EXPECT_EQ(group.Errors[0], "Error: M9 is left out: merged mean stages take nine members only");
  EXPECT_EQ(group.Errors[1], "Warning: Stage1 only include 1 of 10 Stage");
}

TEST(MeanPatient, StageOneOnlyGivesTheFirstStageAlone) {
  TGroup g({}, false, true);
  EXPECT_EQ(g.Group.MeanPatient->Stages()->Count(), 1);
  EXPECT_EQ(g.Group.MeanPatient->Simulations()->Count(), 0);
  EXPECT_EQ(Text(g.Stage(1)->CDS()->SkeletalAge()), "12:4");
}

TEST(MeanPatient, OneMemberIsItsOwnMeanAndAMissingFileIsNamed) {
  TMemberFiles files;
  TStatistics group("");
  group.AddPatient(files.Write("SP-0001.q4xd"));
  group.AddPatient((files.Folder / "gone.q4xd").string());
  TTestSequences sequences;
  ComputeGroup(group, &sequences);
  EXPECT_EQ(group.Errors, std::vector<std::string>{"Error: " + (files.Folder / "gone.q4xd").string() +
                                                   " was not found and is left out"});
  const IXMLPatient& mean = group.MeanPatient;
  EXPECT_EQ(Text(mean->Maindata()->FindChild("BirthDate")), "2009-02-05");
  EXPECT_EQ(Text(mean->Maindata()->SexNode()), "Female");
  EXPECT_EQ(mean->Stages()->Count(), 3);
  EXPECT_EQ(Text(mean->GetStageByNo(2)->HeightNode()), "158.1");
  EXPECT_EQ(Text(mean->GetStageByNo(1)->CDS()->DentalAge()), "12:7");
  EXPECT_DOUBLE_EQ(mean->GetStageByNo(1)->Lateral()->Points()->GetPoint("n")->GetX(), -6250);
  EXPECT_EQ(mean->GetSimulationByNo(2)->SimulationType(), "Ortho");
  EXPECT_EQ(Text(mean->GetSimulationByNo(2)->Orthopaedics()->FindChild("MandSagStim")), "2.5");
}

TEST(MeanPatient, AStageNumberThatIsNoNumberEndsTheComputationNamingTheMember) {
  TMemberFiles files;
  TStatistics group("");
  // Such a file is refused as it is loaded, naming it.
  const std::string refused =
      files.Write("SP-0002.q4xd", [](const IXMLPatient& p) { p->GetStageByNo(3)->SetNo("x"); });
  TStatistics other("");
  other.AddPatient(refused);
  try {
    other.LoadPatients(SmallReferences());
    ADD_FAILURE() << "no error";
  } catch (const EXMLError& e) {
    EXPECT_NE(std::string(e.what()).find(refused + ": the file holds a stage numbered \"x\""), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(other.Patients[0]->Loaded()) << "the member is not loaded";
  // Changed once loaded, it ends the computation.
  const std::string name = files.Write("SP-0001.q4xd", [](const IXMLPatient&) {});
  group.AddPatient(name);
  group.LoadPatients(SmallReferences());
  ASSERT_GE(group.Patients[0]->Kept->Stages.size(), 3u);
  ASSERT_EQ(group.Patients[0]->Kept->Stages[2].No, "3");
  group.Patients[0]->Kept->Stages[2].No = "x";
  group.CreateMean(PatientSchema());
  TTestSequences sequences;
  try {
    group.CalculateMean(PatientSchema(), &sequences, SmallReferences().PredefinedStructures);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
  }
  EXPECT_FALSE(group.Updating);
}

}  // namespace
