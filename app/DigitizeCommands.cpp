// The main window's digitizing commands: Start, Stop, Skip, Delete and Accept Reference, the
// selector's input event, the fixers and the length measuring. They tie the selector to the
// views, the data-set editor, the status line and the sounds.
#include "app/DigitizeCommands.h"

#include "app/DigitizerServices.h"
#include "app/FileCommands.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "app/PropertyEditor.h"
#include "app/Prompt.h"
#include "display/JawView.h"
#include "display/MainView.h"
#include "display/PointSetState.h"
#include "display/Regimen.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "simulation/Simulation.h"

namespace {

// v rounded to an integer, in hundredths, written in the shortest form ("12.34", "33").
std::string Hundredths(double V) { return FloatToStrDot(std::nearbyint(V) / 100.0); }

std::string EnlargementFor(double T, int Millimetres) {
  return FloatToStrDot(std::nearbyint((T / (Millimetres * 100.0) - 1) * 1000) / 10.0);
}

bool IsFixerMode(EModeView Mode) { return Mode >= EModeView::MVFixer; }

// While a sequence runs, its keys are its own wherever the focus is in the window: an editor cell
// would take Ctrl+Z as its undo (the window's Undo of a main-data change) and Ctrl+X as cut.
class TDigitizingKeys : public QObject {
public:
  TDigitizingKeys(QWidget* Window, std::function<bool()> Running, std::vector<QAction*> Actions)
      : QObject(Window), FWindow(Window), FRunning(std::move(Running)), FActions(std::move(Actions)) {}

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::ShortcutOverride && Event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(Watched);
    if (!widget || widget->window() != FWindow || !FRunning()) return false;
    const QKeySequence pressed(static_cast<QKeyEvent*>(Event)->keyCombination());
    for (QAction* action : FActions)
      if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
        // Left unaccepted, the override hands the key to the command's shortcut; the key press a
        // disabled command leaves behind reaches no widget.
        Event->ignore();
        return true;
      }
    return false;
  }

private:
  QWidget* FWindow;
  std::function<bool()> FRunning;
  std::vector<QAction*> FActions;
};

}  // namespace

void TQuarnForm::InstallDigitizingKeys() {
  std::vector<QAction*> actions;
  for (const char* name : {"DigitizeSkipAction", "DigitizeDeleteAction", "DigitizeAcceptReferenceAction"})
    if (QAction* action = Action(name)) actions.push_back(action);
  qApp->installEventFilter(
      new TDigitizingKeys(this, [this] { return FPS && FPS->State == EState::SDigitize; }, std::move(actions)));
}

std::string MeasureLengthText(double X1, double Y1, double X2, double Y2, double Length, double Enlargement) {
  const double t = (Enlargement / 100 + 1) * Length;
  return "Measuring From: (" + Hundredths(X1) + "," + Hundredths(Y1) + ") To: (" + Hundredths(X2) + "," +
         Hundredths(Y2) + ")    Length = " + Hundredths(Length) + " mm   XrayEnlargement for 30 | 40 | 50 mm:  " +
         EnlargementFor(t, 30) + "%  | " + EnlargementFor(t, 40) + "%  | " + EnlargementFor(t, 50) + "%";
}

void TQuarnForm::SetDigitizerCursor(const QCursor& Cursor) { FMainView->setCursor(Cursor); }

void TQuarnForm::PlayDigitizerSound() { FPS->PlayDigitizerSound(); }

bool TQuarnForm::CanDigitizePicture() {
  if (FPS->State == EState::SDigitize) return false;
  FPS->DetermineInputPictures();
  // Without a picture kind shown the analysis's picture is not the one the sequence would digitize.
  if (FPS->ImageView == EImageView::IVNoImage) return false;
  if (!FPS->CurrentAnalysis || !FPS->CurrentPicture) return false;
  if (FPS->AnalysisView == EAnalysisView::AVArticulator) return false;
  std::error_code error;
  const std::string file = FPS->CurrentPicture->GetFilename();
  if (file.empty() || !std::filesystem::is_regular_file(file, error)) return false;
  return !FPS->IsDigitized(FPS->CurrentAnalysis, FPS->CurrentPicture);
}

