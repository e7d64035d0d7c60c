/*
 * Turns a print request into printed sheets. Execute fills the dialog with an offer worked out
 * from the sources and, once it is accepted, lends the chosen device to the printer while
 * PrintChosenSheets filters the sheet table, asks about existing PDF files and prints row by row.
 * An exception from printing one sheet becomes a text in the report, so the remaining sheets still
 * get their turn. Execute shows the collected failures, then the messages, after the last sheet.
 */
#include "app/commands/PrintCommand.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/dialogs/PrintDialog.h"
#include "app/dialogs/Prompt.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/StringLib.h"
#include "model/VariableDefinition.h"

namespace {

using V = EAnalysisView;

// The enlargement of the X-ray of Stage's analysis Name; none when it is missing or unreadable.
std::optional<double> XrayEnlargement(const IXMLStage& Stage, const std::string& Name) {
  // An exception counts as no value here, so ProposedEnlargement can go on to the next stage and
  // the dialog still opens.
  try {
    const IXMLPointData analysis = Stage->GetAnalysis(Name);
    const IXMLPicture xray = analysis ? analysis->Xray() : nullptr;
    if (!xray) return std::nullopt;
    return xray->GetEnlargement();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::string FailureText(const std::string& Sheet, const TSheetResult& Result) {
  // A message of nothing but blanks counts as none, so a failure has a readable text in the box
  // Execute shows.
  if (!TrimBlanks(Result.Message).empty()) return Result.Message;
  return "The sheet \"" + Sheet + "\" was not printed, and gave no reason.";
}

std::vector<std::string> OfferedSheets(const TPrintSources& Sources, const std::vector<TSheetRow>& Sheets) {
  return OfferedSheets(Sources.Patient, AnalysisViewName(Sources.AnalysisView), Sheets);
}

// Answers 0 when there is nothing to propose: no stages, no readable X-ray, no environment, or the
// articulator view. The arch views take theirs from the settings and do not look at the patient.
double ProposedEnlargement(const IXMLPatient& Patient, EAnalysisView View, const IXMLEnvironment& Environment) {
  switch (View) {
    case V::AVLateral:
    case V::AVFrontal: {
      const IXMLStages stages = Patient ? Patient->Stages() : nullptr;
      if (!stages) return 0;
      const std::string name = AnalysisViewName(View);
      // The first stage that yields a value wins, even a value of 0, since the optional is tested
      // and not the number. With no X-ray in stage 1, 1.1 in stage 2 and 1.0 in stage 3, the
      // proposal is 1.1.
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s))
        if (const std::optional<double> e = XrayEnlargement(s, name)) return *e;
      return 0;
    }
    case V::AVUpperArch:
    case V::AVLowerArch:
      try {
        return Environment ? Environment->GetReal("Stage.ArchEnlargement") : 0;
      } catch (const std::exception&) {
        return 0;
      }
    case V::AVArticulator: break;
  }
  return 0;
}

TPrintOffer PrintOffer(const TPrintSources& Sources) {
  TPrintOffer offer;
  const std::string analysis = AnalysisViewName(Sources.AnalysisView);
  // One fitting row is enough to offer its box. The rows' When conditions need a sheet context and
  // are first tested in PrintChosenSheets, so a ticked box can still print nothing.
  for (const TSheetRow& row : PrintSheets())
    if (row.Box && PrintsIn(row, analysis)) offer.Boxes.insert(*row.Box);
  offer.Sheets = OfferedSheets(Sources);
  offer.Enlargement = ProposedEnlargement(Sources.Patient, Sources.AnalysisView, Sources.Environment);
  return offer;
}

std::string ReplaceSheetFilesQuestion(const std::vector<std::string>& Files) {
  if (Files.empty()) return {};
  // The folder is read from the first file alone and stated for all, so the files must share one
  // folder.
  const std::filesystem::path folder = std::filesystem::path(Files.front()).parent_path();
  const std::string in = " in \"" + folder.string() + "/\"";
  if (Files.size() == 1)
    return "\"" + std::filesystem::path(Files.front()).filename().string() + "\" already exists" + in +
           ".\nDo you want to replace it?";
  // One name a line, so that no name breaks; past a few the count says as much.
  std::string text = std::to_string(Files.size()) + " files of this print already exist" + in;
  // Four files are listed by name; with five the text gives only the number and the folder.
  if (Files.size() <= 4) {
    text += ":";
    for (const std::string& file : Files) text += "\n\"" + std::filesystem::path(file).filename().string() + "\"";
  } else {
    text += ".";
  }
  return text + "\nDo you want to replace them?";
}

TPrintReport PrintChosenSheets(TQuarnPrinter& Printer, const TPrintSources& Sources, const TPrintChoices& Choices,
                               const std::vector<TSheetRow>& Sheets, IPrompt* Prompt) {
  TPrintReport report;
  const std::string analysis = AnalysisViewName(Sources.AnalysisView);
  const IXMLVariableDefsSet set = Sources.VariableDefinitions;
  // One context serves every When test and every sheet of the print. Without definitions or a
  // patient it carries null pointers and a count of 0.
  TSheetContext context{Printer,
                        Sources.Environment,
                        set,
                        analysis,
                        Choices.Enlargement,
                        set ? set->GetVariableDefs(analysis) : nullptr,
                        set ? set->GetVariableDefs("Lateral") : nullptr,
                        Sources.Patient ? Sources.Patient->GetNoVisibleAnalyses(analysis) : 0};
  std::vector<const TSheetRow*> rows;
  for (const TSheetRow& row : Sheets) {
    // A row with a box follows that box alone; its name among the chosen sheets matters only when
    // it has none.
    const bool chosen = row.Box ? Choices.Boxes.count(*row.Box) > 0 : Choices.Sheets.count(row.Name) > 0;
    if (!chosen || !PrintsIn(row, analysis) || (row.When && !row.When(context))) continue;
    const std::string twin = SamePageAs(row.Name, Sheets);
    // Only rows already accepted are searched, so a twin that was not chosen, or failed its
    // condition, does not suppress this one.
    if (!twin.empty() && std::any_of(rows.begin(), rows.end(), [&](const TSheetRow* r) { return r->Name == twin; })) {
      report.Messages.push_back("\"" + row.Name + "\" prints the same page as \"" + twin + "\": printed once.");
      continue;
    }
    rows.push_back(&row);
  }
  // Several sheets into PDF files: each file says which sheet it holds.
  auto* pdf = dynamic_cast<TPdfFilesDevice*>(Printer.Device);
  // A lone sheet gets an empty name. The question below and the print loop both name sheets
  // through this, so they agree on the files.
  const auto fileSheet = [&](const TSheetRow& Row) { return rows.size() > 1 ? Row.Name : std::string(); };
  if (pdf && Prompt) {
    // Asked once, before the first sheet, so that No leaves every file as it was.
    std::vector<std::string> sheets;
    for (const TSheetRow* row : rows) sheets.push_back(fileSheet(*row));
    std::vector<std::string> existing;
    for (const std::filesystem::path& file : pdf->JobFiles(sheets)) {
      std::error_code error;
      // The link itself is examined, so a link to a missing target still counts as an existing
      // file; the error code keeps the check from throwing.
      if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) existing.push_back(file.string());
    }
    if (!existing.empty() &&
        Prompt->Ask(QString::fromStdString(ReplaceSheetFilesQuestion(existing)), false) != EPromptAnswer::Yes) {
      report.Declined = true;
      return report;
    }
  }
  for (const TSheetRow* chosen : rows) {
    const TSheetRow& row = *chosen;
    if (pdf) pdf->SetSheet(fileSheet(row));
    TSheetResult result;
    try {
      result = row.Print(context);
    } catch (const std::exception& e) {
      // The sheets catch their own errors; whatever escapes still must not stop the next sheet.
      if (Printer.Device && Printer.Device->Printing()) Printer.Device->AbortDocument();
      result.Message = "The sheet \"" + row.Name + "\" was not printed: " + e.what();
    }
    if (result.Printed) {
      report.Printed.push_back(row.Name);
      // A printed sheet may still have something to say (the letter's left-out sentences).
      if (!result.Message.empty()) report.Messages.push_back(result.Message);
    } else {
      report.Failures.push_back(FailureText(row.Name, result));
    }
  }
  return report;
}

