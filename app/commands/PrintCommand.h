#pragma once
// The File Print command: the print dialog proposes, the user chooses, and every chosen sheet
// is printed by its own operation of the report printer as a print job of its own, in the fixed
// order of the sheet table below, whatever order the user checked them in.
//
// The sheet table is the one list of the sheets: the dialog takes from it which check boxes
// can print in the current analysis view and which items the sheet tree offers, and the command
// prints its rows in order. A sheet that fails says why and the next one still prints.

#include <QPrinter>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "display/interaction/PatientSelector.h"
#include "model/XMLForward.h"
#include "printing/PrintDevice.h"
#include "printing/QuarnPrinter.h"

class IPrompt;
class TDrawingSettings;
class TQuarnPrintDialog;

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

// What one sheet prints with, taken when the command prints.
struct TSheetContext {
  TQuarnPrinter& Printer;
  const TPrintSources& Sources;
  std::string Analysis;          // the current analysis name
  double Enlargement = 0;        // percent, from the dialog
  IXMLVariableDefs Defs;         // the active set's definitions of Analysis
  IXMLVariableDefs LateralDefs;  // the active set's Lateral definitions
  int VisibleAnalyses = 0;       // visible stages and simulations having Analysis
};

// One row of the sheet table: printed when its check box is checked (or, without a box, its
// tree item Name), the view is one of Views (any when empty) and When holds.
struct TSheetRow {
  std::string Name;
  std::optional<EPrintBox> Box;
  std::vector<EAnalysisView> Views;
  std::function<bool(const TSheetContext&)> When;     // null: always
  std::function<bool(const TPrintSources&)> Offered;  // tree items only; null: always offered
  std::function<TSheetResult(TSheetContext&)> Print;
};

// The sheets in print order.
const std::vector<TSheetRow>& PrintSheets();
// Whether some row of the table prints Box in View (the box is enabled then).
bool BoxPrintsIn(EPrintBox Box, EAnalysisView View);
// The tree items of Sheets offered for these sources, in table order.
std::vector<std::string> OfferedSheets(const TPrintSources& Sources,
                                       const std::vector<TSheetRow>& Sheets = PrintSheets());

// Whether the tree offers "Upper/Lower Arch": exactly one visible stage or simulation has the
// current view's analysis, and the current stage has both arch analyses.
bool OffersUpperLowerArch(const TPrintSources& Sources);

// The enlargement proposed for the tracing sheets of View, in percent. Lateral and Frontal: the
// X-ray enlargement of the first stage's analysis of that view, else (a first stage without that
// analysis or X-ray, or with an unreadable value) of the first later stage that has one, else 0.
// The arches: the setting "Stage.ArchEnlargement" (0 when unreadable). Articulator: 0.
double ProposedEnlargement(const IXMLPatient& Patient, EAnalysisView View, const IXMLEnvironment& Environment);

// What the user chose in the dialog.
struct TPrintChoices {
  std::set<EPrintBox> Boxes;     // checked and enabled
  std::set<std::string> Sheets;  // checked tree items
  double Enlargement = 0;
};

// How a command went: the sheets printed and the messages of those that were not.
struct TPrintReport {
  std::vector<std::string> Printed;
  std::vector<std::string> Failures;
  std::vector<std::string> Messages;  // what printed sheets had to say
  std::vector<std::string> Files;  // the PDF files written, when printing to PDF
};

// The row of Sheets that prints the same page as the row Name ("Lateral2 - OneStage" and
// "Lateral - OneStage"); empty when there is none.
std::string SamePageAs(const std::string& Name, const std::vector<TSheetRow>& Sheets = PrintSheets());

// Prints the chosen sheets of Sheets in table order on the printer's device; a failing sheet's
// message is kept and the next sheet still prints. A sheet whose page an earlier chosen sheet
// prints is left out, with a message. On PDF files, several sheets are named after their sheets.
TPrintReport PrintChosenSheets(TQuarnPrinter& Printer, const TPrintSources& Sources, const TPrintChoices& Choices,
                               const std::vector<TSheetRow>& Sheets = PrintSheets());

// Each print job into a PDF file of its own: a job of no named sheet into File, a job of the
// sheet Name (SetSheet) beside it as "<stem> - <Name>.pdf" ("/" in a name becomes "-"); a name
// already written by this device gets "-2", "-3", ... behind it. A job that is dropped leaves no
// file.
class TPdfFilesDevice : public TPrintDevice {
public:
  explicit TPdfFilesDevice(std::filesystem::path File, int DotsPerInch = 600);

  // The sheet of the next job; empty: the file itself.
  void SetSheet(const std::string& Name) { FSheet = Name; }
  // The file a job of the sheet Name goes to (File for an empty Name).
  std::filesystem::path SheetFile(const std::string& Name) const;

  void BeginDocument(const std::string& Title, EPageOrientation Orientation) override;
  TPageCanvas& Canvas() override { return FDevice.Canvas(); }
  TPageMetrics Metrics() const override { return FDevice.Metrics(); }
  void NewPage() override { FDevice.NewPage(); }
  void EndDocument() override;
  void AbortDocument() override;
  bool Printing() const override { return FDevice.Printing(); }

  // The files of the jobs ended so far.
  const std::vector<std::string>& Files() const { return FFiles; }

private:
  std::filesystem::path FFile;
  std::filesystem::path FCurrent;
  std::string FSheet;
  QPrinter FPrinter;
  TQPrinterDevice FDevice;
  std::vector<std::string> FFiles;
};

// FilePrintActionExecute: prepares the dialog for the sources, shows it, and on "Print" hands
// the printer the patient, the settings and the switches, prints the chosen sheets on the
// chosen printer (or PDF files), shows the failures in one error box and what printed sheets had
// to say in one information box. Answers what happened;
// nothing printed when the dialog was cancelled.
class TPrintCommand {
public:
  TPrintCommand(TQuarnPrintDialog& Dialog, TQuarnPrinter& Printer, IPrompt& Prompt);
  TPrintReport Execute(const TPrintSources& Sources);

private:
  TQuarnPrintDialog& FDialog;
  TQuarnPrinter& FPrinter;
  IPrompt& FPrompt;
};
