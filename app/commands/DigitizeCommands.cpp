// The digitizing commands: they tie the selector to the views, the data-set editor, the status
// line and the sounds.
#include "app/commands/DigitizeCommands.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "app/commands/ActionSet.h"
#include "app/commands/CommandContext.h"
#include "app/commands/NavigationCommands.h"
#include "app/commands/OpenPatient.h"
#include "app/commands/Recomputation.h"
#include "app/commands/ViewCommands.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/PropertyRows.h"
#include "app/logic/PropertyRowsExpansion.h"
#include "app/logic/ActionStates.h"
#include "app/logic/StatusLine.h"
#include "display/drawing/Regimen.h"
#include "display/interaction/DigitizerServices.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

namespace {

// v rounded to an integer, in hundredths, written in the shortest form ("12.34", "33").
std::string Hundredths(double V) { return FloatToStrDot(std::nearbyint(V) / 100.0); }

std::string EnlargementFor(double T, int Millimetres) {
  return FloatToStrDot(std::nearbyint((T / (Millimetres * 100.0) - 1) * 1000) / 10.0);
}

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

TDigitizeCommands::TDigitizeCommands(TCommandContext& Ctx, TViewCommands& View, TNavigationCommands& Navigation,
                                     TOpenPatient& OpenPatient, std::unique_ptr<IDigitizerDevices> Devices)
    : FCtx(Ctx),
      FView(View),
      FNavigation(Navigation),
      FOpenPatient(OpenPatient),
      FDevices(std::move(Devices)) {}

TDigitizeCommands::~TDigitizeCommands() = default;

void TDigitizeCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("DigitizeStartAction", [this] { DigitizeStartActionExecute(); });
  Dispatcher.On("DigitizeStopAction", [this] { DigitizeStopActionExecute(); });
  Dispatcher.On("DigitizeSkipAction", [this] { DigitizeSkipActionExecute(); });
  Dispatcher.On("DigitizeDeleteAction", [this] { DigitizeDeleteActionExecute(); });
  Dispatcher.On("DigitizeAcceptReferenceAction", [this] { DigitizeAcceptReferenceActionExecute(); });
  Dispatcher.On("DigitizeStandardToothAction", [this] {
    FCtx.PS->StandardTooth = !FCtx.PS->StandardTooth;
    FCtx.Changed(CHMainView);
  });
  Dispatcher.On("DigitizeAutoFocusLandmarkAction",
                [this] { FCtx.PS->View.AutoFocusLandmark = !FCtx.PS->View.AutoFocusLandmark; });
  for (int i = 1; i <= 4; ++i)
    Dispatcher.On("ViewDigitizerCursor" + std::to_string(i) + "Action", [this, i] {
      // A main view showing the digitizer cursor changes to the chosen one at once (the window
      // shows the one chosen whenever the view state names it).
      FDigitizerCursor = i;
    });
}

void TDigitizeCommands::ConnectSelector() {
  FCtx.PS->FixerTimer = &FDevices->FixerTimer();
  FCtx.PS->Sounds = &FDevices->Sounds();
  // A fixer left by any road (a command, another data set or analysis) is shown as left.
  FCtx.PS->Overlay.OnFixerLeft = [this](EModeView Mode, bool JawOverlay) { OnFixerLeft(Mode, JawOverlay); };
}

void TDigitizeCommands::ConnectViews() {
  // The main view's fixing click reaches the selector's pending fixer, which tells the commands.
  FCtx.PS->Overlay.OnFixerPlaced = [this](EModeView Mode) { FCtx.RunCommand([&] { OnViewFixer(Mode); }); };
  FCtx.PS->OnInputEvent = [this](TPatientSelector&, const IXMLPoint& Point) {
    FCtx.RunCommand([&] { OnDigitizerInput(Point); });
  };
  FCtx.PS->OnFixerDue = [this](TPatientSelector&, const std::string& PointName, EModeView FixerType) {
    FCtx.RunCommand([&] { StartFixerMode(PointName, FixerType); });
  };
  InstallDigitizingKeys();
}

QCursor TDigitizeCommands::ScreenCursor(int Number) const { return FDevices->ScreenCursor(Number); }

