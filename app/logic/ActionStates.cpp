#include "app/logic/ActionStates.h"

#include <algorithm>
#include <array>
#include <exception>

#include "display/drawing/StatisticsGroup.h"
#include "display/interaction/History.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

const std::vector<std::string_view>& AnalysisViewActions() {
  static const std::vector<std::string_view> names = {"ViewLateralAction", "ViewFrontalAction",
                                                      "ViewUpperArchAction", "ViewLowerArchAction",
                                                      "ViewArticulatorAction"};
  return names;
}

const std::vector<std::string_view>& StageActions() {
  static const std::vector<std::string_view> names = {"Stage1Action", "Stage2Action", "Stage3Action",
                                                      "Stage4Action", "Stage5Action", "Stage6Action",
                                                      "Stage7Action", "Stage8Action", "Stage9Action"};
  return names;
}

const std::vector<std::string_view>& SimulationActions() {
  static const std::vector<std::string_view> names = {
      "Simulation1Action", "Simulation2Action", "Simulation3Action", "Simulation4Action", "Simulation5Action",
      "Simulation6Action", "Simulation7Action", "Simulation8Action", "Simulation9Action"};
  return names;
}

namespace {

using TStates = std::vector<TActionState>;

const std::string kStatisticsWhy = "not while a statistics group is shown";

void Enabled(TStates& States, std::string_view Name, bool Value) { States.push_back({Name, Value, {}, {}, {}}); }
// Enabled and visible together.
void Available(TStates& States, std::string_view Name, bool Value) { States.push_back({Name, Value, Value, {}, {}}); }
void Checked(TStates& States, std::string_view Name, bool Value) { States.push_back({Name, {}, {}, Value, {}}); }

// The commands of the state sets and of digitizing.
void CommandStates(TStates& States, const TActionSituation& S) {
  const bool data = S.State == EState::SData;
  const bool stage = S.State == EState::SStage;
  const bool simulation = S.State == EState::SSimulation;
  const bool digitizing = S.State == EState::SDigitize;
  for (std::string_view name : {"FileSaveAction", "FileSaveAsAction", "ActiveDatasetCombo"})
    Enabled(States, name, !digitizing);
  {
    // The members' files are the group's; the mean has none of its own.
    const bool enabled = !digitizing && !S.Statistics;
    States.push_back({"FileConsolidateAction", enabled, {}, {}, S.Statistics ? kStatisticsWhy : std::string()});
  }
  Enabled(States, "DigitizeStopAction", digitizing);
  Enabled(States, "DigitizeSkipAction", digitizing && S.CanSkip);
  Enabled(States, "DigitizeDeleteAction", digitizing && S.CanDelete);
  // A pending reference fixer lays its reference over in the stage state.
  Enabled(States, "DigitizeAcceptReferenceAction", S.Overlay && (digitizing || stage));
  {
    const bool enabled =
        stage && !S.Statistics && S.AnalysisView != EAnalysisView::AVArticulator && S.CanDigitizePicture;
    States.push_back({"DigitizeStartAction", enabled, {}, {},
                      enabled ? std::string() : S.Statistics ? kStatisticsWhy : S.StartRefusal});
  }
  Enabled(States, "FileExportAction", !data);
  Enabled(States, "FilePrintAction", !data && S.PrinterAvailable);
  {
    // The greyed command says why, as nothing else would.
    const bool enabled = !digitizing && !S.Statistics && S.CanAddStage;
    std::string why = digitizing     ? "stop digitizing first"
                      : S.Statistics ? kStatisticsWhy
                                     : S.StageAddRefusal;
    States.push_back({"StageAddAction", enabled, {}, {}, enabled ? std::string() : std::move(why)});
  }
  // The mean is computed from its members: no command changes what it holds.
  const auto ofPatient = [&](std::string_view Name, bool Enabled) {
    const bool on = Enabled && !S.Statistics;
    States.push_back({Name, on, {}, {}, !on && S.Statistics ? kStatisticsWhy : std::string()});
  };
  ofPatient("StageDeleteAction", stage && S.CanDeleteStage);
  {
    const bool enabled = stage && S.CanAddAnalysis && !S.Statistics;
    std::string why = S.Statistics  ? kStatisticsWhy
                      : digitizing ? "stop digitizing first"
                      : !stage     ? "choose a stage first"
                                   : S.AnalysisAddRefusal;
    States.push_back({"AnalysisAddAction", enabled, {}, {}, enabled ? std::string() : std::move(why)});
  }
  ofPatient("AnalysisDeleteAction", stage && S.CanDeleteAnalysis);
  ofPatient("PhotoDeleteAction", stage && S.CanDeletePhoto);
  // A stage must be one to simulate from, and the patient must take another simulation.
  ofPatient("SimulationAddAction", S.CanAddSimulation && ((stage && S.CanSimulate) || simulation));
  ofPatient("SimulationDeleteAction", simulation && S.CanDeleteSimulation);
  ofPatient("DigitizerStructuresAction", true);
}

void ViewStates(TStates& States, const TActionSituation& S) {
  const auto& views = AnalysisViewActions();
  for (std::size_t i = 0; i < views.size(); ++i) {
    const auto view = static_cast<EAnalysisView>(i);
    // Lateral keeps its state in the data state; a sequence keeps only its own view.
    if (S.State == EState::SData) {
      if (i > 0) Enabled(States, views[i], false);
    } else if (S.State == EState::SDigitize) {
      Enabled(States, views[i], view == S.AnalysisView && view != EAnalysisView::AVArticulator);
    } else {
      Enabled(States, views[i], true);
    }
    Checked(States, views[i], view == S.AnalysisView);
  }
  const bool pictures = S.AnalysisView == EAnalysisView::AVLateral || S.AnalysisView == EAnalysisView::AVFrontal;
  const bool models = S.AnalysisView == EAnalysisView::AVUpperArch || S.AnalysisView == EAnalysisView::AVLowerArch;
  States.push_back({"ViewXrayAction", {}, pictures, S.ImageView == EImageView::IVXray, {}});
  States.push_back({"ViewPhotoAction", {}, pictures, S.ImageView == EImageView::IVPhoto, {}});
  States.push_back({"ViewModelAction", {}, models, S.ImageView == EImageView::IVModel, {}});
  Checked(States, "ViewNoImagesAction", S.ImageView == EImageView::IVNoImage);
  States.push_back({"ViewSimulationImageAction", {}, true, {}, {}});
}

// The overlay commands and which picture the selection shows.
void OverlayStates(TStates& States, const TActionSituation& S) {
  const bool all = S.OverlayCommands == EOverlayCommands::OCAll;
  const bool reference = all || S.OverlayCommands == EOverlayCommands::OCReference;
  for (std::string_view name : {"MiscIncreaseAlphaAction", "MiscDecreaseAlphaAction", "MiscToggleImagesAction"})
    Available(States, name, all);
  for (std::string_view name : {"ViewShowReferenceImageAction", "ViewShowReferenceTracingAction"})
    Available(States, name, reference);
  for (std::string_view name : {"ViewShowXrayAndXrayImageAction", "ViewShowXrayCurrentImageAction"})
    Available(States, name, all && S.OverlayPair == EImageView::IVXray);
  for (std::string_view name : {"ViewShowPhotoAndXrayImageAction", "ViewShowPhotoCurrentImageAction"})
    Available(States, name, all && S.OverlayPair == EImageView::IVPhoto);
  States.push_back({"OverlaySeparator", {}, all, {}, {}});
  // The selection's check marks are those of the image view shown.
  const bool xray = S.ImageView == EImageView::IVXray, photo = S.ImageView == EImageView::IVPhoto;
  if (xray || photo) {
    Checked(States, xray ? "ViewShowXrayAndXrayImageAction" : "ViewShowPhotoAndXrayImageAction",
            S.SelectView == ESelectView::SVAll);
    Checked(States, xray ? "ViewShowXrayCurrentImageAction" : "ViewShowPhotoCurrentImageAction",
            S.SelectView == ESelectView::SVCurrent);
    Checked(States, "ViewShowReferenceImageAction", S.SelectView == ESelectView::SVReference);
  }
}

// A data set's command is shown while the data set exists and checked while it is shown.
void DataSetStates(TStates& States, const TActionSituation& S) {
  const bool digitizing = S.State == EState::SDigitize;
  for (std::size_t i = 0; i < 9; ++i) {
    for (const auto& [names, sets] : {std::pair{&StageActions(), &S.Stages}, std::pair{&SimulationActions(), &S.Simulations}}) {
      const EDataSetCommand command = (*sets)[i];
      States.push_back({(*names)[i], !digitizing, command != EDataSetCommand::DCNone, command == EDataSetCommand::DCShown, {}});
    }
  }
}

void StatisticsStates(TStates& States, const TActionSituation& S) {
  for (std::string_view name : {"ToolsFileManagerAction", "ToolsCreateImageFoldersAction"})
    Enabled(States, name, !S.Statistics);
  const bool group = S.Statistics && S.GroupOpen;
  Enabled(States, "StatisticsAddPatientsAction", group);
  for (std::string_view name : {"StatisticsSaveAction", "StatisticsSaveAsAction", "StatisticsMeanPatientSaveAction"})
    Enabled(States, name, group && S.GroupSaveable);
}

}  // namespace

