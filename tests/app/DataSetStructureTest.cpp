// Checks adding and deleting stages, simulations, analyses and photos: the new stage and the new analysis on documents, and the commands, confirmations and cascades on one shared main window, with the lateral rotation that goes with the last Lateral by every deleting road.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QScreen>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolTip>
#include <functional>

#include "app/commands/DataSetStructureCommands.h"
#include "app/commands/NavigationCommands.h"
#include "app/editors/PropertyEditor.h"
#include "tests/app/CommandWindow.h"
#include "tests/app/EditorCells.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/MainView.h"
#include "model/ArticulatorData.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Environment.h"
#include "model/Frames.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/XMLTSchema.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

// Only the direct children are taken, in document order and with repeats, so a test can compare
// places as well as presence.
std::vector<std::string> ChildNames(const IXMLNode& Node) {
  std::vector<std::string> names;
  for (const IXMLNode& child : Node->Children()) names.push_back(child->NodeName());
  return names;
}

// The numbers come in the collection's own order and are not sorted here, so a stage put in the
// wrong place shows up in the comparison.
std::vector<std::string> StageNumbers(const IXMLPatient& Patient) {
  std::vector<std::string> numbers;
  IXMLStages stages = Patient->Stages();
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) numbers.push_back(stage->No());
  return numbers;
}

}  // namespace

// ------------------------------------------------------------------ documents

TEST(DataSetStructureDocument, ANewStageCarriesTheSchemasMandatoryChildren) {
  // Works on a document alone, with no window. The number passed in is the one the stage gets,
  // here 5, and no settings are handed over, unlike in the window test that compares the regimen
  // with Stage.DefaultRegimen.
  TXMLDocument doc;
  doc.LoadFromString(GrownSampleText());
  IXMLStage stage = AppendNewStage(GetPatient(doc), ShippedPatientSchema(), 5);
  EXPECT_EQ(stage->No(), "5");
  EXPECT_TRUE(stage->CDS());
  EXPECT_EQ(stage->RegimenName(), "Standard");
}

TEST(DataSetStructureDocument, AnAnalysisGoesToItsSchemaPlaceWithTheStageDateAndTheSettingsEnlargement) {
  // The two enlargements differ on purpose: 7.5 for the frontal X-ray and 2 for the arches, so an
  // analysis that read the wrong setting would fail its check.
  TXMLDocument settingsDoc;
  settingsDoc.LoadFromFile(kResources / "Quarn.cfg");
  IXMLEnvironment environment = GetEnvironment(settingsDoc);
  environment->SetPropertyText("Stage.FrontalEnlargement", "7.5");
  environment->SetPropertyText("Stage.ArchEnlargement", "2");
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient patient = GetPatient(doc);
  IXMLStage stage3 = patient->GetStageByNo(3);  // Lateral and Articulator

  // Stage 3 holds an analysis before and one after the place of the two new ones, so appending at
  // the end would give Lateral, Articulator, Frontal, LowerArch and fail the order check.
  IXMLPointData frontal = InsertNewAnalysis(stage3, "Frontal", ShippedPatientSchema(), environment);
  IXMLPointData lower = InsertNewAnalysis(stage3, "LowerArch", ShippedPatientSchema(), environment);
  std::vector<std::string> analyses;
  // The stage has children that are no analyses; they are skipped so that the comparison is about
  // the order of the analyses alone.
  for (const std::string& name : ChildNames(stage3))
    if (name == "Lateral" || name == "Frontal" || name == "UpperArch" || name == "LowerArch" || name == "Articulator")
      analyses.push_back(name);
  EXPECT_EQ(analyses, (std::vector<std::string>{"Lateral", "Frontal", "LowerArch", "Articulator"}));
  EXPECT_EQ(frontal->Date()->Text(), "2023-04-19");
  EXPECT_EQ(frontal->Attribute("Expanded"), "True");
  EXPECT_DOUBLE_EQ(frontal->Xray()->GetEnlargement(), 7.5);
  EXPECT_DOUBLE_EQ(lower->Model()->GetEnlargement(), 2);
  EXPECT_TRUE(frontal->Points() && frontal->PhotoPoints() && frontal->CalculatedPoints());

  // A stage without a date leaves the analysis date empty.
  IXMLStage stage2 = patient->GetStageByNo(2);
  // Changes only the document in memory; the sample file is not written back.
  stage2->Date()->SetText("");
  IXMLPointData lateralLess = InsertNewAnalysis(stage2, "UpperArch", ShippedPatientSchema(), environment);
  EXPECT_EQ(lateralLess->Date()->Text(), "");

  // The articulator's landmarks follow the stage's lateral molars.
  patient->GetStageByNo(2)->RemoveChild(patient->GetStageByNo(2)->FindChild("UpperArch"));
  // The UpperArch just added is taken out again first, so the articulator is built on a stage
  // whose remaining analysis is its Lateral.
  IXMLPointData articulator = InsertNewAnalysis(stage2, "Articulator", ShippedPatientSchema(), environment);
  // Which molar landmarks the articulator must have depends, jaw by jaw, on whether the Lateral
  // holds a valid 2D point: idr decides for the lower jaw and sdr for the upper.
  const bool lowerPair = stage2->Lateral()->IsValid2D("idr"), upperPair = stage2->Lateral()->IsValid2D("sdr");
  // The landmarks exist in two sets, told apart by a suffix before the dot: the empty suffix gives
  // "LowerMain.iii", the suffix "2" gives "LowerMain2.iii".
  for (const char* set : {"", "2"}) {
    const std::string lower = std::string("LowerMain") + set + ".", upper = std::string("UpperMain") + set + ".";
    const std::string split = std::string("UpperSplit") + set + ".";
    // Six landmarks are expected whatever the Lateral holds. Each jaw then adds two when its
    // lateral molar point is valid and one when it is not, so a set has 10 names with both pairs
    // and 8 with neither.
    std::vector<std::string> ids = {lower + "iii", upper + "isi", split + "csc", split + "csp", split + "cscl",
                                    split + "cspl"};
    for (const char* id : lowerPair ? std::vector<const char*>{"idr", "idrl"} : std::vector<const char*>{"cim"})
      ids.push_back(lower + id);
    for (const char* id : upperPair ? std::vector<const char*>{"sdr", "sdrl"} : std::vector<const char*>{"csm"})
      ids.push_back(upper + id);
    for (const std::string& id : ids) EXPECT_TRUE(articulator->Points()->GetPoint(id)) << id;
  }
  // The two lower variants exclude each other: with a valid idr there must be no cim, and without
  // it no idr. The loop above checks presence only, so this is what catches an articulator that
  // got both.
  EXPECT_FALSE(articulator->Points()->GetPoint(lowerPair ? "LowerMain.cim" : "LowerMain.idr"));

  // A second one, or an articulator without a Lateral, is refused and leaves the stage alone.
  const std::string before = XmlNodeToString(patient);
  // The snapshot taken above is compared only at the end of the test, once the bare stage is gone
  // again; that last comparison is what shows that this refusal changed nothing.
  EXPECT_THROW(InsertNewAnalysis(stage3, "Frontal", ShippedPatientSchema(), environment), EQuarnError);
  IXMLStage bare = AppendNewStage(patient, ShippedPatientSchema(), 4);
  // A second snapshot, taken with the bare stage in place, so that the refused articulator is
  // judged apart from the stage added for it.
  const std::string withBare = XmlNodeToString(patient);
  EXPECT_THROW(InsertNewAnalysis(bare, "Articulator", ShippedPatientSchema(), environment), EQuarnError);
  EXPECT_EQ(XmlNodeToString(patient), withBare);
  patient->Stages()->RemoveChild(bare);
  EXPECT_EQ(XmlNodeToString(patient), before);
}

