#pragma once
// The sheet table: the one list of the report sheets, in print order. A row names its sheet, the
// check box of the print dialog that chooses it (or none: an item of the sheet tree, chosen by its
// name), the analyses it prints in (any when none), when it prints and the sheet class that prints
// it. From it the dialog is offered which boxes can print in the current analysis and which items
// the sheet tree offers, and the print command prints the chosen rows in order.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/XMLForward.h"
#include "printing/QuarnPrinter.h"

// The six check boxes of the print dialog.
enum class EPrintBox { Tracing, Variables, Explanation, StructuredVariable, CephalometricCoordinates, FullHeadTracing };

// What the print dialog offers: the boxes that can print in the analysis, the items of the sheet
// tree in table order and the enlargement proposed, in percent.
struct TPrintOffer {
  std::set<EPrintBox> Boxes;
  std::vector<std::string> Sheets;
  double Enlargement = 0;
};

// What the user chose in the print dialog.
struct TPrintChoices {
  std::set<EPrintBox> Boxes;     // checked and enabled
  std::set<std::string> Sheets;  // checked tree items
  double Enlargement = 0;
};

// What one sheet prints with, taken when the command prints.
struct TSheetContext {
  TQuarnPrinter& Printer;
  IXMLEnvironment Environment;
  IXMLVariableDefsSet DefinitionSet;  // the active definition set
  std::string Analysis;               // the current analysis name
  double Enlargement = 0;             // percent, from the dialog
  IXMLVariableDefs Defs;              // the active set's definitions of Analysis
  IXMLVariableDefs LateralDefs;       // the active set's Lateral definitions
  int VisibleAnalyses = 0;            // visible stages and simulations having Analysis
};

// One row of the sheet table: printed when its check box is checked (or, without a box, its
// tree item Name), the analysis is one of Analyses (any when empty) and When holds.
struct TSheetRow {
  std::string Name;
  std::optional<EPrintBox> Box;
  std::vector<std::string> Analyses;
  std::function<bool(const TSheetContext&)> When;  // null: always
  // Tree items only, for the patient and the analysis; null: always offered.
  std::function<bool(const IXMLPatient&, const std::string&)> Offered;
  std::function<TSheetResult(TSheetContext&)> Print;
};

// The sheets in print order.
const std::vector<TSheetRow>& PrintSheets();
// Whether the row prints in the analysis.
bool PrintsIn(const TSheetRow& Row, const std::string& Analysis);
// Whether some row of the table prints Box in the analysis (the box is enabled then).
bool BoxPrintsIn(EPrintBox Box, const std::string& Analysis);
// The tree items of Sheets offered for the patient in the analysis, in table order.
std::vector<std::string> OfferedSheets(const IXMLPatient& Patient, const std::string& Analysis,
                                       const std::vector<TSheetRow>& Sheets = PrintSheets());
// Whether the tree offers "Upper/Lower Arch": exactly one visible stage or simulation has the
// analysis, and the current stage has both arch analyses.
bool OffersUpperLowerArch(const IXMLPatient& Patient, const std::string& Analysis);
// The row of Sheets that prints the same page as the row Name ("Lateral2 - OneStage" and
// "Lateral - OneStage"); empty when there is none.
std::string SamePageAs(const std::string& Name, const std::vector<TSheetRow>& Sheets = PrintSheets());
