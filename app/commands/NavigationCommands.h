#pragma once
// The data-set navigation: the stage and simulation commands with their check marks, the forced
// variants, the data-set combo, the current data set and the display reset before a file is
// opened.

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

  // One command and one combo entry per stage, then per simulation; the first stage current.
  void SetDataSets();
  // Every data-set command hidden and unchecked, the combo emptied, the data-set editor hidden.
  void ClearDataSetCommands();
  void SetStageCommands();
  void SetSimulationCommands();
  // The data set's command shown and unchecked, its combo entry appended when missing; the
  // data set hidden. A new stage (CopyFromStage1) takes stage 1's RUS stages and teeth.
  void AddStageCommand(const IXMLStage& Stage, bool CopyFromStage1);
  void AddSimulationCommand(const IXMLSimulation& Simulation);
  void BindDataSetEditor(const IXMLNode& DataSet);
  // Makes the data set visible and current (its command checked, its combo entry chosen) and
  // enters its state; Refresh binds the editor, recomputes the current variables and repaints.
  void SelectStage(const IXMLStage& Stage, bool Refresh);
  void SelectSimulation(const IXMLSimulation& Simulation, bool Refresh);
  // Hides the data set; when it was current, the first visible one takes its place.
  void HideStage(const IXMLStage& Stage);
  void HideSimulation(const IXMLSimulation& Simulation);
  // The visible stage with the lowest number, else the visible simulation with the lowest
  // number, becomes current; none visible: no current data set, the data state.
  void SelectFirstVisibleDataSet();
  void ResetDisplays();
  // The commands: Stage1 .. Stage9 (No) after their check mark changed, the forced variants, and
  // the combo's choice.
  void StageActionExecute(int No);
  void SimulationActionExecute(int No);
  void ForceStageActionExecute(int No);
  void ForceSimulationActionExecute(int No);
  void ActiveDatasetComboSelect();

private:
  TCommandContext& FCtx;
  IWindowServices& FWindow;
  TViewCommands& FView;
};
