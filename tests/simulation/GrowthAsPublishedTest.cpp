// The growth simulation of an untreated child against the published growth of untreated children.
// The sample patient, as a girl and as a boy, with no treatment, is simulated over every window a
// clinician simulates (each 2-, 4- and 6-year window from 6 to 16 years, and the whole span); each
// length must change over the treatment years (8 to 14 and 10 to 14) and over the whole span by
// the atlas's mean change at true size within a bound (System/CraniofacialGrowth.csv,
// System/README.md). The mandible, the cranial base and the nasal line turn from 6 to 16 years as
// the Swedish standards give, the facial axis keeps its angle as Ricketts' norm has it, the maxilla
// of a girl turns from 8 to 25 years as the implant study of the maxilla gives, and the gonial
// angle closes about as the norms' child means do. The checks are kept apart from the runs so
// that a test can show that each growth constant a fifth off, and the growth curve a year early or
// late, fails one. The tests print, per sex, measure and window, the published and the simulated
// change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/CDS.h"
#include "model/Frames.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "tests/common/ShippedReferences.h"

namespace {

// Mean size, its standard deviation (mm or degrees) and the number of children measured, by
// measure, sex and age in years.
struct Norm {
  double Mean = 0, SD = 0;
  int N = 0;
};
using Norms = std::map<std::tuple<std::string, std::string, int>, Norm>;

Norms ReadNorms() {
  Norms norms;
  std::ifstream in(kResources / "System" / "CraniofacialGrowth.csv");
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    std::stringstream row(line);
    std::string measure, sex, age, n, mean, sd;
    std::getline(row, measure, ',');
    std::getline(row, sex, ',');
    std::getline(row, age, ',');
    std::getline(row, n, ',');
    std::getline(row, mean, ',');
    std::getline(row, sd, ',');
    norms[{measure, sex, std::stoi(age)}] = {std::stod(mean), std::stod(sd), n.empty() ? 0 : std::stoi(n)};
  }
  return norms;
}


// A measure by the landmarks of this system. A length runs from P1 to P2; an angle is the one
// from line P1-P2 to line P3-P4, as the definitions measure it. The atlas's menton is this
// system's "gn", the lowest point of the symphysis; its gnathion, between pogonion and menton,
// is this system's "pgn", and so is Ricketts' gnathion. "cd" is condylion, "ba" basion; the
// atlas's ANS and PNS are this system's "sp" and "pm", the ends of the nasal line, and N-ANS, the
// upper face height, runs from "n" to "sp". The facial axis is Ricketts' angle between Ba-N and
// the axis to the chin; this system has no pterygoid point, so the axis starts at "sa", the
// nearest cranial-base point on it: only its change is checked, never its size.
struct Measure {
  const char *Name, *P1, *P2, *P3 = nullptr, *P4 = nullptr;
  bool IsAngle() const { return P3 != nullptr; }
};
const Measure kLengths[] = {{"S-N", "s", "n"},       {"S-Ba", "s", "ba"},   {"N-Me", "n", "gn"},
                            {"ANS-PNS", "sp", "pm"}, {"Co-Go", "cd", "go"}, {"Co-Gn", "cd", "pgn"},
                            {"Go-Pg", "go", "pg"},   {"Ar-Pg", "ar", "pg"}, {"N-ANS", "n", "sp"}};
const Measure kFacialAxis = {"Facial axis", "n", "ba", "sa", "pgn"};
// The turns, named by the Ids of the definitions that hold their norms; the nasal line's turn is
// the remodelling of the nasal floor turning it back against the maxilla.
const Measure kTurns[] = {
    {"NSL/ML", "s", "n", "mlp", "gn"}, {"n-s-ba", "s", "n", "s", "ba"}, {"NSL/NL", "s", "n", "pm", "sp"}};
// The maxilla's own turn, that of its reference line of the structural superimposition.
const Measure kMaxillaTurn = {"NSL/MXR", "s", "n", "mx2", "mx1"};
// The gonial angle, between the ramus line through "ar" and the mandibular line.
const Measure kGonialAngle = {"ML/RLar", "rli", "ar", "mlp", "gn"};

