#include "app/commands/FileCommands.h"

#include <QWidget>

#include <string>
#include <vector>

#include "app/commands/CommandContext.h"
#include "app/commands/DigitizeCommands.h"
#include "app/commands/EditingCommands.h"
#include "app/commands/NavigationCommands.h"
#include "app/commands/Recomputation.h"
#include "app/commands/StatisticsCommands.h"
#include "app/commands/VariableCommands.h"
#include "app/commands/ViewCommands.h"
#include "app/dialogs/Prompt.h"
#include "app/editors/PropertyEditor.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "app/logic/StatusLine.h"
#include "display/drawing/Regimen.h"
#include "display/drawing/RegimenPointSequences.h"
#include "display/drawing/StatisticsGroup.h"
#include "display/interaction/History.h"
#include "display/views/JawView.h"
#include "display/views/MainView.h"
#include "model/ArticulatorData.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;

namespace {

// A proposal of blanks and the mask's dashes alone names no file.
std::string Proposal(std::string_view Text) {
  if (Text.find_first_not_of(" -") == std::string_view::npos) return {};
  const std::size_t first = Text.find_first_not_of(' ');
  return std::string(Text.substr(first, Text.find_last_not_of(' ') - first + 1));
}

}  // namespace

bool IsBlankCPR(std::string_view Text) { return Text == BlankCPR || Text == OldBlankCPR; }

std::vector<std::string_view> NewPatientMainDataElements(std::string_view IdSettings) {
  if (IdSettings == "ID+Date") return {"Identifier", "BirthDate"};
  if (IdSettings == "ID+CPR") return {"Identifier", "CPR"};
  if (IdSettings == "CPR") return {"CPR"};
  return {"Identifier", "BirthDate", "CPR"};
}

std::unique_ptr<TXMLDocument> NewPatientDocument(const TXMLTSchemaDoc& PatientSchema, std::string_view IdSettings) {
  auto document = std::make_unique<TXMLDocument>();
  IXMLPatient patient = GetPatient(*document);
  PatientSchema.CreateChildTree(patient);
  if (IXMLMaindata maindata = patient->Maindata()) {
    for (std::string_view name : NewPatientMainDataElements(IdSettings)) {
      if (maindata->HasChild(name)) continue;
      IXMLNode node = PatientSchema.InsertNode(maindata, name);
      if (name == "CPR") node->SetText(BlankCPR);
    }
  }
  StampDocumentVersion(patient);
  return document;
}

void StampDocumentVersion(const IXMLPatient& Patient) {
  if (!Patient) return;
  Patient->EnsureChild("Properties")->SetChildText("Version", "3.6");
}

std::string DefaultPatientFileName(const IXMLPatient& Patient) {
  IXMLMaindata maindata = Patient ? Patient->Maindata() : nullptr;
  if (!maindata) return {};
  if (maindata->HasChild("Identifier")) return Proposal(maindata->ChildText("Identifier"));
  if (!maindata->HasChild("CPR")) return {};
  if (Patient->IsStatisticsMean(true)) return {};
  return Proposal(maindata->ChildText("CPR"));
}

std::string SaveChangesQuestion(const std::string& FileName) {
  return FileName.empty() ? std::string("Save changes to patient?") : "Save changes to " + FileName + "?";
}

void WritePatientFile(const std::filesystem::path& FileName, const IXMLPatient& Patient) {
  WriteXmlFile(FileName, Patient);
}

// ------------------------------------------------------------------ the file commands

void TFileCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("FileNewAction", [this] { FileNewActionExecute(); });
  Dispatcher.On("FileOpenAction", [this] { FileOpenActionExecute(); });
  Dispatcher.On("FileSaveAction", [this] { FileSaveActionExecute(); });
  Dispatcher.On("FileSaveAsAction", [this] { FileSaveAsActionExecute(); });
}

