// The open patient's life cycle: its documents, its life in the window, the save question, the
// running sequence stopped or withheld.
#include "app/commands/OpenPatient.h"

#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/CommandContext.h"
#include "app/commands/Recomputation.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/RaisedFlag.h"
#include "app/logic/StatusLine.h"
#include "display/interaction/PointSetState.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Picture.h"
#include "model/PointData.h"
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

std::string ChangedFileQuestion(const std::string& FileName) {
  return "\"" + FileName +
         "\" has been changed by another program since this window opened or last saved it.\n"
         "Overwrite it (its changes are lost), save this patient under another name, or cancel?";
}

void WritePatientFile(const std::filesystem::path& FileName, const IXMLPatient& Patient) {
  WriteXmlFile(FileName, Patient);
}

// ------------------------------------------------------------------ the patient in the window

TOpenPatient::TOpenPatient(TCommandContext& Ctx) : FCtx(Ctx) {}

TOpenPatient::~TOpenPatient() = default;

void TOpenPatient::TakePatient(const IXMLPatient& Patient, std::unique_ptr<TXMLDocument> Document,
                               const std::string& FileName, const TFileStamp* Read) {
  // The views, the editors and the selector let go of the old patient first.
  if (FCtx.ReleasePatientViews) FCtx.ReleasePatientViews();
  FCtx.Panels.MaindataRoot = nullptr;
  FCtx.Panels.DataSetRoot = nullptr;
  if (IXMLPatient old = FCtx.Patient(); old && old != Patient) old->Clean();
  FCtx.PS->Patient = Patient;
  TakeFileName(FileName, Read);
  if (Document) FCtx.PatientDoc = std::move(Document);
  FCtx.Recompute->GiveMeasurementSwitches(Patient);
}

void TOpenPatient::TakeFileName(const std::string& FileName, const TFileStamp* Read) {
  FCtx.PS->Filename = FileName;
  FOwnFile = FileName;
  FOwnStamp = Read ? *Read : FileName.empty() ? TFileStamp() : FileStampOf(FileName);
}

void TOpenPatient::NewPatientDocument() {
  std::unique_ptr<TXMLDocument> document =
      ::NewPatientDocument(*FCtx.PatientSchema, FCtx.Environment->GetPropertyText("Main.IdSettings"));
  FCtx.Panels.IdMask = ">" + FCtx.Environment->GetPropertyText("Main.IdMask");
  const IXMLPatient patient = GetPatient(*document);
  TakePatient(patient, std::move(document), std::string());
  FCtx.PS->DetermineInputPictures();
  ShowMainData();
  FCtx.Recompute->UpdateAllVariables();
  FCtx.OfferOverlayCommands(false);
  FCtx.Changed(CHViews | CHCaption);
  FCtx.Modified = false;
  StampDocumentVersion(FCtx.PS->Patient);
}

