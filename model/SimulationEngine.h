#pragma once
// What the document model needs of the simulation layer, which builds on it: the recomputation
// runs each simulation (TXMLSimulation::Simulate) and the update of an articulator analysis runs
// the articulator's own construction (TXMLArticulatorData::CalculatePoints). The simulation layer
// implements both and installs itself (InstallSimulationEngine, simulation/SimulationEngine.h)
// before any patient is recomputed.

#include <string>

#include "model/XMLForward.h"

class ISimulationEngine {
public:
  // The run of Simulate once its arguments are checked: Reference1 has a Lateral analysis and SC
  // is not null. With FromEarlierRun the simulation's analyses are an earlier run's, and the run
  // leaves the document as it would from none of them.
  virtual void Simulate(TXMLSimulation& Simulation, const IXMLStage& Reference1, const IXMLStage& Reference2,
                        const std::string& Sex, const std::string& Ethnic, const IXMLSimulationConstants& SC,
                        const IXMLPredefinedStructures& PSS, bool FromEarlierRun) = 0;
  // Whether Simulate with this main data would read of it what the simulation's last run read,
  // so that it would build what that run built from the same analyses and frames. False where
  // the engine cannot tell.
  virtual bool ReadsMaindataAlike(TXMLSimulation& /*Simulation*/, const IXMLStage& /*Reference1*/,
                                  const std::string& /*Sex*/, const std::string& /*Ethnic*/,
                                  const IXMLSimulationConstants& /*SC*/) {
    return false;
  }
  // The articulator's construction, after the construction every analysis runs.
  virtual void ConstructArticulatorPoints(TXMLArticulatorData& Articulator) = 0;

protected:
  ~ISimulationEngine() = default;
};

// Installs Engine, which outlives every document; null uninstalls.
void SetSimulationEngine(ISimulationEngine* Engine);
// The installed engine; raises std::logic_error when none is, a fault of the program, not of
// the document.
ISimulationEngine& SimulationEngine();