// ------------------------------------------------------------------ the window

class DataSetStructure : public SharedWindowTest {
protected:
  // Every test starts on a fresh copy of the sample, with nothing asked or shown yet.
  void SetUp() override {
    // The window is shared by the tests, so answers and errors left by an earlier one must go
    // before the file is opened. Questions and informations are cleared only after opening, so
    // that nothing recorded on the way in is counted as the test's own.
    W->Prompt.Answers.clear();
    W->Prompt.Errors.clear();
    W->Open(W->CopySample());
    // A fatal failure in SetUp keeps the test body from running. The message after the assertion
    // is evaluated only when it fails, so front() is not called on an empty list.
    ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
    // Many tests expect Modified to be true after a command, which proves something only if it is
    // false at the start.
    ASSERT_FALSE(W->Form.Context().Modified);
    W->Prompt.Questions.clear();
    W->Prompt.Informations.clear();
  }
  TQuarnForm& Form() { return W->Form; }
  // Asks the context at each call, so it follows the window to a new or reopened patient. A local
  // IXMLPatient taken earlier does not, and the tests that change patients call this or the
  // context again.
  IXMLPatient Patient() { return W->Form.Context().Patient(); }
  // Found by object name at each call; ComboItems and the tests use the result without checking
  // it, so the name must match the widget's.
  QComboBox* Combo() { return W->Form.findChild<QComboBox*>("ActiveDatasetCombo"); }
  // Lists the entries in the order shown, which is not always the numbers' order: a data set added
  // later stands at the end.
  std::vector<std::string> ComboItems() {
    std::vector<std::string> items;
    for (int i = 0; i < Combo()->count(); ++i) items.push_back(Combo()->itemText(i).toStdString());
    return items;
  }
  // A key as typed with the focus where the window has put it.
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
    // With no focus widget the key goes to the form itself, so a shortcut can still be tried when
    // nothing has the focus.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &W->Form, Key, Modifiers);
  }
  // The patient as Save writes it.
  std::string SavedBytes() {
    // This really saves over the test's copy of the sample. The bytes are then read from the file,
    // so they show what was written and not what the window holds.
    W->Trigger("FileSaveAction");
    return FileBytes(W->Form.Context().PS->Filename);
  }
};

