// The File menu's Import and Export commands of the main window.
#include "app/commands/ExchangeCommands.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/commands/FileCommands.h"
#include "app/dialogs/Prompt.h"
#include "app/window/MainWindow.h"
#include "app/window/StatusPanel.h"
#include "display/drawing/RegimenPointSequences.h"
#include "display/interaction/History.h"
#include "display/views/MainView.h"
#include "exchange/PatientImport.h"
#include "exchange/QuarnExporter.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;

namespace {

std::string LowerExtension(const std::string& FileName) {
  std::string ext = fs::path(FileName).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

}  // namespace

EImportKind ImportKind(const std::string& FileName) {
  const std::string ext = LowerExtension(FileName);
  if (ext == ".q4xa" || ext == ".qxa") return EImportKind::Archive;
  if (ext == ".qxd") return EImportKind::Quarn2005;
  if (ext == ".qrn") return EImportKind::Quarn2000;
  return EImportKind::Unknown;
}

EReplaceAnswer TYesNoReplacePrompt::AskReplace(const std::string& Text) {
  return FPrompt.Ask(QString::fromStdString(Text), false) == EPromptAnswer::Yes ? EReplaceAnswer::Yes
                                                                                : EReplaceAnswer::No;
}

// ------------------------------------------------------------------ the window's commands

void TQuarnForm::ConnectExchangeAndStatisticsHandlers() {
  FDispatcher.On(ActionKey(QStringLiteral("FileImportAction")), [this] { FileImportActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("FileExportAction")), [this] { FileExportActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("StatisticsNewAction")), [this] { StatisticsNewActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("StatisticsOpenAction")), [this] { StatisticsOpenActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("StatisticsSaveAction")), [this] { StatisticsSaveActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("StatisticsSaveAsAction")), [this] { StatisticsSaveAsActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("StatisticsMeanPatientSaveAction")), [this] { StatisticsMeanPatientSaveActionExecute(); });
  FDispatcher.On(ActionKey(QStringLiteral("StatisticsAddPatientsAction")), [this] { StatisticsAddPatientsActionExecute(); });
  // The option items only carry their check marks; the group commands read them.
  for (const char* option :
       {"StatisticsStageOneOnlyAction", "StatisticsShortDataSetAction", "StatisticsMergeMeanStagesAction"})
    FDispatcher.On(ActionKey(QString::fromLatin1(option)), [] {});
  ConnectStatisticsTree();
}

TPatientReferences TQuarnForm::PatientReferences() {
  if (!FStatisticsSequences && FCtx.Regimens) FStatisticsSequences = std::make_unique<TRegimenPointSequences>(*FCtx.Regimens);
  return {FCtx.VariableDefinitions, FCtx.SimulationConstants, FCtx.PredefinedStructures, FStatisticsSequences.get()};
}

bool TQuarnForm::MayEndDigitizing() {
  return FCtx.PS->State != EState::SDigitize ||
         FPrompt.Ask(QStringLiteral("Stop and delete points?"), false) == EPromptAnswer::Yes;
}

void TQuarnForm::ShowImportedPatient(std::unique_ptr<TXMLDocument> Document, const std::string& FileName,
                                     const std::string& Text, bool Recomputed) {
  ReplacePatientDocument(std::move(Document), FileName);
  // The old patient's undo entries do not apply to this one.
  FCtx.PS->History.Clear();
  PreparePatient(Text, Recomputed);
}

void TQuarnForm::FileImportActionExecute() {
  if (!MayEndDigitizing()) return;
  if (FDigitize.QuerySaveChangesBeforeStop()) return;
  const QString folder = QString::fromStdString(FCtx.Environment->GetPropertyText("Data.KorviPath"));
  const QString chosen = FPrompt.GetOpenFileName(QStringLiteral("Import"), folder, QString::fromLatin1(ImportFilter));
  if (chosen.isEmpty()) return;
  const std::string file = chosen.toStdString();
  const EImportKind kind = ImportKind(file);
  if (kind == EImportKind::Unknown)
    throw EFileError("\"" + file + "\" is not a file the import reads (.q4xa, .qxa, .qxd or .qrn)");
  if (kind == EImportKind::Archive) {
    ImportArchive(file);
    return;
  }
  const auto busy = BusyCursor();
  const std::string text = "Importing file: \"" + file + "\"";
  ShowMessageText(text);
  std::unique_ptr<TXMLDocument> document;
  std::vector<std::string> messages;
  try {
    if (kind == EImportKind::Quarn2000) {
      // Read into a document of its own with the ages computed, then upgraded and recomputed as
      // an opened file is; the settings are not touched.
      TQuarn2000Import imported = ImportQuarn2000Patient(file, *FCtx.PatientSchema, FCtx.SimulationConstants);
      messages = std::move(imported.Messages);
      document = LoadPatientText(XmlNodeToString(GetPatient(*imported.Document)), file, PatientReferences());
    } else {
      document = LoadPatientFile(file, PatientReferences());
    }
  } catch (...) {
    ShowMessageText("");
    throw;
  }
  // The patient has no file of its own yet: its first Save asks where, so a sibling ".q4xd" is
  // never overwritten unasked.
  ShowImportedPatient(std::move(document), std::string(), text, true);
  SetModified();
  UpdateCaption();
  ShowMessageText("");
  ShowHintText("File: \"" + file + "\" imported");
  if (!messages.empty()) {
    QString all = QStringLiteral("Passed over while importing:");
    for (const std::string& line : messages) all += QLatin1Char('\n') + QString::fromStdString(line);
    FPrompt.ShowInformation(all);
  }
}

void TQuarnForm::ImportArchive(const std::string& FileName) {
  std::unique_ptr<IReplacePrompt> replace =
      ReplacePromptFactory ? ReplacePromptFactory() : std::make_unique<TYesNoReplacePrompt>(FPrompt);
  TArchiveImport imported = ImportPatientArchive(FileName, FCtx.Environment, replace.get(), PatientReferences());
  switch (imported.Result) {
    case EArchiveImport::NoPatient:
      ShowHintText("Archive \"" + FileName + "\" holds no patient file; its pictures were extracted");
      return;
    case EArchiveImport::PatientNotExtracted:
      FPrompt.ShowInformation(QString::fromStdString("The patient was not extracted: the existing file \"" +
                                                     imported.PatientFile + "\" was kept. Nothing was loaded."));
      return;
    case EArchiveImport::Loaded: break;
  }
  const auto busy = BusyCursor();
  const std::string text = "Loading file \"" + imported.PatientFile + "\"";
  ShowMessageText(text);
  ShowImportedPatient(std::move(imported.Document), imported.PatientFile, text, true);
  UpdateCaption();
  ShowMessageText("");
  ShowHintText("File: \"" + imported.PatientFile + "\" loaded");
}

void TQuarnForm::FileExportActionExecute() {
  if (FCtx.PS->Filename.empty()) {
    FPrompt.ShowInformation(QStringLiteral("Save File before executing the \"Export\" command"));
    return;
  }
  const bool expert = FCtx.Environment->GetPropertyText("Main.Mode") == "Expert";
  const fs::path start = fs::path(FCtx.Environment->GetPropertyText("Data.KorviPath")) /
                         (fs::path(FCtx.PS->Filename).stem().string() + ".q4xa");
  QStringList suffixes{QStringLiteral(".q4xa")};
  if (expert) suffixes.push_back(QStringLiteral(".qxd"));
  const QString chosen =
      GetSaveFileNameWithSuffix(FPrompt, QStringLiteral("Export"), QString::fromStdString(start.string()),
                                QString::fromLatin1(expert ? ExpertExportFilter : ExportFilter), suffixes);
  if (chosen.isEmpty()) return;
  const std::string file = chosen.toStdString();
  // Written from the patient in memory, unsaved changes included; the document stays as it is.
  if (expert && LowerExtension(file) == ".qxd") {
    TQuarnExporter exporter(fs::path(ProgramFolder()) / "System" / "Quarn2000");
    exporter.ExportQuarn2005(file, Patient(), FCtx.Environment);
  } else {
    TQuarnArchive archive(file);
    archive.Environment = FCtx.Environment;
    archive.PatientFolderName = PatientFolderName(Patient());
    archive.CreateArchive(Patient(), FCtx.PS->Filename);
  }
  ShowHintText("Patient: " + file + " exported");
}
