// Checks what a fixer click on the real window draws anew: on a later stage, with the earlier
// stages drawn under it as its reference tracings, only its own tracing and that of the
// simulation from it are recorded again, the layer replayed where they draw otherwise, and the
// frame is the one a full repaint gives; an edit
// of the reference stage reaches the later stage's view of it; the variable grid paints only the
// cells whose texts changed and the data-set editor keeps its rows; a moved chin is drawn in the
// jaw view at once, recording the lists of the stage and its simulation only, as a full repaint
// of it draws it. Screenshots in screenshots/fixer-*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "app/commands/CommandGroups.h"
#include "app/commands/Recomputation.h"
#include "app/editors/PropertyEditor.h"
#include "app/editors/VariableGrid.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/JawView.h"
#include "display/views/MainView.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLNode.h"
#include "tests/app/CommandWindow.h"
#include "tests/app/EditorCells.h"

namespace {

using namespace command_window;

void Save(const QImage& Image, const std::string& Name) {
  fs::create_directories("screenshots");
  Image.save(QString::fromStdString((fs::path("screenshots") / ("fixer-" + Name + ".png")).string()));
}

class FixerRepaint : public SharedWindowTest {
protected:
  void SetUp() override {
    W->Open(W->CopySample());
    ASSERT_TRUE(W->Prompt.Errors.empty());
    Patient = W->Form.Context().Patient();
    View = W->Form.MainView();
    // Every data set shown, as a clinician compares them.
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
    for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
      s->SetVisible(true);
    W->Form.Context().Recompute->RefreshVariableView(true);
    ASSERT_TRUE(W->Form.Context().PS->ShowReferenceTracing);
  }
  IXMLStage Stage(int No) const { return Patient->GetStageByNo(No); }
  QImage Frame() const { return View->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }
  // Every data set recorded anew, the frame once the paints pause.
  QImage FullRepaint() const {
    View->KeepRecordings = false;
    View->Repaint();
    Frame();
    const QImage frame = Settled();
    View->KeepRecordings = true;
    return frame;
  }
  // The frame once the paints pause (an edit's or a command's own shows its tracings at once,
  // unsmoothed).
  QImage Settled() const {
    View->Settle();
    const QImage frame = Frame();
    EXPECT_TRUE(View->LastPaintSmoothed());
    return frame;
  }
  // Stage No current and its landmark Id in the point fixer, the frame settled.
  void ArmFixer(int No, const std::string& Id) {
    W->Form.Groups().Navigation().SelectDataSet(Stage(No), true);
    W->Form.Groups().Digitize().ChooseFixerPoint(Id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return W->Form.Context().PS->ModeView == EModeView::MVFixer; }, 3000));
    QTest::qWait(50);
    Frame();
  }
  // A click that moves the armed landmark to World.
  void Click(const TPoint2& World) {
    const TPoint2 at = View->Geometry().WorldToScreen(World);
    QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, QPoint(int(std::lround(at.X)), int(std::lround(at.Y))));
  }
  int VisibleFrom(const IXMLStage& S) const {
    const std::vector<IXMLSimulation> from = Patient->SimulationsFromStage(S);
    return int(std::count_if(from.begin(), from.end(), [](const IXMLSimulation& s) { return s->Visible(); }));
  }
  void TearDown() override { W->Form.Groups().Digitize().LeaveFixerMode(); }

  IXMLPatient Patient;
  TQOGLMainView* View = nullptr;
};