void TOpenPatient::ReplacePatientDocument(std::unique_ptr<TXMLDocument> Document, const std::string& FileName,
                                          const TFileStamp* Read) {
  // Only now, with the new patient read whole, is the sequence stopped and its landmarks deleted.
  if (FCtx.PS->State == EState::SDigitize) ForceDigitizeStop();
  const IXMLPatient patient = GetPatient(*Document);
  TakePatient(patient, std::move(Document), FileName, Read);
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

bool TOpenPatient::IsOwnFile(const std::string& FileName) const {
  if (FOwnFile.empty()) return false;
  if (FileName == FOwnFile) return true;
  // The same file by another spelling ("./a.q4xd", a link to it).
  std::error_code error, ownError;
  const fs::path file = fs::weakly_canonical(fs::absolute(FileName, error), error);
  const fs::path own = fs::weakly_canonical(fs::absolute(FOwnFile, ownError), ownError);
  return !error && !ownError && file == own;
}

std::string TOpenPatient::ConfirmReplacement(std::string FileName) {
  for (;;) {
    if (!IsOwnFile(FileName)) return FileName;
    // A file deleted meanwhile loses nothing by being written again.
    const TFileStamp now = FileStampOf(FileName);
    if (!now.Exists || now.SameWrite(FOwnStamp)) return FileName;
    FCtx.Window.activateWindow();
    switch (FCtx.Prompt.AskChoice(QString::fromStdString(ChangedFileQuestion(FileName)),
                                  QString::fromLatin1(OverwriteCaption), QString::fromLatin1(SaveElsewhereCaption),
                                  EPromptAnswer::No)) {
      case EPromptAnswer::Yes: return FileName;
      case EPromptAnswer::No: {
        const QString other =
            GetSaveFileNameWithSuffix(FCtx.Prompt, QStringLiteral("Save As"), QString::fromStdString(FileName),
                                      QString::fromLatin1(PatientFileFilter), {QStringLiteral(".q4xd")});
        if (other.isEmpty()) return {};
        // The same name chosen again is asked about again.
        FileName = other.toStdString();
        break;
      }
      default: return {};
    }
  }
}

bool TOpenPatient::WritePatientFile(const std::string& FileName) {
  const std::string target = ConfirmReplacement(FileName);
  if (target.empty()) return false;
  if (FSaveBeforeStop && FCtx.PS->State == EState::SDigitize)
    WritePatientFileWithoutSequence(target);
  else
    ::WritePatientFile(target, FCtx.Patient());
  TakeFileName(target);
  return true;
}

void TOpenPatient::Save() {
  if (FCtx.PS->Filename.empty()) {
    SaveAs();
    return;
  }
  FCtx.Recompute->UpdateAllVariables();
  if (!WritePatientFile(FCtx.PS->Filename)) return;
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
  if (!WritePatientFile(file.toStdString())) return false;
  FCtx.Status.ShowHintText("File: \"" + FCtx.PS->Filename + "\" saved");
  FCtx.Changed(CHCaption);
  FCtx.Modified = false;
  return true;
}

bool TOpenPatient::QuerySaveChanges() {
  if (!FCtx.Modified) return false;
  FCtx.Window.activateWindow();
  switch (FCtx.Prompt.Ask(QString::fromStdString(SaveChangesQuestion(FCtx.PS->Filename)), true)) {
    case EPromptAnswer::Cancel: return true;
    case EPromptAnswer::Yes:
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
  // None is expected any more, also while the command that stopped it asks its questions.
  FCtx.PS->View.PointDefinitionImage = FCtx.PS->PointDefinitionImageFile();
  FCtx.PS->View.Cursor = EViewCursor::VCArrow;
  FCtx.OfferOverlayCommands(false);
  FCtx.Recompute->ApplyLateralRotation();
  FCtx.Changed(CHViews | CHDataSetEditor);
}

bool TOpenPatient::RestorePatientBeforeSequence(bool Points) {
  IXMLPointData analysis = FCtx.PS->CurrentAnalysis;
  if (!analysis) return false;
  bool changed = false;
  // Only what the sequence placed goes, and what it moved returns: a tracing it did not make (the
  // X-ray's under a photo sequence) stays whole, and so does the picture's placement.
  if (Points) {
    changed = FCtx.PS->Sequence.DeleteSequencePoints();
    RebuildCalculatedPoints();
  }
  // A picture the sequence found unplaced is placed, so that it is still drawn.
  const TPoint offset = FCtx.PS->AnalysisView == EAnalysisView::AVLateral ? TPoint{40, 50} : TPoint{50, 50};
  if (!analysis->IsValid2D(FCtx.PS->Re1Id()) || !analysis->IsValid2D(FCtx.PS->Re2Id()) ||
      !analysis->IsValid2D(FCtx.PS->Re3Id())) {
    FCtx.PS->ResetReferencePoints(analysis, FCtx.PS->CurrentPicture, offset);
    changed = true;
  }
  // The lateral rotation the sequence found comes back: a first X-ray's main reference set it
  // (from 0), a photo sequence leaves the X-ray's as it is.
  if (FCtx.PS->Sequence.RestoreLateralRotation()) {
    FCtx.Changed(CHMainData);
    changed = true;
  }
  return changed;
}

void TOpenPatient::DeleteSequenceLandmarks(bool Points) {
  FCtx.Status.ShowMessageText("");
  if (!FCtx.PS->CurrentAnalysis) return;
  RestorePatientBeforeSequence(Points);
  FCtx.PS->View.DropGuides();
  RestoreMainWorld(*FCtx.PS);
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
    TWithheldSequence placed{FCtx.PS->Sequence.SequencePointsNow(), LateralRotationText()};
    if (RestorePatientBeforeSequence(true)) {
      FWithheld = std::move(placed);
      // The simulations from the stage are written as a reopened file would compute them, and the
      // stop that follows finds the stage so.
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

std::optional<std::string> TOpenPatient::LateralRotationText() const {
  IXMLPatient patient = FCtx.Patient();
  IXMLMaindata maindata = patient ? patient->Maindata() : nullptr;
  IXMLNode rotation = maindata ? maindata->LateralRotationNode() : nullptr;
  return rotation ? std::optional<std::string>(rotation->Text()) : std::nullopt;
}

void TOpenPatient::PutBackSequence() {
  if (!FWithheld) return;
  const TWithheldSequence placed = std::move(*FWithheld);
  FWithheld.reset();
  placed.Points.Restore();
  if (placed.Rotation && LateralRotationText() != placed.Rotation) {
    FCtx.Patient()->Maindata()->LateralRotationNode()->SetText(*placed.Rotation);
    FCtx.Changed(CHMainData);
  }
  RebuildCalculatedPoints();
  FCtx.Recompute->UpdateAfterDataSetEdit(FCtx.PS->CurrentStage());
  FCtx.ChangedStage(FCtx.PS->CurrentStage());
  FCtx.Changed(CHDataSetEditor);
}