// ---------------------------------------------------------------- the command

TPrintCommand::TPrintCommand(TQuarnPrintDialog& Dialog, TQuarnPrinter& Printer, IPrompt& Prompt)
    : FDialog(Dialog), FPrinter(Printer), FPrompt(Prompt) {}

TPrintReport TPrintCommand::Execute(const TPrintSources& Sources) {
  FDialog.Prepare(Sources, PrintOffer(Sources));
  // Cancelling leaves the printer's fields as they were and shows no message.
  if (FDialog.exec() != QDialog::Accepted) return {};
  FPrinter.Patient = Sources.Patient;
  FPrinter.Environment = Sources.Environment;
  FPrinter.DS = Sources.DS;
  TPrintReport report;
  std::unique_ptr<TPrintDevice> device;
  try {
    device = FDialog.CreateDevice();
  } catch (const std::exception& e) {
    const std::string why = e.what();
    report.Failures.push_back(TrimBlanks(why).empty() ? "The printer could not be opened." : why);
  }
  if (device) {
    // The printer only borrows the device, which is destroyed when Execute returns, so the pointer
    // is taken back after the print.
    FPrinter.Device = device.get();
    // This replaces the whole report, but loses no text from above: a failure to open leaves the
    // device null and skips this block.
    report = PrintChosenSheets(FPrinter, Sources, FDialog.Choices(), PrintSheets(), &FPrompt);
    FPrinter.Device = nullptr;
    if (auto* pdf = dynamic_cast<TPdfFilesDevice*>(device.get())) report.Files = pdf->Files();
  }
  if (!report.Failures.empty()) {
    std::string text;
    for (const std::string& f : report.Failures) text += (text.empty() ? "" : "\n") + f;
    FPrompt.ShowError(QString::fromStdString(text));
  }
  if (!report.Messages.empty()) {
    std::string text;
    for (const std::string& m : report.Messages) text += (text.empty() ? "" : "\n") + m;
    FPrompt.ShowInformation(QString::fromStdString(text));
  }
  return report;
}