void TQuarnForm::UpdatePointDefinitionImage() {
  if (!FPS->Point) {
    FMainView->ClearPointDefinitionImage();
    return;
  }
  FMainView->SetPointDefinitionImageFileName(ProgramFolder() + "System/PointDefinitions/" +
                                             (FPS->IsOverlay ? "rpd_" : "pd_") + FPS->Point->GetIdentifier() +
                                             ".jpg");
}

void TQuarnForm::CenterOnPrediction() {
  double x, y;
  if (FMainView->AutoFocusLandmark && FPS->HasPrediction(x, y))
    FMainView->CenterAt(FPS->FaceOrientation == EFaceOrientation::FOLeft ? x : -x, y);
}

void TQuarnForm::DigitizeStartActionExecute() {
  FPS->PreDigitizeShowFill = Action("ViewShowFillAction")->isChecked();
  // Input begins only once the stage check passed: no click may reach the selector without an
  // expected landmark. Without a picture kind shown there is nothing to digitize.
  if (FPS->State != EState::SStage || FPS->ImageView == EImageView::IVNoImage) return;
  IXMLPatient patient = Patient();
  IXMLStage current = FPS->CurrentStage();
  if (!patient || !current) return;
  IXMLRegimen regimen = FRegimens->GetRegimen(current->RegimenName());
  if (!regimen) {
    ShowErrorText("The regimen \"" + current->RegimenName() + "\" of the stage is not installed.");
    return;
  }
  FPS->DetermineInputPictures();
  IXMLStage reference = FPS->ReferenceStage;
  for (IXMLStage stage = patient->Stages()->GetFirst(); stage; stage = patient->Stages()->GetNext(stage))
    if (stage != current && stage != reference) stage->SetVisible(false);
  for (IXMLSimulation sim = patient->Simulations()->GetFirst(); sim; sim = patient->Simulations()->GetNext(sim))
    HideSimulation(sim);
  SetStageActionsEnabled(false);
  SetActionEnabled("DigitizeStartAction", false);
  const auto overlay = [this, &reference] {
    if (reference) reference->SetVisible(true);
    FPS->IsOverlay = true;
    FPS->ModeView = EModeView::MVMainReference;
    SetActionAvailable("DigitizeAcceptReferenceAction", true);
    SetOverlayActionsAvailable(true);
    SetDigitizerCursor(Qt::SizeAllCursor);
  };
  if (FPS->ImageView == EImageView::IVXray || FPS->ImageView == EImageView::IVModel) {
    if (Action("ViewShowFillAction")->isChecked()) {
      SetActionChecked("ViewShowFillAction", false);
      FStandardDrawingSettings.ShowFill = false;
    }
    FPS->StartInputSequence(regimen);
    // Without a reference tracing to lay over, a later stage begins as the first does.
    if (current->No() == "1" || FPS->AnalysisView != EAnalysisView::AVLateral || !FPS->CanOverlayMainReference())
      SetDigitizerCursor(DigitizerCursorShape());
    else
      overlay();
    SetActionAvailable("ViewShowReferenceImageAction", true);
    SetActionAvailable("ViewShowReferenceTracingAction", true);
    EnterDigitizingState();
    ShowMessageText(FPS->PointInfoString());
    RepaintMainView();
    UpdatePointDefinitionImage();
    if (FPS->IsOverlay) SetSelectView(ESelectView::SVAll);
  } else {
    FPS->StartInputSequence(regimen);
    if (FPS->CanOverlayMainReference())
      overlay();
    else
      SetDigitizerCursor(DigitizerCursorShape());
    SetActionAvailable("ViewShowReferenceImageAction", true);
    SetActionAvailable("ViewShowReferenceTracingAction", true);
    SetActionChecked("ShowContourShadowAction", true);
    ViewShowActionExecute(Action("ShowContourShadowAction"));
    EnterDigitizingState();
    SetSelectView(ESelectView::SVAll);
    ShowMessageText(FPS->PointInfoString());
    RepaintMainView();
    UpdatePointDefinitionImage();
  }
  RepaintMainView();
  PlayDigitizerSound();
  SetActionEnabled("DigitizeSkipAction", FPS->CanSkip());
  SetActionEnabled("DigitizeDeleteAction", FPS->CanDelete());
  RepaintJawView();
  // The editor opens on the landmarks being entered.
  if (IXMLPointData analysis = FPS->CurrentAnalysis) {
    IXMLNode points =
        FPS->ImageView == EImageView::IVPhoto ? IXMLNode(analysis->PhotoPoints()) : IXMLNode(analysis->Points());
    FSndValueListEditor->ExpandNode(analysis);
    if (points) {
      FSndValueListEditor->ExpandNode(points);
      FSndValueListEditor->SelectNode(points);
    }
  }
}

