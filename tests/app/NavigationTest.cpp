// Checks the main window with its real editors and grid: data-set navigation by Ctrl+digit,
// Alt+digit, the forced keys and the combo on the sample reduced to stages 1 and 3; the editors
// bound to the patient (landmark rows arming the fixer, hints, committed values, Ctrl+Z as Undo);
// the grid's columns following the visible data sets; the Variable menu; File Print into a PDF;
// and a screenshot of the window (screenshots/main-window-editors.png).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <deque>

#include "tests/common/ShippedReferences.h"
#include "tests/app/TempFolder.h"
#include "app/commands/PrintCommand.h"
#include "app/dialogs/PrintDialog.h"
#include "app/dialogs/Prompt.h"
#include "app/editors/PropertyEditor.h"
#include "app/editors/VariableGrid.h"
#include "app/window/MainWindow.h"
#include "display/interaction/History.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "tests/app/ScriptedPrompt.h"

namespace fs = std::filesystem;

namespace {

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

struct Window {
  TempFolder Root;
  fs::path Program = Root / "program";
  ScriptedPrompt Prompt;
  std::unique_ptr<TQuarnForm> Form;
  Window() {
    fs::create_directories(Program);
    fs::copy(kResources / "System", Program / "System", fs::copy_options::recursive);
    fs::copy_file(kResources / "Quarn.cfg", Program / "Quarn.cfg");
    Form = std::make_unique<TQuarnForm>(Prompt, TStartupSettings{Program, Root / "xdg", {"quarn4"}});
    Form->FormCreate();
    Form->setGeometry(0, 0, 1600, 1000);
    Form->show();
    Form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }
  void Open(const fs::path& file) {
    Prompt.OpenNames.push_back(file.string());
    Form->Action("FileOpenAction")->trigger();
    ASSERT_TRUE(Prompt.Errors.empty()) << Prompt.Errors.front();
  }
  QComboBox* Combo() const { return Form->findChild<QComboBox*>("ActiveDatasetCombo"); }
  std::vector<std::string> ComboItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < Combo()->count(); ++i) items.push_back(Combo()->itemText(i).toStdString());
    return items;
  }
  std::string Current() const {
    IXMLPatient p = Form->Context().Patient();
    if (IXMLStage s = p->Stages()->Current()) return s->Identifier();
    if (IXMLSimulation s = p->Simulations()->Current()) return s->Identifier();
    return "none";
  }
  // A key of the window, as typed with the focus in the data-set editor.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : Form.get(), key, modifiers);
  }
};

// The sample without its stage 2: stage numbers 1 and 3.
fs::path SampleWithStages1And3(const fs::path& folder) {
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient patient = GetPatient(doc);
  patient->Stages()->RemoveChild(patient->GetStageByNo(2));
  const fs::path file = folder / "stages13.q4xd";
  WriteXmlFile(file, patient);
  return file;
}

}  // namespace

