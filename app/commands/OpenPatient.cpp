// The open patient: its documents, its life in the window, the save question, the running
// sequence stopped or withheld, and statistics mode.
#include "app/commands/OpenPatient.h"

#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/CommandContext.h"
#include "app/commands/NavigationCommands.h"
#include "app/commands/Recomputation.h"
#include "app/commands/ViewCommands.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "app/logic/RaisedFlag.h"
#include "app/logic/StatusLine.h"
#include "display/drawing/StatisticsGroup.h"
#include "display/interaction/PointSetState.h"
#include "exchange/Statistics.h"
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

// ------------------------------------------------------------------ the documents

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

// ------------------------------------------------------------------ the patient in the window

TOpenPatient::TOpenPatient(TCommandContext& Ctx, TViewCommands& View, TNavigationCommands& Navigation)
    : FCtx(Ctx), FView(View), FNavigation(Navigation) {}

TOpenPatient::~TOpenPatient() = default;

void TOpenPatient::TakePatient(const IXMLPatient& Patient, std::unique_ptr<TXMLDocument> Document,
                               const std::string& FileName) {
  // The views, the editor and the selector let go of the old patient first.
  if (FCtx.ReleasePatientViews) FCtx.ReleasePatientViews();
  FCtx.Panels.MaindataRoot = nullptr;
  if (IXMLPatient old = FCtx.Patient(); old && old != Patient) old->Clean();
  FCtx.PS->Patient = Patient;
  FCtx.PS->Filename = FileName;
  if (Document) FCtx.PatientDoc = std::move(Document);
  FCtx.Recompute->GiveMeasurementSwitches(Patient);
}

void TOpenPatient::NewPatientDocument() {
  LeaveStatisticsMode();
  std::unique_ptr<TXMLDocument> document =
      ::NewPatientDocument(*FCtx.PatientSchema, FCtx.Environment->GetPropertyText("Main.IdSettings"));
  FCtx.Panels.IdMask = ">" + FCtx.Environment->GetPropertyText("Main.IdMask");
  FNavigation.ClearDataSetCommands();
  const IXMLPatient patient = GetPatient(*document);
  TakePatient(patient, std::move(document), std::string());
  FCtx.PS->DetermineInputPictures();
  ShowMainData();
  FNavigation.SetDataSets();
  FView.SelectAnalysisView(EAnalysisView::AVLateral);
  FView.SelectImageView(EImageView::IVXray);
  FCtx.Recompute->UpdateAllVariables();
  FCtx.OfferOverlayCommands(false);
  FCtx.Changed(CHViews | CHCaption);
  FCtx.Modified = false;
  StampDocumentVersion(FCtx.PS->Patient);
}

void TOpenPatient::ReplacePatientDocument(std::unique_ptr<TXMLDocument> Document, const std::string& FileName) {
  // Only now, with the new patient read whole, is the sequence stopped and its landmarks deleted.
  if (FCtx.PS->State == EState::SDigitize) ForceDigitizeStop();
  FNavigation.ResetDisplays();
  LeaveStatisticsMode();
  const IXMLPatient patient = GetPatient(*Document);
  TakePatient(patient, std::move(Document), FileName);
}

void TOpenPatient::ShowGroupMean(const std::string& Text) {
  if (!FGroup || !FGroup->MeanPatient) return;
  TakePatient(FGroup->MeanPatient, nullptr, std::string());
  StampDocumentVersion(FCtx.PS->Patient);
  PreparePatient(Text, false);
}