void TQuarnForm::ShowOverlayCommands() {
  if (FPS->ReferenceStage) FPS->ReferenceStage->SetVisible(true);
  SetOverlayActionsAvailable(true);
  SetActionAvailable("DigitizeAcceptReferenceAction", true);
  SetActionAvailable("ViewShowReferenceTracingAction", true);
  SetDigitizerCursor(Qt::SizeAllCursor);
}

void TQuarnForm::OnDigitizerInput(const IXMLPoint& /*Point*/) {
  SetModified();
  if (FPS->EndOfSequence) {
    DigitizeEndOfSequence();
  } else {
    if (FPS->IsOverlay) {
      ShowOverlayCommands();
    } else {
      SetDigitizerCursor(DigitizerCursorShape());
    }
    // A main reference may have turned the lateral rotation.
    if (FPS->AnalysisView == EAnalysisView::AVLateral) ShowMainData();
    ShowMessageText(FPS->PointInfoString());
    SetActionEnabled("DigitizeSkipAction", FPS->CanSkip());
    SetActionEnabled("DigitizeDeleteAction", FPS->CanDelete());
    UpdatePointDefinitionImage();
  }
  if (!FPS->StatusText.empty()) ShowWarningText(FPS->StatusText);
  RepaintMainView();
  PlayDigitizerSound();
  UpdateCurrentVariables();
  RefreshDataSetEditor();
}

void TQuarnForm::DigitizeEndOfSequence() {
  FPS->DetermineInputPictures();
  FPS->ModeView = EModeView::MVNormal;
  FPS->State = EState::SStage;
  ShowHintText("End of point sequence");
  if (Action("ViewShowFillAction")->isChecked() != FPS->PreDigitizeShowFill) {
    SetActionChecked("ViewShowFillAction", FPS->PreDigitizeShowFill);
    FStandardDrawingSettings.ShowFill = FPS->PreDigitizeShowFill;
  }
  SetDigitizerCursor(Qt::ArrowCursor);
  FMainView->ClearGuideReferences();
  RepaintMainView();
  EnterStageState();
  RepaintJawView();
  IXMLPatient patient = Patient();
  SetActionEnabled("DigitizeSkipAction", false);
  SetActionEnabled("DigitizeDeleteAction", false);
  SetActionEnabled("StageAddAction", patient && patient->CanAddStage() && !FPS->IsStatistics);
  SetActionEnabled("SimulationAddAction", patient && patient->CanAddSimulation() && !FPS->IsStatistics);
  for (std::string_view name : AnalysisViewActions()) SetActionEnabled(name, true);
  SetActionEnabled("DigitizeStartAction", CanDigitizePicture());
  ApplyLateralRotation();
  if (FEnvironment->GetMode() != EMode::MExpert) FPrompt.ShowInformation(QStringLiteral("End of point sequence"));
  FMainView->ClearPointDefinitionImage();
}

void TQuarnForm::RebuildCalculatedPoints() {
  IXMLPointData analysis = FPS->CurrentAnalysis;
  if (!analysis) return;
  if (IXMLPoints calculated = analysis->CalculatedPoints()) calculated->DeleteAllPoints(), calculated->Rehash();
  std::string type;
  if (IXMLStage stage = FPS->CurrentStage()) {
    try {
      type = stage->StageType();
    } catch (const EXMLError&) {
      // A stage without a type builds the points of no type.
    }
  }
  analysis->Update(FPredefinedStructures, type);
}

