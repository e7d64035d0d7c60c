#pragma once
// The Statistics menu: a group of patients (a statistics file) with its mean shown as the
// window's patient, and the group tree whose selection decides what the main view draws.

#include <string>
#include <vector>

class TCommandDispatcher;
class TOpenPatient;
class TPatientPreparation;
class TStatisticsMode;
class TStatistics;
struct TCommandContext;
struct TSwitchState;

class TStatisticsCommands {
public:
  TStatisticsCommands(TCommandContext& Ctx, TOpenPatient& OpenPatient, TStatisticsMode& StatisticsMode,
                      TPatientPreparation& Preparation)
      : FCtx(Ctx), FOpenPatient(OpenPatient), FStatisticsMode(StatisticsMode), FPreparation(Preparation) {}
  // The menu's commands and options. Save and Save As are statistics mode's.
  void Register(TCommandDispatcher& Dispatcher);

  void StatisticsNewActionExecute();
  void StatisticsOpenActionExecute();
  void StatisticsMeanPatientSaveActionExecute();
  void StatisticsAddPatientsActionExecute();
  // After the window gave the group tree's selection to the group (the members shown): the main
  // view draws what it chose.
  void StatisticsTreeViewClick();
  // The open group; null outside statistics mode.
  TStatistics* Statistics() const;
  // The menu's options with their states.
  void AddSwitches(std::vector<TSwitchState>& Switches) const;

private:
  void CopyStatisticsOptions(bool WithShortDataSet, TStatistics& Group) const;
  void ComputeMean(TStatistics& Group);
  // The members without a document loaded, with a progress bar when it takes a while.
  void LoadPatients(TStatistics& Group);
  void ShowMeanPatient(const std::string& Text);

  TCommandContext& FCtx;
  TOpenPatient& FOpenPatient;
  TStatisticsMode& FStatisticsMode;
  TPatientPreparation& FPreparation;
  // The options the group commands read: New and Open all three, Add Patients the stage options.
  bool FStageOneOnly = false;
  bool FShortDataSet = false;
  bool FMergeMeanStages = false;
};