void TOpenPatient::PreparePatient(const std::string& Text, bool Recomputed) {
  const TRaisedFlag loading(FCtx.Loading);
  IXMLPatient patient = FCtx.Patient();
  ApplyIdentifierMask();
  // The stages open on their lateral pictures, whatever expansion the file was saved with.
  ExpandDataNodes(patient);
  // The loader has upgraded and recomputed a file it read; a patient brought in otherwise is
  // recomputed here.
  if (!Recomputed) FCtx.Recompute->UpdateAll();
  FCtx.Changed(CHCaption);
  FCtx.PS->DetermineInputPictures();
  ShowMainData();
  FNavigation.SetDataSets();
  FCtx.PS->View.Requests.SetMainRotation(0);
  IXMLSimulations simulations = patient->Simulations();
  for (IXMLSimulation sim = simulations ? simulations->GetFirst() : nullptr; sim; sim = simulations->GetNext(sim))
    FNavigation.SelectDataSet(sim, false);
  IXMLStages stages = patient->Stages();
  for (IXMLStage stage = stages ? stages->GetLast() : nullptr; stage; stage = stages->GetPrevious(stage)) {
    if (IXMLArticulatorData articulator = stage->Articulator())
      if (articulator->HasChild("PinHeight") && articulator->ChildText("PinHeight").empty())
        articulator->SetChildText("PinHeight", "0");
    FNavigation.SelectDataSet(stage, false);
  }
  if (IXMLStage first = stages ? stages->GetFirst() : nullptr) FNavigation.SelectDataSet(first, true);
  else if (stages) stages->SetCurrent(nullptr);
  FView.SelectAnalysisView(EAnalysisView::AVLateral);
  FView.SelectImageView(EImageView::IVXray);
  FCtx.Modified = false;
  FCtx.Recompute->UpdateAllVariables();
  FCtx.Status.ShowMessageText("Loading images ...");
  LoadStageImages();
  FCtx.Status.ShowMessageText(Text);
  FCtx.Changed(CHViews);
}

bool TOpenPatient::LoadPicture(const IXMLPicture& Picture, bool KeepLoaded) {
  if (!Picture || Picture->GetFilename().empty() || (KeepLoaded && Picture->HasPicture())) return false;
  try {
    Picture->LoadEx(FCtx.Environment, FCtx.ProgramFolder);
  } catch (const EQuarnError& error) {
    FCtx.Status.ShowErrorText(error.what());
  }
  return Picture->HasPicture();
}

void TOpenPatient::LoadStageImages() {
  IXMLPatient patient = FCtx.Patient();
  IXMLStages stages = patient ? patient->Stages() : nullptr;
  const auto load = [this](const IXMLPicture& Picture) { LoadPicture(Picture, false); };
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage)) {
    const auto message = [&](const char* analysis) {
      FCtx.Status.ShowMessageText("Loading images (Stage" + stage->No() + " " + analysis + ")...");
    };
    if (IXMLPointData lateral = stage->Lateral()) {
      message("Lateral");
      load(lateral->Xray());
      load(lateral->Photo());
      // The first stage is seen while the others load.
      if (stage == stages->GetFirst()) FCtx.Changed(CHMainView);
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

void TOpenPatient::LoadStartupImages() {
  const auto busy = FCtx.BusyCursor();
  IXMLPatient patient = FCtx.Patient();
  IXMLStages stages = patient ? patient->Stages() : nullptr;
  // A picture the preparation found elsewhere by the folder search keeps it; the others are
  // searched the same way rather than only at their stored path. Either is decoded, and gets its
  // texture, when it is first drawn.
  bool loaded = false;
  const auto load = [&](const IXMLPicture& Picture) { loaded = LoadPicture(Picture, true) || loaded; };
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage)) {
    for (IXMLPointData analysis : {stage->Lateral(), stage->Frontal()}) {
      if (!analysis) continue;
      load(analysis->Xray());
      load(analysis->Photo());
    }
    for (IXMLPointData analysis : {stage->LowerArch(), stage->UpperArch()})
      if (analysis) load(analysis->Model());
  }
  // Unless a picture is there that was not, the view shows what it showed: a repaint would only
  // draw the same frame again.
  if (loaded) FCtx.Changed(CHMainView);
}

void TOpenPatient::ApplyIdentifierMask() {
  IXMLPatient patient = FCtx.Patient();
  IXMLMaindata maindata = patient ? patient->Maindata() : nullptr;
  if (!maindata) return;
  if (maindata->EmptyIdentifier())
    FCtx.Panels.IdMask = ">" + FCtx.Environment->GetPropertyText("Main.IdMask");
  else if (IXMLNode identifier = maindata->FindChild("Identifier"))
    FCtx.Panels.IdMask = TXMLMaindata::DetermineIdentifierMask(identifier->Text());
}

void TOpenPatient::ShowMainData() {
  IXMLPatient patient = FCtx.Patient();
  FCtx.Panels.MaindataRoot = patient ? patient->Maindata() : nullptr;
  FCtx.Changed(CHMainData);
}