void TQuarnForm::DeleteCurrentAnalysisPoints() {
  ShowMessageText("");
  IXMLPointData analysis = FPS->CurrentAnalysis;
  if (!analysis) return;
  // Only what the sequence placed goes, and what it moved returns: a tracing it did not make (the
  // X-ray's under a photo sequence) stays whole, and so does the picture's placement.
  FPS->DeleteSequencePoints();
  RebuildCalculatedPoints();
  // A picture the sequence found unplaced is placed, so that it is still drawn.
  if (!analysis->IsValid2D(FPS->Re1Id()) || !analysis->IsValid2D(FPS->Re2Id()) || !analysis->IsValid2D(FPS->Re3Id()))
    FPS->ResetReferencePoints(analysis, FPS->CurrentPicture, ReferenceOffset());
  IXMLStage stage = FPS->CurrentStage();
  if (FPS->AnalysisView == EAnalysisView::AVLateral && stage && stage->No() == "1" && Patient()->Maindata()) {
    Patient()->Maindata()->SetLateralRotation(0);
    ShowMainData();
  }
  FMainView->ClearPointDefinitionImage();
  FMainView->ClearGuideReferences();
  FMainView->ResetWorld();
}

TPoint TQuarnForm::ReferenceOffset() const {
  return FPS->AnalysisView == EAnalysisView::AVLateral ? TPoint{40, 50} : TPoint{50, 50};
}

bool TQuarnForm::DigitizeStopActionExecute() {
  if (FPrompt.Ask(QStringLiteral("Stop and delete points?"), false) != EPromptAnswer::Yes) return false;
  DeleteCurrentAnalysisPoints();
  UpdateAllVariables();
  SetOverlayActionsAvailable(false);
  FPS->IsOverlay = false;
  DigitizeEndOfSequence();
  RefreshDataSetEditor();
  return true;
}

void TQuarnForm::ForceDigitizeStop() {
  DeleteCurrentAnalysisPoints();
  FPS->IsOverlay = false;
  FPS->State = EState::SStage;
  EnterStageState();
  FPS->ModeView = EModeView::MVNormal;
  SetDigitizerCursor(Qt::ArrowCursor);
  SetOverlayActionsAvailable(false);
  SetActionEnabled("DigitizeSkipAction", false);
  SetActionEnabled("DigitizeDeleteAction", false);
  RepaintMainView();
  UpdateAllVariables();
  RepaintJawView();
  RefreshDataSetEditor();
}

// The file is written as the stop will leave the patient; the window gets the sequence's
// landmarks back, whether the write went through or not.
void TQuarnForm::WritePatientFileWithoutSequence(const std::string& FileName) {
  const TPointSetState placed = FPS->SequencePointsNow();
  FSequenceWithheld = FPS->DeleteSequencePoints();
  const auto putBack = [&] {
    if (!FSequenceWithheld) return;
    placed.Restore();
    RebuildCalculatedPoints();
    UpdateAllVariables();
  };
  if (FSequenceWithheld) {
    RebuildCalculatedPoints();
    UpdateAllVariables();
  }
  try {
    ::WritePatientFile(FileName, Patient());
  } catch (...) {
    putBack();
    throw;
  }
  putBack();
}

bool TQuarnForm::QuerySaveChangesBeforeStop() {
  if (FPS->State != EState::SDigitize) return QuerySaveChanges();
  FSaveBeforeStop = true;
  FSequenceWithheld = false;
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{FSaveBeforeStop};
  const bool cancel = QuerySaveChanges();
  // The window holds landmarks the file lacks until the stop deletes them.
  if (FSequenceWithheld) FModified = true;
  return cancel;
}

void TQuarnForm::EndOverlayCommands() {
  SetActionEnabled("DigitizeAcceptReferenceAction", false);
  SetOverlayActionsAvailable(false);
  FStandardDrawingSettings.ClearExcludeStructures();
  FMainView->SetCurrentTranslationX(0);
  FMainView->SetCurrentTranslationY(0);
  FMainView->SetCurrentRotation(0);
  if (FPS->ReferenceStage && FPS->ReferenceStage != FPS->CurrentStage()) FPS->ReferenceStage->SetVisible(false);
  SetSelectView(ESelectView::SVCurrent);
  SetDigitizerCursor(DigitizerCursorShape());
}

// After Skip or Delete: the overlay commands when an overlay begins or ends, the expected
// landmark's picture, the view on its prediction, the step commands, the sound and the status line.
void TQuarnForm::ShowNextLandmark(bool WasOverlay) {
  if (FPS->IsOverlay) {
    ShowOverlayCommands();
    SetSelectView(ESelectView::SVAll);
  } else if (WasOverlay) {
    EndOverlayCommands();
  }
  UpdatePointDefinitionImage();
  CenterOnPrediction();
  SetActionEnabled("DigitizeSkipAction", FPS->CanSkip());
  SetActionEnabled("DigitizeDeleteAction", FPS->CanDelete());
  PlayDigitizerSound();
  ShowMessageText(FPS->PointInfoString());
}

