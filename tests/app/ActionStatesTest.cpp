// Checks the commands' states as one function of the situation (a table of situations: the three state sets, digitizing with and without an overlay, a pending reference fixer, statistics mode and its group, no printer, the analysis and image views), that the user's own switches are left alone unless the situation lists their states, Undo following the history, the data-set list's order and the caption, the commands that keep a fixer, the length-measuring and window-size texts, and the proposed file name and save question.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "app/commands/DigitizeCommands.h"
#include "app/commands/OpenPatient.h"
#include "app/logic/ActionStates.h"
#include "app/logic/WindowSizes.h"
#include "app/window/MainWindow.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLNode.h"

namespace {

// The parts of one command's state the situation decided (the function may give them in more
// than one entry).
TActionState Merged(const std::vector<TActionState>& States, std::string_view Action) {
  TActionState merged{Action, {}, {}, {}, {}};
  for (const TActionState& state : States) {
    if (state.Action != Action) continue;
    if (state.Enabled) merged.Enabled = state.Enabled;
    if (state.Visible) merged.Visible = state.Visible;
    if (state.Checked) merged.Checked = state.Checked;
  }
  return merged;
}

// "on", "off", "shown", "hidden", "checked", "unchecked"; "keeps-enabled", "keeps-shown" and
// "keeps-check" for a part the situation leaves alone.
std::string Describe(const TActionState& State) {
  const auto part = [](const std::optional<bool>& Value, const char* Yes, const char* No, const char* Kept) {
    return std::string(!Value ? Kept : *Value ? Yes : No);
  };
  return part(State.Enabled, "on", "off", "keeps-enabled") + " " + part(State.Visible, "shown", "hidden", "keeps-shown") +
         " " + part(State.Checked, "checked", "unchecked", "keeps-check");
}

// A patient in the stage state, every rule allowing: stage 1 shown, stage 2 hidden, simulation 1
// shown; the lateral X-ray without overlay.
TActionSituation StageSituation() {
  TActionSituation s;
  s.State = EState::SStage;
  s.CanAddStage = s.CanDeleteStage = s.CanAddAnalysis = s.CanDeleteAnalysis = s.CanDeletePhoto = true;
  s.CanSimulate = s.CanAddSimulation = s.CanDeleteSimulation = s.CanDigitizePicture = true;
  s.Stages[0] = EDataSetCommand::DCShown;
  s.Stages[1] = EDataSetCommand::DCHidden;
  s.Simulations[0] = EDataSetCommand::DCShown;
  return s;
}

struct TExpect {
  const char* Action;
  const char* States;  // the words of Describe that must be in its description
};

struct TCase {
  const char* Name;
  std::function<void(TActionSituation&)> Change;  // of StageSituation
  std::vector<TExpect> Expect;
};

}  // namespace

