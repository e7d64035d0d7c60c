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
  const std::filesystem::path folder = std::filesystem::path(Files.front()).parent_path();
  std::string names;
  for (const std::string& file : Files)
    names += (names.empty() ? "" : ", ") + ("\"" + std::filesystem::path(file).filename().string() + "\"");
  return std::to_string(Files.size()) + " sheets printed into \"" + folder.string() + "/\": " + names;
}
