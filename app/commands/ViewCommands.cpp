#include "app/commands/ViewCommands.h"

#include <QAction>
#include <algorithm>
#include <exception>

#include "app/commands/ActionSet.h"
#include "app/commands/CommandContext.h"
#include "app/commands/Recomputation.h"
#include "app/editors/PropertyEditor.h"
#include "app/editors/VariableGrid.h"
#include "app/logic/ActionStates.h"
#include "display/views/JawView.h"
#include "display/views/MainView.h"
#include "model/Environment.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"

void TViewCommands::Register(TCommandDispatcher& Dispatcher) {
  const EAnalysisView views[] = {EAnalysisView::AVLateral, EAnalysisView::AVFrontal, EAnalysisView::AVUpperArch,
                                 EAnalysisView::AVLowerArch, EAnalysisView::AVArticulator};
  for (std::size_t i = 0; i < AnalysisViewActions().size(); ++i)
    Dispatcher.On(AnalysisViewActions()[i], [this, view = views[i]] {
      ViewAnalysisActionExecute(view);
    });
  // The drawing switches.
  for (const auto& [name, action] : FCtx.Actions.All())
    if (FCtx.StandardDrawingSettings.SwitchOfAction(name.toStdString()))
      Dispatcher.On(name.toStdString(), [this, action = action] { ViewShowActionExecute(action); });
  Dispatcher.On("OffsetCranialRefAction", [this] {
    FCtx.StandardDrawingSettings.ShowOffsetCranialRef = FCtx.Actions.Action("OffsetCranialRefAction")->isChecked();
    SelectImageView(FCtx.PS->ImageView);
    FCtx.Changed(CHViews);
  });
  Dispatcher.On("ViewNoImagesAction", [this] {
    SelectImageView(EImageView::IVNoImage);
    FCtx.Changed(CHViews);
  });
  Dispatcher.On("ViewNoTracingsAction", [this] {
    FCtx.PS->TracingView =
        FCtx.Actions.Action("ViewNoTracingsAction")->isChecked() ? ETracingView::TVNoTracing : ETracingView::TVTracing;
    FCtx.Changed(CHMainViewPicture);
  });
  Dispatcher.On("ViewXrayAction", [this] {
    SelectImageView(EImageView::IVXray);
    FCtx.OfferOverlayCommands(FCtx.PS->IsOverlay);
    SetSelectView(FCtx.PS->IsOverlay ? ESelectView::SVAll : ESelectView::SVCurrent);
    FCtx.Changed(CHViews);
  });
  Dispatcher.On("ViewPhotoAction", [this] {
    SelectImageView(EImageView::IVPhoto);
    FCtx.OfferOverlayCommands(true);
    SetSelectView(ESelectView::SVCurrent);
    FCtx.Changed(CHViews);
  });
  Dispatcher.On("ViewModelAction", [this] {
    SelectImageView(EImageView::IVModel);
    SetSelectView(ESelectView::SVCurrent);
    if (!FCtx.PS->IsOverlay) FCtx.OfferOverlayCommands(false);
    FCtx.Changed(CHViews);
  });
  for (const char* name : {"ViewShowXrayAndXrayImageAction", "ViewShowXrayCurrentImageAction",
                           "ViewShowPhotoAndXrayImageAction", "ViewShowPhotoCurrentImageAction",
                           "ViewShowReferenceImageAction"}) {
    QAction* action = FCtx.Actions.Action(name);
    Dispatcher.On(name, [this, action] { ViewCurrentReferenceImageActionExecute(action); });
  }
  Dispatcher.On("MiscToggleImagesAction", [this] {
    // "Show Current Image" (or "Show Current Action") has its check mark exactly for the current picture.
    if (FCtx.PS->ImageView == EImageView::IVXray || FCtx.PS->ImageView == EImageView::IVPhoto)
      SetSelectView(FCtx.PS->SelectView == ESelectView::SVCurrent ? ESelectView::SVReference : ESelectView::SVCurrent);
    FCtx.Changed(CHMainViewPicture);
  });
  Dispatcher.On("MiscIncreaseAlphaAction", [this] {
    FCtx.MainView->SetMasterAlpha(std::min(FCtx.MainView->MasterAlpha() + 10, 200));
    FCtx.MainView->RepaintFast();
  });
  Dispatcher.On("MiscDecreaseAlphaAction", [this] {
    FCtx.MainView->SetMasterAlpha(std::max(FCtx.MainView->MasterAlpha() - 10, 50));
    FCtx.MainView->RepaintFast();
  });
  Dispatcher.On("ViewShowReferenceTracingAction", [this] {
    FCtx.PS->ShowReferenceTracing = FCtx.Actions.Action("ViewShowReferenceTracingAction")->isChecked();
    FCtx.Changed(CHMainViewPicture);
  });
  Dispatcher.On("NSLHorizontalCorrectionAction", [this] {
    FCtx.PS->NSLHorizontalCorrection = FCtx.Actions.Action("NSLHorizontalCorrectionAction")->isChecked();
    SelectImageView(FCtx.PS->ImageView);
    FCtx.Changed(CHViews);
  });
}

