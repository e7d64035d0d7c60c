// The growth simulation of an untreated child against the published growth of untreated children:
// the sample patient, as a girl and as a boy, simulated a year at a time from 6 to 16 years with no
// treatment, grows each measure by what the Michigan atlas gives for that year and sex, and by the
// atlas's 6-to-16 growth over the whole span (System/CraniofacialGrowth.csv, System/README.md).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "model/CDS.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "simulation/Frames.h"
#include "simulation/Simulation.h"
#include "tests/common/ShippedReferences.h"

namespace {

// Mean size and its standard deviation, mm, by measure, sex and age in years.
struct Norm {
  double Mean = 0, SD = 0;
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
    norms[{measure, sex, std::stoi(age)}] = {std::stod(mean), std::stod(sd)};
  }
  return norms;
}

// The table's measures by the landmarks of this system ("gn" is the lowest point of the symphysis,
// the atlas's menton; "cd" is condylion).
struct Measure {
  const char *Name, *P1, *P2;
};
const Measure kMeasures[] = {{"S-N", "s", "n"},     {"N-Me", "n", "gn"},   {"Co-Go", "cd", "go"},
                             {"Co-Gn", "cd", "gn"}, {"Ar-Pg", "ar", "pg"}};

// Year-to-year correlation of a cephalometric distance in a longitudinal series, which turns the
// atlas's spread of size into the spread of one year's increment (System/README.md).
constexpr double kYearToYearCorrelation = 0.95;

struct GrowthRun : ::testing::Test {
  std::unique_ptr<TXMLDocument> doc = LoadPatientFile(kSample, Shipped().Refs);
  IXMLPatient patient = GetPatient(*doc);
  IXMLSimulation simulation = patient->GetSimulationByNo(1);
  IXMLStage stage = patient->GetStageByNo(*simulation->Reference1No());

  void SetUp() override {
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

  // The growth of every measure (mm) of a child of the sex and skeletal age (the sample's own
  // hand-wrist age when none is given) over the months.
  std::map<std::string, double> Grow(const std::string& sex, std::optional<int> age, int months) {
    patient->FindChild("MainData")->FindChild("Sex")->SetText(sex);
    if (age) {
      stage->ForcedSkeletalAge()->SetText(std::to_string(*age));
      stage->FindChild("DateOfRusStages")->SetText(stage->FindChild("Date")->Text());
    }
    simulation->GeneralData()->SetPeriod(months);
    patient->UpdateAll(Shipped().Refs.VariableDefinitions, Shipped().Refs.SimulationConstants,
                       Shipped().Refs.PredefinedStructures);
    IXMLPointData grown = simulation->Lateral(), before = stage->Lateral();
    std::map<std::string, double> result;
    for (const Measure& m : kMeasures)
      result[m.Name] = (grown->GetLength(m.P1, m.P2) - before->GetLength(m.P1, m.P2)) / 100;
    return result;
  }

  // Every measure's growth in a year from the age against the atlas's increment of that year.
  void ExpectYearAsPublished(const std::map<std::string, double>& grown, const std::string& sex,
                             int age) {
    for (const Measure& m : kMeasures) {
      const Norm from = norms.at({m.Name, sex, age}), to = norms.at({m.Name, sex, age + 1});
      const double sd = std::sqrt(from.SD * from.SD + to.SD * to.SD -
                                  2 * kYearToYearCorrelation * from.SD * to.SD);
      EXPECT_NEAR(grown.at(m.Name), to.Mean - from.Mean, 2 * sd)
          << sex << ", " << m.Name << " from " << age << " years";
    }
  }

  const Norms norms = ReadNorms();
};

TEST_F(GrowthRun, EachYearAndTheSpanGrowAsPublished) {
  ASSERT_EQ(norms.size(), 110u);
  for (const char* sex : {"Female", "Male"}) {
    for (int age = 6; age < 16; ++age) ExpectYearAsPublished(Grow(sex, age, 12), sex, age);
    const auto span = Grow(sex, 6, 120);
    for (const Measure& m : kMeasures) {
      const double published = norms.at({m.Name, sex, 16}).Mean - norms.at({m.Name, sex, 6}).Mean;
      EXPECT_NEAR(span.at(m.Name), published, 0.25 * published) << sex << ", " << m.Name << " 6 to 16";
    }
  }
}

// The sample girl as she was traced, at her own hand-wrist age.
TEST_F(GrowthRun, TheSampleGrowsAYearAsPublished) {
  const auto grown = Grow("Female", std::nullopt, 12);
  const double age = stage->CDS()->SkeletalAge()->Age() / 365.25;
  ASSERT_GE(age, 6);
  ASSERT_LT(age, 16);
  ExpectYearAsPublished(grown, "Female", static_cast<int>(age));
}

}  // namespace
