// Checks on the real window that what is typed into the property editors is what the document
// keeps: birth dates keep their century when committed, edited and undone, and a two-digit year
// that would lie in the future is asked about; stage numbers are never shared; text still being
// typed survives closing the window, a digitizing click and the rebuilt rows; coordinates refuse
// text that is no whole number, and an emptied one asks to delete its landmark; statistics mode
// takes no values; a masked identifier loses the mask's blanks; stored reals show with the
// schema's fraction digits; a date that does not fit is told whole however its typing ends.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <functional>
#include <utility>

#include "app/commands/Recomputation.h"
#include "app/editors/PropertyEditor.h"
#include "display/drawing/Regimen.h"
#include "display/interaction/History.h"
#include "display/views/MainView.h"
#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Frames.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "tests/app/CommandWindow.h"
#include "tests/app/NewStageSample.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

class TypedValues : public SharedWindowTest {
protected:
  void SetUp() override {
    W->Prompt = ScriptedPrompt();
    // The sample with a fourth stage ready to be digitised.
    File = WriteSampleWithNewStage(W->Inst.Xray / "new-stage.bmp", W->Inst.Patients / "typed.q4xd", true);
    W->Open(File);
    ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
    W->Prompt = ScriptedPrompt();
  }

  static TQuarnForm& Form() { return W->Form; }
  static TValueListEditorExt& Maindata() { return Form().MaindataEditor(); }
  static TValueListEditorExt& DataSet() { return Form().DataSetEditor(); }
  static IXMLNode MaindataNode(const char* Name) { return Form().Context().Patient()->Maindata()->FindChild(Name); }
  static IXMLStage Stage(int No) { return Form().Context().Patient()->GetStageByNo(No); }
  static THistory& History() { return Form().Context().PS->History; }

  // The line of Node's row with the focus and Text typed over its whole value, not committed.
  static QLineEdit* Pend(TValueListEditorExt& Editor, const IXMLNode& Node, const std::string& Text) {
    Editor.SelectNode(Node);
    auto* line = qobject_cast<QLineEdit*>(Editor.CellEditor());
    EXPECT_NE(line, nullptr) << Node->NodeName();
    if (!line) return nullptr;
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, QString::fromStdString(Text));
    return line;
  }
  // As Pend, committed with Enter.
  static void Type(TValueListEditorExt& Editor, const IXMLNode& Node, const std::string& Text) {
    if (QLineEdit* line = Pend(Editor, Node, Text)) QTest::keyClick(line, Qt::Key_Return);
  }
  // The shown value of Node's row.
  static std::string Shown(const TValueListEditorExt& Editor, const IXMLNode& Node) {
    const int row = Editor.Rows().FindNode(Node);
    EXPECT_GE(row, 0) << Node->NodeName();
    return row < 0 ? std::string() : Editor.Rows().Row(row).Value;
  }
  static IXMLNode FirstLandmark(const IXMLStage& Stage) {
    for (const IXMLNode& point : Stage->Lateral()->Points()->Children())
      if (point->NodeName() == "Point" && point->Attribute("Id").rfind("re", 0) != 0 && point->FindChild("X"))
        return point;
    return nullptr;
  }
  // The landmark's rows listed in the data-set editor for the current stage.
  static void ShowLandmark(const IXMLStage& Stage, const IXMLNode& Point) {
    DataSet().ExpandNode(Stage->Lateral());
    DataSet().ExpandNode(Stage->Lateral()->Points());
    DataSet().ExpandNode(Point);
  }

  fs::path File;
};

}  // namespace

