// The Statistics menu's commands and the group tree.
#include "app/commands/StatisticsCommands.h"

#include <filesystem>

#include "app/commands/CommandContext.h"
#include "app/commands/OpenPatient.h"
#include "app/commands/PatientPreparation.h"
#include "app/commands/StatisticsMode.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/ActionStates.h"
#include "app/logic/StatusLine.h"
#include "display/interaction/History.h"
#include "exchange/Statistics.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/XMLTSchema.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* MeanFileFilter = "Quarn4 file (*.q4xd)";

}  // namespace

TStatistics* TStatisticsCommands::Statistics() const { return FStatisticsMode.Group(); }

void TStatisticsCommands::Register(TCommandDispatcher& Dispatcher) {
  Dispatcher.On("StatisticsNewAction", [this] { StatisticsNewActionExecute(); });
  Dispatcher.On("StatisticsOpenAction", [this] { StatisticsOpenActionExecute(); });
  Dispatcher.On("StatisticsSaveAction", [this] { FStatisticsMode.SaveGroup(); });
  Dispatcher.On("StatisticsSaveAsAction", [this] { FStatisticsMode.SaveGroupAs(); });
  Dispatcher.On("StatisticsMeanPatientSaveAction", [this] { StatisticsMeanPatientSaveActionExecute(); });
  Dispatcher.On("StatisticsAddPatientsAction", [this] { StatisticsAddPatientsActionExecute(); });
  // The option items turn their options; the group commands read them.
  for (auto [option, state] : {std::pair{"StatisticsStageOneOnlyAction", &FStageOneOnly},
                               std::pair{"StatisticsShortDataSetAction", &FShortDataSet},
                               std::pair{"StatisticsMergeMeanStagesAction", &FMergeMeanStages}})
    Dispatcher.On(option, [state = state] { *state = !*state; });
}

void TStatisticsCommands::AddSwitches(std::vector<TSwitchState>& Switches) const {
  Switches.push_back({"StatisticsStageOneOnlyAction", FStageOneOnly});
  Switches.push_back({"StatisticsShortDataSetAction", FShortDataSet});
  Switches.push_back({"StatisticsMergeMeanStagesAction", FMergeMeanStages});
}

void TStatisticsCommands::CopyStatisticsOptions(bool WithShortDataSet, TStatistics& Group) const {
  Group.StageMerge = FMergeMeanStages;
  Group.StageOneOnly = FStageOneOnly;
  if (WithShortDataSet) Group.ShortDataSet = FShortDataSet;
}

void TStatisticsCommands::ComputeMean(TStatistics& Group) {
  FCtx.Status.ShowMessageText("Calculating mean...");
  const TPatientReferences references = FCtx.PatientReferences();
  Group.CreateMean(*FCtx.PatientSchema);
  Group.CalculateMean(*FCtx.PatientSchema, references.Regimens, FCtx.PredefinedStructures);
}

void TStatisticsCommands::LoadPatients(TStatistics& Group) {
  const std::unique_ptr<IProgressReport> progress = FCtx.Progress ? FCtx.Progress() : nullptr;
  Group.LoadPatients(FCtx.PatientReferences(), [&progress](std::size_t Done, std::size_t Total) {
    if (progress) progress->Report(Done, Total);
  });
}

void TStatisticsCommands::ShowMeanPatient(const std::string& Text) {
  FCtx.Changed(CHGroupTree);
  FPreparation.ShowGroupMean(Text);
}

void TStatisticsCommands::StatisticsNewActionExecute() {
  if (!FCtx.MayEndDigitizing()) return;
  if (FStatisticsMode.QuerySaveChangesBeforeStop()) return;
  if (FCtx.PS->State == EState::SDigitize) FOpenPatient.ForceDigitizeStop();
  FPreparation.ShowNewPatient();
  FCtx.PS->History.Clear();
  FStatisticsMode.EnterStatisticsMode(std::make_unique<TStatistics>(std::string()));
  CopyStatisticsOptions(true, *FStatisticsMode.Group());
  FStatisticsMode.Group()->CreateMean(*FCtx.PatientSchema);
  ShowMeanPatient("");
  FCtx.Changed(CHCaption);
}

