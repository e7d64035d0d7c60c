// Checks the variable grid on the real widget with the sample patient (headings, a deviation's
// colour on screen, a click left of a group's name collapsing and expanding it, refills after a
// recomputation, an estimated norm's mark and tooltip), and the Variable menu's commands on a
// bare menu. The grid's pictures are left in the build tree: screenshots/variable-grid*.png.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <any>
#include <filesystem>

#include "app/commands/VariableMenu.h"
#include "app/editors/VariableGrid.h"
#include "model/PointData.h"
#include "model/VariableDefinition.h"
#include "model/Variable.h"
#include "tests/app/TempFolder.h"
#include "tests/common/ShippedReferences.h"

namespace {

struct SampleGrid {
  std::unique_ptr<TXMLDocument> Doc = LoadPatientText(FileBytes(kSample), "sample", Shipped().Refs);
  IXMLPatient Patient = GetPatient(*Doc);
  IXMLVariableDefs Defs = Shipped().Refs.VariableDefinitions->GetVariableDefs("Lateral");
  TVariableView View;
  SampleGrid() {
    for (IXMLStage s = Patient->Stages()->GetFirst(); s; s = Patient->Stages()->GetNext(s)) s->SetVisible(true);
    for (IXMLSimulation s = Patient->Simulations()->GetFirst(); s; s = Patient->Simulations()->GetNext(s))
      s->SetVisible(true);
    Patient->UpdateAllVariables(Shipped().Refs.VariableDefinitions, Shipped().Refs.PredefinedStructures);
    View.resize(900, 420);
    View.SetDesignation("Name");
    View.SetVariableDefs(Defs);
    View.RefreshVariableView(Patient, "Lateral", false);
    View.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&View));
  }
  // The colour at (Dx, Dy) in the cell, the grid scrolled so that the row is shown.
  QRgb Pixel(int Row, int Column, int Dx, int Dy) {
    if (Row > 0 && View.CellRect(Row, Column).isEmpty()) View.verticalScrollBar()->setValue(Row - 1);
    const QRect r = View.CellRect(Row, Column);
    return View.viewport()->grab().toImage().pixel(r.left() + Dx, r.top() + Dy) | 0xFF000000u;
  }
  // The first row of column Column whose cell is in Band.
  int RowInBand(int Column, EDeviationBand Band) {
    for (int r = 1; r < View.Model().RowCount(); ++r)
      if (View.Model().Cell(r, Column).Present && View.Model().Cell(r, Column).Band == Band) return r;
    return -1;
  }
};

}  // namespace

TEST(VariableGrid, SamplePatientShowsColouredCellsAndGroupsCollapseWithAClick) {
  SampleGrid g;
  const TVariableGridModel& m = g.View.Model();
  ASSERT_GE(m.ColumnCount(), 4);
  EXPECT_EQ(m.Heading(1), "Stage1");
  EXPECT_EQ(m.Heading(m.ColumnCount() - 1).rfind("Simulation", 0), 0u);
  EXPECT_EQ(m.RowLabel(1), "Cranial base");
  EXPECT_EQ(m.RowLabel(2), "Saddle angle");

  // A deviation below -0.5 paints its cell pink, one above 0.5 green, in-range ones white.
  const int small = g.RowInBand(1, EDeviationBand::Small), large = g.RowInBand(1, EDeviationBand::Large);
  const int neutral = g.RowInBand(1, EDeviationBand::Neutral);
  ASSERT_GT(small, 0);
  ASSERT_GT(large, 0);
  ASSERT_GT(neutral, 0);
  EXPECT_EQ(g.Pixel(small, 1, 2, 1), TVariableView::SmallColor.rgb());
  EXPECT_EQ(g.Pixel(large, 1, 2, 1), TVariableView::LargeColor.rgb());
  EXPECT_EQ(g.Pixel(neutral, 1, 2, 1), TVariableView::NeutralColor.rgb());
  g.View.verticalScrollBar()->setValue(0);
  EXPECT_EQ(g.Pixel(1, 0, 150, 8), TVariableView::CaptionColor.rgb()) << "group rows are grey";

  std::filesystem::create_directories("screenshots");
  EXPECT_TRUE(g.View.grab().save("screenshots/variable-grid.png"));

  // A click left of the group's name collapses it; the next group moves up to row 2.
  const int rows = m.RowCount();
  const QRect group = g.View.CellRect(1, 0);
  QTest::mouseClick(g.View.viewport(), Qt::LeftButton, {}, QPoint(8, group.center().y()));
  EXPECT_FALSE(m.IsExpanded(1));
  EXPECT_TRUE(m.IsGroupRow(2));
  EXPECT_LT(m.RowCount(), rows);
  EXPECT_EQ(g.Pixel(2, 1, 2, 1), TVariableView::CaptionColor.rgb()) << "row 2 is now a group row";
  std::filesystem::create_directories("screenshots");
  EXPECT_TRUE(g.View.grab().save("screenshots/variable-grid-collapsed.png"));
  // A click on the name itself does nothing; the toggle place again expands.
  QTest::mouseClick(g.View.viewport(), Qt::LeftButton, {}, QPoint(60, group.center().y()));
  EXPECT_FALSE(m.IsExpanded(1));
  QTest::mouseClick(g.View.viewport(), Qt::LeftButton, {}, QPoint(8, group.center().y()));
  EXPECT_TRUE(m.IsExpanded(1));
  EXPECT_EQ(m.RowCount(), rows);

  // A group row's click works on a scrolled grid too.
  g.View.verticalScrollBar()->setValue(5);
  const int top = g.View.RowAt(g.View.CellRect(6, 0).center().y());
  EXPECT_EQ(top, 6);

  // Recomputation with one stage hidden: the columns follow.
  g.Patient->GetStageByNo(2)->SetVisible(false);
  g.View.RefreshVariableView(g.Patient, "Lateral", false);
  EXPECT_EQ(m.Heading(2), "Stage3");
  g.View.Clear();
  EXPECT_EQ(m.ColumnCount(), 1);
  g.View.SetVariableDefs(nullptr);  // a set without definitions for the analysis
  g.View.repaint();
  EXPECT_EQ(m.RowCount(), 1);
}