void TViewCommands::SetSelectView(ESelectView View) { FCtx.PS->SelectView = View; }

void TViewCommands::ViewCurrentReferenceImageActionExecute(QAction* Sender) {
  const QString name = Sender->objectName();
  const bool xray = FCtx.PS->ImageView == EImageView::IVXray, photo = FCtx.PS->ImageView == EImageView::IVPhoto;
  if (name == "ViewShowReferenceImageAction" && (xray || photo)) SetSelectView(ESelectView::SVReference);
  else if (xray && name == "ViewShowXrayAndXrayImageAction") SetSelectView(ESelectView::SVAll);
  else if (xray && name == "ViewShowXrayCurrentImageAction") SetSelectView(ESelectView::SVCurrent);
  else if (photo && name == "ViewShowPhotoAndXrayImageAction") SetSelectView(ESelectView::SVAll);
  else if (photo && name == "ViewShowPhotoCurrentImageAction") SetSelectView(ESelectView::SVCurrent);
  // The pictures change; the tracings are drawn from their lists as they stand.
  FCtx.Changed(CHMainViewPicture);
}

void TViewCommands::ViewShowActionExecute(QAction* Sender) {
  const bool value = Sender->isChecked();
  if (Sender->objectName() == "ViewShowFillAction") FCtx.PS->PreDigitizeShowFill = value;
  FCtx.StandardDrawingSettings.ChangeSetting(Sender->objectName().toStdString(), value);
  SelectImageView(FCtx.PS->ImageView);
  FCtx.Changed(CHViews);
}

void TViewCommands::SelectImageView(EImageView View) {
  FCtx.PS->ImageView = View;
  const TColor32 background = View == EImageView::IVNoImage ? 0xFFFFFFFF : 0xFFBFBFBF;
  FCtx.MainView->SetBackgroundColor(background);
  FCtx.JawView->SetBackgroundColor(background);
  TDrawingSettings& ds = FCtx.StandardDrawingSettings;
  if (View == EImageView::IVXray) {
    ds.ShowXrayContour = true;
    ds.ShowXrayContourShadow = false;
    ds.ShowPhotoContour = false;
    ds.ShowPhotoContourShadow = ds.ShowContourShadow;
  } else if (View == EImageView::IVPhoto) {
    ds.ShowPhotoContour = true;
    ds.ShowPhotoContourShadow = false;
    ds.ShowXrayContour = false;
    ds.ShowXrayContourShadow = ds.ShowContourShadow;
  }
  FCtx.PS->DetermineInputPictures();
}