TEST_F(TypedValues, BirthDatesKeepTheirCenturyWhenCommittedEditedAndUndone) {
  const IXMLNode birth = MaindataNode("BirthDate");
  struct Case {
    const char* Stored;
    const char* Shown;
    const char* Edited;  // the day changed
    const char* EditedStored;
  } cases[] = {
      {"1950-06-15", "15-06-50", "16-06-50", "1950-06-16"},  // before the window: once rewritten as 2050
      {"1956-03-01", "01-03-56", "02-03-56", "1956-03-02"},
      {"2009-02-05", "05-02-09", "06-02-09", "2009-02-06"},
  };
  for (const Case& c : cases) {
    birth->SetText(c.Stored);
    Maindata().ForcedUpdate();
    ASSERT_EQ(Shown(Maindata(), birth), c.Shown);
    const int entries = History().Count();

    Type(Maindata(), birth, c.Shown);
    EXPECT_EQ(birth->Text(), c.Stored) << "committed unchanged";
    EXPECT_EQ(History().Count(), entries) << c.Stored;

    Type(Maindata(), birth, c.Edited);
    EXPECT_EQ(birth->Text(), c.EditedStored);
    EXPECT_EQ(Shown(Maindata(), birth), c.Edited);
    ASSERT_EQ(History().Count(), entries + 1);
    EXPECT_EQ(History().Before(), c.Stored) << "the entry holds the stored texts";
    EXPECT_EQ(History().After(), c.EditedStored);

    W->Trigger("EditUndoAction");
    EXPECT_EQ(birth->Text(), c.Stored) << "Undo";
    EXPECT_EQ(Shown(Maindata(), birth), c.Shown);
    EXPECT_EQ(History().Count(), entries);
  }
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  EXPECT_TRUE(W->Prompt.Questions.empty()) << W->Prompt.Questions.front();

  // A two-digit year the window would put next year is asked about: Yes takes the century
  // before, No keeps the stored date.
  const int next = CurrentYear() + 1;
  const std::string yy = std::to_string(next % 100 + 100).substr(1);
  const std::string typed = "15-06-" + yy;
  const std::string question =
      "The year of '" + typed + "' would be " + std::to_string(next) + ". Is it " + std::to_string(next - 100) + "?";
  W->Prompt.Answers = {EPromptAnswer::No};
  Type(Maindata(), birth, typed);
  EXPECT_EQ(W->Prompt.Questions, std::vector<std::string>{question});
  EXPECT_EQ(birth->Text(), "2009-02-05");
  EXPECT_EQ(Shown(Maindata(), birth), "05-02-09") << "the old value back in the row";
  W->Prompt.Answers = {EPromptAnswer::Yes};
  Type(Maindata(), birth, typed);
  EXPECT_EQ(birth->Text(), std::to_string(next - 100) + "-06-15");
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
}

TEST_F(TypedValues, NoTwoStagesOrSimulationsShareANumber) {
  struct Case {
    const char* DataSet;
    const char* Typed;
    std::string Message;  // empty: renumbered
  } cases[] = {
      {"Stage3", "2", "Stage 2 exists already"},
      {"Stage3", "6", ""},
      {"Simulation2", "3", "Simulation 3 exists already"},
      {"Simulation2", "7", ""},
  };
  for (const Case& c : cases) {
    const bool stage = std::string_view(c.DataSet).starts_with("Stage");
    const int no = c.DataSet[std::string_view(c.DataSet).size() - 1] - '0';
    IXMLNode dataSet = stage ? IXMLNode(Stage(no)) : IXMLNode(Form().Context().Patient()->GetSimulationByNo(no));
    ASSERT_TRUE(dataSet) << c.DataSet;
    Form().Groups().Navigation().SelectDataSet(dataSet->As<TXMLDataSet>(), true);
    W->Prompt.Errors.clear();
    const int row = DataSet().Rows().FindKey("No");
    ASSERT_GE(row, 0);
    DataSet().SelectNode(DataSet().GetRowNode(row));
    const TCommitResult result = DataSet().Rows().Commit(row, c.Typed);
    if (c.Message.empty()) {
      EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
      EXPECT_EQ(dataSet->ChildText("No"), c.Typed);
    } else {
      EXPECT_FALSE(result.Accepted) << c.DataSet << " " << c.Typed;
      EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{c.Message});
      EXPECT_EQ(dataSet->ChildText("No"), std::to_string(no)) << "the number stays";
    }
  }
  for (int no : {1, 2, 4, 6}) EXPECT_TRUE(Stage(no)) << no;
  EXPECT_FALSE(Stage(3));

  // While stage 4 is digitised its number is the only one its list offers, and no other is
  // taken.
  Form().Groups().Navigation().SelectDataSet(Stage(4), true);
  W->Trigger("DigitizeStartAction");
  W->Trigger("DigitizeAcceptReferenceAction");
  ASSERT_EQ(Form().Context().PS->State, EState::SDigitize);
  const int row = DataSet().Rows().FindKey("No");
  ASSERT_GE(row, 0);
  EXPECT_EQ(DataSet().Rows().PickList(row), std::vector<std::string>{"4"});
  DataSet().SelectNode(DataSet().GetRowNode(row));
  auto* combo = qobject_cast<QComboBox*>(DataSet().CellEditor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 1);
  W->Prompt.Errors.clear();
  EXPECT_FALSE(DataSet().Rows().Commit(row, "5").Accepted);
  EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{"The number of a stage cannot be changed while it is digitized"});
  EXPECT_EQ(Stage(4)->No(), "4");
  Form().Groups().OpenPatient().ForceDigitizeStop();
}

