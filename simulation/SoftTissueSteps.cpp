// The soft-tissue response to the skeletal and dental changes.
// Not built yet: leaves every landmark where it is.
#include "simulation/SimulationRun.h"

void SimulateSoftTissue(SimulationRun&) {}
