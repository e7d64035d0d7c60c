// The growth simulation of an untreated child against the published growth of untreated children.
// The sample patient, as a girl and as a boy, simulated two years at a time from 6 to 16 years
// with no treatment, changes each length by the atlas's mean change of those two years at true
// size, and over the whole span by its 6-to-16 change (System/CraniofacialGrowth.csv,
// System/README.md); the mandible, the cranial base and the nasal line turn from 6 to 16 years as
// the Swedish standards give, the facial axis keeps its angle as Ricketts' norm has it, and the
// maxilla of a girl turns from 8 to 25 years as the implant study of the maxilla gives. The checks
// are kept apart from the runs so that a test can show that each fails when a growth constant is
// off, halved or doubled. The span and the turn tests print, per sex and measure, the published and
// the simulated change from 6 to 16 and from 8 to 14 years.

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
// atlas's ANS and PNS are this system's "sp" and "pm", the ends of the nasal line. The facial axis is
// Ricketts' angle between Ba-N and the axis to the chin; this system has no pterygoid point, so
// the axis starts at "sa", the nearest cranial-base point on it: only its change is checked,
// never its size.
struct Measure {
  const char *Name, *P1, *P2, *P3 = nullptr, *P4 = nullptr;
  bool IsAngle() const { return P3 != nullptr; }
};
const Measure kLengths[] = {{"S-N", "s", "n"},     {"S-Ba", "s", "ba"},     {"N-Me", "n", "gn"},
                            {"ANS-PNS", "sp", "pm"}, {"Co-Go", "cd", "go"},   {"Co-Gn", "cd", "pgn"},
                            {"Go-Pg", "go", "pg"},   {"Ar-Pg", "ar", "pg"}};
const Measure kFacialAxis = {"Facial axis", "n", "ba", "sa", "pgn"};
// The turns, named by the Ids of the definitions that hold their norms; the nasal line's turn is
// the remodelling of the nasal floor turning it back against the maxilla.
const Measure kTurns[] = {
    {"NSL/ML", "s", "n", "mlp", "gn"}, {"n-s-ba", "s", "n", "s", "ba"}, {"NSL/NL", "s", "n", "pm", "sp"}};
// The maxilla's own turn, that of its reference line of the structural superimposition.
const Measure kMaxillaTurn = {"NSL/MXR", "s", "n", "mx2", "mx1"};

std::vector<Measure> AllMeasures() {
  std::vector<Measure> all(std::begin(kLengths), std::end(kLengths));
  all.push_back(kFacialAxis);
  all.insert(all.end(), std::begin(kTurns), std::end(kTurns));
  all.push_back(kMaxillaTurn);
  return all;
}

double Measured(IXMLPointData data, const Measure& m) {
  return m.IsAngle() ? data->GetAngleFromLineLToK(m.P1, m.P2, m.P3, m.P4) : data->GetLength(m.P1, m.P2) / 100;
}

// The simulated change of every measure (mm, degrees) over one run.
using Changes = std::map<std::string, double>;
// The changes of each two-year period, by its first year.
using PeriodChanges = std::map<int, Changes>;
using Failures = std::vector<std::string>;

constexpr int kFirstAge = 6, kLastAge = 16, kPeriodYears = 2;
// The growth spurt's span, printed beside the whole span.
constexpr int kSpurtFrom = 8, kSpurtTo = 14;