TEST_F(DataSetStructure, AddStageIntoAGapFollowsTheStageNumberedBelowAndKeepsTheOthersShown) {
  IXMLPatient patient = Patient();
  // Gives stage 1 a type whose successor differs from the schema's default. The new stage in the
  // gap must then be BS, which shows that its type comes from the stage numbered just below.
  patient->GetStageByNo(1)->SetStageType("MS");
  // The delete command works on the current data set, so stage 2 is made current first. The second
  // argument keeps the other data sets shown, which the visibility checks below rely on.
  Form().Groups().Navigation().SelectDataSet(patient->GetStageByNo(2), true);
  // The answer has to be waiting before the command runs, since the command asks while it is being
  // triggered. The prompt keeps the question for the check that follows.
  W->Prompt.Answers = {EPromptAnswer::Yes};
  W->Trigger("StageDeleteAction");
  EXPECT_EQ(W->Prompt.Questions, std::vector<std::string>{"Do you want to remove stage 2"});
  EXPECT_EQ(StageNumbers(patient), (std::vector<std::string>{"1", "3"}));
  EXPECT_FALSE(Form().Action("Stage2Action")->isVisible());
  EXPECT_EQ(ComboItems(), (std::vector<std::string>{"Stage1", "Stage3", "Simulation1", "Simulation2", "Simulation3"}));
  EXPECT_EQ(patient->Stages()->Current(), patient->GetStageByNo(1)) << "the first visible stage";
  EXPECT_TRUE(patient->GetStageByNo(3)->Visible()) << "the deletion hides nothing else";
  EXPECT_TRUE(patient->GetSimulationByNo(2)->Visible());
  EXPECT_TRUE(Form().Action("Stage3Action")->isChecked());

  // Add Stage by its key, as typed in the data-set editor.
  Key(Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  ASSERT_EQ(StageNumbers(patient), (std::vector<std::string>{"1", "2", "3"})) << "sorted between 1 and 3";
  IXMLStage added = patient->GetStageByNo(2);
  EXPECT_EQ(added->StageType(), "BS") << "after stage 1's MS, not after the schema's MA";
  EXPECT_EQ(added->RegimenName(), Form().Context().Environment->GetPropertyText("Stage.DefaultRegimen"));
  EXPECT_EQ(patient->Stages()->Current(), added);
  EXPECT_EQ(Form().DataSetEditor().RootNode(), added);
  EXPECT_TRUE(added->Visible());
  EXPECT_TRUE(Form().Action("Stage2Action")->isVisible());
  EXPECT_TRUE(Form().Action("Stage2Action")->isChecked());
  // The number goes back into the gap in the document, but the combo box puts the new entry last:
  // after the deletion it held Stage1, Stage3 and the simulations, and now Stage2 follows them.
  EXPECT_EQ(ComboItems().back(), "Stage2");
  EXPECT_EQ(Combo()->currentText().toStdString(), "Stage2");
  EXPECT_TRUE(Form().Context().Modified);
  EXPECT_EQ(Form().Context().PS->State, EState::SStage);
  // Stage 1's hand-wrist stages and teeth are complete: their dates come along.
  IXMLStage first = patient->GetStageByNo(1);
  for (const char* name : {"RusStages", "DateOfRusStages", "NoOfTeeth", "DateOfTeeth"})
    EXPECT_EQ(added->ChildText(name), first->ChildText(name)) << name;
  // Only the dates of what was taken over come along; the stage's own date is left for the user to
  // type.
  EXPECT_EQ(added->ChildText("Date"), "");
  // Lets pending layout and paint events run before the form is drawn into the image. The image is
  // for looking at; no check depends on it.
  QApplication::processEvents();
  Form().grab().save("data-set-structure-new-stage.png");
}

TEST_F(DataSetStructure, FirstStageAfterSSAndTheIncompleteDatesOfStageOne) {
  IXMLPatient patient = Patient();
  // Stage 3 is the last one, so the new stage 4 is typed after it. SS has no successor: the stage
  // after it is SS again.
  patient->GetStageByNo(3)->SetStageType("SS");
  IXMLStage first = patient->GetStageByNo(1);
  // The blank stands where the complete text of the next test has a letter, so one assessment is
  // missing. The text itself is still carried over, but without its date.
  first->SetChildText("RusStages", "GF-GFF-G G-GG-GGG");
  first->SetChildText("NoOfTeeth", "");
  W->Trigger("StageAddAction");
  IXMLStage added = patient->GetStageByNo(4);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->StageType(), "SS");
  EXPECT_EQ(added->ChildText("RusStages"), "GF-GFF-G G-GG-GGG");
  EXPECT_EQ(added->ChildText("DateOfRusStages"), "") << "a stage with a blank is no complete record";
  EXPECT_EQ(added->ChildText("NoOfTeeth"), "");
  EXPECT_EQ(added->ChildText("DateOfTeeth"), "");

  // A new patient's first stage.
  W->Trigger("FileNewAction");
  // The command has replaced the patient, so the local variable from above no longer stands for
  // what the window shows; the context is asked again from here on.
  ASSERT_EQ(Form().Context().Patient()->Stages()->Count(), 0);
  W->Trigger("StageAddAction");
  ASSERT_EQ(Form().Context().Patient()->Stages()->Count(), 1);
  // With no earlier stage to follow, the type is the schema's own MA.
  EXPECT_EQ(Form().Context().Patient()->GetStageByNo(1)->StageType(), "MA");
  EXPECT_EQ(Form().Context().Patient()->Stages()->Current(), Form().Context().Patient()->GetStageByNo(1));
}

TEST_F(DataSetStructure, ANewStageSaysWhatItTookFromStageOneAndItsDateFillsOnlyTheEmptyDates) {
  IXMLPatient patient = Patient();
  IXMLStage first = patient->GetStageByNo(1);
  TValueListEditorExt& editor = Form().DataSetEditor();
  // Each case: stage 1's hand-wrist stages, what the new stage's DateOfRusStages holds after its
  // own date is typed, and the status line's word.
  struct Case {
    const char* Rus;
    const char* DateOfRusStagesAfter;
    const char* Hint;
  } cases[] = {
      // Assessed on stage 1: they keep the date they were assessed on.
      {"GF-GFF-GGG-GG-GGG", "2021-03-10",
       "Stage 4 takes stage 1's RUS stages of 10-03-21 and number of teeth of 10-03-21; type its own when they are "
       "assessed again"},
      // None assessed: no date comes along, and the stage's own date is theirs.
      {"", "2024-06-01",
       "Stage 4 takes stage 1's number of teeth of 10-03-21; type its own when they are assessed again"},
  };
  // Both rounds work on the same open patient. Each adds stage 4 and deletes it at the end, so the
  // next round gets the number 4 again and the hint text can name it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rus);
    // Only the stages' text is replaced; the test leaves stage 1's DateOfRusStages alone. The
    // second case thus shows that a date without assessed stages is not carried over.
    first->SetChildText("RusStages", c.Rus);
    W->Trigger("StageAddAction");
    IXMLStage added = patient->GetStageByNo(4);
    ASSERT_TRUE(added);
    // Read straight after the command, before the date is typed and other work can write to the
    // status line.
    EXPECT_EQ(Form().Context().Status.Hint(), c.Hint);
    EXPECT_EQ(added->ChildText("DateOfTeeth"), "2021-03-10");
    // Typed as day, month and two-digit year and stored as an ISO date: "01-06-24" becomes
    // 2024-06-01, just as the hint's 10-03-21 is the stored 2021-03-10.
    CommitCell(editor, added->FindChild("Date"), "01-06-24");
    ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
    EXPECT_EQ(added->ChildText("Date"), "2024-06-01");
    EXPECT_EQ(added->ChildText("DateOfHeight"), "2024-06-01") << "an empty date takes the stage's";
    EXPECT_EQ(added->ChildText("DateOfTeeth"), "2021-03-10") << "the teeth were counted on stage 1";
    EXPECT_EQ(added->ChildText("DateOfRusStages"), c.DateOfRusStagesAfter);
    // False for the empty text, so the skeletal age is looked at only in the case that has
    // hand-wrist stages to derive it from.
    if (*c.Rus) {
      // The skeletal age is stage 1's assessment carried on to the new date.
      EXPECT_NE(added->CDS()->SkeletalAge()->Text(), "");
      EXPECT_NE(added->CDS()->SkeletalAge()->Text(), first->CDS()->SkeletalAge()->Text());
    }
    W->Prompt.Answers = {EPromptAnswer::Yes};
    // The added stage is still the current one, so it is the one removed.
    W->Trigger("StageDeleteAction");
  }
}