TEST_F(TypedValues, TextBeingTypedSurvivesEveryPathThatEndsOrRebuildsAnEditor) {
  const IXMLNode lastName = MaindataNode("LastName");
  IXMLStage first = Stage(1);
  const IXMLNode height = first->HeightNode();
  struct Path {
    const char* Name;
    bool Maindata;  // typed into the main data, else into the stage's height
    std::function<void()> Run;
  } paths[] = {
      {"closing the window by its frame", true,
       [&] {
         W->Prompt.Answers = {EPromptAnswer::Cancel};
         EXPECT_FALSE(Form().close());
         EXPECT_EQ(W->Prompt.Questions, std::vector<std::string>{"Save changes to " + File.string() + "?"})
             << "asked after the value was committed";
       }},
      {"a rule rewriting the values", false, [] { DataSet().ForcedUpdate(); }},
      {"a rule listing the same rows again", false, [&] { DataSet().SetRootNode(first); }},
      {"another data set listed", false, [] { DataSet().SetRootNode(Stage(2)); }},
      {"a digitizing click", true,
       [&] {
         // The click into the view comes while the text is still in the cell.
         const std::string id = Form().Context().PS->Point->GetIdentifier();
         IXMLPoint known = Stage(1)->Lateral()->GetValidPoint(id);
         ASSERT_TRUE(known) << id;
         const TPoint2 at = Form().MainView()->Geometry().WorldToScreen({known->GetX(), known->GetY()});
         QTest::mouseClick(Form().MainView(), Qt::LeftButton, Qt::NoModifier, QPoint(int(at.X), int(at.Y)));
         EXPECT_TRUE(Stage(4)->Lateral()->GetValidPoint(id)) << "and the landmark is placed";
       }},
  };
  int n = 0;
  for (const Path& path : paths) {
    SCOPED_TRACE(path.Name);
    W->Prompt = ScriptedPrompt();
    if (std::string_view(path.Name) == "a digitizing click") {
      Form().Groups().Navigation().SelectDataSet(Stage(4), true);
      W->Trigger("DigitizeStartAction");
      W->Trigger("DigitizeAcceptReferenceAction");
      ASSERT_EQ(Form().Context().PS->State, EState::SDigitize);
    } else {
      Form().Groups().Navigation().SelectDataSet(first, true);
    }
    const std::string typed = path.Maindata ? "Typed" + std::to_string(++n) : "150." + std::to_string(++n);
    TValueListEditorExt& editor = path.Maindata ? Maindata() : DataSet();
    const IXMLNode node = path.Maindata ? lastName : height;
    ASSERT_NE(Pend(editor, node, typed), nullptr);
    path.Run();
    // Kept: still in the cell for the next commit; committed: in the document already.
    if (node->Text() != typed) {
      auto* line = qobject_cast<QLineEdit*>(editor.CellEditor());
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->text().toStdString(), typed);
      EXPECT_EQ(editor.Rows().FindNode(node), editor.CurrentRow());
      editor.CheckContent();
    }
    EXPECT_EQ(node->Text(), typed);
    EXPECT_TRUE(Form().Context().Modified);
    EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  }
  Form().Groups().OpenPatient().ForceDigitizeStop();
}

