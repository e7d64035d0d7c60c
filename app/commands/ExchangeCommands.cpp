// The File menu's Import and Export commands.
#include "app/commands/ExchangeCommands.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/commands/CommandContext.h"
#include "app/commands/OpenPatient.h"
#include "app/dialogs/Prompt.h"
#include "app/dialogs/ReplacePrompt.h"
#include "app/logic/StatusLine.h"
#include "display/interaction/History.h"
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

// ------------------------------------------------------------------ the commands

void TExchangeCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("FileImportAction", [this] { FileImportActionExecute(); });
  Dispatcher.On("FileExportAction", [this] { FileExportActionExecute(); });
  if (!ReplacePromptFactory) ReplacePromptFactory = [this] { return std::make_unique<TReplacePrompt>(&FCtx.Window); };
}

void TExchangeCommands::ShowImportedPatient(std::unique_ptr<TXMLDocument> Document, const std::string& FileName,
                                            const std::string& Text, bool Recomputed) {
  FOpenPatient.ReplacePatientDocument(std::move(Document), FileName);
  // The old patient's undo entries do not apply to this one.
  FCtx.PS->History.Clear();
  FOpenPatient.PreparePatient(Text, Recomputed);
}

void TExchangeCommands::FileImportActionExecute() {
  if (!FCtx.MayEndDigitizing()) return;
  if (FOpenPatient.QuerySaveChangesBeforeStop()) return;
  const QString folder = QString::fromStdString(FCtx.Environment->GetPropertyText("Data.KorviPath"));
  const QString chosen = FCtx.Prompt.GetOpenFileName(QStringLiteral("Import"), folder, QString::fromLatin1(ImportFilter));
  if (chosen.isEmpty()) return;
  const std::string file = chosen.toStdString();
  const EImportKind kind = ImportKind(file);
  if (kind == EImportKind::Unknown)
    throw EFileError("\"" + file + "\" is not a file the import reads (.q4xa, .qxa, .qxd or .qrn)");
  if (kind == EImportKind::Archive) {
    ImportArchive(file);
    return;
  }
  const auto busy = FCtx.BusyCursor();
  const std::string text = "Importing file: \"" + file + "\"";
  FCtx.Status.ShowMessageText(text);
  std::unique_ptr<TXMLDocument> document;
  std::vector<std::string> messages;
  try {
    if (kind == EImportKind::Quarn2000) {
      // Read into a document of its own with the ages computed, then upgraded and recomputed as
      // an opened file is; the settings are not touched.
      TQuarn2000Import imported = ImportQuarn2000Patient(file, *FCtx.PatientSchema, FCtx.SimulationConstants);
      messages = std::move(imported.Messages);
      document = LoadPatientText(XmlNodeToString(GetPatient(*imported.Document)), file, FCtx.PatientReferences());
    } else {
      document = LoadPatientFile(file, FCtx.PatientReferences());
    }
  } catch (...) {
    FCtx.Status.ShowMessageText("");
    throw;
  }
  // The patient has no file of its own yet: its first Save asks where, so a sibling ".q4xd" is
  // never overwritten unasked.
  ShowImportedPatient(std::move(document), std::string(), text, true);
  FCtx.SetModified();
  FCtx.Changed(CHCaption);
  FCtx.Status.ShowMessageText("");
  FCtx.Status.ShowHintText("File: \"" + file + "\" imported");
  if (!messages.empty()) {
    QString all = QStringLiteral("Passed over while importing:");
    for (const std::string& line : messages) all += QLatin1Char('\n') + QString::fromStdString(line);
    FCtx.Prompt.ShowInformation(all);
  }
}

void TExchangeCommands::ImportArchive(const std::string& FileName) {
  std::unique_ptr<IReplacePrompt> replace =
      ReplacePromptFactory ? ReplacePromptFactory() : std::make_unique<TYesNoReplacePrompt>(FCtx.Prompt);
  TArchiveImport imported = ImportPatientArchive(FileName, FCtx.Environment, replace.get(), FCtx.PatientReferences());
  switch (imported.Result) {
    case EArchiveImport::NoPatient:
      FCtx.Status.ShowHintText("Archive \"" + FileName + "\" holds no patient file; its pictures were extracted");
      return;
    case EArchiveImport::PatientNotExtracted:
      FCtx.Prompt.ShowInformation(QString::fromStdString("The patient was not extracted: the existing file \"" +
                                                         imported.PatientFile + "\" was kept. Nothing was loaded."));
      return;
    case EArchiveImport::Loaded: break;
  }
  const auto busy = FCtx.BusyCursor();
  const std::string text = "Loading file \"" + imported.PatientFile + "\"";
  FCtx.Status.ShowMessageText(text);
  ShowImportedPatient(std::move(imported.Document), imported.PatientFile, text, true);
  FCtx.Changed(CHCaption);
  FCtx.Status.ShowMessageText("");
  FCtx.Status.ShowHintText("File: \"" + imported.PatientFile + "\" loaded");
}

void TExchangeCommands::FileExportActionExecute() {
  if (FCtx.PS->Filename.empty()) {
    FCtx.Prompt.ShowInformation(QStringLiteral("Save File before executing the \"Export\" command"));
    return;
  }
  const bool expert = FCtx.Environment->GetPropertyText("Main.Mode") == "Expert";
  const fs::path start = fs::path(FCtx.Environment->GetPropertyText("Data.KorviPath")) /
                         (fs::path(FCtx.PS->Filename).stem().string() + ".q4xa");
  QStringList suffixes{QStringLiteral(".q4xa")};
  if (expert) suffixes.push_back(QStringLiteral(".qxd"));
  const QString chosen =
      GetSaveFileNameWithSuffix(FCtx.Prompt, QStringLiteral("Export"), QString::fromStdString(start.string()),
                                QString::fromLatin1(expert ? ExpertExportFilter : ExportFilter), suffixes);
  if (chosen.isEmpty()) return;
  const std::string file = chosen.toStdString();
  // Written from the patient in memory, unsaved changes included; the document stays as it is.
  if (expert && LowerExtension(file) == ".qxd") {
    TQuarnExporter exporter(fs::path(FCtx.ProgramFolder) / "System" / "Quarn2000");
    exporter.ExportQuarn2005(file, FCtx.Patient(), FCtx.Environment);
  } else {
    TQuarnArchive archive(file);
    archive.Environment = FCtx.Environment;
    archive.PatientFolderName = PatientFolderName(FCtx.Patient());
    archive.CreateArchive(FCtx.Patient(), FCtx.PS->Filename);
  }
  FCtx.Status.ShowHintText("Patient: " + file + " exported");
}
