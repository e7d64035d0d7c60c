// Checks growth and orthopaedics: no growth over a zero period, the growth moves of the cranial
// base and the mandible (also of a group without its leading landmark), each orthopaedic and
// occlusal-plane value on its group, the growth rate
// of the mean age, absent and unreadable frames, missing and coinciding landmarks, and the sample
// patient.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/PredefinedStructures.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "simulation/SimulationRun.h"
#include "tests/simulation/StepFixture.h"

namespace {

using TCoords = std::map<std::string, std::pair<double, double>>;
using TIds = std::vector<std::string>;

std::string Num(double v) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// One expected move: a turn about a landmark (where it stands at that moment) or a shift.
struct TMove {
  TIds Ids = {};
  std::string Centre = {};
  double Angle = 0, DX = 0, DY = 0;
};

TMove Turn(TIds ids, std::string centre, double angle) {
  return {std::move(ids), std::move(centre), angle};
}
TMove Shift(TIds ids, double dx, double dy) { return {std::move(ids), "", 0, dx, dy}; }

// Counter-clockwise with y up, as the analyses turn.
std::pair<double, double> Turned(std::pair<double, double> p, std::pair<double, double> c,
                                 double degrees) {
  const double a = degrees * std::acos(-1.0) / 180, dx = p.first - c.first,
               dy = p.second - c.second;
  return {c.first + std::cos(a) * dx - std::sin(a) * dy,
          c.second + std::sin(a) * dx + std::cos(a) * dy};
}

TCoords Applied(TCoords coords, const std::vector<TMove>& moves) {
  for (const TMove& move : moves) {
    const auto centre = move.Centre.empty() ? std::pair(0.0, 0.0) : coords.at(move.Centre);
    for (const std::string& id : move.Ids) {
      auto& p = coords.at(id);
      p = move.Centre.empty() ? std::pair(p.first + move.DX, p.second + move.DY)
                              : Turned(p, centre, move.Angle);
    }
  }
  return coords;
}

std::string PointsXml(const TCoords& coords) {
  std::string xml;
  for (const auto& [id, p] : coords) xml += Pt(id, p.first, p.second);
  return xml;
}

TCoords Read(TXMLPointData& analysis, const TCoords& ids) {
  TCoords result;
  for (const auto& entry : ids)
    if (IXMLPoint p = analysis.GetValidPoint(entry.first))
      result[entry.first] = {p->GetX(), p->GetY()};
  return result;
}

void ExpectCoords(const TCoords& expected, const TCoords& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (const auto& [id, p] : expected) {
    const auto& q = actual.at(id);
    ASSERT_TRUE(std::isfinite(q.first) && std::isfinite(q.second)) << id;
    EXPECT_NEAR(p.first, q.first, 1e-6) << id;
    EXPECT_NEAR(p.second, q.second, 1e-6) << id;
  }
}

// A lateral tracing with the face towards -x: cranial base, mandible, maxilla and nose, no
// occlusal points, teeth or lips (those follow every jaw move).
const TCoords kJaws = {
    {"sa", {0, 0}},           {"n", {-6500, 0}},           {"s", {400, -100}},
    {"ba", {3000, -3500}},    {"ar", {2000, -3000}},       {"go", {1500, -7500}},
    {"rli", {1800, -6000}},   {"spg", {-4000, -11000}},    {"ma1", {-4600, -11500}},
    {"ma2", {-1000, -9000}},  {"mlp", {-2000, -10000}},    {"gn", {-4300, -11600}},
    {"pg", {-4400, -10800}},  {"sym", {-4200, -10500}},    {"hy", {-500, -10500}},
    {"pm", {-5600, -4800}},   {"pml", {-5650, -4850}},     {"sp", {-6900, -4700}},
    {"ss", {-6300, -5600}},   {"pal", {-2500, -4500}},     {"nlp", {-6000, -4000}},
    {"mx1", {-6200, -7000}},  {"mx2", {-3500, -6800}},     {"mx1l", {-6150, -6950}},
    {"mx2l", {-3450, -6750}}, {"sss", {-6800, -6000}},     {"sn", {-7400, -4300}},
    {"nst", {-8000, -3000}},  {"photo.pgs", {-5600, -10900}}, {"photo.sn", {-7450, -4350}},
    {"photo.sss", {-6850, -6050}}, {"photo.nst", {-8050, -3050}},
};
// The occlusal line "opa"-"opc" at y -7500 with two teeth and a lip point.
const TCoords kOcclusion = {
    {"sa", {0, 0}},           {"n", {-6500, 0}},        {"gn", {-4300, -11600}},
    {"opa", {-6000, -7500}},  {"opp", {-5000, -7500}},  {"pop", {-4000, -7500}},
    {"mop", {-3000, -7500}},  {"opc", {-2000, -7500}},  {"popl", {-4050, -7450}},
    {"mopl", {-3050, -7450}}, {"opcl", {-2050, -7450}}, {"iii", {-6100, -7400}},
    {"mim", {-3100, -7300}},  {"ls", {-7500, -6500}},
};

const TIds kJaw = {"spg", "ma1", "ma2", "mlp", "gn", "pg", "sym", "hy", "photo.pgs"};
const TIds kForward = {"go", "sp", "ss", "pal", "pm", "pml"};
const TIds kAboutPm = {"sp", "pal", "ss", "mx1", "mx2", "mx1l", "mx2l"};
const TIds kAboutSp = {"pal", "ss", "pm", "pml", "mx1", "mx2", "mx1l", "mx2l"};
const TIds kMaxilla = {"nlp", "sp", "pal", "ss", "mx1", "mx2", "mx1l", "mx2l"};
const TIds kHalf = {"sss", "sn", "photo.sss", "photo.sn"};
const TIds kQuarter = {"nst", "photo.nst"};

TIds Plus(TIds a, const TIds& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct TOrtho {
  double MaxSagInhib = 0, MaxSagStim = 0, InducMaxRot = 0;
  const char* MaxRotCent = "pm";
  double MaxVertInhib = 0, MaxTransStim = 0, MandSagStim = 0;
};

std::string OrthoXml(const TOrtho& o) {
  return "<Orthopaedics><MaxSagInhib>" + Num(o.MaxSagInhib) + "</MaxSagInhib><MaxSagStim>" +
         Num(o.MaxSagStim) + "</MaxSagStim><InducMaxRot>" + Num(o.InducMaxRot) +
         "</InducMaxRot><MaxRotCent>" + o.MaxRotCent + "</MaxRotCent><MaxVertInhib>" +
         Num(o.MaxVertInhib) + "</MaxVertInhib><MaxTransStim>" + Num(o.MaxTransStim) +
         "</MaxTransStim><MandSagStim>" + Num(o.MandSagStim) + "</MandSagStim></Orthopaedics>";
}

struct TCase {
  const char* Name;
  TOrtho Ortho = {};
  double InducMandRot = 0;           // "ArchChange", left out when 0
  std::string ToothAdjustment = {};  // the whole frame, or none
  double RefMx1Behind = 0;           // the reference's "mx1" lies this far further back
  double Bmx1Turn = 0;               // "mx1" has turned this far about "ar" since the run began
  TIds RefMissing = {}, SimMissing = {};
  TCoords SimMoved = {};  // simulated landmarks placed elsewhere
  std::vector<TMove> Moves = {};
};

// The step on its own, every growth amount 0 and the mean age past growth, on a reference and a
// simulation that both hold Points (the simulation as copied, with "bmx1"); the reference has
// "mxp" and "map" as its constructions make them. Answers the landmarks before and after.
std::pair<TCoords, TCoords> RunCase(const TCoords& points, const TCase& c) {
  TCoords ref = points, sim = points;
  for (const auto& [id, p] : c.SimMoved) sim[id] = p;
  if (ref.count("mx1")) ref["mx1"].first += c.RefMx1Behind;
  std::erase_if(ref, [](const auto& entry) { return entry.first.starts_with("photo."); });
  for (const std::string& id : c.RefMissing) ref.erase(id);
  for (const std::string& id : c.SimMissing) sim.erase(id);
  std::string frames = OrthoXml(c.Ortho) + c.ToothAdjustment;
  if (c.InducMandRot != 0)
    frames +=
        "<ArchChange><ArchesSagAdjust>0</ArchesSagAdjust><ArchesExpansion>0</ArchesExpansion>"
        "<InducMandRot>" +
        Num(c.InducMandRot) + "</InducMandRot></ArchChange>";
  StepFixture f("<Lateral><Points>" + PointsXml(ref) + "</Points><CalculatedPoints/></Lateral>",
                "<Type>Ortho</Type>" + frames + "<Lateral><CalculatedPoints>" + PointsXml(sim) +
                    "</CalculatedPoints></Lateral>");
  f.stage->Lateral()->CalculateProjection("mxp", "mx1", "n", "sa");
  f.stage->Lateral()->CalculateProjection("map", "ma1", "n", "sa");
  // Kept unrounded in memory, as the run keeps what it computes.
  if (sim.count("mx1") && sim.count("ar") &&
      std::find(c.SimMissing.begin(), c.SimMissing.end(), "bmx1") == c.SimMissing.end()) {
    const auto [x, y] = Turned(sim["mx1"], sim["ar"], -c.Bmx1Turn);
    f.Lateral()->GetOrAddCalculatedPoint("bmx1")->SetXY(x, y);
  }
  f.run.StartAge = f.run.EndAge = 30;
  SimulateGrowthAndOrthopaedics(f.run);
  return {sim, Read(*f.Lateral(), sim)};
}

void CheckCases(const TCoords& points, const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto [before, after] = RunCase(points, c);
    ExpectCoords(Applied(before, c.Moves), after);
  }
}

TEST(GrowthStepsTest, EachOrthopaedicValueMovesItsGroupAboutItsCentre) {
  CheckCases(
      kJaws,
      {
          // Along "ar"->"spg", (-6000, -8000) long.
          {.Name = "MandSagStim 2",
           .Ortho = {.MandSagStim = 2},
           .Moves = {Shift(kJaw, -120, -160)}},
          // Without "spg", which leads the mandible, the next landmark "ma1" gives the direction:
          // along "ar"->"ma1", (-6600, -8500) long.
          {.Name = "MandSagStim 2 without spg",
           .Ortho = {.MandSagStim = 2},
           .SimMissing = {"spg"},
           .Moves = {Shift(TIds(kJaw.begin() + 1, kJaw.end()), -200 * 6600 / std::hypot(6600, 8500),
                           -200 * 8500 / std::hypot(6600, 8500))}},
          {.Name = "InducMaxRot 2 about pm",
           .Ortho = {.InducMaxRot = 2, .MaxRotCent = "pm"},
           .Moves = {Turn(kJaw, "ar", 1.32), Turn(kForward, "ar", 0.66), Turn({"rli"}, "ar", 0.33),
                     Turn(kAboutPm, "pm", 2)}},
          {.Name = "InducMaxRot -2 about pm",
           .Ortho = {.InducMaxRot = -2, .MaxRotCent = "pm"},
           .Moves = {Turn(kAboutPm, "pm", -2)}},
          {.Name = "InducMaxRot 2 about sp",
           .Ortho = {.InducMaxRot = 2, .MaxRotCent = "sp"},
           .Moves = {Turn(kJaw, "ar", -0.66), Turn({"rli"}, "ar", -0.165),
                     Turn(kAboutSp, "sp", 2)}},
          {.Name = "InducMaxRot -2 about sp",
           .Ortho = {.InducMaxRot = -2, .MaxRotCent = "sp"},
           .Moves = {Turn(kJaw, "ar", 1.32), Turn(kForward, "ar", 0.66), Turn({"rli"}, "ar", 0.33),
                     Turn(kAboutSp, "sp", -2)}},
          {.Name = "InducMaxRot about another landmark",
           .Ortho = {.InducMaxRot = 2, .MaxRotCent = "mx1"}},
          {.Name = "MaxTransStim 4",
           .Ortho = {.MaxTransStim = 4},
           .Moves = {Turn(kJaw, "ar", 1), Turn(kForward, "ar", 0.5), Turn({"rli"}, "ar", 0.25)}},
          {.Name = "InducMandRot -3",
           .InducMandRot = -3,
           .Moves = {Turn(kJaw, "ar", -3), Turn({"rli"}, "ar", -0.75)}},
          // Along "sa"->"mxp", which is -x.
          {.Name = "MaxSagStim 1.5",
           .Ortho = {.MaxSagStim = 1.5},
           .Moves = {Shift(kMaxilla, -150, 0), Shift(kHalf, -75, 0), Shift(kQuarter, -37.5, 0)}},
          // Half of 1 mm of forward growth of "mxp" is taken back.
          {.Name = "MaxSagInhib 50",
           .Ortho = {.MaxSagInhib = 50},
           .RefMx1Behind = 100,
           .Moves = {Shift(kMaxilla, 50, 0), Shift(kHalf, 25, 0), Shift(kQuarter, 12.5, 0)}},
          // Half of a 4 degree turn of "mx1" about "ar" is turned back, jaws and maxilla together.
          {.Name = "MaxVertInhib 50",
           .Ortho = {.MaxVertInhib = 50},
           .Bmx1Turn = 4,
           .Moves = {Turn(
               Plus(kJaw, {"sp", "pal", "ss", "pm", "pml", "mx1", "mx2", "mx1l", "mx2l"}), "ar",
               -2)}},
      });
}

TEST(GrowthStepsTest, OcclusalPlaneTurnsAboutItsCentreAndShiftsTowardsGn) {
  const TIds occlusal = {"opa", "opp", "pop", "mop", "opc", "popl", "mopl", "opcl", "iii", "mim"};
  const auto without = [&](const TIds& kept) {
    TIds ids;
    for (const std::string& id : occlusal)
      if (std::find(kept.begin(), kept.end(), id) == kept.end()) ids.push_back(id);
    return ids;
  };
  const auto frame = [](const char* adjust, const char* centre, const char* vertical) {
    return std::string("<ToothAdjustment><OlfAdjust>") + adjust + "</OlfAdjust><OlfAdjustCent>" +
           centre + "</OlfAdjustCent>" + vertical +
           "<LoIncAdjust>0</LoIncAdjust><UpIncAdjust>0</UpIncAdjust>"
           "<LoMolAdjust>0</LoMolAdjust><UpMolAdjust>0</UpMolAdjust></ToothAdjustment>";
  };
  // The centre stays with its twin; the lips never turn.
  CheckCases(kOcclusion,
             {
                 {.Name = "about opa",
                  .ToothAdjustment = frame("5", "opa", ""),
                  .Moves = {Turn(without({"opa"}), "opa", 5)}},
                 {.Name = "about pop",
                  .ToothAdjustment = frame("5", "pop", ""),
                  .Moves = {Turn(without({"pop", "popl"}), "pop", 5)}},
                 {.Name = "about mop",
                  .ToothAdjustment = frame("5", "mop", ""),
                  .Moves = {Turn(without({"mop", "mopl"}), "mop", 5)}},
                 {.Name = "about opc",
                  .ToothAdjustment = frame("-5", "opc", ""),
                  .Moves = {Turn(without({"opc", "opcl"}), "opc", -5)}},
                 {.Name = "about another landmark", .ToothAdjustment = frame("5", "gn", "")},
                 {.Name = "1 mm towards gn",
                  .ToothAdjustment = frame("0", "opa", "<OlfVertAdjust>1</OlfVertAdjust>"),
                  .Moves = {Shift(without({"opcl"}), 0, -100)}},
             });
}

TEST(GrowthStepsTest, MissingOrCoincidingLandmarksMoveNothing) {
  CheckCases(
      kJaws,
      {
          {.Name = "no centre ar",
           .Ortho = {.MaxTransStim = 4, .MandSagStim = 2},
           .SimMissing = {"ar"}},
          {.Name = "ar on spg", .Ortho = {.MandSagStim = 2}, .SimMoved = {{"ar", {-4000, -11000}}}},
          {.Name = "mxp on sa", .Ortho = {.MaxSagStim = 1.5}, .SimMoved = {{"mx1", {0, -7000}}}},
          // A change measured on one side only is no change: not the whole distance to "sa".
          {.Name = "reference without mxp", .Ortho = {.MaxSagInhib = 50}, .RefMissing = {"mx1"}},
          {.Name = "reference without map", .RefMissing = {"ma1"}},
          {.Name = "no bmx1", .Ortho = {.MaxVertInhib = 50}, .SimMissing = {"bmx1"}},
      });
  // The same for the jaw angle that turns the occlusal plane.
  TCoords occlusion = kOcclusion;
  occlusion.insert({{"ma1", {-4600, -11500}}, {"ma2", {-1000, -9000}}});
  CheckCases(occlusion, {{.Name = "simulation without ma1", .SimMissing = {"ma1"}},
                         {.Name = "gn on the occlusal line",
                          .ToothAdjustment =
                              "<ToothAdjustment><OlfAdjust>0</OlfAdjust><OlfAdjustCent>opa"
                              "</OlfAdjustCent><OlfVertAdjust>1</OlfVertAdjust></ToothAdjustment>",
                          .SimMoved = {{"gn", {-4300, -7500}}}}});
}

TEST(GrowthStepsTest, AbsentFramesMoveLikeFramesOfZeros) {
  const auto run = [](bool withFrames) {
    StepFixture f(
        "<Lateral><Points>" + PointsXml(kJaws) + "</Points><CalculatedPoints/></Lateral>",
        (withFrames
             ? OrthoXml({}) +
                   "<ArchChange><ArchesSagAdjust>0</ArchesSagAdjust><ArchesExpansion>0"
                   "</ArchesExpansion><InducMandRot>0</InducMandRot></ArchChange>"
                   "<ToothAdjustment><OlfAdjust>0</OlfAdjust><OlfAdjustCent>opa</OlfAdjustCent>"
                   "<OlfVertAdjust>0</OlfVertAdjust></ToothAdjustment>"
             : "") +
            "<Lateral><CalculatedPoints>" + PointsXml(kJaws) + "</CalculatedPoints></Lateral>");
    f.run.StartAge = 10;
    f.run.EndAge = 12;
    f.run.AntCbGrowthAmount = 100;
    f.run.FaxeGrowthChangeAmount = 150;
    f.run.MandRotChangeAmount = -0.5;
    SimulateGrowthAndOrthopaedics(f.run);
    return Read(*f.Lateral(), kJaws);
  };
  const TCoords zeros = run(true);
  EXPECT_NE(zeros.at("n"), kJaws.at("n"));
  ExpectCoords(zeros, run(false));
}

TEST(GrowthStepsTest, AnUnreadableFrameValueStopsTheStepBeforeAnyMove) {
  std::string ortho = OrthoXml({});
  ortho.replace(ortho.find("<MaxVertInhib>0<"), 16, "<MaxVertInhib>x<");
  StepFixture f("<Lateral><Points>" + PointsXml(kJaws) + "</Points><CalculatedPoints/></Lateral>",
                ortho + "<Lateral><CalculatedPoints>" + PointsXml(kJaws) +
                    "</CalculatedPoints></Lateral>");
  f.run.AntCbGrowthAmount = 100;
  EXPECT_THROW(SimulateGrowthAndOrthopaedics(f.run), EConvertError);
  ExpectCoords(kJaws, Read(*f.Lateral(), kJaws));
}

// Male constants of the shipped document; VT rises by 600 a year from 10 to 14.
const char* kConstants =
    "<SimulationConstants><Constants Sex='Male'>"
    "<Constant Id='AntCbGrowth'>0.133229</Constant>"
    "<Constant Id='MedCbGrowth'>0.0940439</Constant>"
    "<Constant Id='BaseFlexBaChange'>-0.00015674</Constant>"
    "<Constant Id='FaxeGrowthChange'>0.39185</Constant>"
    "<Constant Id='FaxeIncliChange'>-0.00023511</Constant>"
    "<Constant Id='MandRotChange'>-0.00188088</Constant>"
    "<Constant Id='MaxRotChange'>-0.00031348</Constant>"
    "<Constant Id='NasalFloorRemodelling'>1.4</Constant></Constants><Tables Sex='Male'>"
    "<LinearTable Id='VT' Start='10' End='14'>0 600 1200 1800 2400</LinearTable>"
    "<Table Id='FaxeIncliChange'><GrowthType Id='Normal'>1</GrowthType></Table>"
    "<Table Id='MandRotChange'><GrowthType Id='Normal'>1</GrowthType></Table>"
    "<Table Id='MaxRotChange'><GrowthType Id='Normal'>1</GrowthType></Table>"
    "<Table Id='LoIncPos'><GrowthType Id='Normal'>100</GrowthType></Table>"
    "<Table Id='LoIncMml'><GrowthType Id='Normal'>22</GrowthType></Table>"
    "<Table Id='UpIncMml'><GrowthType Id='Normal'>28</GrowthType></Table>"
    "</Tables></SimulationConstants>";

// Every frame, all values 0, as the patient schema makes them.
std::string ZeroFrames(const char* period) {
  const auto frame = [](const char* name, std::initializer_list<const char*> fields) {
    std::string xml = std::string("<") + name + ">";
    for (const char* field : fields) xml += std::string("<") + field + ">0</" + field + ">";
    return xml + "</" + name + ">";
  };
  return std::string("<GeneralData><GrowthType>Normal</GrowthType><CompensPrinciple>Compensate"
                     "</CompensPrinciple><LoSpaceRight>0</LoSpaceRight><LoSpaceLeft>0</LoSpaceLeft>"
                     "<Period>") +
         period + "</Period><AutoArticCorr>False</AutoArticCorr></GeneralData>" + OrthoXml({}) +
         frame("Surgery", {"MaxSpaceToClose", "Autorot", "MaxSagLeFort", "MaxRotMolCen",
                           "MaxRotIncCen", "MandSagSplit", "DisMandRotMolCen", "DisMandRotIncCen",
                           "DisMaxVertAdjust", "DisMaxRot", "MandMaxSagAdjust", "MandMaxVertAdjust",
                           "MandMaxRot", "ChinSagAdjust", "ChinVertAdjust", "ChinRot"}) +
         frame("ArchChange", {"ArchesSagAdjust", "ArchesExpansion", "InducMandRot"}) +
         "<ToothAdjustment><OlfAdjust>0</OlfAdjust><OlfAdjustCent>opa</OlfAdjustCent>"
         "<OlfVertAdjust>0</OlfVertAdjust><LoIncAdjust>0</LoIncAdjust><UpIncAdjust>0</UpIncAdjust>"
         "<LoMolAdjust>0</LoMolAdjust><UpMolAdjust>0</UpMolAdjust></ToothAdjustment>" +
         frame("LipAdjustment",
               {"LitHorAdjust", "LitVerAdjust", "LiHorAdjust", "LiVerAdjust", "PliHorAdjust",
                "PliVerAdjust", "LltHorAdjust", "LltVerAdjust", "SlHorAdjust", "SlVerAdjust"});
}

// Through the driver: a "Growth" simulation of a boy of 12 over Period months. Only the
// anterior cranial base moves "n": along "sa"->"n" by AntCbGrowth times the VT increment.
TEST(GrowthStepsTest, GrowthSimulationGrowsOnlyOverAPeriod) {
  struct {
    const char* Period;
    double NasionForward;
  } cases[] = {{"0", 0}, {"24", 0.133229 * 1200}};
  TCoords points = kJaws;
  points.insert(kOcclusion.begin(), kOcclusion.end());
  std::erase_if(points, [](const auto& entry) { return entry.first.starts_with("photo."); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Period);
    StepFixture f(
        "<Lateral><Points>" + PointsXml(points) + "</Points><CalculatedPoints/></Lateral>",
        "<Type>Growth</Type><TreatmentScenario>Standard</TreatmentScenario>"
        "<Reference1>1</Reference1><Reference2>None</Reference2>" +
            ZeroFrames(c.Period),
        kConstants);
    f.stage->CDS()->EnsureChild("SkeletalAge")->SetText("12");
    TCoords grown;
    f.simulation->OnSimulationStep = [&](const std::string& step, const SimulationRun& run) {
      if (step == "CalculateOcclusalPoints") grown = Read(*run.Simulation->Lateral(), points);
    };
    f.simulation->Simulate(
        f.stage, nullptr, "Male", "",
        f.constants.GetDocBinding<TXMLSimulationConstants>("SimulationConstants"), nullptr);
    ASSERT_EQ(points.size(), grown.size());
    EXPECT_NEAR(points.at("n").first - c.NasionForward, grown.at("n").first, 1e-6);
    EXPECT_NEAR(0, grown.at("n").second, 1e-6);
    if (c.NasionForward == 0)
      ExpectCoords(points, grown);
    else
      EXPECT_GT(std::abs(grown.at("gn").second), std::abs(points.at("gn").second));
  }
}

// Growth moves whole groups by one vector: the anterior cranial base along "sa"->"n", the
// posterior one along "s"->"ba", the mandible along "sa"->"spg" and "hy" along "sa"->"hy"; and
// turns them: the posterior cranial base about "s", the mandible about "sa", its body about
// "spg", the ramus about "ar" and the upper incisor about "mxcr".
TEST(GrowthStepsTest, GrowthMovesAndTurnsItsGroups) {
  const TCoords points = {
      {"sa", {0, 0}},           {"n", {-6000, 0}},
      {"na", {-6500, -2000}},   {"mx1", {-6200, -7000}},
      {"mxcr", {-5000, -6000}}, {"photo.gs", {-7000, 500}},
      {"s", {300, 400}},        {"ba", {3300, -3600}},
      {"ar", {2000, -3000}},    {"go", {1500, -7500}},
      {"scap", {1500, -1500}},  {"spg", {-3000, -9000}},
      {"pg", {-3300, -8900}},   {"sym", {-3100, -8800}},
      {"mlp", {-1500, -8000}},  {"photo.sme", {-3600, -9800}},
      {"hy", {-400, -9600}},
  };
  const TIds anterior = {"n", "na", "mx1", "mxcr", "photo.gs"},
             posterior = {"ba", "ar", "go", "scap"},
             mandible = {"spg", "pg", "sym", "mlp", "photo.sme"}, body = {"pg", "sym", "mlp"};
  struct {
    const char* Name;
    double SimulationRun::*Amount;
    double Value;
    std::vector<TMove> Moves;
    TIds Missing = {};  // from the stage and so from the simulation
  } cases[] = {
      {"AntCbGrowth", &SimulationRun::AntCbGrowthAmount, 100, {Shift(anterior, -100, 0)}},
      {"MedCbGrowth", &SimulationRun::MedCbGrowthAmount, 50, {Shift(posterior, 30, -40)}},
      // (-3000, -9000) is 9486.8 long; "hy" lies 9608.3 from "sa".
      {"FaxeGrowthChange",
       &SimulationRun::FaxeGrowthChangeAmount,
       200,
       {Shift(mandible, -200 * 3000 / std::hypot(3000, 9000), -200 * 9000 / std::hypot(3000, 9000)),
        Shift({"hy"}, -200 * 400 / std::hypot(400, 9600), -200 * 9600 / std::hypot(400, 9600))}},
      // A group whose leading landmark is missing grows along its next valid one: the mandible
      // along "sa"->"mlp" without "spg", the posterior cranial base along "s"->"ar" without "ba".
      {"FaxeGrowthChange without spg",
       &SimulationRun::FaxeGrowthChangeAmount,
       200,
       {Shift(TIds(mandible.begin() + 1, mandible.end()), -200 * 1500 / std::hypot(1500, 8000),
              -200 * 8000 / std::hypot(1500, 8000)),
        Shift({"hy"}, -200 * 400 / std::hypot(400, 9600), -200 * 9600 / std::hypot(400, 9600))},
       {"spg"}},
      {"MedCbGrowth without ba",
       &SimulationRun::MedCbGrowthAmount,
       50,
       {Shift(TIds(posterior.begin() + 1, posterior.end()), 50 * 1700 / std::hypot(1700, 3400),
              -50 * 3400 / std::hypot(1700, 3400))},
       {"ba"}},
      {"BaseFlexBaChange", &SimulationRun::BaseFlexBaChangeAmount, 2, {Turn(posterior, "s", 2)}},
      // The body turns back what the whole mandible turned.
      {"FaxeIncliChange",
       &SimulationRun::FaxeIncliChangeAmount,
       3,
       {Turn(mandible, "sa", 3), Turn(body, "spg", -3)}},
      {"MandRotChange",
       &SimulationRun::MandRotChangeAmount,
       -1,
       {Turn({"go"}, "ar", 0.25), Turn(body, "spg", -1)}},
      {"MaxRotChange", &SimulationRun::MaxRotChangeAmount, 2, {Turn({"mx1"}, "mxcr", 2)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCoords sim = points;
    for (const std::string& id : c.Missing) sim.erase(id);
    TCoords ref = sim;
    ref.erase("photo.gs");
    ref.erase("photo.sme");
    StepFixture f("<Lateral><Points>" + PointsXml(ref) + "</Points><CalculatedPoints/></Lateral>",
                  "<Type>Growth</Type><Lateral><CalculatedPoints>" + PointsXml(sim) +
                      "</CalculatedPoints></Lateral>");
    f.run.StartAge = f.run.EndAge = 30;
    f.run.*c.Amount = c.Value;
    SimulateGrowthAndOrthopaedics(f.run);
    ExpectCoords(Applied(sim, c.Moves), Read(*f.Lateral(), sim));
  }
}

// The nasal floor turns with the maxilla and its remodelling turns it back about "pm" by the
// constants' factor times the maxilla's turn (1.4 a boy's, 1.6 a girl's): a forward turn of the
// maxilla raises NSL/NL.
TEST(GrowthStepsTest, TheNasalFloorTurnsBackAgainstTheMaxilla) {
  const TCoords points = {
      {"sa", {0, 0}},          {"n", {-6000, 0}},       {"mx1", {-6200, -5000}}, {"mx2", {-1500, -4200}},
      {"mxcr", {-4000, -5500}}, {"sp", {-6000, -4600}}, {"pm", {-1200, -4200}}, {"pml", {-1050, -4240}},
      {"nlp", {-5800, -4580}},
  };
  for (const auto& [factor, back] : {std::pair{1.4, -0.4}, std::pair{1.6, -0.6}})
    for (double turn : {2.0, -1.5}) {
      SCOPED_TRACE(Num(factor) + " " + Num(turn));
      StepFixture f("<Lateral><Points>" + PointsXml(points) + "</Points><CalculatedPoints/></Lateral>",
                    "<Type>Growth</Type><Lateral><CalculatedPoints>" + PointsXml(points) +
                        "</CalculatedPoints></Lateral>");
      f.run.StartAge = f.run.EndAge = 30;
      f.run.NasalFloorRemodelling = factor;
      f.run.MaxRotChangeAmount = turn;
      SimulateGrowthAndOrthopaedics(f.run);
      ExpectCoords(
          Applied(points, {Turn({"mx1", "mx2"}, "mxcr", turn), Turn({"sp", "pml", "nlp"}, "pm", back * turn)}),
          Read(*f.Lateral(), points));
    }
}

TEST(GrowthStepsTest, GrowthRateOfTheMeanAge) {
  struct {
    const char* Sex;
    double Start, End, T, K;
  } cases[] = {
      {"Female", 20, 20, 15.5, 0},
      {"Female", 4, 4, 6.5, 1.4},
      {"Female", 10, 12, 11, std::sqrt((81 - 4.5 * 4.5) * 49 / 81) / 5},
      {"Male", 4, 4, 6.5, std::sqrt(99.75 * 0.49) / 5},
      {"Male", 6, 8, 7, 1.4},
      {"Male", 17, 19, 17, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Sex) + " " + Num(c.Start));
    StepFixture f("<Lateral><Points/></Lateral>", "<Lateral><CalculatedPoints/></Lateral>");
    f.run.Sex = c.Sex;
    f.run.StartAge = c.Start;
    f.run.EndAge = c.End;
    f.run.MaxRotChangeAmount = 0.5;
    SimulateGrowthAndOrthopaedics(f.run);
    EXPECT_DOUBLE_EQ(c.T, f.run.Growth.t);
    EXPECT_NEAR(c.K, f.run.Growth.k, 1e-12);
    EXPECT_DOUBLE_EQ(0.5, f.run.Growth.m);  // nothing has turned, so nothing is taken off
  }
}

// The sample patient's two simulations, measured right after this step: growth alone over two
// years, and an activator that brings the mandible forward and holds the maxilla back.
TEST(GrowthStepsTest, SamplePatientGrowsLongerFaceAndTheActivatorMovesTheChinForward) {
  const std::filesystem::path resources = QUARN_RESOURCE_DIR;
  const std::filesystem::path quarn = resources / "System" / "Quarn";
  TXMLDocument doc, constantsDoc, structuresDoc;
  doc.LoadFromFile(resources / "examples" / "SP-0001.q4xd");
  constantsDoc.LoadFromFile(quarn / "SimulationConstants.xml");
  structuresDoc.LoadFromFile(quarn / "PredefinedStructures.xml");
  IXMLPatient patient = GetPatient(doc);
  auto sc = constantsDoc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
  auto structures = structuresDoc.GetDocBinding<TXMLPredefinedStructures>("PredefinedStructures");
  IXMLMaindata main = patient->Maindata();
  const std::string sex = main->SexNode()->Text();
  const std::string ethnic = main->EthnicGroupNode() ? main->EthnicGroupNode()->Text() : "";
  IXMLStage stage = patient->Stages()->GetFirst();
  stage->Lateral()->Update(structures, stage->StageType());
  stage->CDS()->Update(main->BirthDateNode(), sex, ethnic, sc);
  TXMLPointData& reference = *stage->Lateral();

  std::map<std::string, TCoords> moved;
  for (IXMLSimulation simulation = patient->Simulations()->GetFirst(); simulation;
       simulation = patient->Simulations()->GetNext(simulation)) {
    if (simulation->SimulationType() == "Surgical") continue;  // planned on the articulator
    SCOPED_TRACE(simulation->Identifier());
    std::vector<IXMLPoint> valid;  // before the step; none of them may be lost
    bool measured = false;
    simulation->OnSimulationStep = [&](const std::string& step, const SimulationRun& run) {
      if (step != "SimulateGrowthAndOrthopaedics" && step != "CalculateOcclusalPoints") return;
      TXMLPointData& grown = *run.Simulation->Lateral();
      if (step == "SimulateGrowthAndOrthopaedics")
        for (IXMLNode child = grown.CalculatedPoints()->FirstChild(); child;
             child = child->NextSibling())
          if (IXMLPoint p = child->TryAs<TXMLPoint>(); p && p->IsValid2D()) valid.push_back(p);
      if (step != "CalculateOcclusalPoints") return;
      measured = true;
      EXPECT_GT(run.GrowthIncrement, 0);
      for (auto [p1, p2] : {std::pair("n", "gn"), std::pair("sp", "gn"), std::pair("sa", "go")})
        EXPECT_GT(grown.GetLength(p1, p2), reference.GetLength(p1, p2) + 50) << p1 << "-" << p2;
      EXPECT_GT(valid.size(), 100u);
      for (const IXMLPoint& p : valid)
        EXPECT_TRUE(p->IsValid2D() && std::isfinite(p->GetX()) && std::isfinite(p->GetY()))
            << p->GetId();
      moved[run.Simulation->SimulationType()] = Read(grown, {{"pg", {}}, {"ss", {}}});
    };
    simulation->Simulate(stage, nullptr, sex, ethnic, sc, structures);
    EXPECT_TRUE(measured);
  }
  // Forward is -x.
  ASSERT_EQ(2u, moved.size());
  EXPECT_LT(moved["Ortho"].at("pg").first, moved["Growth"].at("pg").first - 100);
  EXPECT_GT(moved["Ortho"].at("ss").first, moved["Growth"].at("ss").first + 10);
}

}  // namespace