void TViewCommands::SelectAnalysisView(EAnalysisView View) {
  FCtx.PS->AnalysisView = View;
  switch (View) {
    case EAnalysisView::AVLateral:
    case EAnalysisView::AVFrontal: SelectImageView(EImageView::IVXray); break;
    case EAnalysisView::AVUpperArch:
    case EAnalysisView::AVLowerArch: SelectImageView(EImageView::IVModel); break;
    case EAnalysisView::AVArticulator: SelectImageView(EImageView::IVNoImage); break;
  }
  RefreshVariableGrid();
  FCtx.MainView->ViewSimulationImage = FCtx.Actions.Action("ViewSimulationImageAction")->isChecked();
  // The data-set editor marks the analysis in view and goes to its row.
  FCtx.DataSetEditor->SetActiveCaption(FCtx.CurrentAnalysisName());
  if (FCtx.DataSetEditor->isVisible()) {
    FCtx.DataSetEditor->setFocus();
    try {
      if (IXMLStage stage = FCtx.PS->State == EState::SStage ? FCtx.PS->CurrentStage() : nullptr)
        if (IXMLNode analysis = stage->FindChild(FCtx.CurrentAnalysisName())) FCtx.DataSetEditor->SelectNode(analysis);
    } catch (const std::exception&) {
    }
  }
  FCtx.PS->DetermineInputPictures();
  const double sign = View == EAnalysisView::AVArticulator ? -1 : 1;
  FCtx.MainView->SetSignX(sign);
  FCtx.MainView->SetSignY(sign);
  FCtx.MainView->ResetWorld();
  FCtx.Recompute->ApplyLateralRotation();
  FCtx.Changed(CHMainView);
  FCtx.Recompute->UpdateCurrentVariables();
}

void TViewCommands::ViewAnalysisActionExecute(EAnalysisView View) {
  SelectAnalysisView(View);
  FCtx.Changed(CHJawView);
}


void TViewCommands::RefreshVariableGrid() {
  FCtx.VariableView->SetVariableDefs(FCtx.VariableDefinitions ? FCtx.VariableDefinitions->GetVariableDefs(FCtx.CurrentAnalysisName())
                                                      : nullptr);
  FCtx.Recompute->RefreshVariableView(true);
}

// ------------------------------------------------------------------ the settings

void TViewCommands::ApplyBooleanSetting(QAction* Action, const char* Key) {
  if (!Action) return;
  const bool value = FCtx.Environment->GetBoolean(Key);
  if (Action->isChecked() == value) return;
  Action->setChecked(value);
  FCtx.Dispatcher.Run(Action->objectName().toStdString());
}

void TViewCommands::ApplyViewSettings() {
  const std::pair<const char*, const char*> rows[] = {
      {"ViewShowArchTeethMirrorsAction", "View.ShowXRayTeethMirrors"},
      {"ViewShowFillAction", "View.ShowToothFill"},
      {"ViewShowArchPerimeterAction", "View.ShowArchPerimeter"},
      {"ViewShowCurvesAction", "View.ShowCurves"},
      {"ViewShowCurveHatchesAction", "View.ShowLandmarkHatches"},
      {"ViewLandmarkDefinitionImageAction", "View.ShowLandmarkDefinitionPicture"},
      {"NSLHorizontalCorrectionAction", "View.NSLHorizontalCorrection"},
      {"OffsetCranialRefAction", "View.OffsetCranialReference"},
      {"DigitizeStandardToothAction", "Digitize.StandardToothLength"},
      {"DigitizeAutoFocusLandmarkAction", "Digitize.AutoFocusLandmark"},
  };
  for (const auto& [action, key] : rows) ApplyBooleanSetting(FCtx.Actions.Action(action), key);
  const std::string orientation = FCtx.Environment->GetPropertyText("View.FaceOrientation");
  if (orientation == "Right") FCtx.PS->FaceOrientation = EFaceOrientation::FORight;
  else if (orientation == "Left") FCtx.PS->FaceOrientation = EFaceOrientation::FOLeft;
}
