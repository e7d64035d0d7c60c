#pragma once
// What the main window hands the print command and the print dialog: the sources of a command.
// What the dialog offers for them and what the user chose are the sheet table's
// (printing/SheetTable.h).

#include "display/interaction/PatientSelector.h"
#include "model/XMLForward.h"

class TDrawingSettings;

// What the main window hands the command: the current patient, the settings, the shared drawing
// switches, the active definition set and the analysis view shown.
struct TPrintSources {
  IXMLPatient Patient;
  IXMLEnvironment Environment;
  const TDrawingSettings* DS = nullptr;
  IXMLVariableDefsSet VariableDefinitions;
  EAnalysisView AnalysisView = EAnalysisView::AVLateral;
};