// A simulation's surgical value typed and ended with Return is committed. On a reference stage
// whose incisors are not digitised the sagittal split has no occlusal points to move along: a
// value for it is refused with that reason, and 0 is still taken.
TEST_F(TypedValues, ASurgicalValueIsCommittedByReturnOrRefusedWithTheReason) {
  IXMLPatient patient = Form().Context().Patient();
  IXMLSimulation simulation = patient->GetSimulationByNo(3);
  ASSERT_TRUE(simulation);
  ASSERT_EQ(simulation->SimulationType(), "Surgical");
  const auto typeSplit = [&](const std::string& Text) {
    Form().Groups().Navigation().SelectDataSet(simulation, true);
    DataSet().ExpandNode(simulation->FindChild("Surgery"));
    const IXMLNode split = simulation->FindChild("Surgery")->FindChild("MandSagSplit");
    QLineEdit* line = Pend(DataSet(), split, Text);
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_Return);
  };
  typeSplit("5");
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  EXPECT_EQ(simulation->Surgery()->GetMandSagSplit(), 5);
  EXPECT_TRUE(SurgeryMoveObstacle(*simulation, "MandSagSplit").empty());
  typeSplit("0");
  EXPECT_EQ(simulation->Surgery()->GetMandSagSplit(), 0);

  // Stage 3 loses its incisors, as a stage digitised without them has none.
  IXMLStage reference = Stage(3);
  for (const char* id : {"isi", "asi", "iii", "aii", "isil", "asil", "iiil", "aiil"})
    reference->Lateral()->Points()->DeletePoint(id);
  if (IXMLPoints calculated = reference->Lateral()->CalculatedPoints()) calculated->DeleteAllPoints();
  Form().Context().Recompute->UpdateAll();
  const std::string reason = SurgeryMoveObstacle(*simulation, "MandSagSplit");
  EXPECT_EQ(reason.rfind("MandSagSplit cannot be simulated: ", 0), 0u) << reason;
  W->Prompt.Errors.clear();
  typeSplit("5");
  EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{reason});
  EXPECT_EQ(simulation->Surgery()->GetMandSagSplit(), 0);
  EXPECT_EQ(Shown(DataSet(), simulation->FindChild("Surgery")->FindChild("MandSagSplit")), "0");
}

TEST_F(TypedValues, CoordinatesTakeWholeNumbersOnly) {
  IXMLStage stage = Stage(1);
  Form().Groups().Navigation().SelectDataSet(stage, true);
  const IXMLNode point = FirstLandmark(stage);
  ASSERT_TRUE(point);
  ShowLandmark(stage, point);
  const IXMLNode x = point->FindChild("X");
  const std::string before = x->Text();
  struct Case {
    const char* Typed;
    std::string Message;  // empty: stored
  } cases[] = {
      {"-6250.5", "'-6250.5' is not a whole number"},
      {"12a", "'12a' is not a whole number"},
      {"1e3", "'1e3' is not a whole number"},
      {"-6250", ""},
  };
  for (const Case& c : cases) {
    W->Prompt.Errors.clear();
    Type(DataSet(), x, c.Typed);
    if (c.Message.empty()) {
      EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
      EXPECT_EQ(x->Text(), c.Typed);
      EXPECT_TRUE(point->As<TXMLPoint>()->IsValid2D()) << "the landmark stays placed";
    } else {
      EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{c.Message});
      EXPECT_EQ(x->Text(), before);
      auto* line = qobject_cast<QLineEdit*>(DataSet().CellEditor());
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->text().toStdString(), before) << "the old value back in the cell";
    }
  }
}

