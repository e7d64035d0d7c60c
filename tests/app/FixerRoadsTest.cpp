// Checks on the real window that a fixer belongs to the analysis it was chosen on: every road
// that makes another data set, analysis or patient current (the data-set list, the stage
// commands, their keys and tool buttons, Force Stage, the analysis views, the navigation the
// editors and the file manager use, File > Open, Statistics > New) ends a point, tooth, grid or
// reference fixer first, puts a tooth's or grid's moved landmarks back into the stage it began
// on, and leaves every other stage as it was; a click afterwards moves nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QToolBar>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "app/commands/CommandGroups.h"
#include "app/commands/NavigationCommands.h"
#include "display/drawing/Regimen.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/MainView.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/XMLNode.h"
#include "tests/app/CommandWindow.h"

namespace {

using namespace command_window;

// Every landmark of every stage's analyses: "stage/analysis/set/id" to its position.
using TLandmarks = std::map<std::string, std::pair<double, double>>;

TLandmarks Landmarks(const IXMLPatient& Patient) {
  TLandmarks all;
  IXMLStages stages = Patient ? Patient->Stages() : nullptr;
  for (IXMLStage stage = stages ? stages->GetFirst() : nullptr; stage; stage = stages->GetNext(stage))
    for (const char* name : {"Lateral", "Frontal", "UpperArch", "LowerArch"}) {
      IXMLPointData analysis = stage->GetAnalysis(name);
      if (!analysis) continue;
      for (const auto& [setName, set] : {std::pair{"Points", analysis->Points()}, {"PhotoPoints", analysis->PhotoPoints()}}) {
        if (!set) continue;
        for (const IXMLNode& child : set->Children())
          if (IXMLPoint point = child->TryAs<TXMLPoint>(); point && point->IsValid2D())
            all[stage->No() + "/" + name + "/" + setName + "/" + point->GetId()] = {point->GetX(), point->GetY()};
      }
    }
  return all;
}

// The entries of After that differ from Before, or are missing from one of them.
std::vector<std::string> Moved(const TLandmarks& Before, const TLandmarks& After) {
  std::vector<std::string> moved;
  for (const auto& [key, at] : Before) {
    auto found = After.find(key);
    if (found == After.end()) moved.push_back(key + " gone");
    else if (std::fabs(found->second.first - at.first) > 0.5 || std::fabs(found->second.second - at.second) > 0.5)
      moved.push_back(key);
  }
  for (const auto& [key, at] : After)
    if (!Before.count(key)) moved.push_back(key + " added");
  return moved;
}

struct TFixerCase {
  const char* Name;
  int Stage;
  EAnalysisView View;
  const char* Landmark;
  EModeView Mode;
  // Moves the fixer's own landmarks as its gesture does before a click (the tooth's and grid's
  // preview), or the overlay.
  bool MovesLandmarks;
};

const TFixerCase kFixers[] = {
    {"point", 3, EAnalysisView::AVLateral, "n", EModeView::MVFixer, false},
    {"tooth", 3, EAnalysisView::AVLateral, "asi", EModeView::MVToothFixer, true},
    {"reference", 3, EAnalysisView::AVLateral, "ma1", EModeView::MVReferenceFixer, false},
    {"grid", 1, EAnalysisView::AVUpperArch, "ref1", EModeView::MVGridReferenceFixer, true},
};

class FixerRoads : public SharedWindowTest {
protected:
  void SetUp() override {
    W->Open(W->CopySample());
    ASSERT_TRUE(W->Prompt.Errors.empty());
  }
  TCommandContext& Ctx() const { return W->Form.Context(); }
  TPatientSelector& PS() const { return *Ctx().PS; }
  IXMLStage Stage(int No) const { return Ctx().Patient()->GetStageByNo(No); }
  const char* ViewAction(EAnalysisView View) const {
    return View == EAnalysisView::AVUpperArch ? "ViewUpperArchAction" : "ViewLateralAction";
  }
  void StartFixer(const TFixerCase& Fixer) {
    W->Form.Groups().Navigation().SelectDataSet(Stage(Fixer.Stage), true);
    if (PS().AnalysisView != Fixer.View) W->Trigger(ViewAction(Fixer.View));
    W->Form.Groups().Digitize().ChooseFixerPoint(Fixer.Landmark);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PS().ModeView == Fixer.Mode; }, 3000)) << Fixer.Name;
  }
  // The fixer's gesture under way: its group's landmarks pulled aside, or the overlay moved.
  void MoveUnderWay(const TFixerCase& Fixer) {
    if (Fixer.MovesLandmarks) {
      for (const IXMLPointSequencePoint& p : {PS().PointT1, PS().PointT2})
        if (IXMLPoint point = PS().CurrentAnalysis->GetValidPoint(p->GetIdentifier()))
          point->SetXY(point->GetX() + 700, point->GetY() - 300);
    } else if (Fixer.Mode == EModeView::MVReferenceFixer) {
      PS().Overlay.Position.TranslationX += 500;
    }
  }
  void ClickMainView() {
    TQOGLMainView* view = W->Form.MainView();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() / 3, view->height() / 3));
  }
  void Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &W->Form, Key, Modifiers);
  }
  void ChooseInList(const std::string& Identifier) {
    auto* combo = W->Form.findChild<QComboBox*>("ActiveDatasetCombo");
    ASSERT_TRUE(combo && combo->isEnabled());
    const int index = combo->findText(QString::fromStdString(Identifier));
    ASSERT_GE(index, 0) << Identifier;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  void ClickToolButton(const char* Action) {
    QAction* action = W->Form.Action(Action);
    ASSERT_TRUE(action);
    for (QToolBar* bar : W->Form.findChildren<QToolBar*>())
      if (QWidget* button = bar->widgetForAction(action)) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    FAIL() << "no tool button for " << Action;
  }
};

