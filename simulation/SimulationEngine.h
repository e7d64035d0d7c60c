#pragma once
// The simulation layer's side of model/SimulationEngine.h: the runs of the document model's
// simulations and articulator constructions.

#include <string>

#include "model/XMLForward.h"

// Installs this layer's engine in the document model. Every program that recomputes patients
// calls it once at start-up; a second call changes nothing.
void InstallSimulationEngine();

// The steps of one simulation run in their fixed order (SimulationDriver.cpp). With
// FromEarlierRun the analyses the simulation holds are an earlier run's: those the run can build
// on as it would build from none it keeps, the others it removes first.
void RunSimulation(TXMLSimulation& Simulation, const IXMLStage& Reference1, const std::string& Sex,
                   const std::string& Ethnic, const IXMLSimulationConstants& SC,
                   const IXMLPredefinedStructures& PSS, bool FromEarlierRun = false);
// Whether a run of Simulation from Reference1 with this main data would read of it what its last
// run read: no step of that run read what follows the main data, and the figures every run
// computes first can be computed for this one. False where it cannot tell.
bool RunReadsMaindataAlike(TXMLSimulation& Simulation, const IXMLStage& Reference1, const std::string& Sex,
                           const std::string& Ethnic, const IXMLSimulationConstants& SC);
// The articulator's own construction of its calculated points (ArticulatorConstruction.cpp).
void ConstructArticulatorPoints(TXMLArticulatorData& Articulator);
