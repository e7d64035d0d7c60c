// Growth and orthopaedic changes of the skeleton over the period.
// Not built yet: leaves every landmark where it is.
#include "simulation/SimulationRun.h"

void SimulateGrowthAndOrthopaedics(SimulationRun&) {}