std::vector<Measure> AllMeasures() {
  std::vector<Measure> all(std::begin(kLengths), std::end(kLengths));
  all.push_back(kFacialAxis);
  all.insert(all.end(), std::begin(kTurns), std::end(kTurns));
  all.push_back(kMaxillaTurn);
  all.push_back(kGonialAngle);
  return all;
}

double Measured(IXMLPointData data, const Measure& m) {
  return m.IsAngle() ? data->GetAngleFromLineLToK(m.P1, m.P2, m.P3, m.P4) : data->GetLength(m.P1, m.P2) / 100;
}

// The simulated change of every measure (mm, degrees) over one run.
using Changes = std::map<std::string, double>;
// The years a run starts and ends.
using Window = std::pair<int, int>;
using WindowChanges = std::map<Window, Changes>;
using Failures = std::vector<std::string>;

constexpr int kFirstAge = 6, kLastAge = 16;
constexpr Window kSpan = {kFirstAge, kLastAge};

// Every window a clinician simulates: each 2-, 4- and 6-year window from 6 to 16 years, and the
// whole span.
std::vector<Window> SimulatedWindows() {
  std::vector<Window> windows;
  for (int years : {2, 4, 6})
    for (int from = kFirstAge; from + years <= kLastAge; from += 2) windows.push_back({from, from + years});
  windows.push_back(kSpan);
  return windows;
}
// The windows checked: the treatment years and the whole span. The height curve VT, which sets
// the share of each period, flattens from 14 years while the face still grows, so the windows
// that reach 16 from 12 or 14 years come short; they are printed, not checked.
const Window kChecked[] = {{8, 14}, {10, 14}, kSpan};
// The two-year windows, of which a check is kept only where it can tell growth from no growth.
std::vector<Window> TwoYearWindows() {
  std::vector<Window> windows;
  for (int from = kFirstAge; from < kLastAge; from += 2) windows.push_back({from, from + 2});
  return windows;
}

