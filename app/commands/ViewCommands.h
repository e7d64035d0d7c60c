#pragma once
// The view commands: the analysis view, the image view and which pictures it shows, and the
// drawing switches with their settings.

#include "display/interaction/PatientSelector.h"

class QAction;
class TCommandDispatcher;
struct TCommandContext;

class TViewCommands {
public:
  explicit TViewCommands(TCommandContext& Ctx) : FCtx(Ctx) {}
  // The analysis views, the image views, the drawing switches and the picture choices.
  void Register(TCommandDispatcher& Dispatcher);

  void SelectAnalysisView(EAnalysisView View);
  void SelectImageView(EImageView View);
  void SetSelectView(ESelectView View);
  void ViewAnalysisActionExecute(EAnalysisView View);
  // The state behind a switch's check mark follows it, and the views it shows in are repainted.
  void ViewShowActionExecute(QAction* Sender);
  void ViewCurrentReferenceImageActionExecute(QAction* Sender);
  // The variable grid's columns for the analysis shown, refilled.
  void RefreshVariableGrid();
  // The view and digitizing switches and the face orientation taken from the settings (at
  // start-up and after the options dialog).
  void ApplyViewSettings();

private:
  // A switch whose check mark differs from its setting gets it, and its command runs.
  void ApplyBooleanSetting(QAction* Action, const char* Key);

  TCommandContext& FCtx;
};