std::vector<TActionState> ActionStates(const TActionSituation& S) {
  TStates states;
  CommandStates(states, S);
  ViewStates(states, S);
  OverlayStates(states, S);
  DataSetStates(states, S);
  StatisticsStates(states, S);
  static constexpr std::array<std::string_view, 4> cursors = {"ViewDigitizerCursor1Action", "ViewDigitizerCursor2Action",
                                                              "ViewDigitizerCursor3Action", "ViewDigitizerCursor4Action"};
  for (std::size_t i = 0; i < cursors.size(); ++i) Checked(states, cursors[i], int(i) + 1 == S.DigitizerCursor);
  // HistoryChanged: Undo follows the history.
  Enabled(states, "EditUndoAction", S.CanUndo);
  Enabled(states, "EditRedoAction", false);  // nothing is ever redone
  for (const TSwitchState& sw : S.Switches) Checked(states, sw.Action, sw.On);
  return states;
}

TActionSituation SelectorSituation(const TPatientSelector& PS) {
  TActionSituation s;
  s.State = PS.State;
  s.AnalysisView = PS.AnalysisView;
  s.ImageView = PS.ImageView;
  s.SelectView = PS.SelectView;
  s.Overlay = PS.IsOverlay;
  s.CanSkip = PS.State == EState::SDigitize && PS.Sequence.CanSkip();
  s.CanDelete = PS.State == EState::SDigitize && PS.Sequence.CanDelete();
  s.Statistics = PS.IsStatistics;
  s.CanUndo = PS.History.CanUndo();
  s.Switches = {{"ViewShowReferenceTracingAction", PS.ShowReferenceTracing},
                {"ViewNoTracingsAction", PS.TracingView == ETracingView::TVNoTracing},
                {"NSLHorizontalCorrectionAction", PS.NSLHorizontalCorrection},
                {"DigitizeStandardToothAction", PS.StandardTooth}};
  const IXMLPatient& patient = PS.Patient;
  if (!patient) return s;
  for (int no = 1; no <= 9; ++no) {
    const auto command = [](const auto& set) {
      return !set ? EDataSetCommand::DCNone : set->Visible() ? EDataSetCommand::DCShown : EDataSetCommand::DCHidden;
    };
    s.Stages[no - 1] = command(patient->GetStageByNo(no));
    s.Simulations[no - 1] = command(patient->GetSimulationByNo(no));
  }
  IXMLStage stage = patient->Stages() ? patient->Stages()->Current() : nullptr;
  IXMLSimulation simulation = patient->Simulations() ? patient->Simulations()->Current() : nullptr;
  s.CanAddStage = patient->CanAddStage();
  s.StageAddRefusal = StageAddRefusal(patient);
  s.CanDeleteStage = patient->CanDeleteStage(stage);
  s.CanAddAnalysis = PS.CanAddAnalysis();
  s.AnalysisAddRefusal = PS.AddAnalysisRefusal();
  if (stage) {
    try {
      s.CanDeleteAnalysis = patient->CanDeleteAnalysis(stage->GetAnalysis(AnalysisViewName(PS.AnalysisView)));
    } catch (const std::exception&) {
    }
  }
  s.CanDeletePhoto = patient->CanDeletePhoto(PS.CurrentAnalysis);
  s.CanSimulate = patient->CanSimulate();
  s.CanAddSimulation = patient->CanAddSimulation();
  s.CanDeleteSimulation = simulation && patient->CanDeleteSimulation(simulation);
  return s;
}