TEST_F(TypedValues, AnEmptiedCoordinateAsksToDeleteItsLandmark) {
  IXMLStage stage = Stage(1);
  Form().Groups().Navigation().SelectDataSet(stage, true);
  // Sella, which the cranial base measurements are taken from.
  const IXMLNode point = stage->Lateral()->Points()->GetPoint("s");
  ASSERT_TRUE(point);
  const std::string id = point->Attribute("Id");
  ShowLandmark(stage, point);
  const IXMLNode x = point->FindChild("X");
  const std::string before = x->Text();
  const auto measured = [&] {
    IXMLVariable variable = stage->Lateral()->GetVariables()->GetVariable("s-n");
    return variable ? variable->VarValue() : std::string();
  };
  const std::string sn = measured();
  ASSERT_FALSE(sn.empty());
  const std::string question = "Without its X the landmark " + id + " is not placed. Delete landmark " + id + "?";
  Form().Context().Modified = false;
  const auto empty = [&](const IXMLNode& Node) {
    QLineEdit* line = Pend(DataSet(), Node, "");
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, Qt::Key_Return);
  };

  // No: the landmark stays where it was.
  W->Prompt.Answers = {EPromptAnswer::No};
  empty(x);
  EXPECT_EQ(W->Prompt.Questions, std::vector<std::string>{question});
  EXPECT_EQ(W->Prompt.Defaults, std::vector<EPromptAnswer>{EPromptAnswer::No}) << "Return keeps the landmark";
  EXPECT_EQ(x->Text(), before);
  EXPECT_TRUE(point->As<TXMLPoint>()->IsValid2D());
  auto* line = qobject_cast<QLineEdit*>(DataSet().CellEditor());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text().toStdString(), before);
  EXPECT_FALSE(Form().Context().Modified);

  // Yes: deleted as Delete does, and what was computed from it computed anew.
  W->Prompt.Answers = {EPromptAnswer::Yes};
  empty(x);
  EXPECT_EQ(W->Prompt.Questions.size(), 2u);
  EXPECT_FALSE(stage->Lateral()->Points()->Exists(id));
  EXPECT_FALSE(point->IsInDocument());
  EXPECT_LT(DataSet().Rows().FindKey("Lateral.Points.Point." + id + ".X"), 0) << "its rows are gone";
  EXPECT_EQ(measured(), "") << "s-n is measured no more, was " << sn;
  EXPECT_TRUE(Form().Context().Modified);

  // The placement landmarks are not deleted.
  const IXMLNode re1 = stage->Lateral()->Points()->GetPoint("re1");
  ASSERT_TRUE(re1);
  DataSet().ExpandNode(re1);
  const std::string re1X = re1->FindChild("X")->Text();
  empty(re1->FindChild("X"));
  EXPECT_EQ(W->Prompt.Errors,
            std::vector<std::string>{"The landmark re1 places the picture and is not deleted: type its X"});
  EXPECT_EQ(W->Prompt.Questions.size(), 2u);
  EXPECT_EQ(re1->FindChild("X")->Text(), re1X);
}

TEST_F(TypedValues, StatisticsModeTakesNoValuesInEitherEditor) {
  W->Trigger("StatisticsNewAction");
  ASSERT_TRUE(Form().Context().PS->IsStatistics);
  const IXMLNode keywords = MaindataNode("Keywords");
  ASSERT_TRUE(keywords);
  const std::string mean = keywords->Text();
  ASSERT_GT(Maindata().Rows().Count(), 0);
  for (TValueListEditorExt* editor : {&Maindata(), &DataSet()})
    for (int row = 0; row < editor->Rows().Count(); ++row) {
      editor->SelectNode(editor->GetRowNode(row));
      EXPECT_EQ(editor->CellEditor(), nullptr) << editor->Rows().Row(row).Key;
      EXPECT_FALSE(editor->Rows().Commit(row, "1").Changed) << editor->Rows().Row(row).Key;
    }
  EXPECT_EQ(keywords->Text(), mean);

  // A patient again: the editors take values.
  W->Trigger("FileNewAction");
  ASSERT_FALSE(Form().Context().PS->IsStatistics);
  Type(Maindata(), MaindataNode("Keywords"), "Edited");
  EXPECT_EQ(MaindataNode("Keywords")->Text(), "Edited");
}