TEST(ActionStates, EachSituationGivesTheStatesThatMatter) {
  using S = TActionSituation&;
  const TCase cases[] = {
      {"data state", [](S s) { s.State = EState::SData; },
       {{"FileSaveAction", "on"}, {"FileConsolidateAction", "on"}, {"ActiveDatasetCombo", "on"},
        {"FileExportAction", "off"}, {"FilePrintAction", "off"}, {"ViewLateralAction", "keeps-enabled checked"},
        {"ViewFrontalAction", "off unchecked"}, {"ViewArticulatorAction", "off"}, {"StageAddAction", "on"},
        {"StageDeleteAction", "off"}, {"AnalysisAddAction", "off"}, {"AnalysisDeleteAction", "off"},
        {"PhotoDeleteAction", "off"}, {"SimulationAddAction", "off"}, {"SimulationDeleteAction", "off"},
        {"DigitizeStartAction", "off"}, {"DigitizeStopAction", "off"}, {"DigitizeAcceptReferenceAction", "off"},
        {"Stage1Action", "on shown checked"}, {"Stage2Action", "on shown unchecked"}, {"Stage3Action", "hidden"},
        {"Simulation1Action", "on shown checked"}, {"Simulation2Action", "hidden unchecked"}}},
      {"stage state", [](S) {},
       {{"FileSaveAsAction", "on"}, {"FileExportAction", "on"}, {"FilePrintAction", "on"},
        {"ViewLateralAction", "on checked"}, {"ViewLowerArchAction", "on unchecked"}, {"StageAddAction", "on"},
        {"StageDeleteAction", "on"}, {"AnalysisAddAction", "on"}, {"AnalysisDeleteAction", "on"},
        {"PhotoDeleteAction", "on"}, {"SimulationAddAction", "on"}, {"SimulationDeleteAction", "off"},
        {"DigitizeStartAction", "on"}, {"DigitizeStopAction", "off"}, {"DigitizeSkipAction", "off"},
        {"DigitizeDeleteAction", "off"}, {"DigitizeAcceptReferenceAction", "off"}, {"Stage9Action", "on hidden"},
        {"ViewXrayAction", "shown checked"}, {"ViewPhotoAction", "shown unchecked"}, {"ViewModelAction", "hidden"},
        {"ViewNoImagesAction", "unchecked"}, {"ViewSimulationImageAction", "shown"}}},
      {"stage state, no rule allowing",
       [](S s) {
         s.CanAddStage = s.CanDeleteStage = s.CanAddAnalysis = s.CanDeleteAnalysis = s.CanDeletePhoto = false;
         s.CanSimulate = s.CanDigitizePicture = false;
       },
       {{"StageAddAction", "off"}, {"StageDeleteAction", "off"}, {"AnalysisAddAction", "off"},
        {"AnalysisDeleteAction", "off"}, {"PhotoDeleteAction", "off"}, {"SimulationAddAction", "off"},
        {"DigitizeStartAction", "off"}, {"FileExportAction", "on"}}},
      {"stage state, nine simulations: a stage that can be simulated offers none",
       [](S s) { s.CanAddSimulation = false; }, {{"SimulationAddAction", "off"}}},
      {"simulation state", [](S s) { s.State = EState::SSimulation; },
       {{"FileExportAction", "on"}, {"FilePrintAction", "on"}, {"ViewFrontalAction", "on"},
        {"StageAddAction", "on"}, {"StageDeleteAction", "off"}, {"AnalysisAddAction", "off"},
        {"PhotoDeleteAction", "off"}, {"SimulationAddAction", "on"}, {"SimulationDeleteAction", "on"},
        {"DigitizeStartAction", "off"}}},
      {"simulation state, cannot add one",
       [](S s) {
         s.State = EState::SSimulation;
         s.CanAddSimulation = s.CanDeleteSimulation = false;
       },
       {{"SimulationAddAction", "off"}, {"SimulationDeleteAction", "off"}}},
      {"no printer", [](S s) { s.PrinterAvailable = false; }, {{"FilePrintAction", "off"}, {"FileExportAction", "on"}}},
      {"no printer, simulation state",
       [](S s) {
         s.PrinterAvailable = false;
         s.State = EState::SSimulation;
       },
       {{"FilePrintAction", "off"}}},
      {"statistics mode without a group", [](S s) { s.Statistics = true; },
       {{"StageAddAction", "off"}, {"SimulationAddAction", "off"}, {"ToolsFileManagerAction", "off"},
        {"ToolsCreateImageFoldersAction", "off"}, {"StatisticsAddPatientsAction", "off"},
        {"StatisticsSaveAction", "off"}}},
      {"statistics mode, simulation state",
       [](S s) {
         s.Statistics = true;
         s.State = EState::SSimulation;
       },
       {{"StageAddAction", "off"}, {"SimulationAddAction", "off"}}},
      {"statistics mode, data state",
       [](S s) {
         s.Statistics = true;
         s.State = EState::SData;
       },
       {{"StageAddAction", "off"}}},
      {"a new statistics group",
       [](S s) {
         s.Statistics = s.GroupOpen = true;
       },
       {{"StatisticsAddPatientsAction", "on"}, {"StatisticsSaveAction", "off"}, {"StatisticsSaveAsAction", "off"},
        {"StatisticsMeanPatientSaveAction", "off"}}},
      {"a statistics group with members",
       [](S s) { s.Statistics = s.GroupOpen = s.GroupSaveable = true; },
       {{"StatisticsAddPatientsAction", "on"}, {"StatisticsSaveAction", "on"}, {"StatisticsSaveAsAction", "on"},
        {"StatisticsMeanPatientSaveAction", "on"}}},
      {"out of statistics mode", [](S s) { s.GroupOpen = s.GroupSaveable = true; },
       {{"ToolsFileManagerAction", "on"}, {"ToolsCreateImageFoldersAction", "on"},
        {"StatisticsAddPatientsAction", "off"}, {"StatisticsSaveAction", "off"}}},
      {"articulator view",
       [](S s) {
         s.AnalysisView = EAnalysisView::AVArticulator;
         s.ImageView = EImageView::IVNoImage;
       },
       {{"DigitizeStartAction", "off"}, {"ViewArticulatorAction", "on checked"}, {"ViewLateralAction", "unchecked"},
        {"ViewXrayAction", "hidden unchecked"}, {"ViewPhotoAction", "hidden"}, {"ViewModelAction", "hidden"},
        {"ViewNoImagesAction", "checked"}}},
      {"upper arch view",
       [](S s) {
         s.AnalysisView = EAnalysisView::AVUpperArch;
         s.ImageView = EImageView::IVModel;
       },
       {{"DigitizeStartAction", "on"}, {"ViewModelAction", "shown checked"}, {"ViewXrayAction", "hidden"},
        {"ViewUpperArchAction", "checked"}}},
      {"digitizing without overlay",
       [](S s) {
         s.State = EState::SDigitize;
         s.AnalysisView = EAnalysisView::AVFrontal;
         s.CanSkip = true;
         s.OverlayCommands = EOverlayCommands::OCReference;
       },
       {{"FileSaveAction", "off"}, {"FileSaveAsAction", "off"}, {"FileConsolidateAction", "off"},
        {"ActiveDatasetCombo", "off"}, {"DigitizeStartAction", "off"}, {"DigitizeStopAction", "on"},
        {"DigitizeSkipAction", "on"}, {"DigitizeDeleteAction", "off"}, {"DigitizeAcceptReferenceAction", "off"},
        {"StageAddAction", "off"}, {"StageDeleteAction", "off"}, {"AnalysisAddAction", "off"},
        {"AnalysisDeleteAction", "off"}, {"PhotoDeleteAction", "off"}, {"SimulationAddAction", "off"},
        {"SimulationDeleteAction", "off"}, {"ViewFrontalAction", "on checked"}, {"ViewLateralAction", "off"},
        {"ViewArticulatorAction", "off"}, {"Stage1Action", "off shown"}, {"Simulation1Action", "off"},
        {"FileExportAction", "on"}, {"FilePrintAction", "on"}, {"ViewShowReferenceImageAction", "on shown"},
        {"ViewShowReferenceTracingAction", "on shown keeps-check"}, {"MiscIncreaseAlphaAction", "off hidden"},
        {"MiscToggleImagesAction", "hidden"}, {"ViewShowXrayAndXrayImageAction", "hidden"},
        {"OverlaySeparator", "hidden"}}},
      {"digitizing with an overlay",
       [](S s) {
         s.State = EState::SDigitize;
         s.Overlay = true;
         s.CanDelete = true;
         s.OverlayCommands = EOverlayCommands::OCAll;
         s.OverlayPair = EImageView::IVXray;
         s.SelectView = ESelectView::SVAll;
       },
       {{"DigitizeAcceptReferenceAction", "on"}, {"DigitizeSkipAction", "off"}, {"DigitizeDeleteAction", "on"},
        {"ViewLateralAction", "on"}, {"MiscIncreaseAlphaAction", "on shown"}, {"MiscDecreaseAlphaAction", "shown"},
        {"MiscToggleImagesAction", "shown"}, {"ViewShowReferenceImageAction", "shown unchecked"},
        {"ViewShowXrayAndXrayImageAction", "on shown checked"}, {"ViewShowXrayCurrentImageAction", "shown unchecked"},
        {"ViewShowPhotoAndXrayImageAction", "off hidden keeps-check"}, {"ViewShowPhotoCurrentImageAction", "hidden"},
        {"OverlaySeparator", "shown"}}},
      {"digitizing, articulator",
       [](S s) {
         s.State = EState::SDigitize;
         s.AnalysisView = EAnalysisView::AVArticulator;
       },
       {{"ViewArticulatorAction", "off"}, {"ViewLateralAction", "off"}}},
      {"a reference fixer pending on the photo",
       [](S s) {
         s.Overlay = true;
         s.ImageView = s.OverlayPair = EImageView::IVPhoto;
         s.OverlayCommands = EOverlayCommands::OCAll;
         s.SelectView = ESelectView::SVAll;
       },
       {{"DigitizeAcceptReferenceAction", "on"}, {"DigitizeDeleteAction", "off"}, {"FileSaveAction", "on"},
        {"ViewShowPhotoAndXrayImageAction", "shown checked"}, {"ViewShowPhotoCurrentImageAction", "shown unchecked"},
        {"ViewShowXrayAndXrayImageAction", "hidden keeps-check"}, {"ViewPhotoAction", "checked"}}},
      {"an overlay left in the simulation state", [](S s) {
         s.Overlay = true;
         s.State = EState::SSimulation;
       },
       {{"DigitizeAcceptReferenceAction", "off"}}},
      {"overlay commands in the model view keep the pair of the photo",
       [](S s) {
         s.AnalysisView = EAnalysisView::AVLowerArch;
         s.ImageView = EImageView::IVModel;
         s.OverlayCommands = EOverlayCommands::OCAll;
         s.OverlayPair = EImageView::IVPhoto;
       },
       {{"MiscIncreaseAlphaAction", "shown"}, {"ViewShowXrayAndXrayImageAction", "off hidden keeps-check"},
        {"ViewShowPhotoCurrentImageAction", "on shown keeps-check"}, {"ViewShowReferenceImageAction", "shown keeps-check"}}},
      {"the X-ray view after the photo's overlay commands: the photo's pair stays with its marks",
       [](S s) {
         s.OverlayCommands = EOverlayCommands::OCAll;
         s.OverlayPair = EImageView::IVPhoto;
       },
       {{"ViewShowPhotoAndXrayImageAction", "shown keeps-check"}, {"ViewShowXrayAndXrayImageAction", "hidden unchecked"},
        {"ViewShowXrayCurrentImageAction", "hidden checked"}}},
      {"overlay commands offered first in the model view: no pair",
       [](S s) {
         s.ImageView = EImageView::IVModel;
         s.OverlayCommands = EOverlayCommands::OCAll;
       },
       {{"ViewShowXrayAndXrayImageAction", "hidden"}, {"ViewShowPhotoAndXrayImageAction", "hidden"},
        {"MiscToggleImagesAction", "shown"}}},
      {"no overlay commands in the model view",
       [](S s) { s.ImageView = EImageView::IVModel; },
       {{"ViewShowXrayAndXrayImageAction", "off hidden"}, {"ViewShowPhotoCurrentImageAction", "hidden"},
        {"ViewShowReferenceImageAction", "hidden"}, {"ViewShowReferenceTracingAction", "hidden"}}},
      {"the reference picture alone",
       [](S s) {
         s.OverlayCommands = EOverlayCommands::OCAll;
         s.OverlayPair = EImageView::IVXray;
         s.SelectView = ESelectView::SVReference;
       },
       {{"ViewShowReferenceImageAction", "checked"}, {"ViewShowXrayCurrentImageAction", "unchecked"},
        {"ViewShowXrayAndXrayImageAction", "unchecked"}}},
      {"the third digitizer cursor", [](S s) { s.DigitizerCursor = 3; },
       {{"ViewDigitizerCursor3Action", "checked"}, {"ViewDigitizerCursor1Action", "unchecked"}}},
  };
  // The user's own switches keep their check marks in every situation.
  const char* userSwitches[] = {"ViewShowFillAction", "ShowContourShadowAction", "ViewShowReferenceTracingAction",
                                "NSLHorizontalCorrectionAction", "ViewNoTracingsAction", "EditLockAspectRatioAction",
                                "StatisticsShortDataSetAction", "ViewSimulationImageAction"};
  for (const TCase& c : cases) {
    TActionSituation s = StageSituation();
    c.Change(s);
    const std::vector<TActionState> states = ActionStates(s);
    for (const TExpect& expect : c.Expect) {
      const std::string described = Describe(Merged(states, expect.Action));
      std::istringstream words(expect.States);
      for (std::string word; words >> word;)
        EXPECT_NE((" " + described + " ").find(" " + word + " "), std::string::npos)
            << c.Name << ": " << expect.Action << " is \"" << described << "\", not " << word;
    }
    for (const char* name : userSwitches)
      EXPECT_FALSE(Merged(states, name).Checked) << c.Name << ": " << name << " is the user's";
  }
}