void TDigitizeCommands::RegisterScreenCursors() {
  FDigitizerCursor = 1;
  FDevices->RegisterScreenCursors();
}

void TDigitizeCommands::InitializeSounds() { FDevices->InitializeSounds(); }

void TDigitizeCommands::PlaySound(std::string_view Sound) { FDevices->Sounds().PlaySound(Sound); }

void TDigitizeCommands::AddSwitches(std::vector<TSwitchState>& Switches) const {
  Switches.push_back({"DigitizeAutoFocusLandmarkAction", FCtx.PS->View.AutoFocusLandmark});
}

void TDigitizeCommands::InstallDigitizingKeys() {
  std::vector<QAction*> actions;
  for (const char* name : {"DigitizeSkipAction", "DigitizeDeleteAction", "DigitizeAcceptReferenceAction"})
    if (QAction* action = FCtx.Actions.Action(name)) actions.push_back(action);
  qApp->installEventFilter(
      new TDigitizingKeys(&FCtx.Window, [this] { return FCtx.PS && FCtx.PS->State == EState::SDigitize; }, std::move(actions)));
}

std::string MeasureLengthText(double X1, double Y1, double X2, double Y2, double Length, double Enlargement) {
  const double t = (Enlargement / 100 + 1) * Length;
  return "Measuring From: (" + Hundredths(X1) + "," + Hundredths(Y1) + ") To: (" + Hundredths(X2) + "," +
         Hundredths(Y2) + ")    Length = " + Hundredths(Length) + " mm   XrayEnlargement for 30 | 40 | 50 mm:  " +
         EnlargementFor(t, 30) + "%  | " + EnlargementFor(t, 40) + "%  | " + EnlargementFor(t, 50) + "%";
}

void TDigitizeCommands::SetDigitizerCursor(EViewCursor Cursor) { FCtx.PS->View.Cursor = Cursor; }

void TDigitizeCommands::PlayDigitizerSound() { FCtx.PS->Sequence.PlayDigitizerSound(); }

bool TDigitizeCommands::CanDigitizePicture() {
  if (FCtx.PS->State == EState::SDigitize) return false;
  FCtx.PS->DetermineInputPictures();
  // Without a picture kind shown the analysis's picture is not the one the sequence would digitize.
  if (FCtx.PS->ImageView == EImageView::IVNoImage) return false;
  if (!FCtx.PS->CurrentAnalysis || !FCtx.PS->CurrentPicture) return false;
  if (FCtx.PS->AnalysisView == EAnalysisView::AVArticulator) return false;
  std::error_code error;
  const std::string file = FCtx.PS->CurrentPicture->GetFilename();
  if (file.empty() || !std::filesystem::is_regular_file(file, error)) return false;
  return !FCtx.PS->IsDigitized(FCtx.PS->CurrentAnalysis, FCtx.PS->CurrentPicture);
}

std::string TDigitizeCommands::DigitizedPictureHint() const {
  const TPatientSelector& ps = *FCtx.PS;
  if (!FCtx.Patient() || ps.State != EState::SStage || !ps.CurrentAnalysis || !ps.CurrentPicture ||
      ps.ImageView == EImageView::IVNoImage || ps.AnalysisView == EAnalysisView::AVArticulator ||
      !ps.IsDigitized(ps.CurrentAnalysis, ps.CurrentPicture))
    return {};
  const std::string analysis = AnalysisViewName(ps.AnalysisView);
  if (ps.ImageView == EImageView::IVPhoto)
    return "The " + analysis + " photo of this stage is digitised. To digitize it again: Stage > Delete Photo, "
           "then Digitize > Start. To move one landmark, choose its row in the data-set editor.";
  const std::string picture = ps.ImageView == EImageView::IVModel ? "model" : "X-ray";
  return "The " + analysis + " " + picture + " of this stage is digitised. To digitize it again: Stage > Delete "
         "Analysis, Stage > Add Analysis, choose the picture in its " + (ps.ImageView == EImageView::IVModel ? "Model" : "Xray") +
         " row, then Digitize > Start. To move one landmark, choose its row in the data-set editor.";
}

