// The dental arches with their extractions and the shadow teeth.
// Not built yet: leaves every landmark where it is.
#include "simulation/SimulationRun.h"

void SimulateUpperArch(SimulationRun&) {}
void SimulateLowerArch(SimulationRun&) {}
void PlaceUpperShadowTeeth(SimulationRun&) {}
void PlaceLowerShadowTeeth(SimulationRun&) {}
