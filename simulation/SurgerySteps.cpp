// Orthognathic surgery, the articulator plan and the soft tissue that follows the skeleton.
// Not built yet: leaves every landmark where it is.
#include "simulation/SimulationRun.h"

void SimulateSurgery(SimulationRun&) {}
void SimulateSubnasalSoftTissue(SimulationRun&) {}
void SimulateSurgicalSoftTissue(SimulationRun&) {}
void StoreSurgicalCopies(SimulationRun&) {}
void TransferArticulatorPositions(SimulationRun&) {}