void TDigitizeCommands::UpdatePointDefinitionImage() {
  // Also derived after every command; here for a repaint within one (a box it shows).
  FCtx.PS->View.PointDefinitionImage = FCtx.PS->PointDefinitionImageFile();
}

void TDigitizeCommands::CenterOnPrediction() {
  if (FCtx.PS->View.AutoFocusLandmark) CenterOnPredictionAfterCommand(*FCtx.PS);
}

void TDigitizeCommands::DigitizeStartActionExecute() {
  const TCommandContext::TCommandScope scope(FCtx);
  FCtx.PS->PreDigitizeShowFill = FCtx.StandardDrawingSettings.ShowFill;
  // Input begins only once the stage check passed: no click may reach the selector without an
  // expected landmark. Without a picture kind shown there is nothing to digitize.
  if (FCtx.PS->State != EState::SStage || FCtx.PS->ImageView == EImageView::IVNoImage) return;
  IXMLPatient patient = FCtx.Patient();
  IXMLStage current = FCtx.PS->CurrentStage();
  if (!patient || !current) return;
  IXMLRegimen regimen = FCtx.Regimens->GetRegimen(current->RegimenName());
  if (!regimen) {
    FCtx.Status.ShowErrorText("The regimen \"" + current->RegimenName() + "\" of the stage is not installed.");
    return;
  }
  FCtx.PS->DetermineInputPictures();
  KeepMainWorld(*FCtx.PS);
  IXMLStage reference = FCtx.PS->ReferenceStage;
  for (IXMLStage stage = patient->Stages()->GetFirst(); stage; stage = patient->Stages()->GetNext(stage))
    if (stage != current && stage != reference) stage->SetVisible(false);
  for (IXMLSimulation sim = patient->Simulations()->GetFirst(); sim; sim = patient->Simulations()->GetNext(sim))
    FNavigation.HideDataSet(sim);
  // The difference rows are measured against the stages still shown, and the grid's columns are
  // the data sets shown.
  FCtx.Recompute->UpdateAllVariables();
  FCtx.Recompute->RefreshVariableView(true);
  const auto overlay = [this, &reference] {
    if (reference) reference->SetVisible(true);
    FCtx.PS->IsOverlay = true;
    FCtx.PS->ModeView = EModeView::MVMainReference;
    FCtx.OfferOverlayCommands(true);
    SetDigitizerCursor(EViewCursor::VCSizeAll);
  };
  // Without an overlay the reference picture and tracing can still be shown.
  const auto referenceCommands = [this] {
    if (FCtx.OverlayCommands == EOverlayCommands::OCNone) FCtx.OverlayCommands = EOverlayCommands::OCReference;
  };
  if (FCtx.PS->ImageView == EImageView::IVXray || FCtx.PS->ImageView == EImageView::IVModel) {
    FCtx.StandardDrawingSettings.ShowFill = false;
    FCtx.PS->Sequence.StartInputSequence(regimen);
    // Without a reference tracing to lay over, a later stage begins as the first does.
    if (current->No() == "1" || FCtx.PS->AnalysisView != EAnalysisView::AVLateral ||
        !FCtx.PS->Sequence.CanOverlayMainReference())
      SetDigitizerCursor(EViewCursor::VCDigitizer);
    else
      overlay();
    referenceCommands();
    FCtx.PS->State = EState::SDigitize;
    FCtx.Status.ShowMessageText(FCtx.PS->Sequence.PointInfoString());
    UpdatePointDefinitionImage();
    if (FCtx.PS->IsOverlay) FView.SetSelectView(ESelectView::SVAll);
  } else {
    FCtx.PS->Sequence.StartInputSequence(regimen);
    if (FCtx.PS->Sequence.CanOverlayMainReference())
      overlay();
    else
      SetDigitizerCursor(EViewCursor::VCDigitizer);
    referenceCommands();
    FView.SetDrawingSwitch("ShowContourShadowAction", true);
    FCtx.PS->State = EState::SDigitize;
    FView.SetSelectView(ESelectView::SVAll);
    FCtx.Status.ShowMessageText(FCtx.PS->Sequence.PointInfoString());
    UpdatePointDefinitionImage();
  }
  FCtx.Changed(CHViews);
  PlayDigitizerSound();
  // The editor opens on the landmarks being entered.
  if (IXMLPointData analysis = FCtx.PS->CurrentAnalysis) {
    IXMLNode points =
        FCtx.PS->ImageView == EImageView::IVPhoto ? IXMLNode(analysis->PhotoPoints()) : IXMLNode(analysis->Points());
    for (const IXMLNode& row : {IXMLNode(analysis), points})
      if (row && TPropertyRows::IsStructured(row)) MarkExpanded(row);
    FCtx.Changed(CHDataSetEditor);
    if (points) FCtx.SelectDataSetRow(points);
  }
}