// A switch the situation lists has its state as its check mark; Undo follows the history and Redo
// never runs; the selector lists its own switches.
TEST(ActionStates, AGreyedAddStageGivesItsReason) {
  struct Case {
    const char* Situation;
    EState State;
    bool Statistics, CanAddStage;
    const char* Why;
  } cases[] = {
      {"allowed", EState::SStage, false, true, ""},
      {"refused by the patient", EState::SStage, false, false, "the patient's reason"},
      {"digitizing", EState::SDigitize, false, true, "stop digitizing first"},
      {"statistics", EState::SStage, true, true, "not while a statistics group is shown"},
  };
  for (const Case& c : cases) {
    TActionSituation s = StageSituation();
    s.State = c.State;
    s.Statistics = c.Statistics;
    s.CanAddStage = c.CanAddStage;
    s.StageAddRefusal = c.CanAddStage ? "" : "the patient's reason";
    std::string why = "none";
    for (const TActionState& state : ActionStates(s))
      if (state.Action == "StageAddAction" && state.Enabled) why = state.Why;
    EXPECT_EQ(why, c.Why) << c.Situation;
  }
}

TEST(ActionStates, ListedSwitchesShowTheirStatesAndUndoFollowsTheHistory) {
  for (const bool on : {false, true}) {
    TActionSituation s = StageSituation();
    s.Switches = {{"ViewShowFillAction", on}, {"EditLockAspectRatioAction", !on}};
    s.CanUndo = on;
    const std::vector<TActionState> states = ActionStates(s);
    EXPECT_EQ(Merged(states, "ViewShowFillAction").Checked, on);
    EXPECT_EQ(Merged(states, "EditLockAspectRatioAction").Checked, !on);
    EXPECT_FALSE(Merged(states, "ShowContourShadowAction").Checked) << "not listed";
    EXPECT_EQ(Merged(states, "EditUndoAction").Enabled, on);
    EXPECT_EQ(Merged(states, "EditRedoAction").Enabled, false);
  }
  TPatientSelector ps("");
  ps.StandardTooth = false;
  ps.TracingView = ETracingView::TVNoTracing;
  const TActionSituation s = SelectorSituation(ps);
  EXPECT_FALSE(s.CanUndo);
  const std::vector<TActionState> states = ActionStates(s);
  EXPECT_EQ(Merged(states, "DigitizeStandardToothAction").Checked, false);
  EXPECT_EQ(Merged(states, "ViewNoTracingsAction").Checked, true);
  EXPECT_EQ(Merged(states, "ViewShowReferenceTracingAction").Checked, ps.ShowReferenceTracing);
  EXPECT_EQ(Merged(states, "NSLHorizontalCorrectionAction").Checked, ps.NSLHorizontalCorrection);
}

