#pragma once
// The File Print command: the print dialog proposes, the user chooses, and every chosen sheet
// is printed by its own sheet class through the report printer as a print job of its own, in the
// fixed order of the sheet table (printing/SheetTable.h), whatever order the user checked them in.
// A sheet that fails says why and the next one still prints.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/PdfFilesDevice.h"
#include "app/logic/PrintChoices.h"
#include "display/interaction/PatientSelector.h"
#include "model/XMLForward.h"
#include "printing/QuarnPrinter.h"
#include "printing/SheetTable.h"

class IPrompt;
class TQuarnPrintDialog;

// The tree items the sheet table offers for the sources, in table order.
std::vector<std::string> OfferedSheets(const TPrintSources& Sources,
                                       const std::vector<TSheetRow>& Sheets = PrintSheets());

// What the dialog offers for the sources: the boxes that print in the view, the tree items and
// the proposed enlargement.
TPrintOffer PrintOffer(const TPrintSources& Sources);

// The enlargement proposed for the tracing sheets of View, in percent. Lateral and Frontal: the
// X-ray enlargement of the first stage's analysis of that view, else (a first stage without that
// analysis or X-ray, or with an unreadable value) of the first later stage that has one, else 0.
// The arches: the setting "Stage.ArchEnlargement" (0 when unreadable). Articulator: 0.
double ProposedEnlargement(const IXMLPatient& Patient, EAnalysisView View, const IXMLEnvironment& Environment);

// How a command went: the sheets printed and the messages of those that were not.
struct TPrintReport {
  std::vector<std::string> Printed;
  std::vector<std::string> Failures;
  std::vector<std::string> Messages;  // what printed sheets had to say
  std::vector<std::string> Files;  // the PDF files written, when printing to PDF
  bool Declined = false;  // the user would not have existing PDF files replaced: nothing printed
};

// What the error box says of a sheet that was not printed: its own message, or, when it gave
// none, that the sheet Sheet was not printed; never empty.
std::string FailureText(const std::string& Sheet, const TSheetResult& Result);

// The question before a print into PDF files replaces the existing files Files (all in one
// folder): their count and folder, and up to four their names, one a line.
std::string ReplaceSheetFilesQuestion(const std::vector<std::string>& Files);

// Prints the chosen sheets of Sheets in table order on the printer's device; a failing sheet's
// message is kept and the next sheet still prints. A sheet whose page an earlier chosen sheet
// prints is left out, with a message. On PDF files, several sheets are named after their sheets;
// when some of the files the sheets will write exist, Prompt is asked once, before the first
// sheet, and anything but Yes prints nothing (Declined). Without Prompt nothing is asked.
TPrintReport PrintChosenSheets(TQuarnPrinter& Printer, const TPrintSources& Sources, const TPrintChoices& Choices,
                               const std::vector<TSheetRow>& Sheets = PrintSheets(), IPrompt* Prompt = nullptr);

// FilePrintActionExecute: prepares the dialog for the sources, shows it, and on "Print" hands
// the printer the patient, the settings and the switches, prints the chosen sheets on the
// chosen printer (or PDF files, asking before existing ones are replaced), shows the failures in
// one error box and what printed sheets had to say in one information box. Answers what
// happened; nothing printed when the dialog was cancelled.
class TPrintCommand {
public:
  TPrintCommand(TQuarnPrintDialog& Dialog, TQuarnPrinter& Printer, IPrompt& Prompt);
  TPrintReport Execute(const TPrintSources& Sources);

private:
  TQuarnPrintDialog& FDialog;
  TQuarnPrinter& FPrinter;
  IPrompt& FPrompt;
};
