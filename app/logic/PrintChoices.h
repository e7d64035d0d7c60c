#pragma once
// What the print dialog and the print command hand each other: the sources of a command, what
// the dialog offers for them and what the user chose. The command's sheet table decides the
// offer (app/commands/PrintCommand.h); the dialog only shows it.

#include <set>
#include <string>
#include <vector>

#include "display/interaction/PatientSelector.h"
#include "model/XMLForward.h"

class TDrawingSettings;

// The six check boxes of the print dialog.
enum class EPrintBox { Tracing, Variables, Explanation, StructuredVariable, CephalometricCoordinates, FullHeadTracing };

// What the main window hands the command: the current patient, the settings, the shared drawing
// switches, the active definition set and the analysis view shown.
struct TPrintSources {
  IXMLPatient Patient;
  IXMLEnvironment Environment;
  const TDrawingSettings* DS = nullptr;
  IXMLVariableDefsSet VariableDefinitions;
  EAnalysisView AnalysisView = EAnalysisView::AVLateral;
};

// What the dialog offers for the sources: the boxes that can print in the view, the items of the
// sheet tree in table order and the enlargement proposed, in percent.
struct TPrintOffer {
  std::set<EPrintBox> Boxes;
  std::vector<std::string> Sheets;
  double Enlargement = 0;
};

// What the user chose in the dialog.
struct TPrintChoices {
  std::set<EPrintBox> Boxes;     // checked and enabled
  std::set<std::string> Sheets;  // checked tree items
  double Enlargement = 0;
};
