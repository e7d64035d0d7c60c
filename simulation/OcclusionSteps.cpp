// Occlusal points, dental growth, dentoalveolar changes and the incisors.
// Not built yet: leaves every landmark where it is.
#include "simulation/SimulationRun.h"

void CalculateOcclusalPoints(SimulationRun&) {}
void SimulateDentalGrowth(SimulationRun&) {}
void SimulateDentoalveolar(SimulationRun&) {}
void AdjustIncisors(SimulationRun&) {}