TEST_F(DataSetStructure, AGreyedAddStageSaysWhyInItsHint) {
  QAction* add = Form().Action("StageAddAction");
  ASSERT_TRUE(add->isEnabled());
  EXPECT_EQ(add->toolTip().toStdString(), "Add a New Stage");
  // A new patient with a bare stage 1 is the starting point of the table below, which is why the
  // first case has nothing to do in its Make.
  W->Trigger("FileNewAction");
  W->Trigger("StageAddAction");
  struct Case {
    const char* Situation;
    std::function<void()> Make;
    const char* Hint;
  } cases[] = {
      {"stage 1 without a Lateral", [] {},
       "Add a New Stage (not before stage 1 has a Lateral analysis with its X-ray; add it with Add Analysis in the "
       "Lateral view)"},
      {"its Lateral without a picture", [&] { W->Trigger("AnalysisAddAction"); },
       "Add a New Stage (not before stage 1's lateral X-ray is placed; choose the picture in its data-set editor under "
       "Lateral, Xray, Filename)"},
      {"statistics", [&] { W->Trigger("StatisticsNewAction"); },
       "Add a New Stage (not while a statistics group is shown)"},
  };
  // The cases build on each other: the second adds the Lateral that the first found missing, and
  // the third leaves the patient for a statistics group. Changing their order changes the
  // situations.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Situation);
    c.Make();
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(add->toolTip().toStdString(), c.Hint);
    // Wrapped in std::string to compare the text; two const char pointers would be compared by
    // address.
    if (std::string(c.Situation) == "its Lateral without a picture") {
      // The hint shows where the greyed button is.
      QToolBar* bar = nullptr;
      // widgetForAction gives null for a toolbar that does not hold the action, so this finds the
      // bar on which the button really stands.
      for (QToolBar* candidate : Form().findChildren<QToolBar*>())
        if (candidate->widgetForAction(add)) bar = candidate;
      ASSERT_TRUE(bar);
      QWidget* button = bar->widgetForAction(add);
      const QPoint at = button->rect().center();
      // A tooltip event sent by hand takes the place of a resting mouse. It carries the same point
      // twice, in the button's coordinates and in the screen's, where the tooltip is placed.
      // sendEvent delivers it at once and does not take ownership, so it can live on the stack.
      QHelpEvent help(QEvent::ToolTip, at, button->mapToGlobal(at));
      QApplication::sendEvent(button, &help);
      // Gives the tooltip time to appear before the screen is captured.
      QTest::qWait(300);
      fs::create_directories("screenshots");
      // The whole screen is grabbed because a tooltip is a window of its own and would be missing
      // from a picture of the form. The path is relative to the working directory, hence the
      // folder made just before.
      EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save("screenshots/add-stage-greyed-hint.png"));
      QToolTip::hideText();
    }
  }
  // Leaves the statistics group for a patient with no stage at all, for whom none of the three
  // reasons holds.
  W->Trigger("FileNewAction");
  EXPECT_TRUE(add->isEnabled());
  EXPECT_EQ(add->toolTip().toStdString(), "Add a New Stage") << "its own hint back";
}

// A greyed menu item says why as its tool button does: the same text, from the same action.
TEST_F(DataSetStructure, AGreyedMenuItemSaysWhyAsItsToolButtonDoes) {
  // A new patient whose only stage has no Lateral: the shortest way to a greyed Add Stage.
  W->Trigger("FileNewAction");
  W->Trigger("StageAddAction");
  QAction* add = Form().Action("StageAddAction");
  ASSERT_FALSE(add->isEnabled());
  // Makes sure that the hint already holds a reason; without this, the comparison below would also
  // pass for a plain hint.
  ASSERT_NE(add->toolTip().toStdString().find("(not before stage 1"), std::string::npos);
  QMenu* menu = nullptr;
  // Looks through the menus of the menu bar, not through submenus. An entry without a menu gives
  // null, so that is tested before its actions are read.
  for (QAction* item : Form().menuBar()->actions())
    if (item->menu() && item->menu()->actions().contains(add)) menu = item->menu();
  ASSERT_TRUE(menu);
  // popup returns at once, whereas exec would block the test until the menu closed. The wait that
  // follows is needed because the item's place is asked for next.
  menu->popup(Form().mapToGlobal(QPoint(100, 60)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  // actionGeometry is in the menu's own coordinates, so it is the menu, not the form, that maps
  // the point to the screen.
  const QPoint at = menu->actionGeometry(add).center();
  QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
  QApplication::sendEvent(menu, &help);
  QTest::qWait(300);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text().toStdString(), add->toolTip().toStdString());
  fs::create_directories("screenshots");
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save("screenshots/add-stage-greyed-menu-item.png"));
  QToolTip::hideText();
  // The menu and the tooltip are closed and a new patient is opened, so the next test does not
  // meet an open popup in the shared window.
  menu->hide();
  W->Trigger("FileNewAction");
}

// Add Analysis greyed says why and what comes first: the frontal and arch analyses are placed in
// the frame of the stage's lateral X-ray.
TEST_F(DataSetStructure, AGreyedAddAnalysisSaysWhatComesFirst) {
  QAction* add = Form().Action("AnalysisAddAction");
  W->Trigger("FileNewAction");
  W->Trigger("StageAddAction");
  // The plain hint does two jobs in the table: it is the start of each greyed hint, and alone it
  // marks the case in which the action must be enabled.
  const std::string own = "Add a New Analysis to the Current Stage";
  struct Case {
    const char* Situation;
    std::function<void()> Make;
    std::string Hint;
  } cases[] = {
      {"Frontal without a Lateral", [] { W->Trigger("ViewFrontalAction"); },
       own + " (the stage's Lateral analysis comes first: View > Lateral, Stage > Add Analysis, then its X-ray in the "
             "Xray row)"},
      {"the Lateral there", [] {
         W->Trigger("ViewLateralAction");
         W->Trigger("AnalysisAddAction");
       },
       own + " (the stage has its Lateral analysis already)"},
      {"UpperArch before the lateral X-ray", [] { W->Trigger("ViewUpperArchAction"); },
       own + " (the stage's Lateral X-ray comes first: choose it in the Lateral analysis's Xray row)"},
      {"LowerArch once the lateral X-ray is placed", [&] {
         // One point with coordinates on the Lateral is enough for the stage's X-ray to count as
         // placed; the test needs no picture file. The point can be added only because the second
         // case has created the Lateral.
         Patient()->GetStageByNo(1)->Lateral()->AddPoint("re1")->SetXY(-500, 500);
         W->Trigger("ViewLowerArchAction");
       },
       own},
  };
  // The cases run in order on one patient: no Lateral, Lateral without its X-ray, then X-ray
  // placed. Each one needs what the one before has left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Situation);
    c.Make();
    EXPECT_EQ(add->isEnabled(), c.Hint == own);
    EXPECT_EQ(add->toolTip().toStdString(), c.Hint);
    // The status line must give the same reason as the tooltip, so both texts have to change
    // together.
    EXPECT_EQ(add->statusTip(), add->toolTip());
  }
}

