// Checks the simulation driver: growth amounts of the age span, the copy of the reference
// stage's analyses, the order of the steps (surgical and articulator branches included), the
// start age, the copy of the articulator's point groups, the articulator correction of the
// mandible, the "Period" error and the point "acr" written back.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/ArticulatorData.h"
#include "model/CDS.h"
#include "model/Errors.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "simulation/SimulationRun.h"
#include "tests/simulation/StepFixture.h"

namespace {

// VT rises by 10 a year from 10 to 14; every constant 2, every table entry of type "Normal" 3.
const char* kConstants =
    "<SimulationConstants><Constants Sex='Male'>"
    "<C Id='AntCbGrowth'>2</C><C Id='MedCbGrowth'>2</C><C Id='BaseFlexBaChange'>2</C>"
    "<C Id='FaxeGrowthChange'>2</C><C Id='FaxeIncliChange'>2</C><C Id='MandRotChange'>2</C>"
    "<C Id='MaxRotChange'>2</C><C Id='NasalFloorRemodelling'>2</C></Constants><Tables Sex='Male'>"
    "<LinearTable Id='VT' Start='10' End='14'>100 110 120 130 140</LinearTable>"
    "<Table Id='FaxeIncliChange'><R Id='Normal'>3</R><R Id='X'>1</R></Table>"
    "<Table Id='MandRotChange'><R Id='Normal'>3</R><R Id='X'>1</R></Table>"
    "<Table Id='MaxRotChange'><R Id='Normal'>3</R><R Id='X'>1</R></Table>"
    "<Table Id='LoIncPos'><R Id='Normal'>3</R><R Id='X'>1</R></Table>"
    "<Table Id='LoIncMml'><R Id='Normal'>3</R><R Id='X'>1</R></Table>"
    "<Table Id='UpIncMml'><R Id='Normal'>3</R><R Id='X'>1</R></Table>"
    "</Tables></SimulationConstants>";

struct Fixture {
  TXMLDocument doc, constants;
  IXMLStage stage;
  IXMLSimulation simulation;
  IXMLSimulationConstants sc;
  Fixture(const std::string& stageBody, const std::string& simBody, const std::string& period) {
    doc.LoadFromString(
        "<Root><Stage><No>1</No><Type>TP</Type><CDS><SkeletalAge>12</SkeletalAge></CDS>" +
        stageBody + "</Stage><Simulation><No>1</No>" + simBody +
        "<GeneralData><GrowthType>Normal</GrowthType><CompensPrinciple>Compensate</CompensPrinciple>"
        "<LoSpaceRight>0</LoSpaceRight><LoSpaceLeft>0</LoSpaceLeft>" + period +
        "<AutoArticCorr>False</AutoArticCorr></GeneralData></Simulation></Root>");
    IXMLNode root = doc.GetDocBinding<TStepFixtureRoot>("Root");
    stage = root->FindChild("Stage")->As<TXMLStage>();
    simulation = root->FindChild("Simulation")->As<TXMLSimulation>();
    constants.LoadFromString(kConstants);
    sc = constants.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
  }
};


TEST(SimulationDriverTest, GrowthAmountsOfTheAgeSpan) {
  TXMLDocument doc;
  doc.LoadFromString(kConstants);
  SimulationRun run;
  run.Constants = doc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
  run.Sex = "Male";
  run.StartAge = 12;
  ComputeGrowthAmounts(run, 0, "Normal");
  EXPECT_EQ(12, run.EndAge);
  for (double v : {run.GrowthIncrement, run.AntCbGrowthAmount, run.MedCbGrowthAmount,
                   run.BaseFlexBaChangeAmount, run.FaxeGrowthChangeAmount,
                   run.FaxeIncliChangeAmount, run.MandRotChangeAmount, run.MaxRotChangeAmount})
    EXPECT_EQ(0, v);
  EXPECT_EQ(3, run.LoIncPosValue);
  ComputeGrowthAmounts(run, 12, "Normal");  // VT 120 -> 130
  EXPECT_DOUBLE_EQ(13, run.EndAge);
  EXPECT_DOUBLE_EQ(10, run.GrowthIncrement);
  EXPECT_DOUBLE_EQ(20, run.AntCbGrowthAmount);
  EXPECT_DOUBLE_EQ(60, run.FaxeIncliChangeAmount);
  EXPECT_DOUBLE_EQ(60, run.MaxRotChangeAmount);
  EXPECT_DOUBLE_EQ(2, run.NasalFloorRemodelling);  // a factor on the turn, not a share of the period
}

TEST(SimulationDriverTest, CopiesTheStagesAnalysesRunsTheStepsInOrderAndWritesAcr) {
  const std::string lateral = "<Lateral><Points>" + Pt("sa", 0, 0) + Pt("n", -1000, 1000) +
                              Pt("spg", 1000, 1000) + Pt("mx1", 5, 6) +
                              "<Point Id='bad'><X>x</X><Y>1</Y></Point></Points>"
                              "<PhotoPoints>" + Pt("sn", 7, 8) + "</PhotoPoints>"
                              "<CalculatedPoints/></Lateral>";
  Fixture f(lateral + "<UpperArch><Points>" + Pt("u", 1, 2) + "</Points><CalculatedPoints/></UpperArch>",
            "<Type>Ortho</Type><TreatmentScenario>Ortho</TreatmentScenario>"
            "<Reference1>1</Reference1><Reference2>None</Reference2>"
            "<Frontal><CalculatedPoints>" + Pt("keep", 1, 1) + "</CalculatedPoints></Frontal>",
            "<Period>6</Period>");
  std::vector<std::string> steps;
  double startAge = -99;
  // The copy as the first moving step receives it; the steps move these points afterwards.
  std::vector<double> copied;
  f.simulation->OnSimulationStep = [&](const std::string& step, const SimulationRun& run) {
    steps.push_back(step);
    if (step == "SetMaxillaryReference") startAge = run.StartAge;
    if (step == "SimulateGrowthAndOrthopaedics") {
      IXMLPointData lateral = run.Simulation->Lateral();
      for (const char* id : {"mx1", "photo.sn", "bmx1", "acr"})
        copied.push_back(lateral->GetCalculatedPoint(id)->GetX());
      copied.push_back(lateral->GetCalculatedPoint("acr")->GetY());
    }
  };
  f.simulation->Simulate(f.stage, nullptr, "Male", "", f.sc, nullptr);

  const std::vector<std::string> expected = {
      "PrepareSimulation", "SetMaxillaryReference", "SimulateGrowthAndOrthopaedics",
      "CalculateOcclusalPoints", "SimulateDentoalveolar", "AdjustIncisors", "SimulateSoftTissue"};
  EXPECT_EQ(expected, steps);
  EXPECT_DOUBLE_EQ(12, startAge);

  IXMLPointData sim = f.simulation->Lateral();
  ASSERT_TRUE(sim);
  EXPECT_TRUE(f.simulation->UpperArch());
  EXPECT_FALSE(f.simulation->LowerArch());
  EXPECT_TRUE(f.simulation->Frontal()->IsValid2D("keep"));  // the stage has no Frontal
  EXPECT_EQ(std::vector<double>({5, 7, 5, 0, 1000}), copied);  // mx1, photo.sn, bmx1, acr
  EXPECT_FALSE(sim->Exists("bad"));
  // The one point written back into the reference stage.
  IXMLPoint acr = f.stage->Lateral()->GetCalculatedPoint("acr");
  ASSERT_TRUE(acr);
  EXPECT_EQ(1000, acr->GetY());
}

TEST(SimulationDriverTest, MissingOrBadPeriodRaisesAfterTheCopy) {
  for (const char* period : {"", "<Period>six</Period>"}) {
    Fixture f("<Lateral><Points>" + Pt("sa", 0, 0) + "</Points><CalculatedPoints/></Lateral>",
              "<Type>Growth</Type><TreatmentScenario>Ortho</TreatmentScenario>", period);
    EXPECT_THROW(f.simulation->Simulate(f.stage, nullptr, "Male", "", f.sc, nullptr),
                 EConvertError) << period;
    ASSERT_TRUE(f.simulation->Lateral()) << period;
    EXPECT_TRUE(f.simulation->Lateral()->IsValid2D("sa")) << period;
  }
}

TEST(SimulationDriverTest, NoLateralInTheReferenceChangesNothing) {
  Fixture f("", "<Type>Growth</Type><TreatmentScenario>Ortho</TreatmentScenario>", "");
  f.simulation->Simulate(f.stage, nullptr, "Male", "", f.sc, nullptr);
  f.simulation->Simulate(nullptr, nullptr, "Male", "", f.sc, nullptr);
  EXPECT_FALSE(f.simulation->Lateral());
}


// ---------------------------------------------------------------- branches, ages, articulator

// A stage articulator with one digitised and one constructed group, a stray single point and an
// invalid one, and every setting.
const std::string kArticulator =
    "<Articulator><ArticulatorType>SAMII</ArticulatorType><PinHeight>2.5</PinHeight>"
    "<MidlineShift>0</MidlineShift><HorizRotIncCen>0</HorizRotIncCen><RightMaxVertAdjust>0</RightMaxVertAdjust>"
    "<LeftMaxVertAdjust>0</LeftMaxVertAdjust><VerticalShift>0</VerticalShift><VertRotIncCen>0</VertRotIncCen>"
    "<Points><Points Id='LowerMain'><Point Id='iii'><X>100</X><Y>200</Y><Z>300</Z></Point>"
    "<Point Id='bad'><X></X><Y>1</Y><Z>1</Z></Point></Points>" +
    Pt("single", 1, 1) +
    "</Points><CalculatedPoints><Points Id='UpperMain'><Point Id='cisi'><X>1</X><Y>2</Y><Z>3</Z></Point></Points>"
    "</CalculatedPoints><Variables/></Articulator>";

const std::string kLateral = "<Lateral><Points>" + Pt("sa", 0, 0) + Pt("n", -1000, 1000) + Pt("spg", 1000, 1000) +
                             "</Points><CalculatedPoints/><Variables/></Lateral>";

std::string SimulationBody(const std::string& type, const std::string& scenario, const std::string& period,
                           const std::string& autoArticCorr) {
  return "<Type>" + type + "</Type><TreatmentScenario>" + scenario +
         "</TreatmentScenario><Reference1>1</Reference1><Reference2>None</Reference2><GeneralData><GrowthType>"
         "Normal</GrowthType><CompensPrinciple>Compensate</CompensPrinciple><LoSpaceRight>0</LoSpaceRight>"
         "<LoSpaceLeft>0</LoSpaceLeft><Period>" + period + "</Period><AutoArticCorr>" + autoArticCorr +
         "</AutoArticCorr></GeneralData>";
}

std::vector<std::string> StepsOf(StepFixture& f) {
  std::vector<std::string> steps;
  f.simulation->OnSimulationStep = [&](const std::string& step, const SimulationRun&) { steps.push_back(step); };
  f.simulation->Simulate(f.stage, nullptr, "Male", "", f.run.Constants, nullptr);
  return steps;
}

TEST(SimulationDriverTest, SurgicalAndArticulatorBranches) {
  const std::vector<std::string> head = {"PrepareSimulation", "SetMaxillaryReference"};
  const std::vector<std::string> surgicalTail = {"SimulateSoftTissue", "SimulateSurgicalSoftTissue",
                                                 "StoreSurgicalCopies"};
  struct Case {
    const char* Type;
    const char* Scenario;
    bool Articulator;
    const char* AutoArticCorr;
    const char* Period;
    std::vector<std::string> Middle;
    bool SurgicalTail;
  } cases[] = {
      // Without an articulator and with no treatment time the growth step is skipped.
      {"Surgical", "Ortho+Surgical", false, "True", "0",
       {"RecalculateAnalyses", "SimulateSurgery", "CalculateOcclusalPoints", "SimulateSubnasalSoftTissue",
        "AdjustIncisors"},
       true},
      {"Surgical", "Surgical", false, "True", "6",
       {"SimulateGrowthAndOrthopaedics", "RecalculateAnalyses", "SimulateSurgery", "CalculateOcclusalPoints",
        "SimulateDentoalveolar", "SimulateSubnasalSoftTissue"},
       true},
      {"Surgical", "Surgical", true, "True", "6",
       {"RecalculateAnalyses", "AutoArticulatorCorrection", "TransferArticulatorPositions", "SimulateSurgery",
        "CalculateOcclusalPoints", "SimulateDentoalveolar", "SimulateSubnasalSoftTissue"},
       true},
      {"Surgical", "Surgical", true, "false", "6",
       {"RecalculateAnalyses", "TransferArticulatorPositions", "SimulateSurgery", "CalculateOcclusalPoints",
        "SimulateDentoalveolar", "SimulateSubnasalSoftTissue"},
       true},
      // The articulator steps belong to the surgical scenario only.
      {"Surgical", "Ortho+Surgical", true, "True", "0",
       {"RecalculateAnalyses", "SimulateSurgery", "CalculateOcclusalPoints", "SimulateSubnasalSoftTissue",
        "AdjustIncisors"},
       true},
      {"Ortho", "Standard", true, "True", "6", {"CalculateOcclusalPoints", "SimulateDentoalveolar", "AdjustIncisors"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + c.Scenario + (c.Articulator ? " articulator " : " ") +
                 c.AutoArticCorr + " " + c.Period);
    StepFixture f(kLateral + (c.Articulator ? kArticulator : ""),
                  SimulationBody(c.Type, c.Scenario, c.Period, c.AutoArticCorr), kConstants);
    std::vector<std::string> expected = head;
    expected.insert(expected.end(), c.Middle.begin(), c.Middle.end());
    if (c.SurgicalTail)
      expected.insert(expected.end(), surgicalTail.begin(), surgicalTail.end());
    else
      expected.push_back("SimulateSoftTissue");
    if (c.Articulator) expected.push_back("UpdateArticulatorFromLateral");
    EXPECT_EQ(StepsOf(f), expected);
  }
  // "AutoArticCorr" is read only where it decides something, and must then be a Boolean.
  StepFixture f(kLateral + kArticulator, SimulationBody("Surgical", "Surgical", "6", "maybe"), kConstants);
  EXPECT_THROW(StepsOf(f), EConvertError);
}

// The age the growth starts from: an adult skeleton at 18.9 years, else the skeletal age, else
// the chronological age.
TEST(SimulationDriverTest, StartAgeFallsBackFromSkeletalToChronologicalAge) {
  struct Case {
    const char* Skeletal;
    const char* Chronological;
    double StartAge;
  } cases[] = {
      {"Adult", "10", 18.9},
      {"12:6", "10", 12.5},
      {"", "10:3", 10.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Skeletal);
    StepFixture f(kLateral, SimulationBody("Growth", "Standard", "0", "False"), kConstants);
    f.stage->CDS()->SetChildText("SkeletalAge", c.Skeletal);
    f.stage->CDS()->SetChildText("ChronologicalAge", c.Chronological);
    double startAge = -99;
    f.simulation->OnSimulationStep = [&](const std::string& step, const SimulationRun& run) {
      if (step == "SetMaxillaryReference") startAge = run.StartAge;
    };
    f.simulation->Simulate(f.stage, nullptr, "Male", "", f.run.Constants, nullptr);
    EXPECT_DOUBLE_EQ(startAge, c.StartAge);
  }
}

// The articulator's groups arrive as "Group.id" with their Z; single points and invalid ones do
// not, and a second run starts from the stage again.
TEST(SimulationDriverTest, CopiesTheArticulatorGroupsWithTheirPrefix) {
  StepFixture f(kLateral + kArticulator, SimulationBody("Ortho", "Standard", "0", "False"), kConstants);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    IXMLArticulatorData copy;
    std::vector<std::vector<double>> points;
    f.simulation->OnSimulationStep = [&](const std::string& step, const SimulationRun&) {
      if (step != "SetMaxillaryReference") return;
      copy = f.simulation->Articulator();
      for (const char* id : {"LowerMain.iii", "UpperMain.cisi"}) {
        IXMLPoint point = copy->GetCalculatedPoint(id);
        if (point) points.push_back({double(point->GetX()), double(point->GetY()), double(point->GetZ())});
      }
      EXPECT_FALSE(copy->IsValid2D("LowerMain.bad"));
      EXPECT_FALSE(copy->Exists("single"));
      EXPECT_FALSE(copy->IsValid2D("UpperMain.stale"));
    };
    f.simulation->Simulate(f.stage, nullptr, "Male", "", f.run.Constants, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_EQ(points, (std::vector<std::vector<double>>{{100, 200, 300}, {1, 2, 3}}));
    EXPECT_EQ(copy->GetArticulatorType(), "SAMII");
    EXPECT_EQ(copy->GetPinHeight(), 2.5);
    // Left over from this run, gone by the next.
    copy->CalculatedPoints()->AddPoint("UpperMain.stale")->SetXY(5, 5);
    ASSERT_TRUE(copy->IsValid2D("UpperMain.stale"));
  }
}


// The correction carries the mandible so that the lower incisor and the second point (the
// lower incisor root "idr", else the molar cusp "cim") land where the articulator puts them
// ("la" points): with idr a turn by -90 degrees about iii and a shift by (1000, 0), taking
// (x, y) to (y + 1000, -x). The simulation's cim is rebuilt by its construction, which has no
// tooth outlines here, so the cusp pair gives no second point and nothing but the "la" copies
// moves.
TEST(SimulationDriverTest, ArticulatorCorrectionCarriesTheMandible) {
  struct Case {
    bool Idr;
    const char* Second;
    std::vector<double> Expected;  // tp1, tp2, iii, gn, ar; NaN where not valid
  } cases[] = {
      {true, "idr", {500, 0, 0, -500, 1000, 0, 700, -200, 1050, -50}},
      {false, "cim", {500, 0, NAN, NAN, 1000, 0, 200, -300, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Second);
    const std::string second = c.Second;
    const std::string lateral = "<Lateral><Points>" + Pt("sa", 0, 0) + Pt("n", -1000, 1000) + Pt("spg", 1000, 1000) +
                                Pt("iii", 0, 0) + Pt(second, 0, -500) + Pt("laiii", 1000, 0) +
                                Pt("la" + second, 500, 0) + Pt("gn", 200, -300) + Pt("ar", 50, 50) +
                                "</Points><CalculatedPoints/><Variables/></Lateral>";
    StepFixture f(lateral + kArticulator, SimulationBody("Surgical", "Surgical", "0", "True"), kConstants);
    std::vector<double> seen;
    f.simulation->OnSimulationStep = [&](const std::string& step, const SimulationRun&) {
      if (step != "TransferArticulatorPositions") return;
      IXMLPointData sim = f.simulation->Lateral();
      for (const char* id : {"tp1", "tp2", "iii", "gn", "ar"}) {
        IXMLPoint point = sim->GetValidPoint(id);
        seen.push_back(point ? point->GetX() : NAN);
        seen.push_back(point ? point->GetY() : NAN);
      }
    };
    f.simulation->Simulate(f.stage, nullptr, "Male", "", f.run.Constants, nullptr);
    ASSERT_EQ(seen.size(), c.Expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (std::isnan(c.Expected[i]))
        EXPECT_TRUE(std::isnan(seen[i])) << i;
      else
        EXPECT_NEAR(seen[i], c.Expected[i], 1e-6) << i;
    }
  }
}

}  // namespace
