// The File menu's Import and Export commands.
#include "app/commands/ExchangeCommands.h"

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/CommandContext.h"
#include "app/commands/PatientPreparation.h"
#include "app/commands/StatisticsMode.h"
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

// Any answer other than Yes becomes No, so a question dismissed in some other way is never taken
// as leave to overwrite a file.
EReplaceAnswer TYesNoReplacePrompt::AskReplace(const std::string& Text) {
  return FPrompt.Ask(QString::fromStdString(Text), false) == EPromptAnswer::Yes ? EReplaceAnswer::Yes
                                                                                : EReplaceAnswer::No;
}

// ------------------------------------------------------------------ the commands

void TExchangeCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("FileImportAction", [this] { FileImportActionExecute(); });
  Dispatcher.On("FileExportAction", [this] { FileExportActionExecute(); });
  // A factory set before Register is kept; otherwise each archive import gets a new dialog on the
  // main window. The lambda captures this object, which must outlive its calls.
  if (!ReplacePromptFactory) ReplacePromptFactory = [this] { return std::make_unique<TReplacePrompt>(&FCtx.Window); };
}

// Both import roads end here once reading has succeeded. FileName goes along with the document and
// is empty for a patient that has no file yet. The history must be cleared because Undo finds its
// row by key alone: a leftover "Sex" entry would match the new patient's row and write the old
// patient's value into it.
void TExchangeCommands::ShowImportedPatient(std::unique_ptr<TXMLDocument> Document, const std::string& FileName,
                                            const std::string& Text, bool Recomputed) {
  FPreparation.ReplacePatientDocument(std::move(Document), FileName);
  // The old patient's undo entries do not apply to this one.
  FCtx.PS->History.Clear();
  FPreparation.PreparePatient(Text, Recomputed);
}

// The file is read completely before the open patient is replaced, so a cancelled dialog, an
// unknown extension or a failed read leaves that patient in place.
void TExchangeCommands::FileImportActionExecute() {
  if (!FCtx.MayEndDigitizing()) return;
  // True means stop here, the opposite sense of the check above.
  if (FStatisticsMode.QuerySaveChangesBeforeStop()) return;
  const QString folder = QString::fromStdString(FCtx.Environment->GetPropertyText("Data.KorviPath"));
  const QString chosen = FCtx.Prompt.GetOpenFileName(QStringLiteral("Import"), folder,
                                                     QString::fromStdString(ImportDialogFilter(Formats)));
  if (chosen.isEmpty()) return;
  const std::string file = chosen.toStdString();
  // The dialog's filter does not guarantee a known extension, so a null format is reported as an
  // error naming the extensions that can be read.
  const TImportFormat* format = FindImportFormat(file, Formats);
  if (!format)
    throw EFileError("\"" + file + "\" is not a file the import reads (" + ImportExtensionList(Formats) + ")");
  TImportSources sources;
  sources.References = FCtx.UnmeasuredPatientReferences();
  sources.PatientSchema = FCtx.PatientSchema.get();
  sources.Environment = FCtx.Environment;
  if (format->Archive) {
    // The prompt belongs to this block and the sources only borrow its pointer, so the read has to
    // finish inside it.
    std::unique_ptr<IReplacePrompt> replace =
        ReplacePromptFactory ? ReplacePromptFactory() : std::make_unique<TYesNoReplacePrompt>(FCtx.Prompt);
    sources.Prompt = replace.get();
    // The archive is read before a busy cursor is set, since reading may ask about existing files.
    ShowImportedArchive(format->Read(file, sources), file);
    return;
  }
  const auto busy = FCtx.BusyCursor();
  const std::string text = "Importing file: \"" + file + "\"";
  FCtx.Status.ShowMessageText(text);
  TImportedPatient imported;
  try {
    imported = format->Read(file, sources);
  } catch (...) {
    // The progress text would otherwise stay in the status line after the error has been passed
    // on.
    FCtx.Status.ShowMessageText("");
    throw;
  }
  // The patient has no file of its own yet: its first Save asks where, so a sibling ".q4xd" is
  // never overwritten unasked.
  ShowImportedPatient(std::move(imported.Document), std::string(), text, true);
  // The imported data exists only in memory until it is saved, so it counts as modified. An
  // archive's patient comes with its own file and is not marked.
  FCtx.SetModified();
  FCtx.Changed(CHCaption);
  FCtx.Status.ShowMessageText("");
  FPreparation.ShowLoadedText("File: \"" + file + "\" imported");
  // These notes do not make the import fail; they are gathered into one box, so two notes give a
  // heading and two lines.
  if (!imported.Messages.empty()) {
    QString all = QStringLiteral("Passed over while importing:");
    for (const std::string& line : imported.Messages) all += QLatin1Char('\n') + QString::fromStdString(line);
    FCtx.Prompt.ShowInformation(all);
  }
}