struct TRoad {
  const char* Name;
  // Whether the patient stays (the others are replaced by the road).
  bool SamePatient;
  std::function<void(const TFixerCase&)> Take;
};

TEST_F(FixerRoads, EveryRoadToAnotherDataSetAnalysisOrPatientEndsTheFixerAndMovesNoStage) {
  // "Other" is a stage that is not the fixer's; a stage's own command and key hide the current
  // stage, which makes the first visible one current.
  const auto other = [](const TFixerCase&) { return 2; };
  const TRoad roads[] = {
      {"data-set list", true, [&](const TFixerCase& F) { ChooseInList("Stage" + std::to_string(other(F))); }},
      {"stage command", true,
       [&](const TFixerCase& F) { W->Trigger(("Stage" + std::to_string(F.Stage) + "Action").c_str()); }},
      {"stage key", true,
       [&](const TFixerCase& F) { Key(Qt::Key(Qt::Key_0 + F.Stage), Qt::ControlModifier); }},
      {"stage tool button", true,
       [&](const TFixerCase& F) { ClickToolButton(("Stage" + std::to_string(F.Stage) + "Action").c_str()); }},
      {"Force Stage key", true,
       [&](const TFixerCase& F) {
         Key(Qt::Key(Qt::Key_0 + other(F)), Qt::ControlModifier | Qt::ShiftModifier);
       }},
      {"analysis view", true,
       [&](const TFixerCase& F) {
         W->Trigger(F.View == EAnalysisView::AVLateral ? "ViewFrontalAction" : "ViewLateralAction");
       }},
      {"navigation of the editors and the file manager", true,
       [&](const TFixerCase& F) {
         W->Form.Groups().Navigation().SelectDataSet(Stage(other(F)), true);
       }},
      {"File > Open", false,
       [&](const TFixerCase&) {
         W->Prompt.Answers = {EPromptAnswer::No};
         W->Open(W->CopySample("SP-0002.q4xd"));
       }},
      {"Statistics > New", false,
       [&](const TFixerCase&) {
         W->Prompt.Answers = {EPromptAnswer::No};
         W->Trigger("StatisticsNewAction");
       }},
  };
  for (const TFixerCase& fixer : kFixers)
    for (const TRoad& road : roads) {
      SCOPED_TRACE(std::string(fixer.Name) + " fixer, " + road.Name);
      SetUp();
      const TLandmarks before = Landmarks(Ctx().Patient());
      StartFixer(fixer);
      if (HasFatalFailure()) return;
      MoveUnderWay(fixer);
      road.Take(fixer);
      EXPECT_EQ(PS().ModeView, EModeView::MVNormal);
      EXPECT_FALSE(PS().IsOverlay);
      EXPECT_EQ(PS().Overlay.Position, TOverlayTransform{});
      EXPECT_EQ(PS().Overlay.JawOverlay, EJawOverlay::JONone);
      EXPECT_TRUE(PS().View.PointDefinitionImage.empty());
      if (road.SamePatient) {
        EXPECT_EQ(Moved(before, Landmarks(Ctx().Patient())), std::vector<std::string>{});
        QTest::qWait(400);  // past the fixer timer: nothing is armed
        ClickMainView();
        EXPECT_EQ(Moved(before, Landmarks(Ctx().Patient())), std::vector<std::string>{}) << "a click afterwards";
      } else {
        QTest::qWait(400);
        EXPECT_EQ(PS().ModeView, EModeView::MVNormal);
      }
      W->Prompt.Answers.clear();
      W->Prompt.Errors.clear();
      if (PS().IsStatistics) {
        W->Prompt.Answers = {EPromptAnswer::No};
        W->Trigger("FileNewAction");
      }
    }
}

// The selector's own rule, below the window: another current analysis ends the fixer, and the
// restore writes only into the analysis the fixer began on.
TEST_F(FixerRoads, TheRestoreWritesIntoTheStageTheToothFixerBeganOn) {
  StartFixer(kFixers[1]);
  IXMLPointData three = Stage(3)->Lateral(), two = Stage(2)->Lateral();
  const TLandmarks before = Landmarks(Ctx().Patient());
  IXMLPoint asi = three->GetValidPoint("asi");
  asi->SetXY(asi->GetX() + 900, asi->GetY());
  // The current stage changed beneath the fixer, as a road that forgot it would.
  Ctx().Patient()->Stages()->SetCurrent(Stage(2));
  PS().DetermineInputPictures();
  EXPECT_EQ(PS().ModeView, EModeView::MVNormal);
  EXPECT_EQ(Moved(before, Landmarks(Ctx().Patient())), std::vector<std::string>{});
  W->Form.Groups().Navigation().SelectDataSet(Stage(2), true);
}

}  // namespace