void TFileCommands::NewPatientDocument() {
  FStatistics.LeaveStatisticsMode();
  std::unique_ptr<TXMLDocument> document =
      ::NewPatientDocument(*FCtx.PatientSchema, FCtx.Environment->GetPropertyText("Main.IdSettings"));
  // The views let go of the old patient first; the main view's context stays current for the
  // picture textures Clean deletes.
  FCtx.JawView->ReleasePatient();
  FCtx.MainView->ReleasePatient();
  if (IXMLPatient old = FCtx.Patient()) old->Clean();
  FCtx.Maindata->Rows().IdMask = ">" + FCtx.Environment->GetPropertyText("Main.IdMask");
  FNavigation.ClearDataSetCommands();
  // The editors and the selector let go of the old patient before its document is freed.
  FCtx.Maindata->SetRootNode(nullptr);
  FCtx.PS->Patient = GetPatient(*document);
  FCtx.PS->Filename.clear();
  FCtx.PatientDoc = std::move(document);
  FCtx.PS->Patient->SetVariableStage1AsReference(FVariables.Stage1AsReference());
  FCtx.PS->DetermineInputPictures();
  FEditing.ShowMainData();
  FNavigation.SetDataSets();
  FView.SelectAnalysisView(EAnalysisView::AVLateral);
  FView.SelectImageView(EImageView::IVXray);
  FCtx.Recompute->UpdateAllVariables();
  FCtx.OfferOverlayCommands(false);
  FCtx.Changed(CHViews | CHCaption);
  FCtx.Modified = false;
  StampDocumentVersion(FCtx.PS->Patient);
}

void TFileCommands::FileNewActionExecute() {
  // The sequence is stopped, and its landmarks deleted, only once nothing can cancel New any more.
  if (FCtx.PS->State == EState::SDigitize &&
      FCtx.Prompt.Ask(QStringLiteral("Stop and delete points?"), false) != EPromptAnswer::Yes) {
    FCtx.Prompt.ShowInformation(QStringLiteral("You have to stop the digitizer session before creating a new patient"));
    return;
  }
  if (FDigitize.QuerySaveChangesBeforeStop()) return;
  if (FCtx.PS->State == EState::SDigitize) FDigitize.ForceDigitizeStop();
  NewPatientDocument();
  // Nothing of the old patient's landmarks stays in the status line or the view's corner.
  FCtx.Status.ShowMessageText("");
  FCtx.MainView->ClearPointDefinitionImage();
  // A new patient has nothing to undo.
  FCtx.PS->History.Clear();
  FCtx.PS->State = EState::SData;
  if (FCtx.Maindata->isVisible()) {
    FCtx.Maindata->setFocus();
    if (IXMLMaindata maindata = FCtx.Patient()->Maindata())
      if (IXMLNode identifier = maindata->FindChild("Identifier")) FCtx.Maindata->SelectNode(identifier);
  }
}

bool TFileCommands::QuerySaveChanges() {
  std::string question;
  if (FCtx.PS->IsStatistics) {
    if (!FCtx.PS->Statistics || !FCtx.PS->Statistics->GroupModified()) return false;
    question = FCtx.PS->Statistics->GroupFilename().empty() ? std::string("Save changes to statistics file?")
                                                 : "Save changes to " + FCtx.PS->Statistics->GroupFilename() + "?";
  } else {
    if (!FCtx.Modified) return false;
    question = SaveChangesQuestion(FCtx.PS->Filename);
  }
  FCtx.Window.activateWindow();
  switch (FCtx.Prompt.Ask(QString::fromStdString(question), true)) {
    case EPromptAnswer::Cancel: return true;
    case EPromptAnswer::Yes:
      if (FCtx.PS->IsStatistics) return !FStatistics.StatisticsSaveActionExecute();
      if (FCtx.PS->Filename.empty()) return !FileSaveAsActionExecute();  // a cancelled Save As keeps the patient
      FileSaveActionExecute();
      return FCtx.Modified;  // a failed write ends the command as well
    default: return false;
  }
}

