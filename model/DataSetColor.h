#pragma once
// The colour a stage or simulation is drawn in by the views, printed in on the sheets and named
// in the patient letter: one setting per kind of data set and type.

#include <string_view>

#include "model/XMLForward.h"

// The setting "Stage.Colors." or "Simulation.Colors." + Type ("MA", "Ortho", ...), a Windows
// colour value as TXMLEnvironment::GetColor reads it; raises as GetColor does, EXMLError for a
// type the settings do not name.
int DataSetColor(const IXMLEnvironment& Environment, EDataSetKind Kind, std::string_view Type);