void TQuarnForm::DigitizeSkipActionExecute() {
  if (FPS->State != EState::SDigitize) return;
  const bool overlay = FPS->IsOverlay;
  FPS->Skip();
  if (FPS->EndOfSequence) {
    if (overlay) EndOverlayCommands();
    DigitizeEndOfSequence();
  } else {
    ShowNextLandmark(overlay);
  }
  RepaintMainView();
}

void TQuarnForm::DigitizeDeleteActionExecute() {
  if (FPS->State != EState::SDigitize) return;
  const bool overlay = FPS->IsOverlay;
  FPS->Delete();
  ShowNextLandmark(overlay);
  UpdateCurrentVariables();
  RepaintMainView();
  RefreshDataSetEditor();
}

void TQuarnForm::DigitizeAcceptReferenceActionExecute() {
  const bool keep = FPS->Group && FPS->Group->Attribute("KeepLocation") == "true";
  SetActionEnabled("DigitizeAcceptReferenceAction", false);
  FStandardDrawingSettings.ClearExcludeStructures();
  const double tx = FMainView->CurrentTranslationX(), ty = FMainView->CurrentTranslationY();
  const double rotation = FMainView->CurrentRotation();
  if (FPS->ModeView != EModeView::MVReferenceFixer && FPS->ModeView != EModeView::MVMainReferenceFixer) {
    FPS->AcceptReference(tx, ty, rotation);
    if (FPS->ImageView == EImageView::IVPhoto) CenterOnPrediction();
    SetDigitizerCursor(DigitizerCursorShape());
    ShowMessageText(FPS->PointInfoString());
    if (FPS->ReferenceStage && FPS->ReferenceStage != FPS->CurrentStage()) FPS->ReferenceStage->SetVisible(false);
  } else {
    FPS->AcceptReference(tx, ty, rotation);
    FJawView->EndJawOverlay();
    SetDigitizerCursor(Qt::ArrowCursor);
    EnterStageState();
  }
  if (!FPS->StatusText.empty()) ShowWarningText(FPS->StatusText);
  SetOverlayActionsAvailable(false);
  if (FPS->IsOverlay) {
    ShowOverlayCommands();
    SetSelectView(ESelectView::SVAll);
  } else {
    SetSelectView(ESelectView::SVCurrent);
  }
  if (!keep) {
    FMainView->SetCurrentTranslationX(0);
    FMainView->SetCurrentTranslationY(0);
    FMainView->SetCurrentRotation(0);
  }
  UpdateAll();
  SetActionChecked("ShowContourShadowAction", false);
  ViewShowActionExecute(Action("ShowContourShadowAction"));
  if (FPS->State != EState::SDigitize) {
    if (!Action("ViewShowReferenceTracingAction")->isChecked()) {
      SetActionChecked("ViewShowReferenceTracingAction", true);
      FPS->ShowReferenceTracing = true;
    }
    SetOverlayActionsAvailable(true);
  }
  RepaintMainView();
  UpdatePointDefinitionImage();
  RepaintJawView();
  SetActionEnabled("DigitizeSkipAction", FPS->State == EState::SDigitize && FPS->CanSkip());
  SetActionEnabled("DigitizeDeleteAction", FPS->State == EState::SDigitize && FPS->CanDelete());
  SetModified();
}

// ------------------------------------------------------------------ fixers

void TQuarnForm::ChooseFixerPoint(const std::string& PointName) {
  ChooseFixerPoint(PointName, FPS->FixerTypeOf(PointName));
}

void TQuarnForm::ChooseFixerPoint(const std::string& PointName, EModeView FixerType) {
  if (FPS->State != EState::SStage) return;
  LeaveFixerMode();
  SetDigitizerCursor(Qt::ArrowCursor);
  FPS->ModeView = EModeView::MVNormal;
  FFixerPointName = PointName;
  FFixerType = FixerType;
  FPS->ArmFixer(PointName, FixerType);
}

