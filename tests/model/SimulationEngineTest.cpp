// The model runs its simulations and the articulator construction through the engine the
// simulation layer installs: the recomputation hands each simulation over with its reference
// stage, and a program that installed no engine gets an error that says so, not a patient whose
// simulations silently stay empty.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "model/ArticulatorData.h"
#include "model/Collections.h"
#include "model/PatientFile.h"
#include "model/Simulation.h"
#include "model/SimulationEngine.h"
#include "model/Stage.h"
#include "tests/common/ShippedReferences.h"

namespace {

class TRecordingEngine final : public ISimulationEngine {
public:
  void Simulate(TXMLSimulation& Simulation, const IXMLStage& Reference1, const IXMLStage& /*Reference2*/,
                const std::string& Sex, const std::string& /*Ethnic*/, const IXMLSimulationConstants& SC,
                const IXMLPredefinedStructures& /*PSS*/, bool /*FromEarlierRun*/) override {
    Runs.push_back(Simulation.Identifier() + " from Stage" + Reference1->No() + " " + Sex);
    EXPECT_TRUE(SC);
  }
  void ConstructArticulatorPoints(TXMLArticulatorData& Articulator) override {
    Articulators.push_back(Articulator.ParentNode()->NodeName());
  }
  std::vector<std::string> Runs, Articulators;
};

// Installs an engine for one test and gives the program's back afterwards.
class EngineSwap {
public:
  explicit EngineSwap(ISimulationEngine* Engine) : FSaved(&SimulationEngine()) { SetSimulationEngine(Engine); }
  ~EngineSwap() { SetSimulationEngine(FSaved); }

private:
  ISimulationEngine* FSaved;
};

}  // namespace

TEST(SimulationEngine, TheRecomputationHandsEachSimulationAndArticulatorToTheEngine) {
  TRecordingEngine engine;
  EngineSwap swap(&engine);
  std::unique_ptr<TXMLDocument> doc = LoadPatientFile(kSample, Shipped().Refs);
  IXMLPatient patient = GetPatient(*doc);
  std::vector<std::string> expected;
  for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
    if (patient->GetStageByNo(s->Reference1No().value_or(0)))
      expected.push_back(s->Identifier() + " from Stage" + s->Reference1() + " " + patient->Maindata()->SexNode()->Text());
  ASSERT_FALSE(expected.empty()) << "the sample has simulations from its stages";
  // Loading recomputes once; each simulation runs once from its reference stage.
  EXPECT_EQ(engine.Runs, expected);
  EXPECT_FALSE(engine.Articulators.empty()) << "the sample's articulator is built through the engine";
  for (const std::string& parent : engine.Articulators) EXPECT_TRUE(parent == "Stage" || parent == "Simulation");
}

TEST(SimulationEngine, WithoutOneRecomputingSaysSo) {
  EngineSwap swap(nullptr);
  try {
    LoadPatientFile(kSample, Shipped().Refs);
    ADD_FAILURE() << "a patient with simulations recomputed without an engine";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("no simulation engine"), std::string::npos) << e.what();
  }
}
