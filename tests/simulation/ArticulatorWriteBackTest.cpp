// Checks the write-back of the simulated lateral into the articulator: the planned projections
// re-registered on the simulated incisor and molar or canine, carried into the articulator's
// second set with their depth kept, a missing projection that keeps its articulator point, the
// frame arm of each articulator type, a simulation without articulator, one run through the
// driver, and the pin height text with its rounding.

#include "simulation/ArticulatorWriteBack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/ArticulatorData.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "simulation/SimulationRun.h"
#include "tests/simulation/StepFixture.h"

namespace {

std::string P3(const std::string& id, int x, int y, int z) {
  return "<Point Id='" + id + "'><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) +
         "</Y><Z>" + std::to_string(z) + "</Z></Point>";
}
std::string Group(const std::string& id, const std::string& points) {
  return "<Points Id='" + id + "'>" + points + "</Points>";
}
std::string Articulator(const std::string& type, const std::string& points) {
  return "<Articulator>" + type + "<PinHeight>0</PinHeight><Points/><CalculatedPoints>" + points +
         "</CalculatedPoints><Variables/></Articulator>";
}
// A frame turned away from upright, as the articulator's autorotation leaves it.
const std::string kTurnedFrame =
    Group("Frame", P3("p4", -500, 9000, 0) + P3("p5", 11800, 9500, 0) + P3("p6", 12000, -300, 0));

void ExpectXY(const IXMLPointData& analysis, const std::string& id, double x, double y) {
  IXMLPoint p = analysis->GetValidPoint(id);
  ASSERT_TRUE(p) << id;
  EXPECT_NEAR(x, p->GetX(), 1e-6) << id;
  EXPECT_NEAR(y, p->GetY(), 1e-6) << id;
}

TEST(ArticulatorWriteBackTest, ProjectionsFollowTheSimulatedTeethIntoTheArticulator) {
  // The lateral's second tooth point is "sdr" for a molar articulator, "csm" for one digitised at
  // the canine region. The simulated incisor sits at (5000, 5000) and the line to the tooth
  // points down, while the planned projections run from (1000, 1000) to the left: a quarter turn,
  // (dx, dy) -> (-dy, dx) about "laisi2", then onto "isi". The articulator's second set lies 100
  // right and 200 up from the projections it was made from.
  for (const std::string tooth : {"sdr", "csm"}) {
    const std::string lateral =
        "<Lateral><CalculatedPoints>" + Pt("isi", 5000, 5000) + Pt(tooth, 5000, 3000) +
        Pt("laisi2", 1000, 1000) + Pt("la" + tooth + "2", -1000, 1000) + Pt("lapm2", 1000, 2000) +
        Pt("laiii2", 1500, 1200) + Pt("laftu2", 3000, 4000) + "</CalculatedPoints></Lateral>";
    const std::string articulator = Articulator(
        "<ArticulatorType>SAM</ArticulatorType>",
        Group("UpperMain2", P3("cisi", 1100, 1200, 700) + P3("c" + tooth, -900, 1200, 800) +
                                P3("cpm", 0, 0, 300) + P3("cftu", 0, 0, 400) + P3("cpr", 7, 8, 9)) +
            Group("LowerMain2", P3("ciii", 0, 0, 500)) + kTurnedFrame);
    StepFixture f("", "<Type>Ortho</Type>" + lateral + articulator);
    UpdateArticulatorFromLateral(f.run);

    const IXMLPointData lat = f.Lateral();
    ExpectXY(lat, "larisi", 1000, 1000);
    ExpectXY(lat, "lar" + tooth, -1000, 1000);
    ExpectXY(lat, "laisi2", 5000, 5000);
    ExpectXY(lat, "la" + tooth + "2", 5000, 3000);
    ExpectXY(lat, "lapm2", 4000, 5000);
    ExpectXY(lat, "laiii2", 4800, 5500);
    ExpectXY(lat, "laftu2", 3000, 4000);  // not among the projections that follow the teeth

    const IXMLPointData art = f.simulation->Articulator();
    ExpectXY(art, "UpperMain2.cisi", 5100, 5200);
    ExpectXY(art, "UpperMain2.c" + tooth, 5100, 3200);
    ExpectXY(art, "UpperMain2.cpm", 4100, 5200);
    ExpectXY(art, "LowerMain2.ciii", 4900, 5700);
    ExpectXY(art, "UpperMain2.cftu", 3100, 4200);
    ExpectXY(art, "UpperMain2.cpr", 7, 8);  // "lapr2" is missing: the copy stays
    EXPECT_EQ(300, art->GetValidPoint("UpperMain2.cpm")->GetZ()) << tooth;
    EXPECT_EQ(500, art->GetValidPoint("LowerMain2.ciii")->GetZ()) << tooth;
  }
}

TEST(ArticulatorWriteBackTest, FrameArmFollowsTheArticulatorType) {
  const struct {
    const char* Type;
    double Arm;
  } cases[] = {
      {"<ArticulatorType>SAMII</ArticulatorType>", 9200},
      {"<ArticulatorType>SAM</ArticulatorType>", 10700},
      {"<ArticulatorType>samii</ArticulatorType>", 10700},
      {"<ArticulatorType/>", 10700},
      {"", 10700},  // no type at all: the step still runs to its end
  };
  for (const auto& c : cases) {
    // No lateral projections either: only the frame is redrawn.
    StepFixture f("", std::string("<Type>Ortho</Type><Lateral><CalculatedPoints/></Lateral>") +
                          Articulator(c.Type, kTurnedFrame));
    UpdateArticulatorFromLateral(f.run);
    const IXMLPointData art = f.simulation->Articulator();
    ExpectXY(art, "Frame.p4", 0, c.Arm);
    ExpectXY(art, "Frame.p5", 12300, c.Arm);
    ExpectXY(art, "Frame.p6", 12300, 0);
  }
}

TEST(ArticulatorWriteBackTest, SimulationWithoutArticulatorIsLeftAlone) {
  StepFixture f("", "<Type>Ortho</Type><Lateral><CalculatedPoints>" + Pt("isi", 5000, 5000) +
                        Pt("sdr", 5000, 3000) + Pt("laisi2", 1000, 1000) +
                        Pt("lasdr2", -1000, 1000) + "</CalculatedPoints></Lateral>");
  UpdateArticulatorFromLateral(f.run);
  EXPECT_FALSE(f.Lateral()->Exists("larisi"));
  ExpectXY(f.Lateral(), "laisi2", 1000, 1000);
}

TEST(ArticulatorWriteBackTest, DriverRedrawsTheFrameLastWhenThereIsAnArticulator) {
  const char* constants =
      "<SimulationConstants><Constants Sex='Male'>"
      "<C Id='AntCbGrowth'>0</C><C Id='MedCbGrowth'>0</C><C Id='BaseFlexBaChange'>0</C>"
      "<C Id='FaxeGrowthChange'>0</C><C Id='FaxeIncliChange'>0</C><C Id='MandRotChange'>0</C>"
      "<C Id='MaxRotChange'>0</C><C Id='NasalFloorRemodelling'>0</C></Constants><Tables Sex='Male'>"
      "<LinearTable Id='VT' Start='10' End='14'>100 110 120 130 140</LinearTable>"
      "<Table Id='FaxeIncliChange'><R Id='Normal'>0</R></Table>"
      "<Table Id='MandRotChange'><R Id='Normal'>0</R></Table>"
      "<Table Id='MaxRotChange'><R Id='Normal'>0</R></Table>"
      "<Table Id='LoIncPos'><R Id='Normal'>0</R></Table>"
      "<Table Id='LoIncMml'><R Id='Normal'>0</R></Table>"
      "<Table Id='UpIncMml'><R Id='Normal'>0</R></Table></Tables></SimulationConstants>";
  StepFixture f("<Lateral><Points>" + Pt("sa", 0, 0) + "</Points><CalculatedPoints/></Lateral>" +
                    Articulator("<ArticulatorType>SAMII</ArticulatorType>", kTurnedFrame),
                "<Type>Ortho</Type><TreatmentScenario>Ortho</TreatmentScenario>"
                "<Reference1>1</Reference1><Reference2>None</Reference2>"
                "<GeneralData><GrowthType>Normal</GrowthType><Period>0</Period>"
                "<AutoArticCorr>False</AutoArticCorr></GeneralData>",
                constants);
  std::vector<std::string> steps;
  f.simulation->OnSimulationStep = [&](const std::string& step, const SimulationRun&) {
    steps.push_back(step);
  };
  f.simulation->Simulate(f.stage, nullptr, "Male", "", f.run.Constants, nullptr);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ("UpdateArticulatorFromLateral", steps.back());
  const IXMLPointData art = f.simulation->Articulator();
  ASSERT_TRUE(art);
  ExpectXY(art, "Frame.p4", 0, 9200);
  ExpectXY(art, "Frame.p6", 12300, 0);
}

TEST(ArticulatorWriteBackTest, PinHeightTextRoundsTenthsOfAMillimetreHalfToEven) {
  const struct {
    double Length;
    const char* Text;
  } cases[] = {
      {1234, "12.3"},  {1236, "12.4"},  {-500, "-5"},     {1200, "12"},    {0, "0"},
      {1235, "12.4"},  {1225, "12.2"},  {1245, "12.4"},   {1255, "12.6"},  // halves
      {-1235, "-12.4"}, {-1225, "-12.2"}, {15, "0.2"},    {25, "0.2"},     {-4, "0"},
      {1234.999, "12.3"}, {1235.001, "12.4"}, {-0.5, "0"}, {98765, "987.6"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Text, PinHeightText(c.Length)) << c.Length;
  EXPECT_EQ("", PinHeightText(NAN));
  EXPECT_EQ("", PinHeightText(INFINITY));
}

TEST(ArticulatorWriteBackTest, WritePinHeightSetsTheTextAndKeepsItForNoNumber) {
  StepFixture f("", Articulator("<ArticulatorType>SAM</ArticulatorType>", ""));
  const IXMLArticulatorData art = f.simulation->Articulator();
  WritePinHeight(art, 1236);
  EXPECT_EQ("12.4", art->FindChild("PinHeight")->Text());
  EXPECT_DOUBLE_EQ(12.4, art->GetPinHeight());
  WritePinHeight(art, NAN);
  EXPECT_EQ("12.4", art->FindChild("PinHeight")->Text());
  WritePinHeight(nullptr, 1236);

  StepFixture bare("", "<Articulator><CalculatedPoints/></Articulator>");
  WritePinHeight(bare.simulation->Articulator(), -500);
  EXPECT_EQ("-5", bare.simulation->Articulator()->FindChild("PinHeight")->Text());
}

}  // namespace