// An estimated norm's mean is marked in the gap after it, its name and marked cells explain the
// mark in a tooltip, and a measured standard has neither. A definition set without the marks
// shows plain means: the refresh repaints the cells that lost theirs.
TEST(VariableGrid, EstimatedNormsAreMarkedAndExplained) {
  SampleGrid g;
  const TVariableGridModel& m = g.View.Model();
  const auto rowOf = [&](const std::string& id) {
    for (int r = 1; r < m.RowCount(); ++r)
      if (m.DefinitionId(r) == id) return r;
    return -1;
  };
  struct TCase {
    const char* Id;
    const char* Part;  // what is estimated; empty for a measured standard
  };
  const TCase cases[] = {{"s-ar", "the whole norm"},
                         {"s-ba", "the girls' mean at 16 years and the adult means"},
                         {"n-s-ar", ""},
                         {"s-n", ""}};
  // The tooltip the viewport shows for a help event there; one it hides fades out first.
  const auto tipAt = [&](const QPoint& at) {
    QHelpEvent help(QEvent::ToolTip, at, g.View.viewport()->mapToGlobal(at));
    QApplication::sendEvent(g.View.viewport(), &help);
    if (QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 1000)) return QString();
    return QToolTip::text();
  };

  for (const TCase& c : cases) {
    const int row = rowOf(c.Id);
    ASSERT_GT(row, 0) << c.Id;
    g.View.verticalScrollBar()->setValue(std::max(0, row - 3));
    const bool estimated = *c.Part != 0;
    for (int column = 1; column < m.ColumnCount(); ++column) {
      const TVariableCell cell = m.Cell(row, column);
      EXPECT_EQ(cell.EstimatedMean, estimated && !cell.Mean.empty()) << c.Id << " column " << column;
    }
    ASSERT_FALSE(m.Cell(row, 1).Mean.empty()) << c.Id;
    const QString expected =
        estimated ? QString::fromStdString(std::string("* Estimated norm (") + c.Part +
                                           "): made for this definition set, not read from a published table. "
                                           "Read its mean and deviation as a guide.")
                  : QString();
    EXPECT_EQ(g.View.ToolTipAt(g.View.CellRect(row, 0).center()), expected) << c.Id;
    EXPECT_EQ(g.View.ToolTipAt(g.View.CellRect(row, 1).center()), expected) << c.Id;
    EXPECT_EQ(tipAt(g.View.CellRect(row, 1).center()), expected) << c.Id;
  }
  // Not over the heading row nor a group row.
  EXPECT_EQ(g.View.ToolTipAt(g.View.CellRect(0, 1).center()), QString());
  std::filesystem::create_directories("screenshots");
  g.View.verticalScrollBar()->setValue(0);
  EXPECT_TRUE(g.View.grab().save("screenshots/variable-grid-estimated.png"));

  // The mark on screen: the s-ar cell's picture with and without it differs only right of the mean.
  const int row = rowOf("s-ar");
  const QRect rect = g.View.CellRect(row, 1);
  ASSERT_FALSE(rect.isEmpty());
  const QImage marked = g.View.viewport()->grab(rect).toImage();
  IXMLVariableDefs defs = g.Defs;
  std::vector<std::pair<IXMLVariableDef, std::string>> removed;
  for (IXMLVariableDefGroup grp = defs->GetFirst(); grp; grp = defs->GetNext(grp))
    for (IXMLVariableDef d = grp->GetFirst(); d; d = grp->GetNext(d))
      if (const IXMLNode mark = d->FindChild("EstimatedNorm")) {
        removed.emplace_back(d, mark->Text());
        d->RemoveChild(mark);
      }
  g.View.RefreshVariableView(g.Patient, "Lateral", false);
  QApplication::processEvents();
  const QImage plain = g.View.viewport()->grab(rect).toImage();
  for (const auto& [d, text] : removed) d->AddChild("EstimatedNorm")->SetText(text);
  EXPECT_TRUE(m.Cell(row, 1).EstimatedMean);
  int changed = 0, outside = 0;
  for (int y = 0; y < marked.height(); ++y)
    for (int x = 0; x < marked.width(); ++x)
      if (marked.pixel(x, y) != plain.pixel(x, y)) {
        ++changed;
        outside += x < marked.width() / 3 || x > 2 * marked.width() / 3 + 2;
      }
  EXPECT_GT(changed, 3);
  EXPECT_EQ(outside, 0);
}

