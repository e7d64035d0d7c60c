#include "app/commands/ViewCommands.h"

#include <algorithm>
#include <exception>

#include "app/commands/ActionSet.h"
#include "app/commands/CommandContext.h"
#include "app/commands/Recomputation.h"
#include "app/logic/ActionStates.h"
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
  // The drawing switches. A switch's command turns its state; the check mark follows the state.
  FDrawingSwitches.clear();
  for (const auto& entry : FCtx.Actions.All()) {
    const std::string name = entry.first.toStdString();
    if (!FCtx.StandardDrawingSettings.SwitchOfAction(name)) continue;
    FDrawingSwitches.push_back(name);
    Dispatcher.On(name, [this, name] { ViewShowActionExecute(name); });
  }
  Dispatcher.On("OffsetCranialRefAction", [this] {
    bool& offset = FCtx.StandardDrawingSettings.ShowOffsetCranialRef;
    offset = !offset;
    SelectImageView(FCtx.PS->ImageView);
    FCtx.Changed(CHViews);
  });
  Dispatcher.On("ViewNoImagesAction", [this] {
    SelectImageView(EImageView::IVNoImage);
    FCtx.Changed(CHViews);
  });
  Dispatcher.On("ViewNoTracingsAction", [this] {
    FCtx.PS->TracingView =
        FCtx.PS->TracingView == ETracingView::TVNoTracing ? ETracingView::TVTracing : ETracingView::TVNoTracing;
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
                           "ViewShowReferenceImageAction"})
    Dispatcher.On(name, [this, name] { ViewCurrentReferenceImageActionExecute(name); });
  Dispatcher.On("MiscToggleImagesAction", [this] {
    // "Show Current Image" (or "Show Current Action") has its check mark exactly for the current picture.
    if (FCtx.PS->ImageView == EImageView::IVXray || FCtx.PS->ImageView == EImageView::IVPhoto)
      SetSelectView(FCtx.PS->SelectView == ESelectView::SVCurrent ? ESelectView::SVReference : ESelectView::SVCurrent);
    FCtx.Changed(CHMainViewPicture);
  });
  // SetMasterAlpha, a step each way: the current picture over the reference one.
  Dispatcher.On("MiscIncreaseAlphaAction", [this] {
    int& alpha = FCtx.PS->View.MasterAlpha;
    alpha = std::min(alpha + 10, 200);
    FCtx.Changed(CHMainViewPicture);
  });
  Dispatcher.On("MiscDecreaseAlphaAction", [this] {
    int& alpha = FCtx.PS->View.MasterAlpha;
    alpha = std::max(alpha - 10, 50);
    FCtx.Changed(CHMainViewPicture);
  });
  Dispatcher.On("ViewShowReferenceTracingAction", [this] {
    FCtx.PS->ShowReferenceTracing = !FCtx.PS->ShowReferenceTracing;
    FCtx.Changed(CHMainViewPicture);
  });
  Dispatcher.On("NSLHorizontalCorrectionAction", [this] {
    FCtx.PS->NSLHorizontalCorrection = !FCtx.PS->NSLHorizontalCorrection;
    SelectImageView(FCtx.PS->ImageView);
    FCtx.Changed(CHViews);
  });
  // The main view's world: a zoom step each way, the picture shown whole.
  Dispatcher.On("ViewZoomInAction", [this] {
    FCtx.PS->World.Main.ZoomIn();
    FCtx.Changed(CHMainViewPicture);
  });
  Dispatcher.On("ViewZoomOutAction", [this] {
    FCtx.PS->World.Main.ZoomOut();
    FCtx.Changed(CHMainViewPicture);
  });
  Dispatcher.On("ViewCenterPictureAction", [this] {
    CenterPicture(*FCtx.PS);
    FCtx.Changed(CHMainViewPicture);
  });
  Dispatcher.On("ViewSimulationImageAction", [this] {
    // The simulated photo on and off.
    bool& shown = FCtx.PS->View.ViewSimulationImage;
    shown = !shown;
    FCtx.Changed(CHMainView);
  });
}

void TViewCommands::AddSwitches(std::vector<TSwitchState>& Switches) const {
  for (const std::string& name : FDrawingSwitches)
    Switches.push_back({name, *FCtx.StandardDrawingSettings.SwitchOfAction(name)});
  Switches.push_back({"OffsetCranialRefAction", FCtx.StandardDrawingSettings.ShowOffsetCranialRef});
  Switches.push_back({"ViewSimulationImageAction", FCtx.PS->View.ViewSimulationImage});
}

void TViewCommands::SetSelectView(ESelectView View) { FCtx.PS->SelectView = View; }

void TViewCommands::ViewCurrentReferenceImageActionExecute(std::string_view Name) {
  const std::string_view name = Name;
  const bool xray = FCtx.PS->ImageView == EImageView::IVXray, photo = FCtx.PS->ImageView == EImageView::IVPhoto;
  if (name == "ViewShowReferenceImageAction" && (xray || photo)) SetSelectView(ESelectView::SVReference);
  else if (xray && name == "ViewShowXrayAndXrayImageAction") SetSelectView(ESelectView::SVAll);
  else if (xray && name == "ViewShowXrayCurrentImageAction") SetSelectView(ESelectView::SVCurrent);
  else if (photo && name == "ViewShowPhotoAndXrayImageAction") SetSelectView(ESelectView::SVAll);
  else if (photo && name == "ViewShowPhotoCurrentImageAction") SetSelectView(ESelectView::SVCurrent);
  // The pictures change; the tracings are drawn from their lists as they stand.
  FCtx.Changed(CHMainViewPicture);
}