void TQuarnForm::StartFixerMode(const std::string& PointName, EModeView FixerType) {
  FFixerPointName = PointName;
  FFixerType = FixerType;
  IXMLPatient patient = Patient();
  IXMLStage stage = FPS->CurrentStage();
  if (!patient || !stage) return;
  const auto ordinary = [&] {
    SetDigitizerCursor(DigitizerCursorShape());
    FPS->ModeView = EModeView::MVFixer;
    FPS->Point = FPS->GetPointSequencePoint(PointName);
    UpdatePointDefinitionImage();
    RepaintMainView();
  };
  // The reference fixers start as an overlay: the picture moves, not a landmark.
  const auto overlay = [&](void (TPatientSelector::*Start)(std::string_view)) {
    SetOverlayActionsAvailable(true);
    SetActionEnabled("DigitizeDeleteAction", false);
    SetDigitizerCursor(Qt::SizeAllCursor);
    (FPS.get()->*Start)(PointName);
    SetActionAvailable("DigitizeAcceptReferenceAction", true);
  };
  const bool overlayFixer = stage->No() != "1" || FPS->ImageView == EImageView::IVPhoto;
  const bool onlyStage = stage->No() == "1" && FPS->ImageView == EImageView::IVXray && patient->Stages()->Count() == 1;
  switch (FixerType) {
    case EModeView::MVFixer: ordinary(); break;
    case EModeView::MVToothFixer:
    case EModeView::MVGridReferenceFixer:
      SetActionEnabled("DigitizeDeleteAction", false);
      SetDigitizerCursor(DigitizerCursorShape());
      if (FixerType == EModeView::MVToothFixer) FPS->StartToothFixer(PointName);
      else FPS->StartGridReferenceFixer(PointName);
      break;
    case EModeView::MVMainReferenceFixer:
      if (overlayFixer) {
        overlay(&TPatientSelector::StartMainReferenceFixer);
        SetActionAvailable("ViewShowReferenceTracingAction", true);
        if (IXMLPointSequenceGroup group = FPS->GetPointSequenceGroup(PointName))
          FStandardDrawingSettings.ExcludeStructure(group->Attribute("Id"));
        SetSelectView(ESelectView::SVAll);
        RepaintMainView();
      } else if (onlyStage) {
        ordinary();
      }
      break;
    case EModeView::MVReferenceFixer:
      if (overlayFixer) {
        overlay(&TPatientSelector::StartReferenceFixer);
        SetActionAvailable("ViewShowReferenceImageAction", true);
        SetSelectView(ESelectView::SVAll);
        // The current group laid onto the reference's: its first and last landmarks.
        if (IXMLPointSequenceGroup group = FPS->GetPointSequenceGroup(PointName);
            group && group->GetFirst() && group->GetLast() && FPS->ReferenceAnalysis && FPS->CurrentAnalysis) {
          const std::string f = FPS->Prefix() + group->GetFirst()->GetIdentifier();
          const std::string l = FPS->Prefix() + group->GetLast()->GetIdentifier();
          IXMLPoint rf = FPS->ReferenceAnalysis->GetValidPoint(f), rl = FPS->ReferenceAnalysis->GetValidPoint(l);
          IXMLPoint cf = FPS->CurrentAnalysis->GetValidPoint(f), cl = FPS->CurrentAnalysis->GetValidPoint(l);
          if (rf && rl && cf && cl) {
            const double r = RadToDegrees(AngleBetweenLines(cf->GetX(), cf->GetY(), cl->GetX(), cl->GetY(),
                                                            rf->GetX(), rf->GetY(), rl->GetX(), rl->GetY()));
            double qx, qy;
            RotatePoint(rf->GetX(), rf->GetY(), 0, 0, -r, qx, qy);
            FMainView->SetCurrentRotation(r);
            FMainView->SetCurrentTranslationX(qx - cf->GetX());
            FMainView->SetCurrentTranslationY(qy - cf->GetY());
          }
        }
        if (FPS->ImageView == EImageView::IVXray) {
          const double tx = FMainView->CurrentTranslationX(), ty = FMainView->CurrentTranslationY();
          if (PointName == "ma1" || PointName == "ma2")
            FJawView->StartJawOverlay(EJawOverlay::JOLower, tx, ty, FMainView->CurrentRotation());
          else if (PointName == "mx1" || PointName == "mx2")
            FJawView->StartJawOverlay(EJawOverlay::JOUpper, tx, ty, FMainView->CurrentRotation());
        }
        RepaintMainView();
      } else if (onlyStage) {
        ordinary();
      }
      break;
    default: break;
  }
}

