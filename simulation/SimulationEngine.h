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
// The articulator's own construction of its calculated points (ArticulatorConstruction.cpp).
void ConstructArticulatorPoints(TXMLArticulatorData& Articulator);
