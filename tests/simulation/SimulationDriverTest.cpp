// Checks the simulation driver: growth amounts of the age span, the copy of the reference
// stage's analyses, the order of the steps, the "Period" error and the point "acr" written back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/CDS.h"
#include "model/Errors.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/SimulationConstants.h"
#include "simulation/Simulation.h"
#include "simulation/SimulationRun.h"
#include "tests/simulation/StepFixture.h"

namespace {

// VT rises by 10 a year from 10 to 14; every constant 2, every table entry of type "Normal" 3.
const char* kConstants =
    "<SimulationConstants><Constants Sex='Male'>"
    "<C Id='AntCbGrowth'>2</C><C Id='MedCbGrowth'>2</C><C Id='BaseFlexBaChange'>2</C>"
    "<C Id='FaxeGrowthChange'>2</C><C Id='FaxeIncliChange'>2</C><C Id='MandRotChange'>2</C>"
    "<C Id='MaxRotChange'>2</C></Constants><Tables Sex='Male'>"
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
        "<GeneralData><GrowthType>Normal</GrowthType>" + period +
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

}  // namespace
