#include "app/commands/PrintingCommands.h"

#include <filesystem>

#include "app/commands/CommandContext.h"
#include "app/commands/PrintCommand.h"
#include "app/dialogs/PrintDialog.h"
#include "app/logic/StatusLine.h"
#include "model/Environment.h"
#include "printing/QuarnPrinter.h"

TPrintingCommands::TPrintingCommands(TCommandContext& Ctx) : FCtx(Ctx) {}

TPrintingCommands::~TPrintingCommands() = default;

void TPrintingCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("FilePrintAction", [this] { FilePrintActionExecute(); });
}

void TPrintingCommands::CreatePrinter() {
  FQuarnPrinter = std::make_unique<TQuarnPrinter>();
  FQuarnPrinter->Regimens = FCtx.Regimens.get();
  FQuarnPrinter->LoadLogo(FCtx.ProgramFolder + "System/QuarnLogo.bmp");
  FQuarnPrinter->Designation = FCtx.Measurement.Designation;
  FQuarnPrinter->LetterFolder = FCtx.ProgramFolder + "System/Letter/";
  FPrintDialog = new TQuarnPrintDialog(FCtx.Prompt, &FCtx.Window);
  FPrintDialog->setObjectName(QStringLiteral("QuarnPrintDialog"));
}

TPrintReport TPrintingCommands::FilePrintActionExecute() {
  TPrintSources sources;
  sources.Patient = FCtx.Patient();
  sources.Environment = FCtx.Environment;
  sources.DS = &FCtx.StandardDrawingSettings;
  sources.VariableDefinitions = FCtx.VariableDefinitions;
  sources.AnalysisView = FCtx.PS->AnalysisView;
  // The sheets label the variables as the grid does.
  FQuarnPrinter->Designation = FCtx.Measurement.Designation;
  TPrintCommand command(*FPrintDialog, *FQuarnPrinter, FCtx.Prompt);
  TPrintReport report = command.Execute(sources);
  if (!report.Files.empty()) FCtx.Status.ShowMessageText(PrintedFilesText(report.Files));
  return report;
}

std::string PrintedFilesText(const std::vector<std::string>& Files) {
  if (Files.empty()) return {};
  if (Files.size() == 1) return "Printed into \"" + Files.front() + "\"";
  // The count and the files' own names first, the folder they share last: a long folder cut off
  // at the window's edge still leaves the files named.
  std::string names;
  for (std::size_t i = 0; i < Files.size(); ++i) {
    const char* between = i == 0 ? "" : i + 1 == Files.size() ? " and " : ", ";
    names += between + ("\"" + std::filesystem::path(Files[i]).filename().string() + "\"");
  }
  const std::filesystem::path folder = std::filesystem::path(Files.front()).parent_path();
  return "Printed " + std::to_string(Files.size()) + " sheets into " + names + " in \"" + folder.string() + "/\"";
}
