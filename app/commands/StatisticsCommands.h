#pragma once
// The Statistics menu: a group of patients (a statistics file) with its mean shown as the
// window's patient, and the group tree whose selection decides what the main view draws.

#include <memory>
#include <string>
#include <vector>

class TCommandDispatcher;
class TDigitizeCommands;
class TFileCommands;
class TStatistics;
struct TCommandContext;
struct TSwitchState;

class TStatisticsCommands {
public:
  TStatisticsCommands(TCommandContext& Ctx, TDigitizeCommands& Digitize, TFileCommands& Files);
  ~TStatisticsCommands();
  TStatisticsCommands(const TStatisticsCommands&) = delete;
  TStatisticsCommands& operator=(const TStatisticsCommands&) = delete;
  // The menu's commands and options, and the group tree's selection and hints.
  void Register(TCommandDispatcher& Dispatcher);

  void EnterStatisticsMode();
  // Leaves the mode and releases the group with its members' documents.
  void LeaveStatisticsMode();
  void StatisticsNewActionExecute();
  void StatisticsOpenActionExecute();
  // False when nothing was written (Save As cancelled).
  bool StatisticsSaveActionExecute();
  bool StatisticsSaveAsActionExecute();
  void StatisticsMeanPatientSaveActionExecute();
  void StatisticsAddPatientsActionExecute();
  // Applies the group tree's selection to what the main view draws.
  void StatisticsTreeViewClick();
  // The open group; null outside statistics mode.
  TStatistics* Statistics() const { return FStatistics.get(); }
  // The menu's options with their states.
  void AddSwitches(std::vector<TSwitchState>& Switches) const;

private:
  void CopyStatisticsOptions(bool WithShortDataSet, TStatistics& Group) const;
  void ComputeMean(TStatistics& Group);
  void ShowMeanPatient(const std::string& Text);
  void SetEditorsReadOnly(bool ReadOnly);
  void ConnectStatisticsTree();

  TCommandContext& FCtx;
  TDigitizeCommands& FDigitize;
  TFileCommands& FFiles;
  std::unique_ptr<TStatistics> FStatistics;
  bool FApplyingTreeSelection = false;
  // The options the group commands read: New and Open all three, Add Patients the stage options.
  bool FStageOneOnly = false;
  bool FShortDataSet = false;
  bool FMergeMeanStages = false;
};