void TDigitizeCommands::ShowOverlayCommands() {
  if (FCtx.PS->ReferenceStage) FCtx.PS->ReferenceStage->SetVisible(true);
  FCtx.OfferOverlayCommands(true);
  SetDigitizerCursor(EViewCursor::VCSizeAll);
}

void TDigitizeCommands::OnDigitizerInput(const IXMLPoint& /*Point*/) {
  FCtx.SetModified();
  if (FCtx.PS->EndOfSequence) {
    DigitizeEndOfSequence();
  } else {
    if (FCtx.PS->IsOverlay) {
      ShowOverlayCommands();
    } else {
      SetDigitizerCursor(EViewCursor::VCDigitizer);
    }
    // A main reference may have turned the lateral rotation.
    if (FCtx.PS->AnalysisView == EAnalysisView::AVLateral) FCtx.Changed(CHMainData);
    FCtx.Status.ShowMessageText(FCtx.PS->Sequence.PointInfoString());
    UpdatePointDefinitionImage();
  }
  if (!FCtx.PS->StatusText.empty()) FCtx.Status.ShowWarningText(FCtx.PS->StatusText);
  // The landmark is the stage's; an overlay begun shows the reference stage as well.
  if (FCtx.PS->IsOverlay) FCtx.Changed(CHViews);
  else FCtx.ChangedStage(FCtx.PS->CurrentStage());
  PlayDigitizerSound();
  FCtx.Recompute->UpdateAfterDataSetEdit(FCtx.PS->CurrentStage());
  FCtx.Changed(CHDataSetEditor);
}

void TDigitizeCommands::DigitizeEndOfSequence() {
  FCtx.PS->Sequence.End(FCtx.StandardDrawingSettings);
  // The last landmark's text would come back once the hint is gone.
  FCtx.Status.ShowMessageText("");
  FCtx.Status.ShowHintText("End of point sequence");
  SetDigitizerCursor(EViewCursor::VCArrow);
  FCtx.PS->View.DropGuides();
  // Gone before the repaint below, which is the last one this command makes.
  UpdatePointDefinitionImage();
  FCtx.Changed(CHViews);
  FCtx.Recompute->ApplyLateralRotation();
  if (FCtx.Environment->GetMode() != EMode::MExpert) {
    // The finished tracing and the stage's commands are on the screen while the message is up.
    FCtx.ApplyChanges();
    FCtx.Prompt.ShowInformation(QStringLiteral("End of point sequence"));
  }
}

// The stop every command that ends a sequence takes, then the end of the sequence shown.
bool TDigitizeCommands::DigitizeStopActionExecute() {
  if (FCtx.PS->State != EState::SDigitize || !FCtx.MayEndDigitizing()) return false;
  FOpenPatient.StopSequence();
  // Not the words of a finished tracing: nothing of the sequence is kept.
  FCtx.Status.ShowHintText("Digitizing stopped: the landmarks of the sequence were deleted.");
  return true;
}

void TDigitizeCommands::EndOverlayCommands() {
  FCtx.OfferOverlayCommands(false);
  FCtx.StandardDrawingSettings.ClearExcludeStructures();
  FCtx.PS->Overlay.ResetPosition();
  if (FCtx.PS->ReferenceStage && FCtx.PS->ReferenceStage != FCtx.PS->CurrentStage()) FCtx.PS->ReferenceStage->SetVisible(false);
  FView.SetSelectView(ESelectView::SVCurrent);
  SetDigitizerCursor(EViewCursor::VCDigitizer);
}