void TStatisticsCommands::StatisticsOpenActionExecute() {
  if (!FCtx.MayEndDigitizing()) return;
  if (FStatisticsMode.QuerySaveChangesBeforeStop()) return;
  const QString folder = QString::fromStdString(FCtx.Environment->GetPropertyText("Data.KorviPath"));
  const QString chosen =
      FCtx.Prompt.GetOpenFileName(QStringLiteral("Open Statistics File"), folder, QString::fromLatin1(StatisticsFileFilter));
  if (chosen.isEmpty()) return;
  const std::string file = chosen.toStdString();
  const auto busy = FCtx.BusyCursor();
  // The group is read, loaded and averaged whole before the window lets go of its patient: a
  // file that fails leaves the window as it was.
  auto group = std::make_unique<TStatistics>(file);
  CopyStatisticsOptions(true, *group);
  try {
    group->ReadFile(file);
    FCtx.Status.ShowMessageText("Loading patients...");
    LoadPatients(*group);
    ComputeMean(*group);
  } catch (...) {
    FCtx.Status.ShowMessageText("");
    throw;
  }
  if (FCtx.PS->State == EState::SDigitize) FOpenPatient.ForceDigitizeStop();
  FPreparation.ShowNewPatient();
  FCtx.PS->History.Clear();
  FStatisticsMode.EnterStatisticsMode(std::move(group));
  ShowMeanPatient("");
  FCtx.Changed(CHCaption);
  FCtx.Status.ShowMessageText("");
  FCtx.Status.ShowHintText("Statistics file \"" + file + "\" loaded");
  FCtx.Panels.Focus = TEditorPanels::EFocus::GroupTree;
}

void TStatisticsCommands::StatisticsMeanPatientSaveActionExecute() {
  TStatistics* group = FStatisticsMode.Group();
  if (!group || !group->MeanPatient) return;
  std::string start = group->MeanPatientFilename;
  if (start.empty() && !group->Filename.empty())
    start = fs::path(group->Filename).replace_extension(".q4xd").string();
  if (start.empty()) start = FCtx.Environment->GetPropertyText("Data.KorviPath");
  const QString chosen = GetSaveFileNameWithSuffix(FCtx.Prompt, QStringLiteral("Mean Patient Save"), QString::fromStdString(start),
                                                   QString::fromLatin1(MeanFileFilter), {QStringLiteral(".q4xd")});
  if (chosen.isEmpty()) return;
  const std::string file = chosen.toStdString();
  if (!FOpenPatient.WritePatientFile(file)) return;
  group->MeanPatientFilename = FCtx.PS->Filename;
  FCtx.Status.ShowHintText("Mean file \"" + FCtx.PS->Filename + "\" saved");
}

void TStatisticsCommands::StatisticsAddPatientsActionExecute() {
  TStatistics* group = FStatisticsMode.Group();
  if (!group) return;
  const QString folder = QString::fromStdString(FCtx.Environment->GetPropertyText("Data.KorviPath"));
  const QStringList chosen =
      FCtx.Prompt.GetOpenFileNames(QStringLiteral("Add Patients"), folder, QString::fromLatin1(MeanFileFilter));
  if (chosen.isEmpty()) return;
  std::vector<std::string> files;
  for (const QString& file : chosen) files.push_back(file.toStdString());
  const std::size_t before = group->Patients.size();
  const bool wasModified = group->Modified;
  const std::vector<std::string> listed = group->AddPatients(files);
  if (!listed.empty()) {
    QString text = QStringLiteral("Already in the group, not added again:");
    for (const std::string& file : listed) text += QLatin1Char('\n') + QString::fromStdString(file);
    FCtx.Prompt.ShowInformation(text);
  }
  if (group->Patients.size() == before) return;
  FCtx.Status.ShowMessageText("Loading patients...");
  try {
    LoadPatients(*group);
  } catch (...) {
    // A file that cannot be loaded joins nothing: the group stays as it was before the command.
    group->RemovePatientsFrom(before);
    group->Modified = wasModified;
    FCtx.Status.ShowMessageText("");
    throw;
  }
  CopyStatisticsOptions(false, *group);
  // The window lets go of the old mean before CreateMean frees it; what CalculateMean built is
  // shown even when it stops on a member's value.
  if (FCtx.PS->Patient) FCtx.PS->Patient->Clean();
  FCtx.PS->Patient = nullptr;
  try {
    ComputeMean(*group);
  } catch (...) {
    if (group->MeanPatient) ShowMeanPatient("");
    FCtx.Status.ShowMessageText("");
    throw;
  }
  ShowMeanPatient("");
  FCtx.Status.ShowMessageText("");
  group->Modified = true;
  FCtx.Changed(CHCaption);
}

void TStatisticsCommands::StatisticsTreeViewClick() { FCtx.Changed(CHMainView); }