TEST_F(FixerRepaint, AClickOnALaterStageRecordsItAndItsSimulationOnlyAndDrawsWhatAFullRepaintDraws) {
  ArmFixer(3, "n");
  ASSERT_EQ(VisibleFrom(Stage(3)), 1) << "simulation 3 starts from stage 3";
  IXMLPoint n = Stage(3)->Lateral()->GetValidPoint("n");
  ASSERT_TRUE(n);
  const QImage before = Frame();
  const int recorded = View->DataSetsRecorded();
  const int lists = View->DataSetListCount();
  const int patches = View->Caches().LayerPatches, builds = View->LayerBuilds();
  const double x = n->GetX();
  Click({x + 700, n->GetY() - 400});
  ASSERT_NE(n->GetX(), x) << "the click moved n";
  // The paint the click asked for, before any other: the layer at rest replayed where the two
  // tracings draw otherwise, smoothed at once; the pause brings nothing more.
  const QImage clicked = Frame();
  EXPECT_EQ(View->DataSetsRecorded(), recorded + 1 + 1) << "stage 3 and simulation 3";
  EXPECT_EQ(View->DataSetListCount(), lists);
  EXPECT_FALSE(clicked == before);
  EXPECT_TRUE(View->LastPaintSmoothed());
  EXPECT_FALSE(View->SettlePending());
  EXPECT_EQ(View->Caches().LayerPatches, patches + 1);
  EXPECT_EQ(View->LayerBuilds(), builds);
  const QImage settled = Settled();
  Save(settled, "later-stage");
  EXPECT_TRUE(settled == clicked);
  EXPECT_EQ(View->DataSetsRecorded(), recorded + 1 + 1);
  EXPECT_TRUE(settled == FullRepaint());
  EXPECT_TRUE(W->Prompt.Errors.empty());
}

TEST_F(FixerRepaint, AnEditOfTheReferenceStageReachesItsTracingUnderTheLaterStage) {
  W->Form.Groups().Navigation().SelectDataSet(Stage(3), true);
  Frame();
  const QImage under = Settled();
  ArmFixer(1, "n");
  IXMLPoint n = Stage(1)->Lateral()->GetValidPoint("n");
  ASSERT_TRUE(n);
  const int recorded = View->DataSetsRecorded();
  Click({n->GetX() - 900, n->GetY() + 600});
  Frame();
  EXPECT_EQ(View->DataSetsRecorded(), recorded + 1 + VisibleFrom(Stage(1))) << "stage 1 and simulations 1 and 2";
  EXPECT_TRUE(Settled() == FullRepaint());
  // The later stage again, its reference tracing drawn from the moved landmark.
  W->Form.Groups().Digitize().LeaveFixerMode();
  W->Form.Groups().Navigation().SelectDataSet(Stage(3), true);
  QTest::qWait(50);
  Frame();
  const QImage later = Settled();
  Save(later, "reference-moved");
  EXPECT_FALSE(later == under);
  EXPECT_TRUE(later == FullRepaint());
}

// The jaw view draws every shown stage's jaws: a click that moves the chin of a later stage shows
// the moved chin there at once, as a full repaint of the jaw view draws it.
TEST_F(FixerRepaint, AClickThatMovesTheChinRepaintsTheJawView) {
  ArmFixer(3, "pg");
  TQOGLJawView* jaw = W->Form.JawView();
  // A grab paints the view anew; what the window shows is what its paints drew.
  const auto frame = [&] { return jaw->grabFramebuffer().convertToFormat(QImage::Format_RGB32); };
  // The delayed repaint an earlier test may have asked for is over.
  QTest::qWait(1100);
  const QImage before = frame();
  const int paints = jaw->FullPaints();
  IXMLPoint pg = Stage(3)->Lateral()->GetValidPoint("pg");
  ASSERT_TRUE(pg);
  const int recorded = jaw->DataSetsRecorded();
  Click({pg->GetX() + 600, pg->GetY() + 500});
  EXPECT_TRUE(QTest::qWaitFor([&] { return jaw->FullPaints() > paints; }, 500)) << "the click repainted the jaw view";
  const QImage clicked = frame();
  Save(clicked, "jaw");
  EXPECT_FALSE(clicked == before) << "the chin moved";
  // The lists of the stage and of the simulation from it only, each of their jaws and arches;
  // the frame the one every list recorded anew gives.
  int named = 0;
  const auto count = [&named](const IXMLDataSet& s) { named += 2 + bool(s->UpperArch()) + bool(s->LowerArch()); };
  count(Stage(3));
  for (const IXMLSimulation& s : Patient->SimulationsFromStage(Stage(3))) count(s);
  EXPECT_EQ(jaw->DataSetsRecorded() - recorded, named);
  jaw->KeepRecordings = false;
  jaw->Repaint();
  const QImage whole = frame();
  jaw->KeepRecordings = true;
  EXPECT_TRUE(clicked == whole);
  EXPECT_TRUE(W->Prompt.Errors.empty());
}