// Only the result Loaded replaces the open patient; the other two report and return.
void TExchangeCommands::ShowImportedArchive(TImportedPatient Imported, const std::string& FileName) {
  switch (Imported.Result) {
    case EArchiveImport::NoPatient:
      FCtx.Status.ShowHintText("Archive \"" + FileName + "\" holds no patient file; its pictures were extracted");
      return;
    case EArchiveImport::PatientNotExtracted:
      FCtx.Prompt.ShowInformation(QString::fromStdString("The patient was not extracted: the existing file \"" +
                                                         Imported.PatientFile + "\" was kept. Nothing was loaded."));
      return;
    case EArchiveImport::Loaded: break;
  }
  const auto busy = FCtx.BusyCursor();
  const std::string text = "Loading file \"" + Imported.PatientFile + "\"";
  FCtx.Status.ShowMessageText(text);
  // Only the document is moved out, so PatientFile can still be used for the closing text. Passing
  // it as the file name ties the patient to the extracted file.
  ShowImportedPatient(std::move(Imported.Document), Imported.PatientFile, text, true);
  FCtx.Changed(CHCaption);
  FCtx.Status.ShowMessageText("");
  FPreparation.ShowLoadedText("File: \"" + Imported.PatientFile + "\" loaded");
}

void TExchangeCommands::FileExportActionExecute() {
  // The file name supplies the suggested export name and is handed to the archive as well, so an
  // unsaved patient cannot go on.
  if (FCtx.PS->Filename.empty()) {
    FCtx.Prompt.ShowInformation(QStringLiteral("Save File before executing the \"Export\" command"));
    return;
  }
  const bool expert = FCtx.Environment->GetPropertyText("Main.Mode") == "Expert";
  // The export writes two of the kinds the import reads, typed as the import's dialog types them.
  const TImportFormat& archiveType = ImportFormatOf(".q4xa");
  // This has to stay a reference: the choice below compares its address with the one
  // FindImportFormat returns, and a copy would never match.
  const TImportFormat& quarn2005Type = ImportFormatOf(".qxd");
  // Only the last extension is replaced: "case.7.q4xd" suggests "case.7.q4xa".
  const fs::path start = fs::path(FCtx.Environment->GetPropertyText("Data.KorviPath")) /
                         (fs::path(FCtx.PS->Filename).stem().string() + std::string(archiveType.Extension));
  QString filter = QString::fromStdString(FileTypeText(archiveType));
  QStringList suffixes{QString::fromUtf8(archiveType.Extension.data(), qsizetype(archiveType.Extension.size()))};
  if (expert) {
    // Filter and suffix are added together, keeping both lists in the same order.
    filter += QStringLiteral(";;") + QString::fromStdString(FileTypeText(quarn2005Type));
    suffixes.push_back(QString::fromUtf8(quarn2005Type.Extension.data(), qsizetype(quarn2005Type.Extension.size())));
  }
  const QString chosen = GetSaveFileNameWithSuffix(FCtx.Prompt, QStringLiteral("Export"),
                                                   QString::fromStdString(start.string()), filter, suffixes);
  if (chosen.isEmpty()) return;
  const std::string file = chosen.toStdString();
  // Written from the patient in memory, unsaved changes included; the document stays as it is.
  if (expert && FindImportFormat(file) == &quarn2005Type) {
    TQuarnExporter exporter(fs::path(FCtx.ProgramFolder) / "System" / "Quarn2000");
    exporter.ExportQuarn2005(file, FCtx.Patient(), FCtx.Environment);
  } else {
    // Outside Expert mode the export is an archive whatever name was chosen.
    TQuarnArchive archive(file);
    archive.Environment = FCtx.Environment;
    archive.PatientFolderName = PatientFolderName(FCtx.Patient());
    // Pictures that were not found do not stop the export; their names come back here.
    const std::vector<std::string> leftOut = archive.CreateArchive(FCtx.Patient(), FCtx.PS->Filename);
    if (!leftOut.empty()) {
      // Said where it stays: the archive lacks pictures the patient names.
      std::string list;
      // Two names, a.jpg and b.jpg, become "a.jpg", "b.jpg", with no comma before the first.
      for (const std::string& name : leftOut) list += (list.empty() ? "\"" : ", \"") + name + "\"";
      FCtx.Status.ShowWarningText("Patient: " + file + " exported without " +
                                  (leftOut.size() == 1 ? "the picture" : "the pictures") + " not found: " + list);
      // Returning here keeps the plain success text below from replacing the warning.
      return;
    }
  }
  FCtx.Status.ShowHintText("Patient: " + file + " exported");
}
