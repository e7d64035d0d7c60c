#pragma once
// Which commands may run and how they show: the enabled, visible and checked states of the
// window's commands as one function of the situation, so that the window only gathers the
// situation and applies the answer, once after each command or event.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/interaction/PatientSelector.h"

// Which of the overlay commands (opacity, reference image and tracing, toggle, the current and
// both-pictures selections) the views offer. The image commands and the digitizing commands set
// it: whether a reference is laid over depends on how the user got there, not only on the views.
enum class EOverlayCommands {
  OCNone,
  OCReference,  // Show Reference Image and Show Reference Tracing only: a sequence without overlay
  OCAll,        // all of them, the selection pair of the image view shown
};

// A data set's command by its number: none when the patient has no data set of that number.
enum class EDataSetCommand { DCNone, DCHidden, DCShown };

// One of the user's own switches (a drawing switch, an option of the selector, a view or a
// command group) by its command's name: its check mark shows the state.
struct TSwitchState {
  std::string Action;
  bool On = false;
};

// The situation the states follow. The rules are the patient's and the selector's answers now.
struct TActionSituation {
  EState State = EState::SData;  // SDigitize while a sequence runs
  EAnalysisView AnalysisView = EAnalysisView::AVLateral;
  EImageView ImageView = EImageView::IVXray;
  ESelectView SelectView = ESelectView::SVCurrent;

  // Digitizing: a reference laid over (a sequence's or a pending reference fixer's), and the
  // running sequence's steps.
  bool Overlay = false;
  bool CanSkip = false;
  bool CanDelete = false;
  EOverlayCommands OverlayCommands = EOverlayCommands::OCNone;
  // The image view whose selection pair the overlay commands offer: IVXray, IVPhoto or IVNoImage.
  EImageView OverlayPair = EImageView::IVNoImage;

  bool Statistics = false;
  bool GroupOpen = false;      // a statistics group to add patients to
  bool GroupSaveable = false;  // it has a file or members
  bool PrinterAvailable = true;

  bool CanAddStage = false;
  std::string StageAddRefusal;     // why the patient takes no stage now (StageAddRefusal)
  bool CanDeleteStage = false;     // of the current stage
  bool CanAddAnalysis = false;     // the selector's
  std::string AnalysisAddRefusal;  // why not (the selector's AddAnalysisRefusal)
  bool CanDeleteAnalysis = false;  // the current stage's analysis of the view
  bool CanDeletePhoto = false;     // of the current analysis
  bool CanSimulate = false;
  bool CanAddSimulation = false;
  bool CanDeleteSimulation = false;  // of the current simulation
  bool CanDigitizePicture = false;
  std::string StartRefusal;  // why Start is greyed on a picture digitised already, and what to do

  // Numbers 1 to 9 at [0] to [8].
  std::array<EDataSetCommand, 9> Stages{};
  std::array<EDataSetCommand, 9> Simulations{};
  int DigitizerCursor = 1;  // 1 to 4
  bool CanUndo = false;     // the history has an entry to undo

  // The switches whose states are known; a switch not listed keeps its check mark.
  std::vector<TSwitchState> Switches;
};

// What the situation decides of one command; a part left empty stays as it is (a check mark
// that is the user's own switch, Lateral in the data state, the selection pair in the model view).
struct TActionState {
  std::string_view Action;  // the action's name; "ActiveDatasetCombo" and "OverlaySeparator" too
  std::optional<bool> Enabled;
  std::optional<bool> Visible;
  std::optional<bool> Checked;
  // Why a disabled command cannot run, added to its hint; empty: its own hint alone.
  std::string Why;
};

// The states name the switches' commands by views into Situation: they are applied before it goes.
std::vector<TActionState> ActionStates(const TActionSituation& Situation);

// The situation as the selector and its patient give it now, its switches (the reference tracing,
// the tracings, the NSL correction, the standard tooth) among them. What the commands and the
// window decide (the overlay commands, the statistics group, the printer, the digitizer cursor,
// whether the stage's picture can be digitized and their own switches) is left for the caller.
TActionSituation SelectorSituation(const TPatientSelector& PS);

// The window's caption, which UpdateCaption (the change CHCaption) sets: "Quarn4", and " - " with the patient's file name when it has one; with
// statistics open "Quarn4 [statistics]" and " - " with the statistics file's name when it has one.
std::string WindowCaption(const TPatientSelector& PS);

// The patient's data sets by identifier as the data-set list offers them: the stages, then the
// simulations, each in the patient's order. None without a patient.
std::vector<std::string> PatientDataSets(const IXMLPatient& Patient);
// The data-set list's entries once the patient holds DataSets: those of Listed it still holds, in
// their listed order, then the others in theirs (a data set added later is listed last).
std::vector<std::string> DataSetListEntries(const std::vector<std::string>& Listed,
                                            const std::vector<std::string>& DataSets);
// The identifier of the current stage, else of the current simulation; empty for neither.
std::string CurrentDataSetIdentifier(const IXMLPatient& Patient);

// The analysis-view actions in view order: "ViewLateralAction" .. "ViewArticulatorAction".
const std::vector<std::string_view>& AnalysisViewActions();
// "Stage1Action" .. "Stage9Action" and "Simulation1Action" .. "Simulation9Action".
const std::vector<std::string_view>& StageActions();
const std::vector<std::string_view>& SimulationActions();

// The commands before which a pending fixer or overlay mode stays: the overlay and image-display
// commands.
bool KeepsFixerMode(std::string_view Action);
