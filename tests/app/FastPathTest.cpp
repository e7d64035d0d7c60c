// Every partial recomputation after an edit on the real window leaves the patient as the full
// recomputation leaves it. For each way a clinician edits (a fixer click on a later stage and on
// the first, a landmark placed and deleted while digitizing, digitizing stopped, a typed
// coordinate, a simulation value typed, the sex or the birth date typed, Undo) the document after the command is compared, point by point and variable by
// variable, with the same document recomputed whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "app/commands/CommandGroups.h"
#include "app/commands/Recomputation.h"
#include "app/editors/PropertyEditor.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/MainView.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLNode.h"
#include "tests/app/CommandWindow.h"
#include "tests/app/DigitizingClicks.h"
#include "tests/app/EditorCells.h"
#include "tests/app/NewStageSample.h"
#include "tests/app/PatientTexts.h"

namespace {

using namespace command_window;
using namespace patient_texts;

// The cases' steps reach the window through the fixture.
class FastPath : public SharedWindowTest {
public:
  TQuarnForm& Form() { return W->Form; }
  TCommandContext& Ctx() { return W->Form.Context(); }
  IXMLPatient Patient() { return Ctx().Patient(); }
  IXMLStage Stage(int No) { return Patient()->GetStageByNo(No); }
  TValueListEditorExt& Editor() { return W->Form.DataSetEditor(); }

  // The sample, every data set shown as a clinician compares them.
  void OpenSample() {
    W->Prompt = ScriptedPrompt();
    W->Open(W->CopySample());
    ASSERT_TRUE(W->Prompt.Errors.empty());
    for (IXMLStage s = Patient()->Stages()->GetFirst(); s; s = Patient()->Stages()->GetNext(s)) s->SetVisible(true);
    for (IXMLSimulation s = Patient()->Simulations()->GetFirst(); s; s = Patient()->Simulations()->GetNext(s))
      s->SetVisible(true);
  }
  // The sample with an undigitised stage 4 that simulation 3 starts from, the sequence begun on
  // it, its main reference laid and a few landmarks placed.
  void StartDigitizing() {
    W->Prompt = ScriptedPrompt();
    W->Open(WriteSampleWithNewStage(W->Inst.Xray / "ceph4.bmp", W->Inst.Patients / "SP-0004.q4xd", true));
    ASSERT_TRUE(W->Prompt.Errors.empty());
    Patient()->GetSimulationByNo(3)->Reference1Node()->SetText("4");
    Form().Groups().Navigation().SelectDataSet(Stage(4), true);
    W->Trigger("DigitizeStartAction");
    ASSERT_EQ(Ctx().PS->State, EState::SDigitize);
    ClickLandmarks(Form(), Stage(1)->Lateral(), 12);
    for (int i = 0; i < 5 && Ctx().PS->IsOverlay; ++i) ClickLandmarks(Form(), Stage(1)->Lateral(), 1);
    ASSERT_EQ(Ctx().PS->State, EState::SDigitize);
    ASSERT_FALSE(Ctx().PS->IsOverlay);
  }
  // Stage No current and its landmark Id in the point fixer.
  void ArmFixer(int No, const std::string& Id) {
    Form().Groups().Navigation().SelectDataSet(Stage(No), true);
    Form().Groups().Digitize().ChooseFixerPoint(Id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ctx().PS->ModeView == EModeView::MVFixer; }, 3000));
  }
  // A fixer click that moves the armed landmark Id of stage No by (Dx, Dy).
  void FixerClick(int No, const std::string& Id, double Dx, double Dy) {
    IXMLPoint point = Stage(No)->Lateral()->GetValidPoint(Id);
    ASSERT_TRUE(point) << Id;
    const TPoint2 at = W->Form.MainView()->Geometry().WorldToScreen({point->GetX() + Dx, point->GetY() + Dy});
    QTest::mouseClick(W->Form.MainView(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(std::lround(at.X)), int(std::lround(at.Y))));
    QTest::qWait(20);
  }
  // Out of a fixer or a sequence, the window opens the next case's file.
  void TearDown() override {
    Form().Groups().Digitize().LeaveFixerMode();
    if (Ctx().PS->State == EState::SDigitize) {
      W->Prompt.Answers.push_back(EPromptAnswer::Yes);
      Form().Action("DigitizeStopAction")->trigger();
    }
  }
};