TEST(Navigation, StagesAndSimulationsByKeysAndComboWithAGapInTheNumbers) {
  Window w;
  w.Open(SampleWithStages1And3(w.Root.Path()));
  TQuarnForm& form = *w.Form;
  IXMLPatient patient = form.Context().Patient();
  const auto visible = [&](const char* identifier) {
    std::string id = identifier;
    IXMLDataSet set = id.rfind("Stage", 0) == 0 ? IXMLDataSet(patient->GetStageByNo(id.back() - '0'))
                                                 : IXMLDataSet(patient->GetSimulationByNo(id.back() - '0'));
    return set->Visible() && form.Action(id + "Action")->isChecked();
  };
  EXPECT_EQ(w.ComboItems(),
            (std::vector<std::string>{"Stage1", "Stage3", "Simulation1", "Simulation2", "Simulation3"}));
  EXPECT_EQ(w.Combo()->currentText(), "Stage1");
  EXPECT_EQ(w.Current(), "Stage1");
  EXPECT_FALSE(form.Action("Stage2Action")->isVisible()) << "no stage 2";
  EXPECT_TRUE(form.DataSetEditor().isVisible());
  EXPECT_EQ(form.DataSetEditor().RootNode(), patient->GetStageByNo(1));
  EXPECT_EQ(form.VariableView().Model().ColumnCount(), 1 + 5) << "every data set visible after the load";

  // Ctrl+3 on a shown stage that is not current hides it only; again, and it is current.
  w.Key(Qt::Key_3, Qt::ControlModifier);
  EXPECT_FALSE(visible("Stage3"));
  EXPECT_EQ(w.Current(), "Stage1");
  EXPECT_EQ(form.VariableView().Model().ColumnCount(), 1 + 4) << "the grid follows the visible data sets";
  w.Key(Qt::Key_3, Qt::ControlModifier);
  EXPECT_TRUE(visible("Stage3"));
  EXPECT_EQ(w.Current(), "Stage3");
  EXPECT_EQ(w.Combo()->currentText(), "Stage3");
  EXPECT_EQ(form.DataSetEditor().RootNode(), patient->GetStageByNo(3));
  w.Key(Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(w.Current(), "Stage3") << "Ctrl+2 has no stage";

  // Alt+2 hides simulation 2, again makes it current.
  w.Key(Qt::Key_2, Qt::AltModifier);
  EXPECT_FALSE(visible("Simulation2"));
  w.Key(Qt::Key_2, Qt::AltModifier);
  EXPECT_EQ(w.Current(), "Simulation2");
  EXPECT_EQ(form.Context().PS->State, EState::SSimulation);
  EXPECT_EQ(form.DataSetEditor().RootNode(), patient->GetSimulationByNo(2));

  // The current stage's command hides it: the lowest visible number follows, passing the gap.
  w.Key(Qt::Key_1, Qt::ControlModifier);  // shown and not current: hidden
  EXPECT_FALSE(visible("Stage1"));
  EXPECT_EQ(w.Current(), "Simulation2");
  w.Key(Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(w.Current(), "Stage1");
  w.Key(Qt::Key_1, Qt::ControlModifier);
  EXPECT_FALSE(visible("Stage1"));
  EXPECT_EQ(w.Current(), "Stage3");
  // Forced keys make a data set current whatever its mark, and never hide it.
  w.Key(Qt::Key_1, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_TRUE(visible("Stage1"));
  EXPECT_EQ(w.Current(), "Stage1");
  w.Key(Qt::Key_1, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(w.Current(), "Stage1");
  EXPECT_TRUE(visible("Stage1"));
  w.Key(Qt::Key_2, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(w.Current(), "Stage1") << "a number without a stage does nothing";
  w.Key(Qt::Key_3, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(w.Current(), "Simulation3");

  // The combo: re-choosing the current entry rebinds it; another entry becomes current.
  QComboBox* combo = w.Combo();
  const int stage3 = combo->findText("Stage3");
  combo->setCurrentIndex(stage3);
  emit combo->activated(stage3);
  EXPECT_EQ(w.Current(), "Stage3");

  // Everything hidden: no current data set, no editor, a blank combo, the data state.
  for (const char* name : {"Stage1Action", "Simulation1Action", "Simulation2Action", "Simulation3Action"})
    if (form.Action(name)->isChecked()) form.Action(name)->trigger();
  EXPECT_EQ(w.Current(), "Stage3");
  form.Action("Stage3Action")->trigger();
  EXPECT_EQ(w.Current(), "none");
  EXPECT_EQ(form.Context().PS->State, EState::SData);
  EXPECT_FALSE(form.DataSetEditor().isVisible());
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(form.VariableView().Model().ColumnCount(), 1);
  // A hidden simulation chosen in the combo is shown and current.
  const int sim1 = combo->findText("Simulation1");
  combo->setCurrentIndex(sim1);
  emit combo->activated(sim1);
  EXPECT_EQ(w.Current(), "Simulation1");
  EXPECT_TRUE(visible("Simulation1"));
  EXPECT_TRUE(form.DataSetEditor().isVisible());
  EXPECT_TRUE(w.Prompt.Errors.empty());
}

TEST(Navigation, AStageCommandAddedLaterIsListedLastAndANewStageCopiesStageOnesAges) {
  Window w;
  w.Open(kSample);
  TQuarnForm& form = *w.Form;
  IXMLPatient patient = form.Context().Patient();
  IXMLStage first = patient->GetStageByNo(1);
  first->SetChildText("RusStages", "GF-GFF-GGG-GG-GGG");
  first->SetChildText("DateOfRusStages", "2021-03-01");
  first->SetChildText("NoOfTeeth", "");
  first->SetChildText("DateOfTeeth", "2021-03-02");
  IXMLStage fourth = patient->Stages()->AppendCopy(patient->GetStageByNo(3))->TryAs<TXMLStage>();
  fourth->SetChildText("No", "4");
  fourth->SetChildText("DateOfRusStages", "");
  fourth->SetChildText("DateOfTeeth", "");
  form.Groups().Navigation().AddDataSetCommand(fourth, true);
  EXPECT_EQ(w.ComboItems().back(), "Stage4") << "after the simulations";
  EXPECT_TRUE(form.Action("Stage4Action")->isVisible());
  EXPECT_FALSE(form.Action("Stage4Action")->isChecked());
  EXPECT_FALSE(fourth->Visible());
  EXPECT_EQ(fourth->ChildText("RusStages"), "GF-GFF-GGG-GG-GGG");
  EXPECT_EQ(fourth->ChildText("DateOfRusStages"), "2021-03-01") << "all RUS stages filled in";
  EXPECT_EQ(fourth->ChildText("NoOfTeeth"), "");
  EXPECT_EQ(fourth->ChildText("DateOfTeeth"), "") << "no tooth count, no date";
  // A RUS text with blanks comes without its date; stage 1 itself copies nothing.
  first->SetChildText("RusStages", "GF-G F-GGG-GG-GGG");
  fourth->SetChildText("DateOfRusStages", "");
  form.Groups().Navigation().AddDataSetCommand(fourth, true);
  EXPECT_EQ(fourth->ChildText("RusStages"), "GF-G F-GGG-GG-GGG");
  EXPECT_EQ(fourth->ChildText("DateOfRusStages"), "");
  form.Groups().Navigation().AddDataSetCommand(first, true);
  EXPECT_EQ(first->ChildText("RusStages"), "GF-G F-GGG-GG-GGG");
  const std::vector<std::string> items = w.ComboItems();
  EXPECT_EQ(std::count(items.begin(), items.end(), "Stage1"), 1) << "listed once";
}

TEST(Navigation, EditorsArmTheFixerCommitValuesAndUndoMainData) {
  Window w;
  w.Open(kSample);
  TQuarnForm& form = *w.Form;
  TValueListEditorExt& editor = form.DataSetEditor();
  IXMLStage stage = form.Context().Patient()->GetStageByNo(1);
  IXMLPointData lateral = stage->Lateral();
  // After the load the lateral analysis is open with its pictures, its landmarks closed.
  EXPECT_GE(editor.Rows().FindKey("Lateral.Xray.Filename"), 0);
  EXPECT_LT(editor.Rows().FindKey("Lateral.Points.Point.n"), 0);
  editor.ExpandNode(lateral->Points());
  ASSERT_GE(editor.Rows().FindKey("Lateral.Points.Point.n"), 0);

  // A landmark row arms its fixer (300 ms later it runs); re2 and other rows arm nothing.
  editor.SelectNode(lateral->Points()->GetPoint("n"));
  EXPECT_EQ(form.Groups().Digitize().FixerPointName(), "n");
  QTest::qWait(450);
  EXPECT_EQ(form.Context().PS->ModeView, EModeView::MVFixer);
  editor.SelectNode(lateral->Points()->GetPoint("re2"));
  EXPECT_EQ(form.Groups().Digitize().FixerPointName(), "");
  EXPECT_EQ(form.Context().PS->ModeView, EModeView::MVNormal);
  QTest::qWait(450);
  EXPECT_EQ(form.Context().PS->ModeView, EModeView::MVNormal);
  // A row's hint is the help text.
  editor.SelectNode(stage->FindChild("Date"));
  EXPECT_EQ(form.Context().Status.Help(), "Date of the records");

  // A typed coordinate reaches the landmark, marks the patient and recomputes.
  editor.ExpandNode(lateral->Points()->GetPoint("n"));
  IXMLNode x = lateral->Points()->GetPoint("n")->FindChild("X");
  ASSERT_GE(editor.Rows().FindNode(x), 0);
  editor.SelectNode(x);
  auto* line = qobject_cast<QLineEdit*>(editor.CellEditor());
  ASSERT_NE(line, nullptr);
  line->setFocus();
  line->selectAll();
  QTest::keyClicks(line, "-6100");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(lateral->Points()->GetPoint("n")->GetX(), -6100);
  EXPECT_TRUE(form.Context().Modified);
  // Committed by leaving the row: the Y row's point reads it, not the row moved to.
  editor.SelectNode(lateral->Points()->GetPoint("n")->FindChild("Y"));
  line = qobject_cast<QLineEdit*>(editor.CellEditor());
  ASSERT_NE(line, nullptr);
  line->setFocus();
  line->selectAll();
  QTest::keyClicks(line, "420");
  QTest::keyClick(line, Qt::Key_Down);
  EXPECT_EQ(lateral->Points()->GetPoint("n")->GetY(), 420);
  EXPECT_EQ(form.VariableView().Model().ColumnCount(), 1 + 6);

  // Main data: the change is an undo entry; Ctrl+Z in the data-set editor undoes it.
  TValueListEditorExt& maindata = form.MaindataEditor();
  maindata.SelectNode(form.Context().Patient()->Maindata()->FindChild("LastName"));
  EXPECT_EQ(form.Context().Status.Hint(), "Last name");
  auto* name = qobject_cast<QLineEdit*>(maindata.CellEditor());
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "Berg");
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(form.Context().Patient()->Maindata()->ChildText("LastName"), "Berg");
  EXPECT_TRUE(form.Action("EditUndoAction")->isEnabled());
  editor.SelectNode(stage->FindChild("Date"));
  ASSERT_NE(editor.CellEditor(), nullptr);
  editor.CellEditor()->setFocus();
  QTest::keyClick(editor.CellEditor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form.Context().Patient()->Maindata()->ChildText("LastName"), "Sample");
  EXPECT_FALSE(form.Action("EditUndoAction")->isEnabled());
  EXPECT_EQ(form.Context().PS->History.Count(), 0);

  // The Variable menu: the designation and the definition sets run as commands.
  form.Action("VariableDesignationNameAction")->trigger();
  EXPECT_EQ(form.Groups().Printing().Printer()->Designation, "Name");
  EXPECT_TRUE(form.Action("VariableDesignationNameAction")->isChecked());
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

TEST(Navigation, TheWindowWithBothEditorsAndTheGridAndFilePrintIntoAPdf) {
  Window w;
  w.Open(kSample);
  TQuarnForm& form = *w.Form;
  QTest::qWait(1300);  // the start-up timer
  fs::create_directories("screenshots");
  EXPECT_TRUE(form.grab().save("screenshots/main-window-editors.png"));
  EXPECT_GT(form.VariableView().Model().RowCount(), 10);
  EXPECT_EQ(form.MaindataEditor().Rows().FindKey("LastName") >= 0, true);

  // File Print with the dialog answered: the lateral sheet of the visible data sets into a PDF.
  const fs::path pdf = fs::absolute("print-command") / "main-window-lateral.pdf";
  fs::create_directories(pdf.parent_path());
  fs::remove(pdf);
  TQuarnPrintDialog* dialog = form.Groups().Printing().PrintDialog();
  ASSERT_NE(dialog, nullptr);
  bool shown = false;
  QTimer::singleShot(0, dialog, [&] {
    shown = dialog->isVisible();
    dialog->PrinterList()->setCurrentIndex(dialog->PrinterList()->findText(TQuarnPrintDialog::PdfEntry));
    dialog->PdfFileEdit()->setText(QString::fromStdString(pdf.string()));
    dialog->Box(EPrintBox::Tracing)->setChecked(true);
    for (EPrintBox box : {EPrintBox::Variables, EPrintBox::Explanation, EPrintBox::StructuredVariable,
                          EPrintBox::CephalometricCoordinates, EPrintBox::FullHeadTracing})
      dialog->Box(box)->setChecked(false);
    QTest::mouseClick(dialog->PrintButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(form.Action("FilePrintAction")->isEnabled());
  form.Action("FilePrintAction")->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(dialog->windowTitle(), "Print - Lateral");
  ASSERT_TRUE(fs::exists(pdf));
  const std::string text = Output("pdftotext -layout '" + pdf.string() + "' -");
  EXPECT_NE(text.find("SP-0001 - Ida Sample"), std::string::npos) << text;
  EXPECT_NE(text.find("Enlargement: 10%"), std::string::npos);
  EXPECT_NE(Output("pdfinfo '" + pdf.string() + "'").find("(A4)"), std::string::npos);
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}