// After Skip or Delete: the overlay commands when an overlay begins or ends, the expected
// landmark's picture, the view on its prediction, the step commands, the sound and the status line.
void TDigitizeCommands::ShowNextLandmark(bool WasOverlay) {
  if (FCtx.PS->IsOverlay) {
    ShowOverlayCommands();
    FView.SetSelectView(ESelectView::SVAll);
  } else if (WasOverlay) {
    EndOverlayCommands();
  }
  UpdatePointDefinitionImage();
  CenterOnPrediction();
  PlayDigitizerSound();
  FCtx.Status.ShowMessageText(FCtx.PS->Sequence.PointInfoString());
}

void TDigitizeCommands::DigitizeSkipActionExecute() {
  if (FCtx.PS->State != EState::SDigitize) return;
  const bool overlay = FCtx.PS->IsOverlay;
  FCtx.PS->Sequence.Skip();
  if (FCtx.PS->EndOfSequence) {
    if (overlay) EndOverlayCommands();
    DigitizeEndOfSequence();
  } else {
    ShowNextLandmark(overlay);
  }
  FCtx.Changed(CHMainView);
}

void TDigitizeCommands::DigitizeDeleteActionExecute() {
  if (FCtx.PS->State != EState::SDigitize) return;
  const bool overlay = FCtx.PS->IsOverlay;
  FCtx.PS->Sequence.Delete();
  ShowNextLandmark(overlay);
  FCtx.Recompute->UpdateAfterDataSetEdit(FCtx.PS->CurrentStage());
  if (overlay || FCtx.PS->IsOverlay) FCtx.Changed(CHViews);
  else FCtx.ChangedStage(FCtx.PS->CurrentStage());
  FCtx.Changed(CHDataSetEditor);
}

void TDigitizeCommands::DigitizeAcceptReferenceActionExecute() {
  FCtx.StandardDrawingSettings.ClearExcludeStructures();
  if (FCtx.PS->ModeView != EModeView::MVReferenceFixer && FCtx.PS->ModeView != EModeView::MVMainReferenceFixer) {
    FCtx.PS->Overlay.AcceptReference();
    CenterOnPrediction();
    SetDigitizerCursor(EViewCursor::VCDigitizer);
    FCtx.Status.ShowMessageText(FCtx.PS->Sequence.PointInfoString());
    if (FCtx.PS->ReferenceStage && FCtx.PS->ReferenceStage != FCtx.PS->CurrentStage()) FCtx.PS->ReferenceStage->SetVisible(false);
  } else {
    // The fixer's jaw overlay ends with it.
    FCtx.PS->Overlay.AcceptReference();
    SetDigitizerCursor(EViewCursor::VCArrow);
  }
  if (!FCtx.PS->StatusText.empty()) FCtx.Status.ShowWarningText(FCtx.PS->StatusText);
  FCtx.OfferOverlayCommands(false);
  if (FCtx.PS->IsOverlay) {
    ShowOverlayCommands();
    FView.SetSelectView(ESelectView::SVAll);
  } else {
    FView.SetSelectView(ESelectView::SVCurrent);
  }
  FCtx.Recompute->UpdateAll();
  // The reference stage may have been hidden: the grid's columns are the data sets shown.
  FCtx.Recompute->RefreshVariableView(true);
  FView.SetDrawingSwitch("ShowContourShadowAction", false);
  if (FCtx.PS->State != EState::SDigitize) {
    FCtx.PS->ShowReferenceTracing = true;
    FCtx.OfferOverlayCommands(true);
  }
  UpdatePointDefinitionImage();
  FCtx.Changed(CHViews);
  FCtx.SetModified();
}

// ------------------------------------------------------------------ fixers

const std::string& TDigitizeCommands::FixerPointName() const { return FCtx.PS->Overlay.FixerPointName; }

void TDigitizeCommands::ChooseFixerPoint(const std::string& PointName) {
  ChooseFixerPoint(PointName, FCtx.PS->Overlay.FixerTypeOf(PointName));
}

void TDigitizeCommands::ChooseFixerPoint(const std::string& PointName, EModeView FixerType) {
  const TCommandContext::TCommandScope scope(FCtx);
  if (FCtx.PS->State != EState::SStage) return;
  LeaveFixerMode();
  SetDigitizerCursor(EViewCursor::VCArrow);
  FCtx.PS->ModeView = EModeView::MVNormal;
  FCtx.PS->Overlay.ArmFixer(PointName, FixerType);
}