// The data-set list keeps the order it listed, drops what the patient no longer holds and lists a
// data set added later last; the caption names the patient's file or the statistics group's.
TEST(ActionStates, DataSetListAndCaption) {
  using V = std::vector<std::string>;
  const struct {
    const char* Name;
    V Listed, DataSets, Expected;
  } cases[] = {
      {"listed afresh", {}, {"Stage1", "Stage3", "Simulation1"}, {"Stage1", "Stage3", "Simulation1"}},
      {"a stage added later", {"Stage1", "Simulation1"}, {"Stage1", "Stage2", "Simulation1"},
       {"Stage1", "Simulation1", "Stage2"}},
      {"a stage renumbered", {"Stage1", "Stage3", "Simulation1"}, {"Stage1", "Simulation1", "Stage5"},
       {"Stage1", "Simulation1", "Stage5"}},
      {"a simulation deleted", {"Stage1", "Simulation1", "Simulation2"}, {"Stage1", "Simulation2"},
       {"Stage1", "Simulation2"}},
      {"no patient", {"Stage1"}, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DataSetListEntries(c.Listed, c.DataSets), c.Expected) << c.Name;

  TXMLDocument doc;
  doc.LoadFromString(
      "<Patient><Stages><Stage><No>1</No></Stage><Stage><No>2</No></Stage></Stages>"
      "<Simulations><Simulation><No>1</No></Simulation></Simulations></Patient>");
  IXMLPatient patient = GetPatient(doc);
  EXPECT_EQ(PatientDataSets(patient), (V{"Stage1", "Stage2", "Simulation1"}));
  EXPECT_EQ(CurrentDataSetIdentifier(patient), "");
  patient->Simulations()->SetCurrent(patient->GetSimulationByNo(1));
  EXPECT_EQ(CurrentDataSetIdentifier(patient), "Simulation1");
  patient->Stages()->SetCurrent(patient->GetStageByNo(2));
  EXPECT_EQ(CurrentDataSetIdentifier(patient), "Stage2") << "a current stage first";
  EXPECT_EQ(PatientDataSets(nullptr), V{});

  TPatientSelector ps("");
  EXPECT_EQ(WindowCaption(ps), "Quarn4");
  ps.Filename = "/data/anna.q4xd";
  EXPECT_EQ(WindowCaption(ps), "Quarn4 - /data/anna.q4xd");
  ps.IsStatistics = true;
  EXPECT_EQ(WindowCaption(ps), "Quarn4 [statistics]") << "the patient's file is not the group's";
}

TEST(ActionStates, OnlyOverlayAndImageCommandsKeepAPendingFixer) {
  for (const char* keep : {"DigitizeAcceptReferenceAction", "ViewShowReferenceTracingAction",
                           "ViewShowXrayAndXrayImageAction", "ViewShowXrayCurrentImageAction",
                           "ViewShowPhotoAndXrayImageAction", "ViewShowPhotoCurrentImageAction",
                           "ViewShowReferenceImageAction", "MiscIncreaseAlphaAction", "MiscDecreaseAlphaAction",
                           "MiscToggleImagesAction", "ViewXrayAction"})
    EXPECT_TRUE(KeepsFixerMode(keep)) << keep;
  for (const char* end : {"ViewZoomInAction", "ViewPhotoAction", "FileSaveAction", "DigitizeStartAction"})
    EXPECT_FALSE(KeepsFixerMode(end)) << end;
}

TEST(DigitizeCommands, LengthMeasuringText) {
  EXPECT_EQ(MeasureLengthText(1234.4, -50, 0, 3300, 3300, 10),
            "Measuring From: (12.34,-0.5) To: (0,33)    Length = 33 mm   XrayEnlargement for 30 | 40 | 50 mm:  "
            "21%  | -9.2%  | -27.4%");
  // Without a picture the enlargement is 0: 40 mm measured is 40 mm.
  EXPECT_NE(MeasureLengthText(0, 0, 4000, 0, 4000, 0).find("for 30 | 40 | 50 mm:  33.3%  | 0%  | -20%"),
            std::string::npos);
}

TEST(FileCommands, ProposedFileNameAndSaveQuestion) {
  struct Case {
    const char* MainData;
    const char* Expected;
  } cases[] = {
      {"<Identifier>SP-7</Identifier><CPR>010203-1234</CPR>", "SP-7"},
      {"<Identifier></Identifier>", ""},
      {"<CPR>010203-1234</CPR>", "010203-1234"},
      {"<CPR>        -    </CPR>", ""},
      {"<CPR>010203-1234</CPR><Keywords>Statistics Mean</Keywords>", ""},
      {"<FirstName>Ann</FirstName>", ""},
  };
  for (const Case& c : cases) {
    TXMLDocument doc;
    doc.LoadFromString(std::string("<Patient><MainData>") + c.MainData +
                       "</MainData><Stages/><Simulations/></Patient>");
    EXPECT_EQ(DefaultPatientFileName(GetPatient(doc)), c.Expected) << c.MainData;
  }
  EXPECT_EQ(SaveChangesQuestion(""), "Save changes to patient?");
  EXPECT_EQ(SaveChangesQuestion("/p/a.q4xd"), "Save changes to /p/a.q4xd?");
}

TEST(MainWindow, SizeHintText) {
  EXPECT_EQ(MainWindowSizeText(800, 600), "Main window size (800px,600px) ratio: 1.333");
  EXPECT_EQ(MainWindowSizeText(1000, 500), "Main window size (1000px,500px) ratio: 2");
}

// The mean of a statistics group is computed from its members: every command that would change
// what it holds is greyed with its reason, in the stage and the simulation state alike; without
// a group each runs where it did.
TEST(ActionStates, TheStatisticsMeanTakesNoStructureCommand) {
  const struct {
    const char* Action;
    bool OnStage, OnSimulation;  // enabled without a group, every rule allowing it
  } commands[] = {
      {"StageAddAction", true, true},         {"StageDeleteAction", true, false},
      {"AnalysisAddAction", true, false},     {"AnalysisDeleteAction", true, false},
      {"PhotoDeleteAction", true, false},     {"SimulationAddAction", true, true},
      {"SimulationDeleteAction", false, true}, {"FileConsolidateAction", true, true},
      {"DigitizeStartAction", true, false},   {"DigitizerStructuresAction", true, true},
  };
  for (const EState state : {EState::SStage, EState::SSimulation})
    for (const bool statistics : {false, true}) {
      TActionSituation s = StageSituation();
      s.State = state;
      s.Statistics = statistics;
      const std::vector<TActionState> states = ActionStates(s);
      for (const auto& c : commands) {
        SCOPED_TRACE(std::string(c.Action) + (state == EState::SStage ? " on a stage" : " on a simulation") +
                     (statistics ? " in statistics" : ""));
        const TActionState merged = Merged(states, c.Action);
        ASSERT_TRUE(merged.Enabled);
        EXPECT_EQ(*merged.Enabled, !statistics && (state == EState::SStage ? c.OnStage : c.OnSimulation));
        std::string why;
        for (const TActionState& st : states)
          if (st.Action == c.Action && st.Enabled) why = st.Why;
        if (statistics) {
          EXPECT_EQ(why, "not while a statistics group is shown");
        }
      }
    }
}
