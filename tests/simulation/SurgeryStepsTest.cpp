// Checks the surgical steps on hand-computed points: each surgical move and which of them the
// articulator plan replaces, the soft-tissue changes, the "ps" copies, the transfer of the planned
// jaws and segment angles, the ramus correction, the articulator's autorotation and pin height
// text, missing frames and landmarks, degenerate segments, and one run through the driver.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "model/ArticulatorData.h"
#include "model/Errors.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "simulation/SimulationRun.h"
#include "tests/simulation/StepFixture.h"

namespace {

struct XY {
  std::string id;
  double x, y;
};

double Rad(double degrees) { return degrees * std::numbers::pi / 180; }

std::string Points(const std::vector<XY>& points) {
  std::string s;
  for (const XY& p : points) s += Pt(p.id, p.x, p.y);
  return s;
}

// A "Surgery" frame with every field 0 but those given.
std::string Surgery(const std::map<std::string, std::string>& values) {
  std::string s = "<Surgery>";
  for (const char* name : {"MaxSpaceToClose", "Autorot", "MaxSagLeFort", "MaxRotMolCen",
                           "MaxRotIncCen", "MandSagSplit", "DisMandRotMolCen", "DisMandRotIncCen",
                           "DisMaxVertAdjust", "DisMaxRot", "MandMaxSagAdjust", "MandMaxVertAdjust",
                           "MandMaxRot", "ChinSagAdjust", "ChinVertAdjust", "ChinRot"}) {
    auto it = values.find(name);
    s +=
        std::string("<") + name + ">" + (it == values.end() ? "0" : it->second) + "</" + name + ">";
  }
  return s + "</Surgery>";
}

std::string SimulationBody(const std::string& scenario, const std::string& frames,
                           const std::vector<XY>& lateral, const std::string& articulator = "",
                           const std::string& autoArticCorr = "False") {
  return "<Type>Surgical</Type><TreatmentScenario>" + scenario +
         "</TreatmentScenario><GeneralData><GrowthType>Normal</GrowthType><Period>0</Period>"
         "<AutoArticCorr>" +
         autoArticCorr + "</AutoArticCorr></GeneralData>" + frames + "<Lateral><CalculatedPoints>" +
         Points(lateral) + "</CalculatedPoints></Lateral>" + articulator;
}

std::string Articulator(const std::string& calculated, const std::string& pinHeight = "7.5") {
  return "<Articulator><ArticulatorType>Standard</ArticulatorType><PinHeight>" + pinHeight +
         "</PinHeight><CalculatedPoints>" + calculated + "</CalculatedPoints></Articulator>";
}

void ExpectAt(const IXMLPointData& analysis, const XY& p, const std::string& label) {
  SCOPED_TRACE(label + " " + p.id);
  IXMLPoint point = analysis->GetValidPoint(p.id);
  ASSERT_TRUE(point);
  EXPECT_NEAR(p.x, point->GetX(), 1e-3);
  EXPECT_NEAR(p.y, point->GetY(), 1e-3);
}

// The osteotomy landmarks the surgical moves act on.
const std::vector<XY> kSkeleton = {
    {"sa", 0, 0},          {"n", 6000, 2000},     {"isi", 5000, -4000},  {"opc", 2000, -4500},
    {"isp", 5000, -500},   {"sp", 5500, -1000},   {"pm", 1500, -1500},   {"csm", 2500, -4300},
    {"ar", -1000, -1500},  {"mlp", -800, -5000},  {"ag", -500, -5500},   {"mlpl", -900, -5100},
    {"agl", -600, -5600},  {"opa", 5200, -4400},  {"oxns", 5000, -2000}, {"oxni", 5200, -2600},
    {"osdi", 5000, -7000}, {"osci", 4800, -6500}, {"oscs", 4500, -6000}, {"gn", 5000, -7500},
    {"hy", 3000, -8000}};

TEST(SurgeryStepsTest, SurgicalMovesAndThoseTheArticulatorPlanReplaces) {
  // "uip" is the foot of "isi" on "n"-"sa": (3300, 1100); opc->isp is (0.6, 0.8) x 5000.
  struct Case {
    const char* label;
    std::map<std::string, std::string> surgery;
    bool articulator;
    const char* scenario;
    std::vector<XY> expected;
    bool frame = true;
  };
  const std::vector<Case> cases = {
      {"all 0",
       {},
       false,
       "Surgical",
       {{"uip", 3300, 1100}, {"isp", 5000, -500}, {"mlpl", -900, -5100}, {"gn", 5000, -7500}}},
      {"no frame", {}, true, "Surgical", {{"uip", 3300, 1100}, {"isi", 5000, -4000}}, false},
      {"space closure: 300 towards opc",
       {{"MaxSpaceToClose", "3"}},
       false,
       "Surgical",
       {{"isp", 4820, -740}, {"sp", 5320, -1240}, {"pm", 1500, -1500}}},
      {"space closure skipped by the plan",
       {{"MaxSpaceToClose", "3"}},
       true,
       "Surgical",
       {{"isp", 5000, -500}}},
      {"an articulator alone is no plan",
       {{"MaxSpaceToClose", "3"}},
       true,
       "Ortho+Surgical",
       {{"isp", 4820, -740}}},
      {"autorotation kept by the plan",
       {{"Autorot", "2"}},
       true,
       "Surgical",
       {{"mlp", -677.9736, -4990.8880},
        {"ag", -360.7066, -5480.1136},
        {"mlpl", -774.4227, -5094.3170},
        {"agl", -457.1557, -5583.5426},
        {"hy", 3000, -8000}}},
      {"Le Fort I",
       {{"MaxSagLeFort", "2"}},
       false,
       "Surgical",
       {{"isp", 5120, -340}, {"pm", 1620, -1340}}},
      {"Le Fort I skipped by the plan",
       {{"MaxSagLeFort", "2"}},
       true,
       "Surgical",
       {{"isp", 5000, -500}}},
      {"maxilla about the molar",
       {{"MaxRotMolCen", "3"}},
       false,
       "Surgical",
       {{"pm", 1354.8298, -1556.1733}, {"csm", 2500, -4300}}},
      {"sagittal split moves hy",
       {{"MandSagSplit", "1"}},
       false,
       "Surgical",
       {{"opa", 5299.9512, -4396.8765}, {"hy", 3099.9512, -7996.8765}}},
      {"sagittal split skipped by the plan",
       {{"MandSagSplit", "1"}},
       true,
       "Surgical",
       {{"opa", 5200, -4400}}},
      {"anterior maxilla turns about the moved oxni",
       {{"DisMaxVertAdjust", "1"}, {"DisMaxRot", "10"}},
       false,
       "Surgical",
       {{"oxni", 5231.6228, -2694.8683}, {"oxns", 4930.4723, -2138.7133}}},
      {"anterior maxilla skipped by the plan",
       {{"DisMaxVertAdjust", "1"}, {"DisMaxRot", "10"}},
       true,
       "Surgical",
       {{"oxni", 5200, -2600}, {"oxns", 5000, -2000}}},
      {"bimaxillary sagittal kept by the plan",
       {{"MandMaxSagAdjust", "1"}},
       true,
       "Surgical",
       {{"isi", 5094.8683, -3968.3772}, {"pm", 1594.8683, -1468.3772}}},
      {"bimaxillary vertical, away from uip",
       {{"MandMaxVertAdjust", "1"}},
       true,
       "Surgical",
       {{"isi", 5031.6228, -4094.8683}, {"pm", 1531.6228, -1594.8683}}},
      {"bimaxillary rotation about isi",
       {{"MandMaxRot", "5"}},
       true,
       "Surgical",
       {{"pm", 1295.4292, -1814.5584}, {"isi", 5000, -4000}}},
      {"chin along oscs->osdi",
       {{"ChinSagAdjust", "1"}},
       true,
       "Surgical",
       {{"gn", 5044.7214, -7589.4427}, {"hy", 3000, -8000}}},
      {"chin about osci", {{"ChinRot", "5"}}, true, "Surgical", {{"gn", 5086.3947, -7478.7635}}},
  };
  for (const Case& c : cases) {
    StepFixture f("", SimulationBody(c.scenario, c.frame ? Surgery(c.surgery) : "", kSkeleton,
                                     c.articulator ? Articulator("") : ""));
    SimulateSurgery(f.run);
    for (const XY& p : c.expected) ExpectAt(f.Lateral(), p, c.label);
  }
}

TEST(SurgeryStepsTest, SoftTissueFollowsTheSkeletalChange) {
  const std::vector<XY> lateral = {{"sa", 0, 0},
                                   {"acr", 8000, 0},
                                   {"sp", 5000, -1500},
                                   {"sn", 5600, 500},
                                   {"photo.sn", 5700, 600},
                                   {"nst", 5500, 1000},
                                   {"photo.nst", 5400, 1100},
                                   {"n", 6000, 0},
                                   {"ma1", 1000, -6000},
                                   {"pgs", 5000, -8000},
                                   {"ls", 5000, -2000},
                                   {"photo.li", 5200, -3000}};
  struct Case {
    const char* label;
    std::string reference;  // spp and map of the reference stage
    double d1, d2;
    std::vector<XY> expected;
  };
  // The simulation's spp is (5000, 0) and map (1000, 0), 1000 from "sa" on the side of "n".
  const std::vector<Case> cases = {
      {"both measured",
       Pt("spp", 4600, 0) + Pt("map", 600, 0),
       400,
       400,
       {{"spp", 5300, 0},
        {"sn", 5800, 500},
        {"photo.sn", 5900, 600},
        {"nst", 5600, 1000},
        {"photo.nst", 5500, 1100},
        {"ls", 5000, -1970},
        {"photo.li", 5200, -2970}}},
      // A change measured with its points on one side only is no change.
      {"missing in the reference: no change",
       "",
       0,
       0,
       {{"sn", 5600, 500}, {"nst", 5500, 1000}, {"ls", 5000, -2000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StepFixture f("<Lateral><Points>" + Pt("sa", 0, 0) + Pt("n", 6000, 0) +
                      "</Points><CalculatedPoints>" + c.reference + "</CalculatedPoints></Lateral>",
                  SimulationBody("Surgical", Surgery({}), lateral));
    SimulateSubnasalSoftTissue(f.run);
    SimulateSurgicalSoftTissue(f.run);
    EXPECT_DOUBLE_EQ(c.d1, f.run.SubnasalChange);
    EXPECT_DOUBLE_EQ(c.d2, f.run.MandibularChange);
    for (const XY& p : c.expected) ExpectAt(f.Lateral(), p, c.label);
  }
}

TEST(SurgeryStepsTest, SurgicalCopiesAreRelocatedOnlyForOrthoSurgicalWithoutArticulator) {
  // nl1->oxni points along +x, nl2->oxmi along +y: a quarter turn about nl1, then nl1 onto nl2.
  const std::vector<XY> lateral = {{"nl1", 1000, 1000},  {"oxni", 2000, 1000}, {"nl2", 1000, 2000},
                                   {"oxmi", 1000, 3000}, {"isi", 3000, 1000},  {"sp", 1500, 500}};
  const std::vector<XY> kept = {{"psisi", 3000, 1000}, {"pssp", 1500, 500}, {"psnl1", 1000, 1000}};
  const std::vector<XY> relocated = {
      {"psisi", 1000, 4000}, {"pssp", 1500, 2500}, {"psnl1", 1000, 2000}};
  struct Case {
    const char* label;
    const char* scenario;
    bool articulator;
    std::vector<XY> extra;
    const std::vector<XY>& expected;
  };
  const std::vector<Case> cases = {
      {"ortho-surgical", "Ortho+Surgical", false, {}, relocated},
      {"with articulator", "Ortho+Surgical", true, {}, kept},
      {"surgical", "Surgical", false, {}, kept},
      // A segment without length gives no direction to turn by.
      {"nl1 on oxni", "Ortho+Surgical", false, {{"oxni", 1000, 1000}}, kept},
  };
  for (const Case& c : cases) {
    std::vector<XY> points = lateral;
    points.insert(points.end(), c.extra.begin(), c.extra.end());  // the later point wins
    StepFixture f("", SimulationBody(c.scenario, "", points, c.articulator ? Articulator("") : ""));
    StoreSurgicalCopies(f.run);
    for (const XY& p : c.expected) ExpectAt(f.Lateral(), p, c.label);
  }
}

// Planned lower jaw: iii->pg shifts by (500, 0); gn->mla turns a quarter (from -x to -y).
const std::vector<XY> kPlannedLowerJaw = {
    {"iii", 5000, -4000},    {"pg", 5000, -7000},     {"laiii2", 5500, -4000},
    {"lapg2", 5500, -7000},  {"sms", 5200, -6000},    {"hy", 3000, -8000},
    {"gn", 5000, -7500},     {"mla", 3000, -7500},    {"lagn2", 5500, -7500},
    {"lamla2", 5500, -9500}, {"opa", 5200, -4400},    {"id", 4000, -5000},
    {"idr", 2000, -4200},    {"laidr2", 2100, -4200}, {"cim", 3000, -4300},
    {"lacim2", 3100, -4300}, {"tp1", 1, 1},           {"tp2", 2, 2},
    {"isi", 5000, -3900},    {"laisi2", 5100, -3800}};

TEST(SurgeryStepsTest, PlannedMandibleReplacesTheLowerJaw) {
  StepFixture f(
      "", SimulationBody("Surgical", Surgery({}), kPlannedLowerJaw,
                         Articulator("<Points Id='LowerMain2'>" + Pt("ciii", 1, 2) + "</Points>")));
  TransferArticulatorPositions(f.run);
  IXMLPointData lateral = f.Lateral();
  for (const XY& p : std::vector<XY>{{"sms", 5700, -6000},
                                     {"hy", 3500, -8000},
                                     {"opa", 2400, -7300},
                                     {"iii", 5500, -4000},
                                     {"gn", 5500, -7500},
                                     {"mla", 5500, -9500},
                                     {"isi", 5000, -3900}})
    ExpectAt(lateral, p, "planned mandible");
  // A planned projection that is missing leaves its landmark empty.
  EXPECT_FALSE(lateral->IsValid2D("id"));
  EXPECT_TRUE(lateral->Exists("id"));
}

TEST(SurgeryStepsTest, PlannedMolarPointsPreferCimOverIdr) {
  struct Case {
    bool cidr, ccim;
    XY tp1, tp2;
  };
  const std::vector<Case> cases = {
      {true, true, {"tp1", 3100, -4300}, {"tp2", 3000, -4300}},
      {true, false, {"tp1", 2100, -4200}, {"tp2", 2000, -4200}},
      {false, false, {"tp1", 1, 1}, {"tp2", 2, 2}},
  };
  for (const Case& c : cases) {
    const std::string group =
        Pt("ciii", 1, 2) + (c.cidr ? Pt("cidr", 1, 2) : "") + (c.ccim ? Pt("ccim", 1, 2) : "");
    StepFixture f("",
                  SimulationBody("Surgical", Surgery({}), kPlannedLowerJaw,
                                 Articulator("<Points Id='LowerMain2'>" + group + "</Points>")));
    TransferArticulatorPositions(f.run);
    const std::string label =
        std::string("cidr ") + (c.cidr ? "1" : "0") + " ccim " + (c.ccim ? "1" : "0");
    ExpectAt(f.Lateral(), c.tp1, label);
    ExpectAt(f.Lateral(), c.tp2, label);
  }
}

TEST(SurgeryStepsTest, PlannedMaxillaReplacesTheUpperJaw) {
  // isi->asi shifts by (0, 200); pm->sp turns a quarter about pm, sp->pm a quarter about sp.
  const std::vector<XY> lateral = {
      {"isi", 5000, -4000},    {"asi", 4000, -2000},   {"laisi2", 5000, -3800},
      {"laasi2", 4000, -1800}, {"iic", 4500, -3000},   {"pm", 1000, -1000},
      {"sp", 5000, -1000},     {"lapm2", 1000, -1000}, {"lasp2", 1000, 3000},
      {"oxns", 3000, -2000},   {"xdis", 4000, -2000},  {"crs", 10, 10},
      {"iii", 5000, -4300},    {"laiii2", 5100, -4300}};
  StepFixture f(
      "", SimulationBody("Surgical", Surgery({}), lateral,
                         Articulator("<Points Id='UpperMain2'>" + Pt("cisi", 1, 2) + "</Points>")));
  TransferArticulatorPositions(f.run);
  IXMLPointData sim = f.Lateral();
  for (const XY& p : std::vector<XY>{{"iic", 4500, -2800},
                                     {"oxns", 2000, 1000},
                                     {"xdis", 2000, 2000},
                                     {"isi", 5000, -3800},
                                     {"sp", 1000, 3000},
                                     {"iii", 5000, -4300}})
    ExpectAt(sim, p, "planned maxilla");
  EXPECT_FALSE(sim->IsValid2D("crs"));
}

TEST(SurgeryStepsTest, SegmentAnglesOfThePlanTurnTheMaxillarySegments) {
  // About laisi the present lacsc lies at 0 and lasdr at 90 degrees, the planned lacsc2 at
  // atan(0.1): the anterior segment turns by atan(0.1) about "isi". About lasdr the present lacsp
  // lies at 0 and the planned lacsp2 at atan(0.05), laisi straight below: the posterior segment
  // turns by atan(0.05) about "sdr".
  const double anterior = std::atan(0.1) * 180 / std::numbers::pi;
  const double posterior = std::atan(0.05) * 180 / std::numbers::pi;
  const std::map<std::string, std::string> reference = {
      {"laisi", Pt("laisi", 0, 0)},        {"lacsc", Pt("lacsc", 1000, 0)},
      {"lasdr", Pt("lasdr", 0, 1000)},     {"laisi2", Pt("laisi2", 0, 0)},
      {"lacsc2", Pt("lacsc2", 1000, 100)}, {"lasdr2", Pt("lasdr2", 0, 1000)},
      {"lacsp", Pt("lacsp", 1000, 1000)},  {"lacsp2", Pt("lacsp2", 1000, 1050)}};
  const std::vector<XY> lateral = {
      {"isi", 1000, 0}, {"iic", 2000, 0}, {"sdr", 0, 0}, {"pm", -1000, 0}};
  struct Case {
    const char* missing;
    double anterior, posterior;
  };
  const std::vector<Case> cases = {{"", anterior, posterior},
                                   {"lacsc2", 0, posterior},
                                   {"lacsp", anterior, 0},
                                   {"laisi", 0, 0},
                                   {"lasdr2", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("missing ") + c.missing);
    std::string points;
    for (const auto& [id, xml] : reference)
      if (id != c.missing) points += xml;
    StepFixture f("<Lateral><CalculatedPoints>" + points + "</CalculatedPoints></Lateral>",
                  SimulationBody("Surgical", Surgery({}), lateral, Articulator(""), "True"));
    TransferArticulatorPositions(f.run);
    EXPECT_NEAR(c.anterior, f.run.AnteriorSegmentAngle, 1e-9);
    EXPECT_NEAR(c.posterior, f.run.PosteriorSegmentAngle, 1e-9);
    const double a = Rad(c.anterior), p = Rad(c.posterior);
    ExpectAt(f.Lateral(), {"iic", 1000 + 1000 * std::cos(a), 1000 * std::sin(a)}, "anterior");
    ExpectAt(f.Lateral(), {"pm", -1000 * std::cos(p), -1000 * std::sin(p)}, "posterior");
  }
}

TEST(SurgeryStepsTest, RamusCorrectionOnlyWithoutTheAutomaticCorrection) {
  // The articulator's ramus laar->larli lies 100 behind the radiograph's ar->rli.
  const std::vector<XY> lateral = {{"laar", 0, 0},      {"larli", 0, -3000}, {"ar", 100, 0},
                                   {"rli", 100, -3000}, {"gn", 5000, -7000}, {"mlp", -800, -5000}};
  struct Case {
    const char* text;
    double gnX;
  };
  for (const Case& c : std::vector<Case>{{"False", 5100}, {"True", 5000}}) {
    StepFixture f("", SimulationBody("Surgical", Surgery({}), lateral, Articulator(""), c.text));
    TransferArticulatorPositions(f.run);
    ExpectAt(f.Lateral(), {"gn", c.gnX, -7000}, c.text);
    ExpectAt(f.Lateral(), {"mlp", -800, -5000}, c.text);
  }
  StepFixture f("", SimulationBody("Surgical", Surgery({}), lateral, Articulator(""), "maybe"));
  EXPECT_THROW(TransferArticulatorPositions(f.run), EConvertError);
}

TEST(SurgeryStepsTest, PinHeightIsTheRoundedPinLengthOfTheTurnedFrame) {
  // "Frame.p7" falls on (12300, 0): the pin length is |y| of "Frame.p6", negative below the line.
  struct Case {
    double p6y;
    const char* text;
  };
  const std::vector<Case> cases = {{1234, "12.3"}, {1236, "12.4"}, {-500, "-5"},
                                   {1225, "12.2"}, {1275, "12.8"}, {0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string frame = "<Points Id='Frame'>" + Pt("p0", 0, 0) + Pt("p3", 10000, 0) +
                              Pt("p5", 12300, 11000) + Pt("p6", 12300, c.p6y) + "</Points>";
    StepFixture f("", SimulationBody("Surgical", Surgery({}), {}, Articulator(frame)));
    TransferArticulatorPositions(f.run);
    EXPECT_EQ(c.text, f.simulation->Articulator()->FindChild("PinHeight")->Text());
  }
  // Without the frame there is no pin to read: the copied height stays.
  StepFixture f("", SimulationBody("Surgical", Surgery({{"Autorot", "3"}}), {}, Articulator("")));
  TransferArticulatorPositions(f.run);
  EXPECT_EQ("7.5", f.simulation->Articulator()->FindChild("PinHeight")->Text());
  EXPECT_FALSE(f.simulation->Articulator()->IsValid2D("Frame.p7"));
}

TEST(SurgeryStepsTest, StepsWithoutLateralOrArticulatorChangeNothing) {
  StepFixture f("", "<Type>Surgical</Type><TreatmentScenario>Ortho+Surgical</TreatmentScenario>" +
                        Surgery({{"Autorot", "2"}}));
  for (auto step : {&SimulateSurgery, &SimulateSubnasalSoftTissue, &SimulateSurgicalSoftTissue,
                    &StoreSurgicalCopies, &TransferArticulatorPositions})
    EXPECT_NO_THROW(step(f.run));
  EXPECT_FALSE(f.Lateral());
}

// No constant plays a part: the growth amounts of a zero period are 0.
const char* kConstants =
    "<SimulationConstants><Constants Sex='Male'><C Id='AntCbGrowth'>0</C><C Id='MedCbGrowth'>0</C>"
    "<C Id='BaseFlexBaChange'>0</C><C Id='FaxeGrowthChange'>0</C><C Id='FaxeIncliChange'>0</C>"
    "<C Id='MandRotChange'>0</C><C Id='MaxRotChange'>0</C><C Id='NasalFloorRemodelling'>0</C></Constants><Tables Sex='Male'>"
    "<Table Id='FaxeIncliChange'><R Id='Normal'>0</R></Table>"
    "<Table Id='MandRotChange'><R Id='Normal'>0</R></Table>"
    "<Table Id='MaxRotChange'><R Id='Normal'>0</R></Table>"
    "<Table Id='LoIncPos'><R Id='Normal'>0</R></Table>"
    "<Table Id='LoIncMml'><R Id='Normal'>0</R></Table>"
    "<Table Id='UpIncMml'><R Id='Normal'>0</R></Table></Tables></SimulationConstants>";

TEST(SurgeryStepsTest, SurgicalRunPlacesThePlannedJawThenTurnsItAndWritesThePinHeight) {
  // The stage's articulator opens its frame by atan(pin / 123); the autorotation turns it further,
  // so the pin height becomes 123 tan(opening + Autorot), whatever the frame's arm.
  struct Case {
    const char* type;
    const char* pin;
    double autorot;
    const char* text;
  };
  const std::vector<Case> cases = {{"SAMII", "12.3", 0, "12.3"},
                                   {"Standard", "12.3", 0, "12.3"},
                                   {"SAMII", "0", 2, "4.3"},
                                   {"Standard", "0", 2, "4.3"},
                                   {"Standard", "12.3", -2, "8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.pin);
    const std::string stage =
        "<Lateral><Points>" + Pt("sa", 0, 0) + Pt("n", 6000, 2000) + Pt("spg", 5000, -8000) +
        Pt("iii", 5000, -4000) + Pt("pg", 5000, -7000) + Pt("ar", -1000, -1500) +
        "</Points><CalculatedPoints>" + Pt("laiii2", 5500, -4000) + Pt("lapg2", 5500, -7000) +
        "</CalculatedPoints></Lateral><Articulator><ArticulatorType>" + c.type +
        "</ArticulatorType><PinHeight>" + c.pin +
        "</PinHeight><Points><Points Id='LowerMain2'><Point Id='iii'><X>100</X><Y>200</Y><Z>0</Z>"
        "</Point></Points></Points><CalculatedPoints/></Articulator>";
    StepFixture f(stage,
                  "<Type>Surgical</Type><TreatmentScenario>Surgical</TreatmentScenario>"
                  "<Reference1>1</Reference1><Reference2>None</Reference2><GeneralData>"
                  "<GrowthType>Normal</GrowthType><Period>0</Period><AutoArticCorr>False"
                  "</AutoArticCorr></GeneralData>" +
                      Surgery({{"Autorot", std::to_string(c.autorot)}}),
                  kConstants);
    f.stage->Articulator()->Update(nullptr, "");
    std::map<std::string, XY> iii;
    f.simulation->OnSimulationStep = [&](const std::string& step, const SimulationRun& run) {
      IXMLPointData lateral = run.Simulation->Lateral();  // none before the copy
      if (IXMLPoint p = lateral ? lateral->GetValidPoint("iii") : nullptr)
        iii[step] = {"iii", p->GetX(), p->GetY()};
    };
    f.simulation->Simulate(f.stage, nullptr, "Male", "", f.run.Constants, nullptr);
    // Before the surgery "iii" stands on its planned place; the autorotation then turns it.
    EXPECT_NEAR(5500, iii["SimulateSurgery"].x, 1e-6);
    EXPECT_NEAR(-4000, iii["SimulateSurgery"].y, 1e-6);
    const double a = Rad(c.autorot);
    EXPECT_NEAR(-1000 + 6500 * std::cos(a) + 2500 * std::sin(a), iii["CalculateOcclusalPoints"].x,
                1e-3);
    EXPECT_NEAR(-1500 + 6500 * std::sin(a) - 2500 * std::cos(a), iii["CalculateOcclusalPoints"].y,
                1e-3);
    EXPECT_EQ(c.text, f.simulation->Articulator()->FindChild("PinHeight")->Text());
  }
}

}  // namespace
