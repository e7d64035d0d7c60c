#include "display/SimulationImage.h"

void TQoglSimulationImage::Render(TQOGLComponent&) {}

void TQoglSimulationImage::ReleaseTextures() {}