TEST_F(FastPath, EveryEditLeavesThePatientAsTheFullRecomputationDoes) {
  const struct {
    const char* Edit;
    std::function<void(FastPath&)> Prepare, Do;
  } cases[] = {
      {"fixer click on n of stage 3",
       [](FastPath& t) { t.OpenSample(), t.ArmFixer(3, "n"); },
       [](FastPath& t) { t.FixerClick(3, "n", 700, -400); }},
      {"fixer click on pg of stage 3",
       [](FastPath& t) { t.OpenSample(), t.ArmFixer(3, "pg"); },
       [](FastPath& t) { t.FixerClick(3, "pg", 500, 300); }},
      {"fixer click on ss of stage 2, measured by stage 3",
       [](FastPath& t) { t.OpenSample(), t.ArmFixer(2, "ss"); },
       [](FastPath& t) { t.FixerClick(2, "ss", 300, -300); }},
      {"fixer click on n of stage 3 with stage 1 hidden, measured by every simulation",
       [](FastPath& t) {
         t.OpenSample();
         t.Stage(1)->SetVisible(false);
         t.ArmFixer(3, "n");
       },
       [](FastPath& t) { t.FixerClick(3, "n", -500, 300); }},
      {"fixer click on s of stage 1",
       [](FastPath& t) { t.OpenSample(), t.ArmFixer(1, "s"); },
       [](FastPath& t) { t.FixerClick(1, "s", -600, 400); }},
      {"fixer click on n of stage 1 of a statistics mean patient",
       [](FastPath& t) {
         t.OpenSample();
         t.Patient()->Maindata()->SetChildText("Keywords", "Statistics Mean 2024");
         t.ArmFixer(1, "n");
       },
       [](FastPath& t) { t.FixerClick(1, "n", 400, 400); }},
      {"landmark placed while digitizing",
       [](FastPath& t) { t.StartDigitizing(); },
       [](FastPath& t) { ClickLandmarks(t.Form(), t.Stage(1)->Lateral(), 1); }},
      {"landmark deleted while digitizing",
       [](FastPath& t) { t.StartDigitizing(); },
       [](FastPath& t) { t.W->Trigger("DigitizeDeleteAction"); }},
      {"digitizing stopped and its landmarks deleted",
       [](FastPath& t) { t.StartDigitizing(); },
       [](FastPath& t) {
         t.W->Prompt.Answers.push_back(EPromptAnswer::Yes);
         t.W->Trigger("DigitizeStopAction");
       }},
      {"digitizing stopped before New or Open, its landmarks deleted",
       [](FastPath& t) { t.StartDigitizing(); },
       [](FastPath& t) { t.Form().Groups().OpenPatient().ForceDigitizeStop(); }},
      {"coordinate of pg typed",
       [](FastPath& t) { t.OpenSample(), t.Form().Groups().Navigation().SelectDataSet(t.Stage(3), true); },
       [](FastPath& t) {
         IXMLPoint pg = t.Stage(3)->Lateral()->Points()->GetPoint("pg");
         CommitCell(t.Editor(), pg->FindChild("X"), std::to_string(int(pg->GetX()) + 600));
       }},
      {"coordinate Y of s of stage 1 typed, measured by the later stages",
       [](FastPath& t) { t.OpenSample(), t.Form().Groups().Navigation().SelectDataSet(t.Stage(1), true); },
       [](FastPath& t) {
         IXMLPoint s = t.Stage(1)->Lateral()->Points()->GetPoint("s");
         CommitCell(t.Editor(), s->FindChild("Y"), std::to_string(int(s->GetY()) - 400));
       }},
      {"surgical value of simulation 3 typed",
       [](FastPath& t) {
         t.OpenSample();
         t.Form().Groups().Navigation().SelectDataSet(t.Patient()->GetSimulationByNo(3), true);
       },
       [](FastPath& t) {
         CommitCell(t.Editor(), t.Patient()->GetSimulationByNo(3)->FindChild("Surgery")->FindChild("MandSagSplit"), "3");
       }},
      {"simulation 2 started from stage 2",
       [](FastPath& t) {
         t.OpenSample();
         t.Form().Groups().Navigation().SelectDataSet(t.Patient()->GetSimulationByNo(2), true);
       },
       [](FastPath& t) { CommitCell(t.Editor(), t.Patient()->GetSimulationByNo(2)->Reference1Node(), "2"); }},
      {"sex changed and undone after a fixer click",
       [](FastPath& t) {
         t.OpenSample(), t.ArmFixer(3, "pg"), t.FixerClick(3, "pg", 500, 300);
         t.Form().Groups().Digitize().LeaveFixerMode();
         TValueListEditorExt& maindata = t.Form().MaindataEditor();
         EXPECT_TRUE(maindata.Rows().Commit(maindata.Rows().FindKey("Sex"), "Male").Changed);
       },
       [](FastPath& t) { t.W->Trigger("EditUndoAction"); }},
      {"sex typed in the main-data editor",
       [](FastPath& t) { t.OpenSample(); },
       [](FastPath& t) {
         TValueListEditorExt& maindata = t.Form().MaindataEditor();
         EXPECT_TRUE(maindata.Rows().Commit(maindata.Rows().FindKey("Sex"), "Male").Changed);
       }},
      {"birth date typed after a fixer click",
       [](FastPath& t) {
         t.OpenSample(), t.ArmFixer(2, "n"), t.FixerClick(2, "n", -300, 200);
         t.Form().Groups().Digitize().LeaveFixerMode();
       },
       [](FastPath& t) {
         TValueListEditorExt& maindata = t.Form().MaindataEditor();
         EXPECT_TRUE(maindata.Rows().Commit(maindata.Rows().FindKey("BirthDate"), "05-02-11").Changed);
       }},
      {"birth date typed and undone",
       [](FastPath& t) {
         t.OpenSample();
         TValueListEditorExt& maindata = t.Form().MaindataEditor();
         EXPECT_TRUE(maindata.Rows().Commit(maindata.Rows().FindKey("BirthDate"), "05-02-11").Changed);
       },
       [](FastPath& t) { t.W->Trigger("EditUndoAction"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Edit);
    c.Prepare(*this);
    if (HasFatalFailure()) return;
    // From the patient as the full recomputation leaves it with the data sets shown now (the
    // measurements of a stage read the stage shown before it).
    Ctx().Recompute->UpdateAll();
    const TTexts before = Texts(Patient());
    c.Do(*this);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
    const TTexts fast = Texts(Patient());
    Ctx().Recompute->UpdateAll();
    const TTexts full = Texts(Patient());
    std::string shown;
    EXPECT_GT(Differences(before, fast, shown), 0) << "the edit changed the patient";
    shown.clear();
    EXPECT_EQ(Differences(fast, full, shown), 0) << shown;
    TearDown();
  }
}

// A landmark moved in the data-set editor is recomputed as a fixer's click recomputes it: once,
// what the landmark reaches (the full recomputation and a second pass would each be one more).
TEST_F(FastPath, AMovedLandmarkIsOneRecomputationOnEitherRoad) {
  const auto type = [](FastPath& t, int No, const char* Id, const char* Axis, int By) {
    IXMLPoint point = t.Stage(No)->Lateral()->Points()->GetPoint(Id);
    ASSERT_TRUE(point) << Id;
    const double at = std::string(Axis) == "X" ? point->GetX() : point->GetY();
    CommitCell(t.Editor(), point->FindChild(Axis), std::to_string(int(at) + By));
  };
  const struct {
    const char* Edit;
    std::function<void(FastPath&)> Prepare, Do;
  } cases[] = {
      {"coordinate X of pg of stage 3 typed",
       [](FastPath& t) { t.OpenSample(), t.Form().Groups().Navigation().SelectDataSet(t.Stage(3), true); },
       [&](FastPath& t) { type(t, 3, "pg", "X", 600); }},
      {"coordinate Y of s of stage 1 typed",
       [](FastPath& t) { t.OpenSample(), t.Form().Groups().Navigation().SelectDataSet(t.Stage(1), true); },
       [&](FastPath& t) { type(t, 1, "s", "Y", -400); }},
      {"fixer click on pg of stage 3",
       [](FastPath& t) { t.OpenSample(), t.ArmFixer(3, "pg"); },
       [](FastPath& t) { t.FixerClick(3, "pg", 500, 300); }},
      {"fixer click on s of stage 1",
       [](FastPath& t) { t.OpenSample(), t.ArmFixer(1, "s"); },
       [](FastPath& t) { t.FixerClick(1, "s", -600, 400); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Edit);
    c.Prepare(*this);
    if (HasFatalFailure()) return;
    const TRecomputation& recompute = *Ctx().Recompute;
    const int passes = recompute.Recomputations(), edits = recompute.DataSetEdits(),
              whole = recompute.WholeMeasurements();
    const TTexts before = Texts(Patient());
    c.Do(*this);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
    std::string shown;
    EXPECT_GT(Differences(before, Texts(Patient()), shown), 0) << "the landmark moved";
    EXPECT_EQ(recompute.Recomputations() - passes, 1);
    EXPECT_EQ(recompute.DataSetEdits() - edits, 1) << "the partial recomputation of the stage";
    EXPECT_EQ(recompute.WholeMeasurements() - whole, 0) << "nothing measured beyond what the landmark reaches";
    TearDown();
  }
}

// A patient saved during a sequence (closing the window) is written without it, its simulations as
// a reopened file computes them.
TEST_F(FastPath, APatientSavedDuringASequenceIsWrittenAsItReadsBack) {
  StartDigitizing();
  if (HasFatalFailure()) return;
  const std::filesystem::path file = W->Inst.Patients / "SP-0004-saved.q4xd";
  Form().Groups().OpenPatient().WritePatientFileWithoutSequence(file.string());
  TXMLDocument written;
  written.LoadFromFile(file);
  const TTexts asWritten = Texts(GetPatient(written));
  std::unique_ptr<TXMLDocument> reopened = LoadPatientFile(file, Shipped().Refs);
  std::string shown;
  EXPECT_EQ(Differences(asWritten, Texts(GetPatient(*reopened)), shown), 0) << shown;
}

}  // namespace