TEST_F(DataSetStructure, AddSimulationFromAStageOrFromASimulation) {
  IXMLPatient patient = Patient();
  IXMLEnvironment environment = Form().Context().Environment;
  const std::string period = "Simulation.TreatmentScenarios.Standard.GeneralData.Period";
  // The settings belong to the shared window and outlast the patient, so the old period is kept
  // here and put back at the end of the test.
  const std::string saved = environment->GetPropertyText(period);
  // Written before the command runs, so that the new simulation has a value to take that the test
  // itself has chosen.
  environment->SetPropertyText(period, "30");
  Form().Groups().Navigation().SelectDataSet(patient->GetStageByNo(3), true);
  // The window's own key for Add Simulation.
  Key(Qt::Key_M, Qt::AltModifier);
  ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  // The sample has simulations 1 to 3, so the new one is number 4.
  IXMLSimulation added = patient->GetSimulationByNo(4);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->Reference1(), "3");
  EXPECT_EQ(added->GeneralData()->ChildText("Period"), "30") << "the scenario's defaults";
  EXPECT_EQ(added->GeneralData()->Attribute("Expanded"), "True");
  EXPECT_EQ(added->Surgery()->Attribute("Expanded"), "False");
  EXPECT_TRUE(added->Lateral()) << "simulated from stage 3";
  EXPECT_EQ(patient->Simulations()->Current(), added);
  EXPECT_EQ(Form().DataSetEditor().RootNode(), added);
  EXPECT_EQ(Form().Context().PS->State, EState::SSimulation);
  EXPECT_TRUE(Form().Action("Simulation4Action")->isChecked());
  EXPECT_EQ(ComboItems().back(), "Simulation4");
  EXPECT_TRUE(Form().Context().Modified);

  // With a simulation current the schema's stage stays.
  W->Trigger("SimulationAddAction");
  IXMLSimulation second = patient->GetSimulationByNo(5);
  ASSERT_TRUE(second);
  // Simulation 4 was current and starts from stage 3, yet the new one refers to stage 1: the
  // reference is not taken over from the current simulation.
  EXPECT_EQ(second->Reference1(), "1");
  EXPECT_EQ(patient->Simulations()->Current(), second);

  // Up to nine; then Add Simulation is off, from a simulation and from a stage, and its key adds
  // nothing.
  while (patient->Simulations()->Count() < 9) W->Trigger("SimulationAddAction");
  ASSERT_TRUE(patient->GetSimulationByNo(9));
  EXPECT_FALSE(Form().Action("SimulationAddAction")->isEnabled()) << "a simulation current";
  // The limit has to hold for both kinds of current data set, so a stage is made current and the
  // same checks are made again.
  Form().Groups().Navigation().SelectDataSet(patient->GetStageByNo(3), true);
  ASSERT_EQ(Form().Context().PS->State, EState::SStage);
  EXPECT_FALSE(Form().Action("SimulationAddAction")->isEnabled()) << "a stage current";
  Key(Qt::Key_M, Qt::AltModifier);
  EXPECT_EQ(patient->Simulations()->Count(), 9);
  // One deleted, one may be added again.
  W->Prompt.Answers = {EPromptAnswer::Yes};
  // The delete command removes the current simulation, so the ninth is selected first. Eight are
  // left, and the action must come on again without a new selection.
  Form().Groups().Navigation().SelectDataSet(patient->GetSimulationByNo(9), true);
  W->Trigger("SimulationDeleteAction");
  ASSERT_EQ(patient->Simulations()->Count(), 8);
  EXPECT_TRUE(Form().Action("SimulationAddAction")->isEnabled());
  ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  environment->SetPropertyText(period, saved);
}

TEST_F(DataSetStructure, AddAnalysisOnceMarksThePatientModifiedAndTwiceIsAnError) {
  IXMLPatient patient = Patient();
  IXMLStage stage = patient->GetStageByNo(2);  // Lateral only
  Form().Groups().Navigation().SelectDataSet(stage, true);
  // The view decides which analysis the command adds: here a Frontal, which stage 2 does not have
  // yet.
  W->Trigger("ViewFrontalAction");
  Key(Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  IXMLPointData frontal = stage->Frontal();
  ASSERT_TRUE(frontal);
  EXPECT_EQ(frontal->Date()->Text(), stage->Date()->Text());
  EXPECT_DOUBLE_EQ(frontal->Xray()->GetEnlargement(), Form().Context().Environment->GetReal("Stage.FrontalEnlargement"));
  EXPECT_TRUE(Form().Context().Modified) << "closing asks to save the new analysis";
  EXPECT_EQ(Form().DataSetEditor().RootNode(), stage);
  // The editor stays on the stage but moves to the new analysis's date row, so the date can be
  // changed at once.
  EXPECT_EQ(Form().DataSetEditor().GetRowNode(Form().DataSetEditor().CurrentRow()), frontal->Date());
  EXPECT_EQ(Form().Context().PS->CurrentAnalysis, frontal);
  EXPECT_FALSE(Form().Action("AnalysisAddAction")->isEnabled());

  // Run again (its command is disabled now): the error, and nothing changes.
  const std::string before = XmlNodeToString(patient);
  // Triggering a disabled QAction does nothing, so the handler is called directly to reach its own
  // check for an existing analysis.
  Form().Groups().DataSetStructure().AnalysisAddActionExecute();
  EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{"Frontal analysis already exists"});
  EXPECT_EQ(XmlNodeToString(patient), before);
}