bool KeepsFixerMode(std::string_view Action) {
  static constexpr std::array<std::string_view, 11> keep = {
      "DigitizeAcceptReferenceAction",   "ViewShowReferenceTracingAction",  "ViewShowXrayAndXrayImageAction",
      "ViewShowXrayCurrentImageAction",  "ViewShowPhotoAndXrayImageAction", "ViewShowPhotoCurrentImageAction",
      "ViewShowReferenceImageAction",    "MiscIncreaseAlphaAction",         "MiscDecreaseAlphaAction",
      "MiscToggleImagesAction",          "ViewXrayAction"};
  return std::find(keep.begin(), keep.end(), Action) != keep.end();
}

std::string WindowCaption(const TPatientSelector& PS) {
  std::string caption = "Quarn4";
  if (PS.IsStatistics) {
    caption += " [statistics]";
    if (PS.Statistics && !PS.Statistics->GroupFilename().empty()) caption += " - " + PS.Statistics->GroupFilename();
  } else if (!PS.Filename.empty()) {
    caption += " - " + PS.Filename;
  }
  return caption;
}

std::vector<std::string> PatientDataSets(const IXMLPatient& Patient) {
  std::vector<std::string> sets;
  IXMLStages stages = Patient ? Patient->Stages() : nullptr;
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage))
    sets.push_back(stage->Identifier());
  IXMLSimulations simulations = Patient ? Patient->Simulations() : nullptr;
  for (IXMLSimulation sim = simulations ? simulations->GetFirst() : nullptr; sim; sim = simulations->GetNext(sim))
    sets.push_back(sim->Identifier());
  return sets;
}

std::vector<std::string> DataSetListEntries(const std::vector<std::string>& Listed,
                                            const std::vector<std::string>& DataSets) {
  const auto holds = [](const std::vector<std::string>& List, const std::string& Name) {
    return std::find(List.begin(), List.end(), Name) != List.end();
  };
  std::vector<std::string> entries;
  for (const std::string& name : Listed)
    if (holds(DataSets, name) && !holds(entries, name)) entries.push_back(name);
  for (const std::string& name : DataSets)
    if (!holds(entries, name)) entries.push_back(name);
  return entries;
}

std::string CurrentDataSetIdentifier(const IXMLPatient& Patient) {
  if (!Patient) return {};
  if (IXMLStage stage = Patient->Stages() ? Patient->Stages()->Current() : nullptr) return stage->Identifier();
  if (IXMLSimulation sim = Patient->Simulations() ? Patient->Simulations()->Current() : nullptr)
    return sim->Identifier();
  return {};
}
