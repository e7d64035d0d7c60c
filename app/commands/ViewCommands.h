#pragma once
// The view commands: the analysis view, the image view and which pictures it shows, and the
// drawing switches with their settings.

#include <string>
#include <string_view>
#include <vector>

#include "display/interaction/PatientSelector.h"

class TCommandDispatcher;
struct TCommandContext;
struct TSwitchState;

class TViewCommands {
public:
  explicit TViewCommands(TCommandContext& Ctx) : FCtx(Ctx) {}
  // The analysis views, the image views, the drawing switches and the picture choices.
  void Register(TCommandDispatcher& Dispatcher);

  void SelectAnalysisView(EAnalysisView View);
  void SelectImageView(EImageView View);
  void SetSelectView(ESelectView View);
  void ViewAnalysisActionExecute(EAnalysisView View);
  // A drawing switch (its command's name) turned the other way.
  void ViewShowActionExecute(std::string_view Name);
  // A drawing switch set, and the views it shows in repainted.
  void SetDrawingSwitch(std::string_view Name, bool Value);
  void ViewCurrentReferenceImageActionExecute(std::string_view Name);
  // The variable grid's columns for the analysis shown, refilled.
  void RefreshVariableGrid();
  // The view and digitizing switches and the face orientation taken from the settings (at
  // start-up and after the options dialog): a switch that differs from its setting runs its command.
  void ApplyViewSettings();
  // The drawing switches, the offset cranial reference and the simulated photo with their states.
  void AddSwitches(std::vector<TSwitchState>& Switches) const;

private:
  TCommandContext& FCtx;
  // The commands of the drawing switches, as the dispatcher has them.
  std::vector<std::string> FDrawingSwitches;
};
