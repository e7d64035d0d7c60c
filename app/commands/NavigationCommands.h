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
  void SetStageCommands();
  void SetSimulationCommands();
  // The data set hidden, its list sorted (its command and list entry follow). A new stage
  // (CopyFromStage1) takes stage 1's RUS stages and teeth.
  void AddStageCommand(const IXMLStage& Stage, bool CopyFromStage1);
  void AddSimulationCommand(const IXMLSimulation& Simulation);
  void BindDataSetEditor(const IXMLNode& DataSet);
  // Makes the data set visible and current (its command checked, its list entry chosen) and
  // enters its state; Refresh binds the editor, recomputes the current variables and repaints.
  void SelectStage(const IXMLStage& Stage, bool Refresh);
  void SelectSimulation(const IXMLSimulation& Simulation, bool Refresh);
  void SelectDataSet(const IXMLDataSet& DataSet, bool Refresh);
  // Hides the data set; when it was current, the first visible one takes its place.
  void HideStage(const IXMLStage& Stage);
  void HideSimulation(const IXMLSimulation& Simulation);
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
  void ForceDataSetActionExecute(const IXMLDataSet& DataSet);
  void ForceStageActionExecute(int No);
  void ForceSimulationActionExecute(int No);
  void ActiveDatasetComboSelect(const std::string& Identifier);

private:
  TCommandContext& FCtx;
  IWindowServices& FWindow;
  TViewCommands& FView;
};