// The starters of the fixer table (StartPointFixerMode, StartToothFixerMode, StartGridReferenceFixerMode,
// StartMainReferenceFixerMode, StartReferenceFixerMode with AlignReferenceOverlay): the selector
// begins the fixer by the stage rules; the window shows what it began.
void TDigitizeCommands::StartFixerMode(const std::string& PointName, EModeView FixerType) {
  switch (FCtx.PS->Overlay.StartFixerMode(PointName, FixerType)) {
    case EFixerStart::FSNone: break;
    case EFixerStart::FSPoint:
      SetDigitizerCursor(EViewCursor::VCDigitizer);
      UpdatePointDefinitionImage();
      FCtx.Changed(CHMainView);
      break;
    case EFixerStart::FSLandmarks: SetDigitizerCursor(EViewCursor::VCDigitizer); break;
    case EFixerStart::FSOverlay:
      // The reference fixers start as an overlay: the picture moves, not a landmark.
      FCtx.OfferOverlayCommands(true);
      SetDigitizerCursor(EViewCursor::VCSizeAll);
      if (FixerType == EModeView::MVMainReferenceFixer && FCtx.PS->Group)
        FCtx.StandardDrawingSettings.ExcludeStructure(FCtx.PS->Group->Attribute("Id"));
      FView.SetSelectView(ESelectView::SVAll);
      FCtx.Changed(FCtx.PS->Overlay.JawOverlay != EJawOverlay::JONone ? CHViews : CHMainView);
      break;
  }
}

void TDigitizeCommands::OnViewFixer(EModeView Mode) {
  if (Mode != EModeView::MVFixer) {
    SetDigitizerCursor(EViewCursor::VCArrow);
    FCtx.PS->View.DropGuides();
  }
  if (!FCtx.PS->StatusText.empty()) FCtx.Status.ShowWarningText(FCtx.PS->StatusText);
  if (FCtx.PS->Sounds) FCtx.PS->Sounds->PlaySound("ding");
  // Only the stage, the simulations that start from it and the variables that read it can
  // change, and only its tracing and theirs are drawn anew.
  FCtx.Recompute->UpdateAfterDataSetEdit(FCtx.PS->CurrentStage());
  FCtx.ChangedStage(FCtx.PS->CurrentStage());
  FCtx.Changed(CHDataSetEditor);
  FCtx.SetModified();
}

void TDigitizeCommands::LeaveFixerMode() { FCtx.PS->Overlay.LeaveFixer(); }

// What the window shows of a fixer the selector has left, by whichever road it was left.
void TDigitizeCommands::OnFixerLeft(EModeView Mode, bool JawOverlay) {
  if (Mode == EModeView::MVReferenceFixer || Mode == EModeView::MVMainReferenceFixer) {
    FCtx.OfferOverlayCommands(false);
    if (JawOverlay) FCtx.Changed(CHJawView);
    FCtx.StandardDrawingSettings.ClearExcludeStructures();
    FView.SetSelectView(ESelectView::SVCurrent);
    FCtx.PS->ShowReferenceTracing = true;
  }
  UpdatePointDefinitionImage();
  SetDigitizerCursor(EViewCursor::VCArrow);
  FCtx.RequestDelayedRepaint();
}

void TDigitizeCommands::OnViewMeasureLength(double X1, double Y1, double X2, double Y2, double Length) {
  // The first report of a measuring drag shows its cursor, as a command would.
  if (FCtx.PS->View.Cursor != EViewCursor::VCMeasurement) {
    const TCommandContext::TCommandScope scope(FCtx);
    SetDigitizerCursor(EViewCursor::VCMeasurement);
  }
  double enlargement = 0;
  if (FCtx.PS->CurrentPicture) {
    try {
      enlargement = FCtx.PS->CurrentPicture->GetEnlargement();
    } catch (const EQuarnError&) {
    }
  }
  FCtx.Status.ShowMessageText(MeasureLengthText(X1, Y1, X2, Y2, Length, enlargement));
}
