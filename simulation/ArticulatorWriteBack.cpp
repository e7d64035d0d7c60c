// The simulated lateral written back into the articulator.
// Not built yet: leaves every landmark where it is.
#include "simulation/SimulationRun.h"

void UpdateArticulatorFromLateral(SimulationRun&) {}
