#include "simulation/SimulationEngine.h"

#include "model/SimulationEngine.h"

namespace {

class TSimulationEngine final : public ISimulationEngine {
public:
  void Simulate(TXMLSimulation& Simulation, const IXMLStage& Reference1, const IXMLStage& /*Reference2*/,
                const std::string& Sex, const std::string& Ethnic, const IXMLSimulationConstants& SC,
                const IXMLPredefinedStructures& PSS, bool FromEarlierRun) override {
    RunSimulation(Simulation, Reference1, Sex, Ethnic, SC, PSS, FromEarlierRun);
  }
  bool ReadsMaindataAlike(TXMLSimulation& Simulation, const IXMLStage& Reference1, const std::string& Sex,
                          const std::string& Ethnic, const IXMLSimulationConstants& SC) override {
    return RunReadsMaindataAlike(Simulation, Reference1, Sex, Ethnic, SC);
  }
  void ConstructArticulatorPoints(TXMLArticulatorData& Articulator) override {
    ::ConstructArticulatorPoints(Articulator);
  }
};

}  // namespace

void InstallSimulationEngine() {
  static TSimulationEngine engine;
  SetSimulationEngine(&engine);
}