// ------------------------------------------------------------------ writing and the save question

void TOpenPatient::WritePatientFile(const std::string& FileName) {
  if (FSaveBeforeStop && FCtx.PS->State == EState::SDigitize)
    WritePatientFileWithoutSequence(FileName);
  else
    ::WritePatientFile(FileName, FCtx.Patient());
  FCtx.PS->Filename = FileName;
}

void TOpenPatient::Save() {
  if (FCtx.PS->Filename.empty()) {
    SaveAs();
    return;
  }
  FCtx.Recompute->UpdateAllVariables();
  WritePatientFile(FCtx.PS->Filename);
  FCtx.Status.ShowHintText("File: \"" + FCtx.PS->Filename + "\" saved");
  FCtx.Modified = false;
  FCtx.Changed(CHCaption);
}

bool TOpenPatient::SaveAs() {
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

bool TOpenPatient::QuerySaveChanges() {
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
      if (FCtx.PS->IsStatistics) return !SaveGroup();
      if (FCtx.PS->Filename.empty()) return !SaveAs();  // a cancelled Save As keeps the patient
      Save();
      return FCtx.Modified;  // a failed write ends the command as well
    default: return false;
  }
}

bool TOpenPatient::QuerySaveChangesBeforeStop() {
  if (FCtx.PS->State != EState::SDigitize) return QuerySaveChanges();
  const TRaisedFlag saveBeforeStop(FSaveBeforeStop);
  FSequenceWithheld = false;
  const bool cancel = QuerySaveChanges();
  // The window holds landmarks the file lacks until the stop deletes them.
  if (FSequenceWithheld) FCtx.Modified = true;
  return cancel;
}

// ------------------------------------------------------------------ a running sequence

void TOpenPatient::ForceDigitizeStop() {
  const TCommandContext::TCommandScope scope(FCtx);
  StopSequence();
}

void TOpenPatient::StopSequence() {
  const bool withheld = FWithheld.has_value();
  FWithheld.reset();
  DeleteSequenceLandmarks(!withheld);
  // The stage's simulations lose what the deleted landmarks gave them.
  if (!withheld) FCtx.Recompute->UpdateAfterDataSetEdit(FCtx.PS->CurrentStage());
  FCtx.PS->Sequence.End(FCtx.StandardDrawingSettings);
  FCtx.PS->View.Cursor = EViewCursor::VCArrow;
  FCtx.OfferOverlayCommands(false);
  FCtx.Recompute->ApplyLateralRotation();
  FCtx.Changed(CHViews | CHDataSetEditor);
}

void TOpenPatient::DeleteSequenceLandmarks(bool Points) {
  FCtx.Status.ShowMessageText("");
  IXMLPointData analysis = FCtx.PS->CurrentAnalysis;
  if (!analysis) return;
  // Only what the sequence placed goes, and what it moved returns: a tracing it did not make (the
  // X-ray's under a photo sequence) stays whole, and so does the picture's placement.
  if (Points) {
    FCtx.PS->Sequence.DeleteSequencePoints();
    RebuildCalculatedPoints();
  }
  // A picture the sequence found unplaced is placed, so that it is still drawn.
  const TPoint offset = FCtx.PS->AnalysisView == EAnalysisView::AVLateral ? TPoint{40, 50} : TPoint{50, 50};
  if (!analysis->IsValid2D(FCtx.PS->Re1Id()) || !analysis->IsValid2D(FCtx.PS->Re2Id()) || !analysis->IsValid2D(FCtx.PS->Re3Id()))
    FCtx.PS->ResetReferencePoints(analysis, FCtx.PS->CurrentPicture, offset);
  // The lateral rotation the sequence found comes back: a first X-ray's main reference set it
  // (from 0), a photo sequence leaves the X-ray's as it is.
  if (FCtx.PS->Sequence.RestoreLateralRotation()) FCtx.Changed(CHMainData);
  FCtx.PS->View.PointDefinitionImage.clear();
  FCtx.PS->View.Requests.ClearGuides();
  FCtx.PS->View.Requests.ResetMainWorld();
}