void TViewCommands::ViewShowActionExecute(std::string_view Name) {
  if (const bool* sw = FCtx.StandardDrawingSettings.SwitchOfAction(Name)) SetDrawingSwitch(Name, !*sw);
}

void TViewCommands::SetDrawingSwitch(std::string_view Name, bool Value) {
  if (Name == "ViewShowFillAction") FCtx.PS->PreDigitizeShowFill = Value;
  FCtx.StandardDrawingSettings.ChangeSetting(Name, Value);
  SelectImageView(FCtx.PS->ImageView);
  FCtx.Changed(CHViews);
}

void TViewCommands::SelectImageView(EImageView View) {
  FCtx.PS->ImageView = View;
  // SetBackgroundColor of both views.
  FCtx.PS->View.BackgroundColor = View == EImageView::IVNoImage ? 0xFFFFFFFF : 0xFFBFBFBF;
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
  // The data-set editor marks the analysis in view and goes to its row.
  FCtx.Panels.ActiveCaption = FCtx.CurrentAnalysisName();
  if (FCtx.Panels.DataSetEditorShown) {
    FCtx.Panels.Focus = TEditorPanels::EFocus::DataSetEditor;
    try {
      if (IXMLStage stage = FCtx.PS->State == EState::SStage ? FCtx.PS->CurrentStage() : nullptr)
        if (IXMLNode analysis = stage->FindChild(FCtx.CurrentAnalysisName()))
          FCtx.SelectDataSetRow(analysis, true);
    } catch (const std::exception&) {
    }
  }
  FCtx.PS->DetermineInputPictures();
  const double sign = View == EAnalysisView::AVArticulator ? -1 : 1;
  SetMainSign(*FCtx.PS, sign);
  ResetMainWorld(*FCtx.PS);
  FCtx.Recompute->ApplyLateralRotation();
  FCtx.Changed(CHMainView);
  FCtx.Recompute->UpdateCurrentVariables();
}

void TViewCommands::ViewAnalysisActionExecute(EAnalysisView View) {
  SelectAnalysisView(View);
  FCtx.Changed(CHJawView);
}


void TViewCommands::RefreshVariableGrid() {
  // SetVariableDefs: the rows of the active set for the analysis in view.
  FCtx.Changed(CHVariableRows);
  FCtx.Recompute->RefreshVariableView(true);
}

// ------------------------------------------------------------------ the settings

void TViewCommands::ApplyViewSettings() {
  TDrawingSettings& ds = FCtx.StandardDrawingSettings;
  const struct {
    const char* Action;
    const char* Key;
    const bool& State;
  } rows[] = {
      {"ViewShowArchTeethMirrorsAction", "View.ShowXRayTeethMirrors", ds.ShowArchTeethMirrors},
      {"ViewShowFillAction", "View.ShowToothFill", ds.ShowFill},
      {"ViewShowArchPerimeterAction", "View.ShowArchPerimeter", ds.ShowArchPerimeter},
      {"ViewShowCurvesAction", "View.ShowCurves", ds.ShowCurves},
      {"ViewShowCurveHatchesAction", "View.ShowLandmarkHatches", ds.ShowCurveHatches},
      {"ViewLandmarkDefinitionImageAction", "View.ShowLandmarkDefinitionPicture", ds.ShowLandmarkDefinitionImage},
      {"NSLHorizontalCorrectionAction", "View.NSLHorizontalCorrection", FCtx.PS->NSLHorizontalCorrection},
      {"OffsetCranialRefAction", "View.OffsetCranialReference", ds.ShowOffsetCranialRef},
  };
  // ApplyBooleanSetting, a row each: a command whose switch differs from its setting turns it.
  for (const auto& row : rows)
    if (FCtx.Actions.Action(row.Action) && FCtx.Environment->GetBoolean(row.Key) != row.State)
      FCtx.Dispatcher.Run(row.Action, ECommandGroup::View);
  // The digitizing switches are the selector's data, set here as their commands set them: those
  // commands are Digitize's, a later group's.
  const struct {
    const char* Action;
    const char* Key;
    bool& State;
    unsigned Changes;
  } digitizing[] = {
      {"DigitizeStandardToothAction", "Digitize.StandardToothLength", FCtx.PS->StandardTooth, CHMainView},
      {"DigitizeAutoFocusLandmarkAction", "Digitize.AutoFocusLandmark", FCtx.PS->View.AutoFocusLandmark, CHNone},
  };
  for (const auto& row : digitizing)
    if (FCtx.Actions.Action(row.Action) && FCtx.Environment->GetBoolean(row.Key) != row.State) {
      row.State = !row.State;
      FCtx.Changed(row.Changes);
    }
  const std::string orientation = FCtx.Environment->GetPropertyText("View.FaceOrientation");
  if (orientation == "Right") FCtx.PS->FaceOrientation = EFaceOrientation::FORight;
  else if (orientation == "Left") FCtx.PS->FaceOrientation = EFaceOrientation::FOLeft;
}