void TFileCommands::FileOpenActionExecute() {
  // During digitizing nothing is deleted before the user agreed and the command can no longer be
  // cancelled: No keeps the sequence and its landmarks.
  if (FCtx.PS->State == EState::SDigitize &&
      FCtx.Prompt.Ask(QStringLiteral("Stop and delete points?"), false) != EPromptAnswer::Yes)
    return;
  if (FDigitize.QuerySaveChangesBeforeStop()) return;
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
  // patient, its file name and a running sequence exactly as they were.
  std::unique_ptr<TXMLDocument> document;
  try {
    const TRegimenPointSequences sequences(*FCtx.Regimens);
    TPatientReferences references{FCtx.VariableDefinitions, FCtx.SimulationConstants, FCtx.PredefinedStructures,
                                  &sequences};
    document = ::LoadPatientFile(FileName, references);
  } catch (...) {
    FCtx.Status.ShowMessageText("");
    throw;
  }
  ReplacePatientDocument(std::move(document), FileName);
  PreparePatient(text, true);
  FCtx.Status.ShowMessageText("");
  FCtx.Status.ShowHintText("File: \"" + FileName + "\" loaded");
  // The journal line empties the undo stack as well.
  FCtx.PS->History.PushHistoryEntryBasic(EHistoryEntryType::HETFileOpen, FileName);
}

void TFileCommands::ReplacePatientDocument(std::unique_ptr<TXMLDocument> Document, const std::string& FileName) {
  // Only now, with the new patient read whole, is the sequence stopped and its landmarks deleted.
  if (FCtx.PS->State == EState::SDigitize) FDigitize.ForceDigitizeStop();
  FNavigation.ResetDisplays();
  FStatistics.LeaveStatisticsMode();
  // The views let go of the old patient first; the main view's context stays current for the
  // picture textures Clean deletes.
  FCtx.JawView->ReleasePatient();
  FCtx.MainView->ReleasePatient();
  if (IXMLPatient old = FCtx.Patient()) old->Clean();
  FCtx.PS->Patient = GetPatient(*Document);
  FCtx.PS->Filename = FileName;
  FCtx.PatientDoc = std::move(Document);
}

void TFileCommands::PreparePatient(const std::string& Text, bool Recomputed) {
  FCtx.Loading = true;
  struct TLoadingEnd {
    bool& Flag;
    ~TLoadingEnd() { Flag = false; }
  } loadingEnd{FCtx.Loading};
  IXMLPatient patient = FCtx.Patient();
  FEditing.ApplyIdentifierMask();
  // The stages open on their lateral pictures, whatever expansion the file was saved with.
  ExpandDataNodes(patient);
  // The loader has upgraded and recomputed a file it read; a patient brought in otherwise is
  // recomputed here.
  if (!Recomputed) FCtx.Recompute->UpdateAll();
  FCtx.Changed(CHCaption);
  FCtx.PS->DetermineInputPictures();
  FEditing.ShowMainData();
  FNavigation.SetDataSets();
  FCtx.MainView->SetRotation(0);
  IXMLSimulations simulations = patient->Simulations();
  for (IXMLSimulation sim = simulations ? simulations->GetFirst() : nullptr; sim; sim = simulations->GetNext(sim))
    FNavigation.SelectSimulation(sim, false);
  IXMLStages stages = patient->Stages();
  for (IXMLStage stage = stages ? stages->GetLast() : nullptr; stage; stage = stages->GetPrevious(stage)) {
    if (IXMLArticulatorData articulator = stage->Articulator())
      if (articulator->HasChild("PinHeight") && articulator->ChildText("PinHeight").empty())
        articulator->SetChildText("PinHeight", "0");
    FNavigation.SelectStage(stage, false);
  }
  if (IXMLStage first = stages ? stages->GetFirst() : nullptr) FNavigation.SelectStage(first, true);
  else if (stages) stages->SetCurrent(nullptr);
  FView.SelectAnalysisView(EAnalysisView::AVLateral);
  FView.SelectImageView(EImageView::IVXray);
  FCtx.Modified = false;
  FCtx.Recompute->UpdateAllVariables();
  FCtx.Status.ShowMessageText("Loading images ...");
  FCtx.MainView->MakeCurrentContext();
  LoadStageImages(true);
  FCtx.Status.ShowMessageText(Text);
  FCtx.Changed(CHViews);
}