// Values typed into the data-set editor: a landmark's coordinate reaches its stage and the
// simulation from it, a simulation's value that simulation alone.
TEST_F(FixerRepaint, AnEditorValueRecordsTheDataSetsItReachesOnly) {
  W->Form.Groups().Navigation().SelectDataSet(Stage(3), true);
  Frame();
  TValueListEditorExt& editor = W->Form.DataSetEditor();
  IXMLPoint n = Stage(3)->Lateral()->GetValidPoint("n");
  int recorded = View->DataSetsRecorded();
  CommitCell(editor, n->FindChild("X"), std::to_string(int(n->GetX()) + 600));
  Frame();
  EXPECT_EQ(View->DataSetsRecorded(), recorded + 2) << "stage 3 and simulation 3";
  EXPECT_TRUE(Settled() == FullRepaint());

  IXMLSimulation simulation = Patient->GetSimulationByNo(1);
  W->Form.Groups().Navigation().SelectDataSet(simulation, true);
  Frame();
  const QImage before = Settled();
  IXMLNode description = simulation->FindChild("Description");
  ASSERT_TRUE(description);
  recorded = View->DataSetsRecorded();
  CommitCell(editor, description, "edited");
  Frame();
  EXPECT_EQ(View->DataSetsRecorded(), recorded + 1);
  const QImage edited = Settled();
  EXPECT_TRUE(edited == before);
  EXPECT_TRUE(edited == FullRepaint());
  EXPECT_TRUE(W->Prompt.Errors.empty());
}

TEST_F(FixerRepaint, TheGridPaintsTheChangedCellsAndTheEditorKeepsItsRows) {
  ArmFixer(3, "n");
  TVariableView& grid = W->Form.VariableView();
  TValueListEditorExt& editor = W->Form.DataSetEditor();
  const TVariableGridModel& model = grid.Model();
  const auto cells = [&] {
    std::vector<std::string> texts;
    for (int r = 1; r < model.RowCount(); ++r)
      for (int c = 1; c < model.ColumnCount(); ++c) {
        const TVariableCell cell = model.Cell(r, c);
        texts.push_back(cell.Value + "|" + cell.Mean + "|" + cell.Deviation + "|" + cell.Interpretation);
      }
    return texts;
  };
  const auto visible = [&] {
    int count = 0;
    for (int r = 1; r < model.RowCount(); ++r)
      for (int c = 1; c < model.ColumnCount(); ++c) count += grid.CellRect(r, c).intersects(grid.viewport()->rect());
    return count;
  };
  ASSERT_GE(model.ColumnCount(), 7) << "three stages and three simulations";
  grid.viewport()->repaint();
  ASSERT_GT(grid.CellsPainted(), visible());
  const std::vector<std::string> before = cells();
  IXMLPoint n = Stage(3)->Lateral()->GetValidPoint("n");
  editor.ExpandNode(Stage(3)->Lateral());
  editor.ExpandNode(Stage(3)->Lateral()->Points());
  const int row = editor.Rows().FindNode(n);
  ASSERT_GE(row, 0) << "the editor lists stage 3's landmarks";
  const std::string was = editor.Rows().Row(row).Value;
  const int rebuilds = editor.RowRebuilds();
  Click({n->GetX() + 700, n->GetY() - 400});
  QTest::qWait(100);
  const std::vector<std::string> after = cells();
  int changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
  ASSERT_GT(changed, 0) << "variables of stage 3 measure n";
  EXPECT_GT(grid.CellsPainted(), 0);
  EXPECT_LE(grid.CellsPainted(), changed) << "of " << visible() << " cells shown";
  // The screen shows what a fresh paint of the grid shows.
  QImage shown = grid.screen()->grabWindow(W->Form.winId(), grid.mapTo(&W->Form, QPoint(0, 0)).x(),
                                           grid.mapTo(&W->Form, QPoint(0, 0)).y(), grid.width(), grid.height()).toImage();
  Save(shown, "grid");
  EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32) == grid.grab().toImage().convertToFormat(QImage::Format_RGB32));
  // The editor kept its rows and its editor and shows the landmark's new place.
  EXPECT_EQ(editor.RowRebuilds(), rebuilds);
  EXPECT_EQ(editor.Rows().Row(row).Value, TPropertyRows::ChildValueString(n));
  EXPECT_NE(editor.Rows().Row(row).Value, was);
  EXPECT_GT(editor.RowsRelisted(), 0);
}

}  // namespace