TEST_F(DataSetStructure, DeletingAFrontalAnalysisCascadesToTheSimulationsThatReferToTheStageOnly) {
  IXMLPatient patient = Patient();
  IXMLSimulation fromStage1 = patient->GetSimulationByNo(1), alsoFromStage1 = patient->GetSimulationByNo(2);
  IXMLSimulation fromStage3 = patient->GetSimulationByNo(3);
  ASSERT_TRUE(fromStage1->Frontal() && alsoFromStage1->Frontal());
  // Simulation 3 refers to another stage. Its whole XML is kept, so that a change anywhere in it
  // would be noticed, not just a lost analysis.
  const std::string third = XmlNodeToString(fromStage3);
  IXMLStage stage = patient->GetStageByNo(1);
  Form().Groups().Navigation().SelectDataSet(stage, true);
  // Delete Analysis takes the analysis of the current view, so the view is switched before the
  // command runs.
  W->Trigger("ViewFrontalAction");
  W->Prompt.Answers = {EPromptAnswer::Yes};
  W->Trigger("AnalysisDeleteAction");
  EXPECT_EQ(W->Prompt.Questions, std::vector<std::string>{"Do you want to remove Frontal analysis from stage 1"});
  EXPECT_FALSE(stage->Frontal());
  EXPECT_FALSE(fromStage1->Frontal());
  EXPECT_FALSE(alsoFromStage1->Frontal());
  EXPECT_TRUE(fromStage1->Lateral()) << "simulated again";
  EXPECT_EQ(XmlNodeToString(fromStage3), third);
  EXPECT_TRUE(Form().Context().Modified);
  EXPECT_EQ(patient->Stages()->Current(), stage);
  EXPECT_EQ(Form().DataSetEditor().RootNode(), stage);
  EXPECT_EQ(Form().Context().PS->State, EState::SStage);
  EXPECT_TRUE(patient->GetStageByNo(3)->Visible());

  // An analysis of a stage no simulation refers to leaves every simulation alone.
  IXMLStage stage2 = patient->GetStageByNo(2);
  Form().Groups().Navigation().SelectDataSet(stage2, true);
  // The view is still the frontal one, so this gives stage 2 a Frontal that can be deleted again.
  W->Trigger("AnalysisAddAction");
  ASSERT_TRUE(stage2->Frontal());
  std::vector<std::string> simulations;
  // Taken after the Frontal was added and before it is deleted, so the comparison is about the
  // deletion alone. Simulation numbers start at 1 and the vector at 0, hence the no - 1 below.
  for (int no : {1, 2, 3}) simulations.push_back(XmlNodeToString(patient->GetSimulationByNo(no)));
  W->Prompt.Answers = {EPromptAnswer::Yes};
  W->Trigger("AnalysisDeleteAction");
  EXPECT_FALSE(stage2->Frontal());
  for (int no : {1, 2, 3}) EXPECT_EQ(XmlNodeToString(patient->GetSimulationByNo(no)), simulations[no - 1]) << no;
}

TEST_F(DataSetStructure, DeletingTheAnalysisInUseWhileASimulationIsCurrentKeepsAValidCurrentDataSet) {
  IXMLPatient patient = Patient();
  IXMLSimulation simulation = patient->GetSimulationByNo(1);
  // The view is chosen before the simulation is made current, so that the simulation is shown over
  // stage 1's Frontal; the two assertions below confirm it.
  W->Trigger("ViewFrontalAction");
  Form().Groups().Navigation().SelectDataSet(simulation, true);
  // Stage 1's Frontal is the one the simulation's view is laid over.
  IXMLPointData frontal = patient->GetStageByNo(1)->Frontal();
  ASSERT_EQ(Form().Context().PS->ReferenceAnalysis, frontal);
  ASSERT_EQ(Form().Context().PS->BaseReferenceAnalysis, frontal);
  W->Prompt.Answers = {EPromptAnswer::Yes};
  // The stage and the analysis are passed in, because the current data set is a simulation and
  // does not tell which stage is meant.
  Form().Groups().Tools().DeleteAnalysis(patient->GetStageByNo(1), frontal);
  ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  EXPECT_FALSE(simulation->Frontal());
  EXPECT_EQ(patient->Simulations()->Current(), simulation);
  // The current data set is either a stage or a simulation, so while the simulation stays current
  // the stages must have none.
  EXPECT_FALSE(patient->Stages()->Current());
  EXPECT_EQ(Form().Context().PS->State, EState::SSimulation);
  EXPECT_EQ(Form().DataSetEditor().RootNode(), simulation);
  // The removed analyses are drawn no more.
  for (const IXMLPointData& used :
       {Form().Context().PS->CurrentAnalysis, Form().Context().PS->ReferenceAnalysis, Form().Context().PS->BaseReferenceAnalysis})
    EXPECT_TRUE(!used || used->IsInDocument());
  EXPECT_FALSE(Form().Context().PS->ReferencePicture && !Form().Context().PS->ReferencePicture->IsInDocument());
  EXPECT_TRUE(Form().Context().Modified);

  // Deleting the current simulation by its command: the first visible stage takes its place.
  W->Prompt.Answers = {EPromptAnswer::Yes};
  W->Trigger("SimulationDeleteAction");
  EXPECT_FALSE(patient->GetSimulationByNo(1));
  EXPECT_FALSE(Form().Action("Simulation1Action")->isVisible());
  EXPECT_EQ(ComboItems(), (std::vector<std::string>{"Stage1", "Stage2", "Stage3", "Simulation2", "Simulation3"}));
  EXPECT_EQ(patient->Stages()->Current(), patient->GetStageByNo(1));
  EXPECT_TRUE(patient->GetSimulationByNo(2)->Visible());
  EXPECT_TRUE(Form().Action("SimulationAddAction")->isEnabled());
}

