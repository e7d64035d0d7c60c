// The sample patient's three simulations run by the whole engine with the shipped reference data:
// every predicted landmark is finite, each treatment moves the face the way a clinician expects,
// and a second recomputation gives the same simulations.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/XMLWriter.h"
#include "simulation/Simulation.h"
#include "tests/common/ShippedReferences.h"

namespace {

struct SampleSimulations : ::testing::Test {
  std::unique_ptr<TXMLDocument> doc = LoadPatientFile(kSample, Shipped().Refs);
  IXMLPatient patient = GetPatient(*doc);

  IXMLPointData Simulated(int no) const { return patient->GetSimulationByNo(no)->Lateral(); }
  IXMLPointData StageLateral(int no) const { return patient->GetStageByNo(no)->Lateral(); }
};

// Face to the left: the sample's nasion lies at smaller x than sella, so forward is -x.
double Forward(const IXMLPointData& moved, const IXMLPointData& from, const char* id) {
  return from->GetPoint(id)->GetX() - moved->GetPoint(id)->GetX();
}

TEST_F(SampleSimulations, EveryPredictedLandmarkIsFinite) {
  for (int no = 1; no <= 3; ++no) {
    IXMLSimulation simulation = patient->GetSimulationByNo(no);
    SCOPED_TRACE(simulation->SimulationType());
    int valid = 0;
    for (const IXMLPointData& analysis :
         {simulation->Lateral(), simulation->Frontal(), simulation->UpperArch(), simulation->LowerArch()}) {
      if (!analysis) continue;
      IXMLPoints points = analysis->CalculatedPoints();
      for (IXMLNode node = points->FirstChild(); node; node = node->NextSibling()) {
        IXMLPoint point = node->TryAs<TXMLPoint>();
        if (!point || !point->IsValid2D()) continue;
        ++valid;
        EXPECT_TRUE(std::isfinite(point->GetX()) && std::isfinite(point->GetY())) << point->GetId();
      }
    }
    EXPECT_GT(valid, 200);
  }
}

TEST_F(SampleSimulations, GrowthLengthensTheFace) {
  IXMLPointData grown = Simulated(1), before = StageLateral(1);
  ASSERT_TRUE(grown->IsValid2D("gn") && grown->IsValid2D("n"));
  EXPECT_GT(grown->GetLength("n", "gn"), before->GetLength("n", "gn") + 100);
  EXPECT_GT(grown->GetLength("s", "n"), before->GetLength("s", "n"));
}

TEST_F(SampleSimulations, TheActivatorBringsTheChinForwardOfGrowthAlone) {
  IXMLPointData activator = Simulated(2), growth = Simulated(1);
  EXPECT_GT(Forward(activator, growth, "pg"), 50);
}

TEST_F(SampleSimulations, TheArticulatorPlanAdvancesTheChin) {
  IXMLPointData planned = Simulated(3), before = StageLateral(3);
  ASSERT_TRUE(planned->IsValid2D("pg") && planned->IsValid2D("iii"));
  EXPECT_GT(Forward(planned, before, "pg"), 300);
  EXPECT_GT(Forward(planned, before, "iii"), 300);
  // The maxilla stays: the plan moves only the lower cast.
  EXPECT_NEAR(Forward(planned, before, "isi"), 0, 50);
}

TEST_F(SampleSimulations, ASecondRecomputationChangesNoSimulation) {
  const std::string once = XmlNodeToString(patient->Simulations());
  patient->UpdateAll(Shipped().Refs.VariableDefinitions, Shipped().Refs.SimulationConstants,
                     Shipped().Refs.PredefinedStructures);
  EXPECT_EQ(once, XmlNodeToString(patient->Simulations()));
}

}  // namespace