void TOpenPatient::RebuildCalculatedPoints() {
  IXMLPointData analysis = FCtx.PS->CurrentAnalysis;
  if (!analysis) return;
  if (IXMLPoints calculated = analysis->CalculatedPoints()) calculated->DeleteAllPoints(), calculated->Rehash();
  std::string type;
  if (IXMLStage stage = FCtx.PS->CurrentStage()) {
    try {
      type = stage->StageType();
    } catch (const EXMLError&) {
      // A stage without a type builds the points of no type.
    }
  }
  analysis->Update(FCtx.PredefinedStructures, type);
}

void TOpenPatient::WritePatientFileWithoutSequence(const std::string& FileName) {
  if (!FWithheld) {
    TPointSetState placed = FCtx.PS->Sequence.SequencePointsNow();
    if (FCtx.PS->Sequence.DeleteSequencePoints()) {
      FWithheld = std::move(placed);
      // The simulations from the stage are written as a reopened file would compute them, and the
      // stop that follows finds the stage so.
      RebuildCalculatedPoints();
      FCtx.Recompute->UpdateAfterDataSetEdit(FCtx.PS->CurrentStage());
      FCtx.AtCommandEnd = [this] { PutBackSequence(); };
    }
  }
  FSequenceWithheld = FWithheld.has_value();
  try {
    ::WritePatientFile(FileName, FCtx.Patient());
  } catch (...) {
    PutBackSequence();
    throw;
  }
}

void TOpenPatient::PutBackSequence() {
  if (!FWithheld) return;
  const TPointSetState placed = std::move(*FWithheld);
  FWithheld.reset();
  placed.Restore();
  RebuildCalculatedPoints();
  FCtx.Recompute->UpdateAfterDataSetEdit(FCtx.PS->CurrentStage());
  FCtx.ChangedStage(FCtx.PS->CurrentStage());
  FCtx.Changed(CHDataSetEditor);
}

// ------------------------------------------------------------------ statistics mode

void TOpenPatient::SetEditorsReadOnly(bool ReadOnly) { FCtx.Panels.ReadOnly = ReadOnly; }

void TOpenPatient::EnterStatisticsMode(std::unique_ptr<TStatistics> Group) {
  FCtx.PS->IsStatistics = true;
  FCtx.Panels.StatisticsShown = true;
  SetEditorsReadOnly(true);
  FGroup = std::move(Group);
  FCtx.PS->Statistics = FGroup.get();
}

void TOpenPatient::LeaveStatisticsMode() {
  if (!FCtx.PS->IsStatistics && !FGroup) return;
  FCtx.PS->IsStatistics = false;
  FCtx.Panels.StatisticsShown = false;
  SetEditorsReadOnly(false);
  if (!FGroup) return;
  // The window lets go of the mean before the group frees it with the members' documents.
  if (FCtx.PS->Patient && FCtx.PS->Patient == FGroup->MeanPatient) {
    FCtx.PS->Patient->Clean();
    FCtx.PS->Patient = nullptr;
  }
  FCtx.PS->Statistics = nullptr;
  // The tree empties with the group gone.
  FCtx.Changed(CHGroupTree);
  FGroup.reset();
}

bool TOpenPatient::SaveGroup() {
  if (!FGroup) return false;
  if (FGroup->Filename.empty()) return SaveGroupAs();
  FGroup->WriteFile(FGroup->Filename);
  FCtx.Status.ShowHintText("Statistics file \"" + FGroup->Filename + "\" saved");
  return true;
}

bool TOpenPatient::SaveGroupAs() {
  if (!FGroup) return false;
  const std::string start =
      FGroup->Filename.empty() ? FCtx.Environment->GetPropertyText("Data.KorviPath") : FGroup->Filename;
  const QString chosen =
      GetSaveFileNameWithSuffix(FCtx.Prompt, QStringLiteral("Save Statistics File as"), QString::fromStdString(start),
                                QString::fromLatin1(StatisticsFileFilter), {QStringLiteral(".csv")});
  bool saved = false;
  if (!chosen.isEmpty()) {
    const std::string file = chosen.toStdString();
    // The group takes the name only once the file is written.
    FGroup->WriteFile(file);
    FGroup->Filename = file;
    FCtx.Status.ShowHintText("Statistics file \"" + file + "\" saved");
    saved = true;
  }
  FCtx.Changed(CHCaption);
  return saved;
}

