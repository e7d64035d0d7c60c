#pragma once
// The data-set navigation: the stage and simulation commands with their check marks, the forced
// variants, the data-set combo, the current data set and the display reset before a file is
// opened. The commands and the data-set list follow the patient's data sets (the window shows
// them after the command).

#include <string>

#include "model/XMLForward.h"

class IWindowServices;
class TCommandDispatcher;
class TViewCommands;
struct TCommandContext;

class TNavigationCommands {
public:
  TNavigationCommands(TCommandContext& Ctx, IWindowServices& Window, TViewCommands& View)
      : FCtx(Ctx), FWindow(Window), FView(View) {}
  // Stage1 .. Stage9, Simulation1 .. Simulation9 and their forced variants.
  void Register(TCommandDispatcher& Dispatcher);

  // Every data set hidden, the first stage current.
  void SetDataSets();
  // The data-set editor emptied and hidden.
  void ClearDataSetCommands();
  // SetStageCommands and SetSimulationCommands: every data set of the kind gets its command, in
  // document order; of the stages the first is made current first (and hidden with the others).
  void SetDataSetCommands(EDataSetKind Kind);
  // AddStageCommand and AddSimulationCommand: the data set hidden, its list sorted (its command and
  // list entry follow). A new stage (CopyFromStage1) takes stage 1's RUS stages and teeth; a
  // simulation marks the patient modified (not while loading).
  void AddDataSetCommand(const IXMLDataSet& DataSet, bool CopyFromStage1);
  void BindDataSetEditor(const IXMLNode& DataSet);
  // SelectStage and SelectSimulation: makes the data set visible and current (its command checked,
  // its list entry chosen) and enters its state; Refresh binds the editor and repaints, and for a
  // stage recomputes the current variables (a simulation's callers do that). A stage also brings
  // its regimen.
  void SelectDataSet(const IXMLDataSet& DataSet, bool Refresh);
  // HideStage and HideSimulation: hides the data set; when it was current, the first visible one
  // takes its place.
  void HideDataSet(const IXMLDataSet& DataSet);
  // The visible stage with the lowest number, else the visible simulation with the lowest
  // number, becomes current; none visible: no current data set, the data state.
  void SelectFirstVisibleDataSet();
  void ResetDisplays();
  // The commands: Stage1 .. Stage9 and Simulation1 .. Simulation9 (their mark toggled, it showed
  // the data set shown: a shown one is hidden, a hidden one shown and current), the forced
  // variants (current whatever the mark; nothing while digitizing) and the list's choice (the
  // identifier chosen). A null data set (no such number) does nothing.
  void DataSetActionExecute(const IXMLDataSet& DataSet);
  // ForceStageActionExecute and ForceSimulationActionExecute, with the data set of the number.
  void ForceDataSetActionExecute(const IXMLDataSet& DataSet);
  void ActiveDatasetComboSelect(const std::string& Identifier);

private:
  TCommandContext& FCtx;
  IWindowServices& FWindow;
  TViewCommands& FView;
};