// A stage and a simulation alike, hidden or given their command again by a call from outside a
// command, reach the window at once: the check mark follows, and a current one is replaced by the
// first visible data set. Only a simulation's command marks the patient modified.
TEST_F(DataSetStructure, HidingOrListingADataSetOutsideACommandReachesTheWindowForBothKinds) {
  IXMLPatient patient = Patient();
  TNavigationCommands& navigation = Form().Groups().Navigation();
  struct Case {
    const char* Kind;
    IXMLDataSet Set;
    const char* Action;
    bool ListingModifies;
  } cases[] = {
      {"stage", patient->GetStageByNo(2), "Stage2Action", false},
      {"simulation", patient->GetSimulationByNo(1), "Simulation1Action", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    ASSERT_TRUE(c.Set);
    // First with stage 1 current and the set merely shown, then with the set itself current. Both
    // must end with stage 1 current: in the first case it stays, in the second it takes over.
    for (const bool current : {false, true}) {
      SCOPED_TRACE(current ? "current" : "not current");
      navigation.SelectDataSet(c.Set, true);
      // Selecting stage 1 with true leaves the other set visible, which the next assertion checks
      // before it is hidden.
      if (!current) navigation.SelectDataSet(patient->GetStageByNo(1), true);
      ASSERT_TRUE(Form().Action(c.Action)->isChecked());
      navigation.HideDataSet(c.Set);
      EXPECT_FALSE(c.Set->Visible());
      EXPECT_FALSE(Form().Action(c.Action)->isChecked());
      EXPECT_EQ(patient->Stages()->Current(), patient->GetStageByNo(1));
      EXPECT_EQ(Combo()->currentText().toStdString(), "Stage1");
    }
    navigation.SelectDataSet(patient->GetStageByNo(1), true);
    navigation.SelectDataSet(c.Set, true);
    // Cleared after the selections, so that the flag checked below speaks for AddDataSetCommand
    // alone.
    Form().Context().Modified = false;
    // With false as second argument the data set is listed but not shown: it was visible before
    // the call and must be hidden after it.
    navigation.AddDataSetCommand(c.Set, false);
    EXPECT_FALSE(c.Set->Visible());
    EXPECT_FALSE(Form().Action(c.Action)->isChecked());
    EXPECT_EQ(Form().Context().Modified, c.ListingModifies);
  }
  // The simulation case has left the patient marked as modified; the shared window goes to the
  // next test without that mark.
  Form().Context().Modified = false;
}

// Add Stage and Add Simulation do what their action's state says, in every situation: while the
// action is on, its command adds one data set of its kind and makes it current; while it is off,
// its key adds nothing.
TEST_F(DataSetStructure, AnAddCommandAddsExactlyWhenItsActionIsOn) {
  TNavigationCommands& navigation = Form().Groups().Navigation();
  // Asks for the patient at each call, because the loop below reopens the sample before each try
  // and an older handle would count in the wrong document.
  const auto count = [&](bool Stage) {
    IXMLPatient patient = Patient();
    return Stage ? patient->Stages()->Count() : patient->Simulations()->Count();
  };
  struct Case {
    const char* Situation;
    std::function<void()> Make;
    bool StageOn, SimulationOn;
  } cases[] = {
      {"a stage current", [&] { navigation.SelectDataSet(Patient()->GetStageByNo(2), true); }, true, true},
      {"a simulation current", [&] { navigation.SelectDataSet(Patient()->GetSimulationByNo(1), true); }, true, true},
      {"no data set current",
       [&] {
         // A data set's action is a toggle: triggering a checked one hides its set, while
         // triggering an unchecked one would show it. Hence only those enabled and checked are
         // triggered, until nothing is current.
         for (const char* action : {"Stage1Action", "Stage2Action", "Stage3Action", "Simulation1Action",
                                    "Simulation2Action", "Simulation3Action"})
           if (QAction* a = Form().Action(action); a->isEnabled() && a->isChecked()) a->trigger();
         ASSERT_EQ(Form().Context().PS->State, EState::SData);
       },
       true, false},
      {"nine of each",
       [&] {
         while (count(true) < 9) W->Trigger("StageAddAction");
         while (count(false) < 9) W->Trigger("SimulationAddAction");
       },
       false, false},
      {"statistics", [&] { W->Trigger("StatisticsNewAction"); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Situation);
    for (const bool stage : {true, false}) {
      SCOPED_TRACE(stage ? "StageAddAction" : "SimulationAddAction");
      // Reopened for each of the two commands and not just for each case, since the first
      // command's addition would change the situation for the second.
      W->Open(W->CopySample());
      c.Make();
      QAction* add = Form().Action(stage ? "StageAddAction" : "SimulationAddAction");
      const bool on = add->isEnabled();
      EXPECT_EQ(on, stage ? c.StageOn : c.SimulationOn);
      // There may be no patient, as with a statistics group; the count is then taken as 0 before
      // and after.
      const int before = Patient() ? count(stage) : 0;
      add->trigger();
      const int after = Patient() ? count(stage) : 0;
      // On a stage of the sample the stages go from 3 to 4, a difference of 1. With nine of each
      // the action is off, trigger does nothing, and 9 - 9 gives 0.
      EXPECT_EQ(after - before, on ? 1 : 0);
      if (on) {
        EXPECT_EQ(Form().Context().PS->State, stage ? EState::SStage : EState::SSimulation);
        EXPECT_TRUE(Form().Context().Modified);
      }
      ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
    }
  }
}

TEST_F(DataSetStructure, RefusalsAndNoOrCancelLeaveThePatientAsSaved) {
  IXMLPatient patient = Patient();
  // The patient is saved once at the start, so the later comparison is between two outputs of the
  // same writer and not with the layout of the sample file.
  const std::string saved = SavedBytes();
  // Stage 1 while others exist, and stage 3 that simulations start from: nothing asked, nothing done.
  Form().Groups().Tools().DeleteDataSet(patient->GetStageByNo(1));
  Form().Groups().Navigation().SelectDataSet(patient->GetStageByNo(3), true);
  EXPECT_FALSE(Form().Action("StageDeleteAction")->isEnabled());
  Form().Groups().Tools().DeleteDataSet(patient->GetStageByNo(3));
  EXPECT_TRUE(W->Prompt.Questions.empty());

  Form().Groups().Navigation().SelectDataSet(patient->GetStageByNo(2), true);
  // One answer is queued for each question. After the No, stage 2 is still there and current, so
  // the next command asks about its Lateral.
  W->Prompt.Answers = {EPromptAnswer::No};
  W->Trigger("StageDeleteAction");
  W->Prompt.Answers = {EPromptAnswer::Cancel};
  W->Trigger("AnalysisDeleteAction");
  Form().Groups().Navigation().SelectDataSet(patient->GetSimulationByNo(2), true);
  W->Prompt.Answers = {EPromptAnswer::Cancel};
  W->Trigger("SimulationDeleteAction");
  // The questions pile up over the three commands, so this one list checks their wording, their
  // order and that nothing else was asked.
  EXPECT_EQ(W->Prompt.Questions, (std::vector<std::string>{"Do you want to remove stage 2",
                                                           "Do you want to remove Lateral analysis from stage 2",
                                                           "Do you want to remove simulation 2"}));
  // Checked before SavedBytes, which saves again.
  EXPECT_FALSE(Form().Context().Modified);
  EXPECT_EQ(SavedBytes(), saved);
}

// The lateral rotation is the stages' lateral X-rays': removing a Lateral while another stage
// keeps one leaves it, removing the last one sets it to 0, whichever command removes it (Delete
// Stage, Delete Analysis, or the file manager's deletions), on the screen and in the file; a stage
// added afterwards is drawn unturned.
TEST_F(DataSetStructure, TheLateralRotationGoesWithTheLastLateralWhicheverCommandRemovesIt) {
  // Stages 1 and 2 with a Lateral each and nothing else, no simulation, turned by 4.5 degrees.
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient sample = GetPatient(doc);
  sample->Simulations()->RemoveAllChildren();
  sample->Stages()->RemoveChild(sample->GetStageByNo(3));
  // Stage by stage, every analysis but the Lateral is dropped. FindChild gives null for one the
  // stage does not have, and that one is passed over.
  for (int no : {1, 2})
    for (const char* other : {"Frontal", "UpperArch", "LowerArch", "Articulator"})
      if (IXMLNode analysis = sample->GetStageByNo(no)->FindChild(other)) sample->GetStageByNo(no)->RemoveChild(analysis);
  sample->Maindata()->SetLateralRotation(4.5);
  const fs::path file = W->Inst.Patients / "two-laterals.q4xd";

  // One way of removing a lateral X-ray, with its name for the trace. Some roads remove the whole
  // stage and some only the analysis, and the checks in the loop have to fit both.
  struct Road {
    const char* Name;
    std::function<void(const IXMLStage&)> Remove;
  };
  // The two window commands work on the current data set and need this first. The file manager's
  // calls get their stage as an argument and run with whatever is current.
  const auto select = [this](const IXMLStage& Stage) { Form().Groups().Navigation().SelectDataSet(Stage, true); };
  const Road roads[] = {
      {"Delete Stage", [&](const IXMLStage& Stage) {
         select(Stage);
         W->Trigger("StageDeleteAction");
       }},
      {"the file manager's stage", [&](const IXMLStage& Stage) { Form().Groups().Tools().DeleteDataSet(Stage); }},
      {"Delete Analysis", [&](const IXMLStage& Stage) {
         select(Stage);
         W->Trigger("AnalysisDeleteAction");
       }},
      {"the file manager's analysis",
       [&](const IXMLStage& Stage) { Form().Groups().Tools().DeleteAnalysis(Stage, Stage->Lateral()); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Name);
    // Written anew for each road, because the road before has saved its result over the same file.
    WriteXmlFile(file, sample);
    W->Open(file);
    IXMLPatient patient = Patient();
    // The rotation must have reached the view after loading, or the later check for 0 would prove
    // nothing.
    ASSERT_DOUBLE_EQ(Form().MainView()->World().Rotation, 4.5);
    W->Prompt.Answers = {EPromptAnswer::Yes};
    // Stage 2 goes first because stage 1 cannot be deleted while other stages exist.
    road.Remove(patient->GetStageByNo(2));
    // True for both kinds of road: either the stage itself is gone or it is there without its
    // Lateral. The stage is tested first, so a missing one is not read.
    ASSERT_FALSE(patient->GetStageByNo(2) && patient->GetStageByNo(2)->Lateral());
    EXPECT_EQ(patient->Maindata()->LateralRotation(), 4.5) << "stage 1 keeps its X-ray";
    EXPECT_DOUBLE_EQ(Form().MainView()->World().Rotation, 4.5);
    // The second removal asks again and needs an answer of its own.
    W->Prompt.Answers = {EPromptAnswer::Yes};
    road.Remove(patient->GetStageByNo(1));
    ASSERT_FALSE(patient->GetStageByNo(1) && patient->GetStageByNo(1)->Lateral());
    EXPECT_EQ(patient->Maindata()->LateralRotation(), 0) << "the last lateral X-ray is gone";
    EXPECT_EQ(Form().MainView()->World().Rotation, 0);
    // The main-data editor has to follow as well. Its row is found by key and holds text, so the
    // rotation is compared as "0".
    EXPECT_EQ(Form().MaindataEditor().Rows().Row(Form().MaindataEditor().Rows().FindKey("LateralRotation")).Value, "0");
    // Only the roads that delete whole stages leave the patient without stage 1. There a new stage
    // gets a new Lateral, which must not bring the old 4.5 degrees back.
    if (!patient->GetStageByNo(1)) {
      W->Trigger("StageAddAction");
      W->Trigger("AnalysisAddAction");
      EXPECT_EQ(Form().MainView()->World().Rotation, 0) << "a new stage's X-ray is not turned";
    }
    W->Trigger("FileSaveAction");
    // Looked up in the saved text, so the 0 must really be written out; a missing element would
    // not do.
    EXPECT_NE(FileBytes(file).find("<LateralRotation>0</LateralRotation>"), std::string::npos);
    EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  }
}

TEST_F(DataSetStructure, DeletePhotoAsksNothingAndMarksThePatientModified) {
  IXMLPatient patient = Patient();
  IXMLPointData lateral = patient->GetStageByNo(1)->Lateral();
  // The sample's stage 1 must have photo points to begin with, or finding none afterwards would
  // say nothing about the command.
  ASSERT_GT(lateral->PhotoPoints()->Children().size(), 0u);
  ASSERT_TRUE(Form().Action("PhotoDeleteAction")->isEnabled());
  W->Trigger("PhotoDeleteAction");
  EXPECT_TRUE(W->Prompt.Questions.empty());
  EXPECT_TRUE(lateral->PhotoPoints()->Children().empty());
  // The picture has to go together with its points, so both are checked.
  EXPECT_FALSE(lateral->Photo()->GetBitmap());
  EXPECT_TRUE(Form().Context().Modified);
  // With nothing left to delete the action turns itself off, while stage 1 stays the current data
  // set.
  EXPECT_FALSE(Form().Action("PhotoDeleteAction")->isEnabled());
  EXPECT_EQ(patient->Stages()->Current(), patient->GetStageByNo(1));
}