TEST_F(TypedValues, AMaskedIdentifierIsStoredWithoutTheMasksBlanks) {
  W->Trigger("FileNewAction");
  const IXMLNode identifier = MaindataNode("Identifier");
  ASSERT_TRUE(identifier);
  struct Case {
    const char* Keys;
    const char* Stored;
  } cases[] = {{"AB12", "AB-12"}, {"cd1234", "CD-1234"}, {"EF1", "EF-1"}};
  for (const Case& c : cases) {
    Type(Maindata(), identifier, c.Keys);
    EXPECT_EQ(identifier->Text(), c.Stored) << c.Keys;
  }
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
}

TEST_F(TypedValues, StoredRealsShowWithTheSchemasFractionDigits) {
  IXMLStage stage = Stage(1);
  Form().Groups().Navigation().SelectDataSet(stage, true);
  const IXMLNode point = FirstLandmark(stage);
  ASSERT_TRUE(point);
  ShowLandmark(stage, point);
  struct Case {
    IXMLNode Node;
    TValueListEditorExt* Editor;
    const char* Stored;
    const char* Shown;
  } cases[] = {
      {point->FindChild("X"), &DataSet(), "-352.999961110348", "-353"},  // an integer coordinate
      {stage->HeightNode(), &DataSet(), "152.349999", "152.3"},         // one fraction digit
      {stage->HeightNode(), &DataSet(), "152", "152"},
      {MaindataNode("LateralRotation"), &Maindata(), "1.2600000001", "1.3"},
      {MaindataNode("LateralRotation"), &Maindata(), "2.5e-7", "0"},
  };
  for (const Case& c : cases) {
    c.Node->SetText(c.Stored);
    c.Editor->ForcedUpdate();
    EXPECT_EQ(Shown(*c.Editor, c.Node), c.Shown) << c.Stored;
    c.Editor->SelectNode(c.Node);
    auto* line = qobject_cast<QLineEdit*>(c.Editor->CellEditor());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), c.Shown) << "the cell shows it too";
    // Leaving the row untouched keeps the stored text.
    c.Editor->CheckContent();
    EXPECT_EQ(c.Node->Text(), c.Stored);
  }
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
}

TEST_F(TypedValues, ADateThatDoesNotFitOrDoesNotExistIsToldWhenTheTypingEnds) {
  // Typed in one go with its Return, as a fast typist does: the Return tells the refusal (it never
  // reaches the box to close it unread) and the stored date stays.
  Form().Groups().Navigation().SelectDataSet(Stage(4), true);
  struct Case {
    const char* Row;
    TValueListEditorExt* Editor;
    IXMLNode Node;
    const char* Keys;
    std::string Message;
  } cases[] = {
      {"birth date, eight digits", &Maindata(), MaindataNode("BirthDate"), "14032012",
       "'14032012' does not fit the date format dd-mm-yy"},
      {"stage date, a four-digit year", &DataSet(), Stage(4)->FindChild("Date"), "31022024",
       "'31022024' does not fit the date format dd-mm-yy"},
      {"stage date, no such day", &DataSet(), Stage(4)->FindChild("Date"), "310224", "'31-02-24' is an invalid date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    W->Prompt.Errors.clear();
    const std::string stored = c.Node->Text();
    const std::string shown = Shown(*c.Editor, c.Node);
    QLineEdit* line = Pend(*c.Editor, c.Node, c.Keys);
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{c.Message});
    EXPECT_EQ(c.Node->Text(), stored);
    EXPECT_EQ(line->displayText().toStdString(), shown) << "the cell shows the stored date";
  }
}