TEST(VariableMenu, DesignationStageOneReferenceAndOneRadioPerSet) {
  TempFolder folder;
  WriteText(folder / "a.xml", R"(<VariableDefinitionsSet Id="Scandinavian"/>)");
  WriteText(folder / "b.xml", R"(<VariableDefinitionsSet Id="Ricketts"/>)");
  TXMLVariableDefsSets sets(folder.Path());
  QMenu menu;
  menu.addAction(QStringLiteral("left over"));
  std::vector<std::string> calls;
  TVariableMenu::THandlers handlers;
  handlers.SelectSet = [&](const std::string& name) { calls.push_back("set " + name); };
  handlers.SelectDesignation = [&](const std::string& d) { calls.push_back("designation " + d); };
  handlers.Stage1AsReference = [&](bool on) { calls.push_back(on ? "stage1 on" : "stage1 off"); };
  TVariableMenu variables(menu, sets, "Ricketts", "Name", handlers);

  std::vector<QString> texts;
  for (QAction* a : menu.actions()) texts.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
  const std::vector<QString> want = {"D&esignation: Definition", "&Designation: Name", "&Use Stage1 As DiffRef", "-",
                                     "Variable: Scandinavian", "Variable: Ricketts"};
  EXPECT_EQ(texts, want);
  EXPECT_TRUE(variables.DesignationNameAction()->isChecked());
  EXPECT_FALSE(variables.DesignationDefinitionAction()->isChecked());
  EXPECT_FALSE(variables.Stage1AsReferenceAction()->isChecked());
  ASSERT_EQ(variables.SetActions().size(), 2u);
  QAction* scandinavian = variables.SetActions()[0];
  QAction* ricketts = variables.SetActions()[1];
  EXPECT_EQ(scandinavian->objectName(), "VariableScandinavianAction");
  EXPECT_EQ(ricketts->objectName(), "VariableRickettsAction");
  EXPECT_FALSE(scandinavian->isChecked());
  EXPECT_TRUE(ricketts->isChecked());
  EXPECT_EQ(std::any_cast<QAction*>(sets.GetVariableDefsSet("Scandinavian")->Action()), scandinavian);
  EXPECT_EQ(menu.findChild<QAction*>("VariableDesignationDefinitionAction"), variables.DesignationDefinitionAction());

  variables.DesignationDefinitionAction()->trigger();
  EXPECT_FALSE(variables.DesignationNameAction()->isChecked()) << "one radio group";
  variables.Stage1AsReferenceAction()->trigger();
  variables.Stage1AsReferenceAction()->trigger();
  scandinavian->trigger();
  EXPECT_TRUE(scandinavian->isChecked());
  EXPECT_FALSE(ricketts->isChecked()) << "one radio per set";
  const std::vector<std::string> wantCalls = {"designation Definition", "stage1 on", "stage1 off",
                                              "set Scandinavian"};
  EXPECT_EQ(calls, wantCalls);
  variables.CheckSet("Ricketts");
  EXPECT_TRUE(ricketts->isChecked());
  variables.CheckSet("Unknown");
  EXPECT_TRUE(ricketts->isChecked());
  variables.CheckDesignationAction("Name");
  EXPECT_TRUE(variables.DesignationNameAction()->isChecked());
  variables.CheckDesignationAction("Definition");
  EXPECT_TRUE(variables.DesignationDefinitionAction()->isChecked());
}