void TQuarnForm::OnViewFixer(double X, double Y) {
  const EModeView mode = FPS->ModeView;
  if (mode == EModeView::MVFixer) {
    std::string id = FFixerPointName;
    const std::string prefix = FPS->Prefix();
    if (!prefix.empty() && id.rfind(prefix, 0) != 0) id = prefix + id;
    if (FPS->IsFromNormalGroup(id) || FPS->IsFromReference(id)) {
      if (IXMLPoint point = FPS->GetOrAddPoint(id)) point->SetXY(X, Y);
    } else if (FPS->IsFromMainReference(id)) {
      if (IXMLPoint point = FPS->GetOrAddPoint(id)) point->SetXY(X, Y);
      FPS->RelokMainReference(FPS->GetPointSequenceGroup(id));
    }
  } else if (mode == EModeView::MVToothFixer) {
    if (!FPS->StandardTooth && FPS->PointT2)
      if (IXMLPoint point = FPS->GetOrAddPoint(FPS->Prefix() + FPS->PointT2->GetIdentifier())) point->SetXY(X, Y);
    FPS->ModeView = EModeView::MVNormal;
    SetDigitizerCursor(Qt::ArrowCursor);
    FMainView->ClearGuideReferences();
  } else if (mode == EModeView::MVGridReferenceFixer) {
    FPS->RelokGridReference(FPS->GetPointSequenceGroup(FFixerPointName));
    FPS->ModeView = EModeView::MVNormal;
    SetDigitizerCursor(Qt::ArrowCursor);
    FMainView->ClearGuideReferences();
  } else {
    return;
  }
  if (!FPS->StatusText.empty()) ShowWarningText(FPS->StatusText);
  if (FPS->Sounds) FPS->Sounds->PlaySound("ding");
  // Only the simulations that start from the edited stage can change.
  if (IXMLPatient patient = Patient())
    patient->UpdateSimulationsFromStage(FPS->CurrentStage(), FSimulationConstants, FPredefinedStructures);
  RepaintMainView();
  UpdateCurrentVariables();
  RefreshDataSetEditor();
  SetModified();
}

void TQuarnForm::LeaveFixerMode() {
  FPS->DisarmFixer();
  const EModeView mode = FPS->ModeView;
  if (!IsFixerMode(mode)) return;
  if (mode == EModeView::MVToothFixer || mode == EModeView::MVGridReferenceFixer) FPS->RestoreFixerPoints();
  if (mode == EModeView::MVReferenceFixer || mode == EModeView::MVMainReferenceFixer) {
    FPS->IsOverlay = false;
    SetActionEnabled("DigitizeAcceptReferenceAction", false);
    SetOverlayActionsAvailable(false);
    FMainView->SetCurrentTranslationX(0);
    FMainView->SetCurrentTranslationY(0);
    FMainView->SetCurrentRotation(0);
    FJawView->EndJawOverlay();
    FStandardDrawingSettings.ClearExcludeStructures();
    SetSelectView(ESelectView::SVCurrent);
    if (!Action("ViewShowReferenceTracingAction")->isChecked()) {
      SetActionChecked("ViewShowReferenceTracingAction", true);
      FPS->ShowReferenceTracing = true;
    }
  }
  FMainView->ClearPointDefinitionImage();
  FMainView->ClearGuideReferences();
  SetDigitizerCursor(Qt::ArrowCursor);
  FPS->ModeView = EModeView::MVNormal;
  EnterStageState();
  RequestDelayedRepaint();
}

void TQuarnForm::OnViewMeasureLength(double X1, double Y1, double X2, double Y2, double Length) {
  FMainView->setCursor(ScreenCursor(TScreenCursors::MeasurementCursor));
  double enlargement = 0;
  if (FPS->CurrentPicture) {
    try {
      enlargement = FPS->CurrentPicture->GetEnlargement();
    } catch (const EQuarnError&) {
    }
  }
  ShowMessageText(MeasureLengthText(X1, Y1, X2, Y2, Length, enlargement));
}