// A date that does not fit is told whole, naming every character typed, however the typing ends
// (the refusal is held until then): typing stops, another row is chosen, the focus leaves, a
// command runs or the view is clicked; typed by keys or through an input method, which hands the
// line each character as a committed string.
TEST_F(TypedValues, ADateThatDoesNotFitIsToldWholeHoweverTheTypingEnds) {
  const auto keys = [](QLineEdit* Line, const QString& Text) { QTest::keyClicks(Line, Text); };
  const auto inputMethod = [](QLineEdit* Line, const QString& Text) {
    for (const QChar c : Text) {
      QInputMethodEvent event;
      event.setCommitString(QString(c));
      QApplication::sendEvent(Line, &event);
    }
  };
  struct Ending {
    const char* Name;
    std::function<void(QLineEdit*)> End;
  };
  const Ending endings[] = {
      {"Return", [](QLineEdit* Line) { QTest::keyClick(Line, Qt::Key_Return); }},
      {"the typing stops", [](QLineEdit*) { QTest::qWait(800); }},
      {"another row", [](QLineEdit*) { Maindata().SelectNode(MaindataNode("LastName")); }},
      {"the focus leaves", [](QLineEdit*) { Form().MainView()->setFocus(); }},
      {"a command", [](QLineEdit* Line) { QTest::keyClick(Line, Qt::Key_S, Qt::ControlModifier); }},
      {"a click into the view", [](QLineEdit*) {
         QTest::mouseClick(Form().MainView(), Qt::LeftButton, Qt::NoModifier, Form().MainView()->rect().center());
       }},
  };
  const IXMLNode birth = MaindataNode("BirthDate");
  for (const auto& [how, type] : {std::pair<const char*, std::function<void(QLineEdit*, const QString&)>>{"keys", keys},
                                  {"an input method", inputMethod}})
    for (const Ending& ending : endings) {
      SCOPED_TRACE(std::string(how) + ", " + ending.Name);
      W->Prompt.Errors.clear();
      const std::string stored = birth->Text();
      QLineEdit* line = Pend(Maindata(), birth, "");
      ASSERT_NE(line, nullptr);
      type(line, QStringLiteral("14032012"));
      ending.End(line);
      QApplication::processEvents();
      EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{"'14032012' does not fit the date format dd-mm-yy"});
      EXPECT_EQ(birth->Text(), stored);
    }
}

TEST_F(TypedValues, RusStagesTypedRightAfterADoubleClickAreAllKept) {
  IXMLStage stage = Stage(4);
  Form().Groups().Navigation().SelectDataSet(stage, true);
  const IXMLNode rus = stage->RusStagesNode();
  rus->SetText("");
  DataSet().ForcedUpdate();
  DataSet().SelectNode(stage->FindChild("No"));
  // The double click as the window delivers it: the first press opens the cell, the second lands
  // on the cell's line, typing follows at once.
  const QRect cell = DataSet().visualRect(DataSet().model()->index(DataSet().Rows().FindNode(rus), 1));
  QTest::mouseClick(DataSet().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  auto* line = qobject_cast<QLineEdit*>(DataSet().CellEditor());
  ASSERT_NE(line, nullptr);
  QTest::mouseDClick(line, Qt::LeftButton, Qt::NoModifier, line->rect().center());
  EXPECT_FALSE(line->hasSelectedText()) << "no group of blanks is chosen";
  EXPECT_EQ(line->cursorPosition(), 0);
  QTest::keyClicks(line, "ghhghhhhhhhhh");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  EXPECT_EQ(rus->Text(), "GH-HGH-HHH-HH-HHH");
  EXPECT_NE(stage->CDS()->SkeletalAge()->Text(), "");
}