std::string Line(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

double PublishedLength(const Norms& norms, const std::string& name, const std::string& sex, Window w) {
  return norms.at({name, sex, w.second}).Mean - norms.at({name, sex, w.first}).Mean;
}

// Each length's change over a window checked within 15 % of the atlas's change, or 1.0 mm where
// that is more (a change of a few millimetres measured as the difference of two means of up to
// 47 children, each with a standard deviation of 2 to 7 mm): a constant a fifth off takes the
// window's change past it. Where the factors the growth step fixes decide a measure, the bound is
// the share it reaches, named here with the reason.
constexpr double kShare = 0.15, kFloor = 1.0;
struct HeldBound {
  const char *Measure, *Sex;
  Window Years;
  double Share;
};
const std::vector<HeldBound> kHeld = {
    // The upper face: the maxilla descends by s1 = f1 × k × dS, a share the growth step fixes of
    // the chin's descent, which the mandible's lengths hold; and the nasal floor's turn about
    // "pm", which NSL/NL holds, moves "sp" too. N-ANS comes long, most in girls.
    {"N-ANS", "Female", {8, 14}, 0.25},
    {"N-ANS", "Female", {10, 14}, 0.52},
    {"N-ANS", "Female", kSpan, 0.22},
    {"N-ANS", "Male", {8, 14}, 0.16},
    {"N-ANS", "Male", kSpan, 0.36},
    // The girls' face height: the mandible grows along one direction for both sexes, while the
    // atlas's girls grow their face height by 0.79 of their mandible's length (boys 0.98), so
    // the growth along the facial axis that the mandible needs makes the face height long.
    {"N-Me", "Female", {10, 14}, 0.27},
    // The ramus grows by half the growth along the facial axis, a share the growth step fixes,
    // and over the whole span the height curve VT flattens from 14 years while the atlas's girls
    // grow their ramus and mandible 3.3 mm more (boys 4.0 and 6.3 mm): the constants that keep
    // the treatment years leave the span's mandible short.
    {"Co-Go", "Female", kSpan, 0.28},
    {"Co-Gn", "Female", kSpan, 0.19},
    {"Ar-Pg", "Female", kSpan, 0.16},
    {"Co-Go", "Male", kSpan, 0.17},
};

double LengthBound(const std::string& name, const std::string& sex, Window w, double published) {
  double share = kShare;
  for (const HeldBound& held : kHeld)
    if (name == held.Measure && sex == held.Sex && w == held.Years) share = held.Share;
  return std::max(share * std::abs(published), kFloor);
}

Failures WindowFailures(const Norms& norms, const std::string& sex, const WindowChanges& runs) {
  Failures failures;
  for (const Window& w : kChecked)
    for (const Measure& m : kLengths) {
      const double published = PublishedLength(norms, m.Name, sex, w), simulated = runs.at(w).at(m.Name);
      const double bound = LengthBound(m.Name, sex, w, published);
      if (std::abs(simulated - published) > bound)
        failures.push_back(Line("%s %d-%d: %s, %+.2f against %+.2f ± %.2f", m.Name, w.first, w.second, sex.c_str(),
                                simulated, published, bound));
    }
  return failures;
}

// The two-year checks. The atlas's mean at an age is that of the children measured at that age,
// so the standard error of the difference of two means is at most √(SD₁²/N₁ + SD₂²/N₂) (children
// measured at both ages make it smaller); the atlas's single-year means scatter that much (S-N of
// girls: +0.3, +1.5, +0.3 mm from 6 to 9 years). The simulation of the mean child must stay within
// three of them: with many such checks a bound of two would flag some by chance alone. A check is
// kept only where that bound is less than half the change, so that neither no growth nor double
// growth passes it.
double TwoYearBound(const Norms& norms, const std::string& name, const std::string& sex, Window w) {
  const Norm a = norms.at({name, sex, w.first}), b = norms.at({name, sex, w.second});
  return 3 * std::sqrt(a.SD * a.SD / a.N + b.SD * b.SD / b.N);
}
bool TwoYearCheckKept(const Norms& norms, const std::string& name, const std::string& sex, Window w) {
  return TwoYearBound(norms, name, sex, w) < 0.5 * std::abs(PublishedLength(norms, name, sex, w));
}

Failures TwoYearFailures(const Norms& norms, const std::string& sex, const WindowChanges& runs) {
  Failures failures;
  for (const auto& [w, changes] : runs)
    for (const Measure& m : kLengths) {
      if (w.second - w.first != 2 || !TwoYearCheckKept(norms, m.Name, sex, w)) continue;
      const double published = PublishedLength(norms, m.Name, sex, w), bound = TwoYearBound(norms, m.Name, sex, w);
      if (std::abs(changes.at(m.Name) - published) > bound)
        failures.push_back(Line("two-year %s %d-%d: %s, %+.2f against %+.2f ± %.2f", m.Name, w.first, w.second,
                                sex.c_str(), changes.at(m.Name), published, bound));
    }
  return failures;
}

// The published change of a turn over some years: the norms of the shipped definitions (Swedish
// standards, Thilander et al. 2005) run from 7 to 16 years, and the change of their nine years is
// carried to others at the same yearly rate (the longitudinal standards report a steady change
// through childhood and adolescence).
double PublishedTurn(const std::string& id, const std::string& sex, int years = kLastAge - kFirstAge) {
  IXMLVariableDef def = Shipped().Refs.VariableDefinitions->GetVariableDefs("Lateral")->GetVariableDef(id);
  return (def->Mean(sex, kLastAge, false) - def->Mean(sex, 7, false)) * years / (kLastAge - 7);
}

// The maxilla's true turn, measured on its implants, of girls from 8 to 25 years: −1.5 degrees,
// forward (Iseri and Solow 1995, System/README.md).
constexpr int kMaxillaFrom = 8, kMaxillaTo = 25;
constexpr double kPublishedMaxillaTurn = -1.5;

// Each turn from 6 to 16 years within a tenth of its published change, so that its constant a
// fifth off (or less: 15 %) misses it.
constexpr double kTurnShare = 0.10;
// The facial axis of the published children keeps its angle with age (Ricketts 1981, and the
// longitudinal follow-up of System/README.md), and the mandible of the model grows along it. The
// published change is none, so no share of it can bound the check: the mean child's facial axis
// must keep its angle from 6 to 16 years within 0.02 degree, a tenth of what the facial axis's
// own turn gives over those years (about 0.2 degree), so that the turn 15 % off fails.
constexpr double kFacialAxisTolerance = 0.02;
// The gonial angle's child means of the norms are estimates (System/README.md), so its change is
// held only to what the growth step's fixed shares give: the ramus turns back by a quarter of the
// mandible's true rotation and the lower border remodels by 0.66 of it, so the true rotation that
// lets NSL/ML fall as published closes the gonial angle by more than the estimate. The simulated
// change over 8 to 14 and 6 to 16 years must close the angle by at least the norm's change and at
// most twice it.
constexpr double kGonialAngleMostShare = 2.0;
const Window kGonialWindows[] = {{8, 14}, kSpan};

Failures TurnFailures(const Norms& norms, const std::string& sex, const WindowChanges& runs,
                      std::optional<double> maxillaTurn) {
  Failures failures;
  const Changes& span = runs.at(kSpan);
  for (const Measure& m : kTurns) {
    const double published = PublishedTurn(m.Name, sex);
    if (std::abs(span.at(m.Name) - published) > kTurnShare * std::abs(published))
      failures.push_back(Line("%s 6-16: %s, %+.2f against %+.2f ± %.2f", m.Name, sex.c_str(), span.at(m.Name),
                              published, kTurnShare * std::abs(published)));
  }
  if (maxillaTurn &&
      std::abs(*maxillaTurn - kPublishedMaxillaTurn) > kTurnShare * std::abs(kPublishedMaxillaTurn))
    failures.push_back(Line("%s %d-%d: %s, %+.2f against %+.2f ± %.2f", kMaxillaTurn.Name, kMaxillaFrom, kMaxillaTo,
                            sex.c_str(), *maxillaTurn, kPublishedMaxillaTurn,
                            kTurnShare * std::abs(kPublishedMaxillaTurn)));
  const double axis =
      norms.at({kFacialAxis.Name, sex, kLastAge}).Mean - norms.at({kFacialAxis.Name, sex, kFirstAge}).Mean;
  if (std::abs(span.at(kFacialAxis.Name) - axis) > kFacialAxisTolerance)
    failures.push_back(Line("%s 6-16: %s, %+.2f against %+.2f ± %.2f", kFacialAxis.Name, sex.c_str(),
                            span.at(kFacialAxis.Name), axis, kFacialAxisTolerance));
  for (const Window& w : kGonialWindows) {
    const double published = PublishedTurn(kGonialAngle.Name, sex, w.second - w.first);
    const double simulated = runs.at(w).at(kGonialAngle.Name);
    if (simulated > published || simulated < kGonialAngleMostShare * published)
      failures.push_back(Line("%s %d-%d: %s, %+.2f against %+.2f to %+.2f", kGonialAngle.Name, w.first, w.second,
                              sex.c_str(), simulated, published, kGonialAngleMostShare * published));
  }
  return failures;
}

std::string Joined(const Failures& failures) {
  std::string text;
  for (const std::string& f : failures) text += f + "\n";
  return text;
}

// The checks a list of failures names, each once: "N-Me 8-14, Co-Go 6-16".
std::string Named(const Failures& failures) {
  std::vector<std::string> checks;
  for (const std::string& f : failures)
    if (std::string check = f.substr(0, f.find(':')); std::find(checks.begin(), checks.end(), check) == checks.end())
      checks.push_back(check);
  std::string text;
  for (const std::string& check : checks) text += (text.empty() ? "" : ", ") + check;
  return text.empty() ? "none" : text;
}

struct GrowthRun : ::testing::Test {
  std::unique_ptr<TXMLDocument> doc = LoadPatientFile(kSample, Shipped().Refs);
  IXMLPatient patient = GetPatient(*doc);
  IXMLSimulation simulation = patient->GetSimulationByNo(1);
  IXMLStage stage = patient->GetStageByNo(*simulation->Reference1No());
  // A copy of the shipped constants of our own, which a test may change.
  TXMLDocument constantsDoc;
  TPatientReferences refs = Shipped().Refs;
  const Norms norms = ReadNorms();

  void SetUp() override {
    constantsDoc.LoadFromFile(kQuarnFolder / "SimulationConstants.xml");
    refs.SimulationConstants = constantsDoc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
    simulation->SetSimulationType("Growth");
    simulation->TreatmentScenarioNode()->SetText("Standard");
    for (const char* name : {"Orthopaedics", "Surgery", "ArchChange", "ToothAdjustment", "LipAdjustment"})
      if (IXMLNode frame = simulation->FindChild(name))
        for (IXMLNode field = frame->FirstChild(); field; field = field->NextSibling()) {
          const std::string text = field->Text();
          if (!text.empty() && text.find_first_not_of("-0123456789.") == std::string::npos)
            field->SetText("0");
        }
  }

  // Multiplies a constant of both sexes by the factor (of the shipped value).
  void ScaleConstant(const std::string& id, double factor) {
    for (IXMLNode constants = refs.SimulationConstants->FirstChild(); constants; constants = constants->NextSibling())
      for (IXMLNode constant = constants->FirstChild(); constant; constant = constant->NextSibling())
        if (constant->NodeName() == "Constant" && constant->Attribute("Id") == id) {
          const std::string key = constants->Attribute("Sex") + "/" + id;
          if (!shipped.count(key)) shipped[key] = std::stod(constant->Text());
          constant->SetText(Line("%.12f", shipped[key] * factor));
        }
  }
  std::map<std::string, double> shipped;

  // Moves the growth curve VT of both sexes by the years along the age: +1 reads at each age the
  // curve of a year before, so that a period is simulated as if a year early.
  void ShiftGrowthCurve(double years) {
    for (IXMLNode tables = refs.SimulationConstants->FirstChild(); tables; tables = tables->NextSibling())
      for (IXMLNode table = tables->FirstChild(); table; table = table->NextSibling())
        if (table->NodeName() == "LinearTable" && table->Attribute("Id") == "VT")
          for (const char* bound : {"Start", "End"}) {
            const std::string key = tables->Attribute("Sex") + "/VT/" + bound;
            if (!shipped.count(key)) shipped[key] = std::stod(table->Attribute(bound));
            table->SetAttribute(bound, Line("%g", shipped[key] + years));
          }
  }

  // The change of every measure of a child of the sex and skeletal age (the sample's own
  // hand-wrist age when none is given) over the months.
  Changes Grow(const std::string& sex, std::optional<int> age, int months) {
    patient->FindChild("MainData")->FindChild("Sex")->SetText(sex);
    if (age) {
      stage->ForcedSkeletalAge()->SetText(std::to_string(*age));
      stage->FindChild("DateOfRusStages")->SetText(stage->FindChild("Date")->Text());
    }
    simulation->GeneralData()->SetPeriod(months);
    patient->UpdateAll(refs.VariableDefinitions, refs.SimulationConstants, refs.PredefinedStructures);
    IXMLPointData grown = simulation->Lateral(), before = stage->Lateral();
    Changes result;
    for (const Measure& m : AllMeasures()) result[m.Name] = Measured(grown, m) - Measured(before, m);
    return result;
  }

  WindowChanges GrowWindows(const std::string& sex, const std::vector<Window>& windows) {
    WindowChanges runs;
    for (const Window& w : windows)
      if (!runs.count(w)) runs[w] = Grow(sex, w.first, 12 * (w.second - w.first));
    return runs;
  }

  // The windows every check reads: those checked, the two-year ones that keep a check.
  WindowChanges GrowChecked(const std::string& sex) {
    std::vector<Window> windows(std::begin(kChecked), std::end(kChecked));
    for (const Window& w : TwoYearWindows())
      for (const Measure& m : kLengths)
        if (TwoYearCheckKept(norms, m.Name, sex, w)) windows.push_back(w);
    return GrowWindows(sex, windows);
  }

  std::optional<double> MaxillaTurn(const std::string& sex) {
    if (sex != "Female") return std::nullopt;
    return Grow(sex, kMaxillaFrom, 12 * (kMaxillaTo - kMaxillaFrom)).at(kMaxillaTurn.Name);
  }

  // Every check of the sex: the windows', the kept two-year ones' and the turns'.
  Failures AllFailures(const std::string& sex) {
    const WindowChanges runs = GrowChecked(sex);
    Failures failures = WindowFailures(norms, sex, runs);
    for (const Failures& more : {TwoYearFailures(norms, sex, runs), TurnFailures(norms, sex, runs, MaxillaTurn(sex))})
      failures.insert(failures.end(), more.begin(), more.end());
    return failures;
  }
};

TEST_F(GrowthRun, EachWindowGrowsAsPublished) {
  ASSERT_EQ(norms.size(), 220u);
  for (const char* sex : {"Female", "Male"}) {
    const WindowChanges runs = GrowWindows(sex, SimulatedWindows());
    EXPECT_EQ(Joined(WindowFailures(norms, sex, runs)), "");
    EXPECT_EQ(Joined(TwoYearFailures(norms, sex, runs)), "");
    // A held bound stands only where the ordinary one fails, so that none outlives its reason.
    for (const HeldBound& held : kHeld)
      if (held.Sex == std::string(sex)) {
        const double published = PublishedLength(norms, held.Measure, sex, held.Years);
        EXPECT_GT(std::abs(runs.at(held.Years).at(held.Measure) - published),
                  std::max(kShare * std::abs(published), kFloor))
            << held.Measure << " " << sex << " " << held.Years.first << "-" << held.Years.second;
      }
    for (const Measure& m : kLengths)
      for (const auto& [w, changes] : runs) {
        const double published = PublishedLength(norms, m.Name, sex, w), simulated = changes.at(m.Name);
        std::printf("[ growth   ] %-6s %-8s %2d-%2d published %+6.2f simulated %+6.2f (%4.2f)%s\n", sex, m.Name, w.first,
                    w.second, published, simulated, simulated / published,
                    w.second - w.first == 2 && TwoYearCheckKept(norms, m.Name, sex, w) ? " two-year check" : "");
      }
    for (const auto& [w, changes] : runs) {
      const double published = PublishedTurn(kGonialAngle.Name, sex, w.second - w.first);
      std::printf("[ growth   ] %-6s %-8s %2d-%2d norms    %+6.2f simulated %+6.2f (%4.2f)\n", sex, kGonialAngle.Name,
                  w.first, w.second, published, changes.at(kGonialAngle.Name),
                  changes.at(kGonialAngle.Name) / published);
    }
  }
}

TEST_F(GrowthRun, TheJawsTheCranialBaseAndTheFacialAxisTurnAsPublished) {
  const std::optional<double> maxilla = MaxillaTurn("Female");
  for (const char* sex : {"Female", "Male"}) {
    const WindowChanges runs = GrowWindows(sex, {{8, 14}, kSpan});
    EXPECT_EQ(Joined(TurnFailures(norms, sex, runs, sex == std::string("Female") ? maxilla : std::nullopt)), "");
    for (const Measure& m : kTurns)
      std::printf("[ turns    ] %-6s %-11s 6-16 published %+6.2f simulated %+6.2f; 8-14 published %+6.2f simulated "
                  "%+6.2f\n",
                  sex, m.Name, PublishedTurn(m.Name, sex), runs.at(kSpan).at(m.Name), PublishedTurn(m.Name, sex, 6),
                  runs.at({8, 14}).at(m.Name));
    std::printf("[ turns    ] %-6s %-11s 6-16 published %+6.2f simulated %+6.2f; 8-14 published %+6.2f simulated "
                "%+6.2f\n",
                sex, kFacialAxis.Name, 0.0, runs.at(kSpan).at(kFacialAxis.Name), 0.0,
                runs.at({8, 14}).at(kFacialAxis.Name));
  }
  std::printf("[ turns    ] Female %-11s 8-25 published %+6.2f simulated %+6.2f\n", kMaxillaTurn.Name,
              kPublishedMaxillaTurn, *maxilla);
}

// Every constant the growth step reads from the constants, the turns' among them.
const char* const kGrowthConstants[] = {"AntCbGrowth",   "MedCbGrowth",  "BaseFlexBaChange",
                                        "FaxeGrowthChange", "FaxeIncliChange", "MandRotChange",
                                        "MaxRotChange",  "NasalFloorRemodelling"};
// The constants whose figure is a turn, which the check of the turns must catch on its own when
// off, halved or doubled.
const std::string kTurnConstants[] = {"BaseFlexBaChange", "FaxeIncliChange", "MandRotChange", "MaxRotChange",
                                      "NasalFloorRemodelling"};

// With all the growth constants off, halved or doubled together, the window checks fail.
TEST_F(GrowthRun, TheChecksFailWhenTheGrowthIsWrong) {
  for (double factor : {0.0, 0.5, 2.0}) {
    for (const char* id : kGrowthConstants) ScaleConstant(id, factor);
    for (const char* sex : {"Female", "Male"})
      EXPECT_NE(WindowFailures(norms, sex, GrowWindows(sex, {std::begin(kChecked), std::end(kChecked)})), Failures{})
          << sex << ", growth × " << factor;
  }
}

// Each constant on its own off, halved, doubled or a little less than a fifth off fails a check
// in each sex; off, halved or doubled, a turn's constant fails the check of the turns. The test
// prints which checks catch it.
TEST_F(GrowthRun, EachGrowthConstantAFifthOffFailsACheck) {
  for (const char* id : kGrowthConstants)
    for (double factor : {0.0, 0.5, 0.85, 1.15, 2.0}) {
      ScaleConstant(id, factor);
      for (const char* sex : {"Female", "Male"}) {
        const Failures failures = AllFailures(sex);
        EXPECT_NE(failures, Failures{}) << sex << ", " << id << " × " << factor;
        const bool turnConstant =
            std::find(std::begin(kTurnConstants), std::end(kTurnConstants), id) != std::end(kTurnConstants);
        if (turnConstant && (factor < 0.8 || factor > 1.2)) {
          const WindowChanges runs = GrowWindows(sex, {{8, 14}, kSpan});
          EXPECT_NE(TurnFailures(norms, sex, runs, MaxillaTurn(sex)), Failures{}) << sex << ", " << id << " × " << factor;
        }
        std::printf("[ caught   ] %-6s %-21s × %.2f: %s\n", sex, id, factor, Named(failures).c_str());
      }
      ScaleConstant(id, 1);
    }
}

// The growth curve read a year early or late (a period simulated as if the child were a year
// younger or older) fails a check in each sex.
TEST_F(GrowthRun, TheGrowthCurveAYearOffFailsACheck) {
  for (double years : {1.0, -1.0}) {
    ShiftGrowthCurve(years);
    for (const char* sex : {"Female", "Male"}) {
      const Failures failures = AllFailures(sex);
      EXPECT_NE(failures, Failures{}) << sex << ", VT moved " << years << " year";
      std::printf("[ caught   ] %-6s %-21s %+.0f year: %s\n", sex, "VT", years, Named(failures).c_str());
    }
  }
}

// The sample girl as she was traced, at the skeletal age her hand-wrist stages give, over two
// years: the atlas's two-year changes of girls are too scattered to check (no such check is
// kept), so she must grow as the mean child of the same age does, the child the window checks
// hold, whose age is forced.
TEST_F(GrowthRun, TheSampleGrowsTwoYearsAsTheChildOfHerAge) {
  const Changes grown = Grow("Female", std::nullopt, 24);
  const double age = stage->CDS()->SkeletalAge()->Age() / 365.25;
  ASSERT_GE(age, kFirstAge);
  ASSERT_LE(age, kLastAge - 2);
  ASSERT_NEAR(age, std::round(age), 0.01) << "the forced age below is in whole years";
  const Changes forced = Grow("Female", static_cast<int>(std::round(age)), 24);
  for (const Measure& m : kLengths) {
    EXPECT_GT(grown.at(m.Name), 0.5) << m.Name;
    EXPECT_NEAR(grown.at(m.Name), forced.at(m.Name), 0.01) << m.Name;
  }
}

}  // namespace