void TFileCommands::LoadStageImages(bool RepaintAfterFirst) {
  IXMLPatient patient = FCtx.Patient();
  IXMLStages stages = patient ? patient->Stages() : nullptr;
  const std::string& folder = FCtx.ProgramFolder;
  const auto load = [&](const IXMLPicture& picture) {
    if (!picture || picture->GetFilename().empty()) return;
    try {
      picture->LoadEx(FCtx.Environment, folder);
    } catch (const EQuarnError& error) {
      FCtx.Status.ShowErrorText(error.what());
    }
  };
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage)) {
    const auto message = [&](const char* analysis) {
      FCtx.Status.ShowMessageText("Loading images (Stage" + stage->No() + " " + analysis + ")...");
    };
    if (IXMLPointData lateral = stage->Lateral()) {
      message("Lateral");
      load(lateral->Xray());
      load(lateral->Photo());
      // The first stage is seen while the others load.
      if (RepaintAfterFirst && stage == stages->GetFirst()) FCtx.MainView->Repaint();
    }
    if (IXMLPointData frontal = stage->Frontal()) {
      message("Frontal");
      load(frontal->Xray());
      load(frontal->Photo());
    }
    if (IXMLPointData upper = stage->UpperArch()) {
      message("UpperArch");
      load(upper->Model());
    }
    if (IXMLPointData lower = stage->LowerArch()) {
      message("LowerArch");
      load(lower->Model());
    }
  }
}

void TFileCommands::LoadStartupImages() {
  const auto busy = FCtx.BusyCursor();
  FCtx.MainView->MakeCurrentContext();  // pictures loaded anew free their textures
  IXMLPatient patient = FCtx.Patient();
  IXMLStages stages = patient ? patient->Stages() : nullptr;
  const std::string& programFolder = FCtx.ProgramFolder;
  const auto load = [&](const IXMLPicture& picture) {
    // A picture the preparation found elsewhere by the folder search keeps it; the others are
    // searched the same way rather than only at their stored path. Either is decoded, and
    // gets its texture, when it is first drawn.
    if (!picture || picture->GetFilename().empty()) return;
    try {
      if (!picture->HasPicture()) picture->LoadEx(FCtx.Environment, programFolder);
    } catch (const EQuarnError& error) {
      FCtx.Status.ShowErrorText(error.what());
    }
  };
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage)) {
    for (IXMLPointData analysis : {stage->Lateral(), stage->Frontal()}) {
      if (!analysis) continue;
      load(analysis->Xray());
      load(analysis->Photo());
    }
    for (IXMLPointData analysis : {stage->LowerArch(), stage->UpperArch()})
      if (analysis) load(analysis->Model());
  }
  FCtx.Changed(CHMainView);
}

void TFileCommands::WritePatientFile(const std::string& FileName) {
  if (FDigitize.SavingBeforeStop() && FCtx.PS->State == EState::SDigitize)
    FDigitize.WritePatientFileWithoutSequence(FileName);
  else
    ::WritePatientFile(FileName, FCtx.Patient());
  FCtx.PS->Filename = FileName;
}

void TFileCommands::FileSaveActionExecute() {
  if (FCtx.PS->Filename.empty()) {
    FileSaveAsActionExecute();
    return;
  }
  FCtx.Recompute->UpdateAllVariables();
  WritePatientFile(FCtx.PS->Filename);
  FCtx.Status.ShowHintText("File: \"" + FCtx.PS->Filename + "\" saved");
  FCtx.Modified = false;
  FCtx.Changed(CHCaption);
}

bool TFileCommands::FileSaveAsActionExecute() {
  const std::string proposal = DefaultPatientFileName(FCtx.Patient());
  fs::path start = FCtx.Environment->GetPropertyText("Data.KorviPath");
  if (!proposal.empty()) start /= proposal + ".q4xd";
  const QString file =
      GetSaveFileNameWithSuffix(FCtx.Prompt, QStringLiteral("Save As"), QString::fromStdString(start.string()),
                                QString::fromLatin1(PatientFileFilter), {QStringLiteral(".q4xd")});
  if (file.isEmpty()) return false;
  FCtx.Recompute->UpdateAllVariables();
  WritePatientFile(file.toStdString());
  FCtx.Status.ShowHintText("File: \"" + FCtx.PS->Filename + "\" saved");
  FCtx.Changed(CHCaption);
  FCtx.Modified = false;
  return true;
}