std::string Line(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Each length's change over each two-year period against the atlas's mean change. The atlas's
// mean at an age is that of the children measured at that age, so the standard error of the
// difference of two means is at most √(SD₁²/N₁ + SD₂²/N₂) (children measured at both ages make it
// smaller); the atlas's single-year means scatter that much (S-N of girls: +0.3, +1.5, +0.3 mm
// from 6 to 9 years). The simulation of the mean child must stay within three of them: with 80
// such checks a bound of two would flag three or four of them by chance alone.
Failures PeriodFailures(const Norms& norms, const std::string& sex, const PeriodChanges& periods) {
  Failures failures;
  for (const auto& [from, changes] : periods)
    for (const Measure& m : kLengths) {
      const Norm a = norms.at({m.Name, sex, from}), b = norms.at({m.Name, sex, from + kPeriodYears});
      const double published = b.Mean - a.Mean, se = std::sqrt(a.SD * a.SD / a.N + b.SD * b.SD / b.N);
      const double simulated = changes.at(m.Name);
      if (std::abs(simulated - published) > 3 * se)
        failures.push_back(Line("%s, %s from %d to %d years: %+.2f against %+.2f ± %.2f", sex.c_str(), m.Name, from,
                                from + kPeriodYears, simulated, published, 3 * se));
    }
  return failures;
}

// Each length's change from 6 to 16 years, in one run. The yearly rate follows the height curve
// while the atlas's sample thins out in the last years (9 girls and 23 boys at 16), so a length
// may grow by a quarter more or less than published.
Failures SpanFailures(const Norms& norms, const std::string& sex, const Changes& span) {
  Failures failures;
  for (const Measure& m : kLengths) {
    const double published = norms.at({m.Name, sex, kLastAge}).Mean - norms.at({m.Name, sex, kFirstAge}).Mean;
    if (std::abs(span.at(m.Name) - published) > 0.25 * published)
      failures.push_back(Line("%s, %s from 6 to 16 years: %+.2f against %+.2f ± %.2f", sex.c_str(), m.Name,
                              span.at(m.Name), published, 0.25 * published));
  }
  return failures;
}

// The published change of a turn from 6 to 16 years: the norms of the shipped definitions
// (Swedish standards, Thilander et al. 2005) run from 7 to 16 years, and the change of their nine
// years is carried to ten at the same yearly rate (the longitudinal standards report a steady
// change through childhood and adolescence).
double PublishedTurn(const std::string& id, const std::string& sex, int years = kLastAge - kFirstAge) {
  IXMLVariableDef def = Shipped().Refs.VariableDefinitions->GetVariableDefs("Lateral")->GetVariableDef(id);
  return (def->Mean(sex, kLastAge, false) - def->Mean(sex, 7, false)) * years / (kLastAge - 7);
}

// The maxilla's true turn, measured on its implants, of girls from 8 to 25 years: −1.5 degrees,
// forward (Iseri and Solow 1995, System/README.md).
constexpr int kMaxillaFrom = 8, kMaxillaTo = 25;
constexpr double kPublishedMaxillaTurn = -1.5;

// The facial axis of the published children keeps its angle with age (Ricketts 1981, and the
// longitudinal follow-up of System/README.md), and the mandible of the model grows along it. The
// published change is none, so no share of it can bound the check: the mean child's facial axis
// must keep its angle from 6 to 16 years to within 0.15 degree, a third of what the facial axis's
// own turn gives over those years (about 0.45 degree), so that the turn off, halved or doubled fails.
constexpr double kFacialAxisTolerance = 0.15;

// Each turn within a quarter of its published change, so that a turn that is off, halved or
// doubled misses it, and the facial axis as above.
Failures TurnFailures(const Norms& norms, const std::string& sex, const Changes& span,
                      std::optional<double> maxillaTurn) {
  Failures failures;
  for (const Measure& m : kTurns) {
    const double published = PublishedTurn(m.Name, sex);
    if (std::abs(span.at(m.Name) - published) > 0.25 * std::abs(published))
      failures.push_back(Line("%s, %s from 6 to 16 years: %+.2f against %+.2f ± %.2f", sex.c_str(), m.Name,
                              span.at(m.Name), published, 0.25 * std::abs(published)));
  }
  if (maxillaTurn && std::abs(*maxillaTurn - kPublishedMaxillaTurn) > 0.25 * std::abs(kPublishedMaxillaTurn))
    failures.push_back(Line("%s, %s from %d to %d years: %+.2f against %+.2f ± %.2f", sex.c_str(), kMaxillaTurn.Name,
                            kMaxillaFrom, kMaxillaTo, *maxillaTurn, kPublishedMaxillaTurn,
                            0.25 * std::abs(kPublishedMaxillaTurn)));
  const double axis =
      norms.at({kFacialAxis.Name, sex, kLastAge}).Mean - norms.at({kFacialAxis.Name, sex, kFirstAge}).Mean;
  if (std::abs(span.at(kFacialAxis.Name) - axis) > kFacialAxisTolerance)
    failures.push_back(Line("%s, %s from 6 to 16 years: %+.2f against %+.2f ± %.2f", sex.c_str(), kFacialAxis.Name,
                            span.at(kFacialAxis.Name), axis, kFacialAxisTolerance));
  return failures;
}

std::string Joined(const Failures& failures) {
  std::string text;
  for (const std::string& f : failures) text += f + "\n";
  return text;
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

  // Multiplies a growth constant of both sexes by the factor (of the shipped value).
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

  PeriodChanges GrowPeriods(const std::string& sex) {
    PeriodChanges periods;
    for (int age = kFirstAge; age < kLastAge; age += kPeriodYears)
      periods[age] = Grow(sex, age, 12 * kPeriodYears);
    return periods;
  }

  Changes GrowSpan(const std::string& sex) { return Grow(sex, kFirstAge, 12 * (kLastAge - kFirstAge)); }

  // The turns of the span's run; for a girl also the maxilla's from 8 to 25 years.
  Failures Turns(const std::string& sex, const Changes& span) {
    std::optional<double> maxilla;
    if (sex == "Female")
      maxilla = Grow(sex, kMaxillaFrom, 12 * (kMaxillaTo - kMaxillaFrom)).at(kMaxillaTurn.Name);
    return TurnFailures(norms, sex, span, maxilla);
  }
};

TEST_F(GrowthRun, EachTwoYearsAndTheSpanGrowAsPublished) {
  ASSERT_EQ(norms.size(), 198u);
  for (const char* sex : {"Female", "Male"}) {
    const PeriodChanges periods = GrowPeriods(sex);
    EXPECT_EQ(Joined(PeriodFailures(norms, sex, periods)), "");
    const Changes span = GrowSpan(sex), spurt = Grow(sex, kSpurtFrom, 12 * (kSpurtTo - kSpurtFrom));
    EXPECT_EQ(Joined(SpanFailures(norms, sex, span)), "");
    for (const Measure& m : kLengths) {
      double years = 0;
      for (const auto& [from, changes] : periods) years += changes.at(m.Name);
      const auto published = [&](int from, int to) {
        return norms.at({m.Name, sex, to}).Mean - norms.at({m.Name, sex, from}).Mean;
      };
      std::printf("[ growth   ] %-6s %-8s 6-16 published %+6.2f simulated %+6.2f (%4.2f), in two-year steps %+6.2f; "
                  "8-14 published %+6.2f simulated %+6.2f (%4.2f)\n",
                  sex, m.Name, published(kFirstAge, kLastAge), span.at(m.Name),
                  span.at(m.Name) / published(kFirstAge, kLastAge), years, published(kSpurtFrom, kSpurtTo),
                  spurt.at(m.Name), spurt.at(m.Name) / published(kSpurtFrom, kSpurtTo));
    }
  }
}

TEST_F(GrowthRun, TheJawsTheCranialBaseAndTheFacialAxisTurnAsPublished) {
  const double maxilla = Grow("Female", kMaxillaFrom, 12 * (kMaxillaTo - kMaxillaFrom)).at(kMaxillaTurn.Name);
  for (const char* sex : {"Female", "Male"}) {
    const Changes span = GrowSpan(sex), spurt = Grow(sex, kSpurtFrom, 12 * (kSpurtTo - kSpurtFrom));
    EXPECT_EQ(Joined(TurnFailures(norms, sex, span,
                                  sex == std::string("Female") ? std::optional(maxilla) : std::nullopt)),
              "");
    for (const Measure& m : kTurns)
      std::printf("[ turns    ] %-6s %-11s 6-16 published %+6.2f simulated %+6.2f; 8-14 published %+6.2f simulated "
                  "%+6.2f\n",
                  sex, m.Name, PublishedTurn(m.Name, sex), span.at(m.Name),
                  PublishedTurn(m.Name, sex, kSpurtTo - kSpurtFrom), spurt.at(m.Name));
    std::printf("[ turns    ] %-6s %-11s 6-16 published %+6.2f simulated %+6.2f; 8-14 published %+6.2f simulated "
                "%+6.2f\n",
                sex, kFacialAxis.Name, 0.0, span.at(kFacialAxis.Name), 0.0, spurt.at(kFacialAxis.Name));
  }
  std::printf("[ turns    ] Female %-11s 8-25 published %+6.2f simulated %+6.2f\n", kMaxillaTurn.Name,
              kPublishedMaxillaTurn, maxilla);
}

const char* const kGrowthConstants[] = {"AntCbGrowth",     "MedCbGrowth",   "BaseFlexBaChange", "FaxeGrowthChange",
                                        "FaxeIncliChange", "MandRotChange", "MaxRotChange"};
// The constants whose figure is a turn, which the check of the turns must catch on its own.
const std::string kTurnConstants[] = {"BaseFlexBaChange", "FaxeIncliChange", "MandRotChange", "MaxRotChange"};

// With all the growth constants off, halved or doubled together, the two-year and the span checks
// each fail.
TEST_F(GrowthRun, TheChecksFailWhenTheGrowthIsWrong) {
  for (double factor : {0.0, 0.5, 2.0}) {
    for (const char* id : kGrowthConstants) ScaleConstant(id, factor);
    for (const char* sex : {"Female", "Male"}) {
      EXPECT_NE(PeriodFailures(norms, sex, GrowPeriods(sex)), Failures{}) << sex << ", growth × " << factor;
      EXPECT_NE(SpanFailures(norms, sex, GrowSpan(sex)), Failures{}) << sex << ", growth × " << factor;
    }
  }
}

// Each growth constant on its own off, halved or doubled fails a check in each sex: a turn's
// constant the check of the turns, any other the span or, when that passes, the two-year check.
// The test prints which checks catch it.
TEST_F(GrowthRun, EachGrowthConstantOffHalvedOrDoubledFailsACheck) {
  for (const char* id : kGrowthConstants)
    for (double factor : {0.0, 0.5, 2.0}) {
      ScaleConstant(id, factor);
      for (const char* sex : {"Female", "Male"}) {
        const Changes span = GrowSpan(sex);
        const bool spanFails = !SpanFailures(norms, sex, span).empty(), turnsFail = !Turns(sex, span).empty();
        const bool periodsFail = !spanFails && !turnsFail && !PeriodFailures(norms, sex, GrowPeriods(sex)).empty();
        if (std::find(std::begin(kTurnConstants), std::end(kTurnConstants), id) != std::end(kTurnConstants)) {
          EXPECT_TRUE(turnsFail) << sex << ", " << id << " × " << factor;
        } else {
          EXPECT_TRUE(spanFails || periodsFail) << sex << ", " << id << " × " << factor;
        }
        std::printf("[ caught   ] %-6s %-16s × %.1f:%s%s%s\n", sex, id, factor, spanFails ? " span" : "",
                    turnsFail ? " turns" : "", periodsFail ? " two-year" : "");
      }
      ScaleConstant(id, 1);
    }
}

// The sample girl as she was traced, at her own hand-wrist age, over two years.
TEST_F(GrowthRun, TheSampleGrowsTwoYearsAsPublished) {
  const Changes grown = Grow("Female", std::nullopt, 12 * kPeriodYears);
  const double age = stage->CDS()->SkeletalAge()->Age() / 365.25;
  ASSERT_GE(age, kFirstAge);
  ASSERT_LE(age, kLastAge - kPeriodYears);
  EXPECT_EQ(Joined(PeriodFailures(norms, "Female", {{static_cast<int>(age), grown}})), "");
}

}  // namespace
