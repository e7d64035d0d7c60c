#include "app/commands/FileCommands.h"

#include <string>

#include "app/commands/CommandContext.h"
#include "app/commands/OpenPatient.h"
#include "app/commands/PatientPreparation.h"
#include "app/commands/StatisticsMode.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/StatusLine.h"
#include "display/interaction/History.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PictureFile.h"
#include "model/XMLNode.h"

void TFileCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("FileNewAction", [this] { FileNewActionExecute(); });
  Dispatcher.On("FileOpenAction", [this] { FileOpenActionExecute(); });
  Dispatcher.On("FileSaveAction", [this] { FileSaveActionExecute(); });
  Dispatcher.On("FileSaveAsAction", [this] { FileSaveAsActionExecute(); });
}

void TFileCommands::FileNewActionExecute() {
  // The sequence is stopped, and its landmarks deleted, only once nothing can cancel New any more.
  if (!FCtx.MayEndDigitizing()) {
    FCtx.Prompt.ShowInformation(QStringLiteral("You have to stop the digitizer session before creating a new patient"));
    return;
  }
  if (FStatisticsMode.QuerySaveChangesBeforeStop()) return;
  if (FCtx.PS->State == EState::SDigitize) FOpenPatient.ForceDigitizeStop();
  FPreparation.ShowNewPatient();
  // Nothing of the old patient's landmarks stays in the status line or the view's corner.
  FCtx.Status.ShowMessageText("");
  FCtx.PS->View.PointDefinitionImage = FCtx.PS->PointDefinitionImageFile();
  // A new patient has nothing to undo.
  FCtx.PS->History.Clear();
  FCtx.PS->State = EState::SData;
  // Where the editor is shown, its identifier row takes what is typed next.
  FCtx.Panels.Focus = TEditorPanels::EFocus::Maindata;
  if (IXMLMaindata maindata = FCtx.Patient()->Maindata())
    if (IXMLNode identifier = maindata->FindChild("Identifier")) FCtx.SelectMaindataRow(identifier, true);
}

void TFileCommands::FileOpenActionExecute() {
  // During digitizing nothing is deleted before the user agreed and the command can no longer be
  // cancelled: No keeps the sequence and its landmarks.
  if (!FCtx.MayEndDigitizing()) return;
  if (FStatisticsMode.QuerySaveChangesBeforeStop()) return;
  const QString folder = QString::fromStdString(FCtx.Environment->GetPropertyText("Data.KorviPath"));
  const QString file =
      FCtx.Prompt.GetOpenFileName(QStringLiteral("Open"), folder, QString::fromLatin1(PatientFileFilter));
  if (file.isEmpty()) return;
  OpenPatientFile(file.toStdString());
}

void TFileCommands::OpenPatientFile(const std::string& FileName) {
  const TCommandContext::TCommandScope scope(FCtx);
  const auto busy = FCtx.BusyCursor();
  const std::string text = "Loading file \"" + FileName + "\"";
  FCtx.Status.ShowMessageText(text);
  // Parsed, upgraded and recomputed into a document of its own: a file that fails leaves the open
  // patient, its file name and a running sequence exactly as they were. Its variables are
  // measured once, as it is shown.
  std::unique_ptr<TXMLDocument> document;
  // Taken before the reading: a write by another program while it reads is a change since.
  const TFileStamp read = FileStampOf(FileName);
  try {
    document = ::LoadPatientFile(FileName, FCtx.UnmeasuredPatientReferences());
  } catch (...) {
    FCtx.Status.ShowMessageText("");
    throw;
  }
  FPreparation.ReplacePatientDocument(std::move(document), FileName, &read);
  FPreparation.PreparePatient(text, true);
  FCtx.Status.ShowMessageText("");
  FPreparation.ShowLoadedText("File: \"" + FileName + "\" loaded");
  // The journal line empties the undo stack as well.
  FCtx.PS->History.PushHistoryEntryBasic(EHistoryEntryType::HETFileOpen, FileName);
}

void TFileCommands::FileSaveActionExecute() { FOpenPatient.Save(); }

bool TFileCommands::FileSaveAsActionExecute() { return FOpenPatient.SaveAs(); }
