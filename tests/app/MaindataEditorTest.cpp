// Checks the main-data editor on the real window: the personal-number check with the sex from its last digit (numbers from October 2007 without modulus 11, the command line's numbers too), history entries, ages recomputed after a change of the sex or the birth date and given back by Undo, the lateral rotation (never emptied), a new patient's identifier and birth date clicked anywhere and typed from the front of their cells (screenshots/maindata-new-patient-birth-date.png), Undo by Ctrl+Z in either editor and by Ctrl+U with Redo never enabled, an undone change saving the file's bytes as before, and the names Save As proposes.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <functional>
#include <utility>

#include "tests/app/CommandWindow.h"
#include "app/commands/OpenPatient.h"
#include "app/editors/PropertyEditor.h"
#include "app/logic/CommandLine.h"
#include "display/drawing/DrawingSettings.h"
#include "display/interaction/History.h"
#include "display/views/MainView.h"
#include "model/XMLTSchema.h"
#include "model/XMLWriter.h"

namespace fs = std::filesystem;
using namespace command_window;

namespace {

// Every stage's ages and heights, as stored.
std::string Ages(const IXMLPatient& Patient) {
  std::string text;
  IXMLStages stages = Patient->Stages();
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) {
    text += "|";
    for (const IXMLNode& child : stage->FindChild("CDS")->Children()) text += child->Text() + ";";
  }
  return text;
}

// One window for the whole file; every test starts from the sample freshly opened.
class MaindataEditor : public SharedWindowTest {
protected:
  void SetUp() override {
    W->Prompt = ScriptedPrompt();
    File = W->CopySample();
    W->Open(File);
    ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
    W->Prompt = ScriptedPrompt();
  }
  void TearDown() override { EXPECT_FALSE(Form().Action("EditRedoAction")->isEnabled()) << "Redo, ever"; }

  static TQuarnForm& Form() { return W->Form; }
  static TValueListEditorExt& Editor() { return Form().MaindataEditor(); }
  static IXMLMaindata Maindata() { return Form().Context().Patient()->Maindata(); }
  static std::string Text(const char* Name) { return Maindata()->ChildText(Name); }
  static THistory& History() { return Form().Context().PS->History; }
  // The value committed to the row as the editor commits it when the row is left.
  static TCommitResult Commit(const char* Key, const std::string& Value) {
    const int row = Editor().Rows().FindKey(Key);
    EXPECT_GE(row, 0) << Key;
    return Editor().Rows().Commit(row, Value);
  }
  // The row's line editor with the focus, its text selected.
  static QLineEdit* Line(const char* Key) {
    Editor().SelectNode(Maindata()->FindChild(Key));
    auto* line = qobject_cast<QLineEdit*>(Editor().CellEditor());
    EXPECT_NE(line, nullptr) << Key;
    if (!line) return nullptr;
    line->setFocus();
    line->selectAll();
    return line;
  }
  static void Type(const char* Key, const char* Text) {
    QLineEdit* line = Line(Key);
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, Text);
    QTest::keyClick(line, Qt::Key_Return);
  }
  // The sample's main data with an unfilled personal number, shown in the editor.
  static void AddCPR() {
    ShippedPatientSchema().InsertNode(Maindata(), "CPR")->SetText(BlankCPR);
    Editor().SetRootNode(Maindata());
    ASSERT_GE(Editor().Rows().FindKey("CPR"), 0);
  }
  static void ExpectTopEntry(const char* Id, const std::string& Before, const std::string& After) {
    EXPECT_EQ(History().EntryType(), EHistoryEntryType::HETMaindataChange);
    EXPECT_EQ(History().Id(), Id);
    EXPECT_EQ(History().Before(), Before);
    EXPECT_EQ(History().After(), After);
  }

  fs::path File;
};

}  // namespace

TEST_F(MaindataEditor, PersonalNumberSetsTheSexFromItsLastDigitAndIsRefusedWhenInvalid) {
  AddCPR();
  const std::string female = Ages(Form().Context().Patient());
  ASSERT_EQ(Text("Sex"), "Female");
  struct Case {
    const char* Value;
    bool Accepted;
    const char* Sex;  // afterwards
  } cases[] = {
      {"120385-1029", true, "Male"},    // odd last digit
      {"120385-1002", true, "Female"},  // even
      {"070761-4285", true, "Male"},
      {"120385-0003", true, "Male"},    // serial "000": no modulus 11, the sex left alone
      {"011007-4002", true, "Female"},  // born 1 October 2007: no modulus 11, the sex still from it
      {"120385-1003", false, "Female"},
      {"120385-10a2", false, "Female"},
      {"      -    ", true, "Female"},    // the unfilled mask
      {"        -    ", true, "Female"},  // as earlier builds wrote it
      {"", true, "Female"},
  };
  std::string previous = Text("CPR");
  int entries = History().Count();
  for (const Case& c : cases) {
    W->Prompt.Errors.clear();
    const TCommitResult result = Commit("CPR", c.Value);
    EXPECT_EQ(result.Accepted, c.Accepted) << c.Value;
    EXPECT_EQ(Text("Sex"), c.Sex) << c.Value;
    EXPECT_EQ(Editor().Rows().Row(Editor().Rows().FindKey("Sex")).Value, c.Sex) << "the editor shows it";
    if (c.Accepted) {
      EXPECT_TRUE(W->Prompt.Errors.empty()) << c.Value;
      EXPECT_EQ(Text("CPR"), c.Value);
      EXPECT_EQ(History().Count(), ++entries) << "the sex gets no entry of its own";
      ExpectTopEntry("CPR", previous, c.Value);
      previous = c.Value;
    } else {
      EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{std::string("Invalid CPR: ") + c.Value});
      EXPECT_EQ(Text("CPR"), previous) << "the old number stays";
      EXPECT_EQ(History().Count(), entries);
    }
    // The ages follow the sex the number gave.
    if (std::string_view(c.Sex) == "Female") EXPECT_EQ(Ages(Form().Context().Patient()), female) << c.Value;
    else EXPECT_NE(Ages(Form().Context().Patient()), female) << c.Value;
  }

  // Typed through the mask: the digits fill in around the dash; emptied, the mask stays.
  Type("CPR", "1203851029");
  EXPECT_EQ(Text("CPR"), "120385-1029");
  EXPECT_EQ(Text("Sex"), "Male");
  QLineEdit* line = Line("CPR");
  ASSERT_NE(line, nullptr);
  QTest::keyClick(line, Qt::Key_Backspace);
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(Text("CPR"), "      -    ");
  EXPECT_EQ(Text("Sex"), "Male");
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();

  // Undoing the numbers gives back the sex each one replaced, even where the number put back
  // gives none.
  while (History().CanUndo()) Form().Action("EditUndoAction")->trigger();
  EXPECT_EQ(Text("CPR"), "      -    ");
  EXPECT_EQ(Text("Sex"), "Female");
  EXPECT_EQ(Ages(Form().Context().Patient()), female);
  EXPECT_EQ(W->Prompt.Errors.size(), 0u) << "an undone number is not checked again";
}

TEST_F(MaindataEditor, ANewPatientsIdentifierAndBirthDateAreTypedFromTheFrontOfTheirCells) {
  Form().Action("FileNewAction")->trigger();
  ASSERT_TRUE(Maindata()->FindChild("Identifier"));
  ASSERT_TRUE(Maindata()->FindChild("BirthDate"));
  EXPECT_EQ(Editor().Rows().IdMask, ">LL-9999");
  // Each cell clicked in its middle, as the clinician does, and typed into.
  const auto typeInto = [&](const char* Key, const char* Keys) {
    const QRect cell = Editor().visualRect(Editor().model()->index(Editor().Rows().FindKey(Key), 1));
    QTest::mouseClick(Editor().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    auto* line = qobject_cast<QLineEdit*>(Editor().CellEditor());
    ASSERT_NE(line, nullptr) << Key;
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, line->rect().center());
    EXPECT_EQ(line->cursorPosition(), 0) << Key;
    QTest::keyClicks(line, Keys);
    QTest::keyClick(line, Qt::Key_Return);
  };
  typeInto("Identifier", "sp0042");
  EXPECT_EQ(Text("Identifier"), "SP-0042");
  // The unfilled birth date open, as the clinician sees it next.
  Editor().SelectNode(Maindata()->FindChild("BirthDate"));
  QApplication::processEvents();
  fs::create_directories("screenshots");
  EXPECT_TRUE(Editor().grab().save("screenshots/maindata-new-patient-birth-date.png"));
  typeInto("BirthDate", "14-03-12");
  EXPECT_EQ(Text("BirthDate"), "2012-03-14");
  // Typed year first, the date is refused and the stored one kept.
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  Editor().SelectNode(Maindata()->FindChild("BirthDate"));
  auto* birth = qobject_cast<QLineEdit*>(Editor().CellEditor());
  ASSERT_NE(birth, nullptr);
  birth->selectAll();
  QTest::keyClicks(birth, "2013-");
  EXPECT_TRUE(W->Prompt.Errors.empty()) << "told when the typing stops";
  QTest::keyClick(birth, Qt::Key_Return);
  ASSERT_FALSE(W->Prompt.Errors.empty());
  EXPECT_EQ(W->Prompt.Errors.front(), "'2013-' does not fit the date format dd-mm-yy");
  EXPECT_EQ(Text("BirthDate"), "2012-03-14");
  ExpectTopEntry("BirthDate", "", "2012-03-14");
}

TEST_F(MaindataEditor, AnEmptiedLateralRotationIsRefused) {
  QLineEdit* rotation = Line("LateralRotation");
  ASSERT_NE(rotation, nullptr);
  QTest::keyClicks(rotation, "12.5");
  QTest::keyClick(rotation, Qt::Key_Return);
  ASSERT_EQ(Text("LateralRotation"), "12.5");
  const int entries = History().Count();
  rotation = Line("LateralRotation");
  ASSERT_NE(rotation, nullptr);
  QTest::keyClick(rotation, Qt::Key_Backspace);
  QTest::keyClick(rotation, Qt::Key_Return);
  EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{"The lateral rotation needs a value in degrees (0 for none)"});
  EXPECT_EQ(Text("LateralRotation"), "12.5");
  EXPECT_EQ(rotation->text(), "12.5") << "the old value back in the cell";
  EXPECT_EQ(History().Count(), entries);
  EXPECT_DOUBLE_EQ(Form().MainView()->World().Rotation, 12.5);
  // Left for another row, the emptied cell is refused the same way.
  rotation = Line("LateralRotation");
  ASSERT_NE(rotation, nullptr);
  QTest::keyClick(rotation, Qt::Key_Delete);
  Line("Keywords");
  EXPECT_EQ(W->Prompt.Errors.size(), 2u);
  EXPECT_EQ(Text("LateralRotation"), "12.5");
}

TEST_F(MaindataEditor, CommandLineNumbersGoThroughTheSameCheck) {
  AddCPR();
  const auto apply = [&](const char* Option) {
    return ApplyMainDataOptions(ParseCommandLine({"quarn4", Option, "f"}, 2026), Maindata(), "CPR",
                                [](const std::string& CPR) { return Form().Groups().Editing().MaindataCheckValue("CPR", CPR); });
  };
  EXPECT_TRUE(apply("-DCPR=120385-1029"));
  EXPECT_EQ(Text("CPR"), "120385-1029");
  EXPECT_EQ(Text("Sex"), "Male");
  EXPECT_TRUE(W->Prompt.Errors.empty());
  EXPECT_TRUE(apply("-DCPR=120385-1003"));
  EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{"Invalid CPR: 120385-1003"});
  EXPECT_EQ(Text("CPR"), "120385-1029") << "a refused number is not kept";
  EXPECT_EQ(Text("Sex"), "Male");
  EXPECT_EQ(History().Count(), 0) << "the command line records no undo";
  EXPECT_TRUE(Form().Groups().Editing().MaindataCheckValue("Keywords", "anything"));
}

TEST_F(MaindataEditor, SexChangeRecomputesTheAgesAndUndoGivesThemBack) {
  IXMLPatient patient = Form().Context().Patient();
  const std::string ages = Ages(patient);
  const std::string simulations = XmlNodeToString(patient->Simulations());
  const TValueListEditorExt& dataSet = Form().DataSetEditor();
  const int skeletal = dataSet.Rows().FindKey("CDS.SkeletalAge");
  ASSERT_GE(skeletal, 0);
  const IXMLNode skeletalAge = patient->GetStageByNo(1)->FindChild("CDS")->FindChild("SkeletalAge");
  ASSERT_FALSE(Form().Context().Modified);

  EXPECT_TRUE(Commit("Sex", "Male").Changed);
  EXPECT_TRUE(Form().Context().Modified);
  ExpectTopEntry("Sex", "Female", "Male");
  EXPECT_TRUE(Form().Action("EditUndoAction")->isEnabled());
  EXPECT_NE(Ages(patient), ages);
  EXPECT_NE(XmlNodeToString(patient->Simulations()), simulations) << "the growth tables are the sex's";
  const IXMLNode changedAge = patient->GetStageByNo(1)->FindChild("CDS")->FindChild("SkeletalAge");
  EXPECT_EQ(dataSet.Rows().Row(dataSet.Rows().FindKey("CDS.SkeletalAge")).Value, changedAge->Text())
      << "the current stage's editor shows the new age";

  // Undo: the sex, the ages and the simulations as before the change; saved with the change,
  // the patient differs from its file again, so it is marked.
  Form().Action("FileSaveAction")->trigger();
  ASSERT_FALSE(Form().Context().Modified);
  Form().Action("EditUndoAction")->trigger();
  EXPECT_EQ(Text("Sex"), "Female");
  EXPECT_EQ(Ages(patient), ages);
  EXPECT_EQ(XmlNodeToString(patient->Simulations()), simulations);
  EXPECT_EQ(dataSet.Rows().Row(dataSet.Rows().FindKey("CDS.SkeletalAge")).Value, skeletalAge->Text());
  EXPECT_TRUE(Form().Context().Modified);
  EXPECT_EQ(History().Count(), 0);
  EXPECT_FALSE(Form().Action("EditUndoAction")->isEnabled());
  EXPECT_EQ(Editor().CurrentRow(), Editor().Rows().FindKey("Sex")) << "the undone row is current";

  // The birth date the ages count from recomputes them as well.
  EXPECT_TRUE(Commit("BirthDate", "05-02-08").Changed);
  EXPECT_EQ(Text("BirthDate"), "2008-02-05");
  ExpectTopEntry("BirthDate", "2009-02-05", "2008-02-05");
  EXPECT_NE(Ages(patient), ages);
  Form().Action("EditUndoAction")->trigger();
  EXPECT_EQ(Text("BirthDate"), "2009-02-05");
  EXPECT_EQ(Ages(patient), ages);
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
}

TEST_F(MaindataEditor, LateralRotationTurnsTheMainViewAndUndoTurnsItBack) {
  const std::string ages = Ages(Form().Context().Patient());
  EXPECT_TRUE(Commit("LateralRotation", "12.5").Changed);
  EXPECT_DOUBLE_EQ(Form().MainView()->World().Rotation, 12.5);
  ExpectTopEntry("LateralRotation", "0", "12.5");
  EXPECT_TRUE(Commit("Keywords", "rotated").Changed);
  ExpectTopEntry("Keywords", "Sample Class II division 1 activator", "rotated");
  EXPECT_EQ(Ages(Form().Context().Patient()), ages);
  Form().Action("EditUndoAction")->trigger();
  EXPECT_EQ(Text("Keywords"), "Sample Class II division 1 activator");
  EXPECT_DOUBLE_EQ(Form().MainView()->World().Rotation, 12.5);
  Form().Action("EditUndoAction")->trigger();
  EXPECT_EQ(Text("LateralRotation"), "0");
  EXPECT_DOUBLE_EQ(Form().MainView()->World().Rotation, 0);
  EXPECT_FALSE(Form().Action("EditUndoAction")->isEnabled());
}

TEST_F(MaindataEditor, CtrlZInEitherEditorAndCtrlUUndoTheNamesInTurn) {
  QAction* undo = Form().Action("EditUndoAction");
  QAction* redo = Form().Action("EditRedoAction");
  EXPECT_FALSE(undo->isEnabled());
  for (const char* name : {"Berg", "Holm", "Lund"}) {
    Type("LastName", name);
    EXPECT_EQ(Text("LastName"), name);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
  }
  EXPECT_EQ(History().Count(), 3);
  ExpectTopEntry("LastName", "Holm", "Lund");

  // Ctrl+Z in the data-set editor.
  TValueListEditorExt& dataSet = Form().DataSetEditor();
  dataSet.SelectNode(Form().Context().Patient()->GetStageByNo(1)->FindChild("Date"));
  ASSERT_NE(dataSet.CellEditor(), nullptr);
  dataSet.CellEditor()->setFocus();
  QTest::keyClick(dataSet.CellEditor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text("LastName"), "Holm");
  EXPECT_FALSE(redo->isEnabled());
  // Ctrl+Z in the main-data editor, on another row.
  QLineEdit* first = Line("FirstName");
  ASSERT_NE(first, nullptr);
  QTest::keyClick(first, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text("LastName"), "Berg");
  EXPECT_EQ(Text("FirstName"), "Ida");
  // Ctrl+U, the Undo command's key, with the focus in a main-data cell.
  first = Line("FirstName");
  ASSERT_NE(first, nullptr);
  QTest::keyClick(first, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(Text("LastName"), "Sample");
  EXPECT_EQ(first->text(), "Ida") << "the cell's own Ctrl+U does not clear it";
  EXPECT_FALSE(undo->isEnabled()) << "after the last entry";
  EXPECT_FALSE(redo->isEnabled());
  EXPECT_EQ(Editor().Rows().Row(Editor().Rows().FindKey("LastName")).Value, "Sample");
  // With nothing left, Ctrl+Z changes nothing.
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text("LastName"), "Sample");
  EXPECT_EQ(Text("FirstName"), "Ida");
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
}

TEST_F(MaindataEditor, AnEntryWithoutItsRowIsDroppedAndNewLeavesNothingToUndo) {
  const std::string before = XmlNodeToString(Maindata());
  History().PushHistoryEntryValueChange(EHistoryEntryType::HETMaindataChange, "Identifier2", "a", "b");
  EXPECT_TRUE(Form().Action("EditUndoAction")->isEnabled());
  Form().Action("EditUndoAction")->trigger();
  EXPECT_EQ(XmlNodeToString(Maindata()), before);
  EXPECT_EQ(History().Count(), 0);
  EXPECT_FALSE(Form().Action("EditUndoAction")->isEnabled());
  EXPECT_TRUE(W->Prompt.Errors.empty());

  Type("LastName", "Berg");
  EXPECT_TRUE(Form().Action("EditUndoAction")->isEnabled());
  W->Prompt.Answers = {EPromptAnswer::No};
  Form().Action("FileNewAction")->trigger();
  EXPECT_FALSE(Form().Action("EditUndoAction")->isEnabled()) << "the new patient has nothing to undo";
}

TEST_F(MaindataEditor, OffsetCranialReferenceFollowsItsCheckMark) {
  QAction* offset = Form().Action("OffsetCranialRefAction");
  const bool was = offset->isChecked();
  offset->trigger();
  EXPECT_EQ(offset->isChecked(), !was);
  EXPECT_EQ(Form().Context().StandardDrawingSettings.ShowOffsetCranialRef, !was);
  EXPECT_EQ(Form().Context().PS->ImageView, EImageView::IVXray) << "the image view is applied again";
  EXPECT_TRUE(Form().Context().StandardDrawingSettings.ShowXrayContour);
  offset->trigger();
  EXPECT_EQ(Form().Context().StandardDrawingSettings.ShowOffsetCranialRef, was);
}

TEST_F(MaindataEditor, UndoneSexChangeSavesTheBytesSavedBeforeIt) {
  Form().Action("FileSaveAction")->trigger();
  const std::string saved = FileBytes(File);
  ASSERT_FALSE(saved.empty());

  // The sex picked in the editor's list by its first letter.
  Editor().SelectNode(Maindata()->SexNode());
  auto* sex = qobject_cast<QComboBox*>(Editor().CellEditor());
  ASSERT_NE(sex, nullptr);
  sex->setFocus();
  QTest::keyClick(sex, Qt::Key_M);
  EXPECT_EQ(Text("Sex"), "Male");
  Form().Action("FileSaveAction")->trigger();
  EXPECT_NE(FileBytes(File), saved);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text("Sex"), "Female");
  EXPECT_TRUE(Form().Context().Modified);
  Form().Action("FileSaveAction")->trigger();
  EXPECT_EQ(FileBytes(File), saved);
  EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
}

TEST(MaindataFiles, UnfilledPersonalNumberAndProposedFileNames) {
  EXPECT_EQ(BlankCPR, "      -    ") << "as the mask 999999-9999 shows it unfilled";
  EXPECT_TRUE(IsBlankCPR("      -    "));
  EXPECT_TRUE(IsBlankCPR("        -    "));
  EXPECT_FALSE(IsBlankCPR("120385-1002"));
  std::unique_ptr<TXMLDocument> doc = NewPatientDocument(ShippedPatientSchema(), "CPR");
  EXPECT_EQ(GetPatient(*doc)->Maindata()->ChildText("CPR"), BlankCPR);

  struct Case {
    const char* MainData;
    const char* Expected;
  } cases[] = {
      {"<CPR>      -    </CPR>", ""},
      {"<CPR>        -    </CPR>", ""},
      {"<CPR>120385-1002</CPR>", "120385-1002"},
      {"<Identifier>  -    </Identifier><CPR>120385-1002</CPR>", ""},  // the unfilled identifier mask
      {"<Identifier>   </Identifier>", ""},
      {"<Identifier>AB-12  </Identifier>", "AB-12"},
      {"<Identifier> SP-7</Identifier>", "SP-7"},
  };
  for (const Case& c : cases) {
    TXMLDocument patient;
    patient.LoadFromString(std::string("<Patient><MainData>") + c.MainData +
                           "</MainData><Stages/><Simulations/></Patient>");
    EXPECT_EQ(DefaultPatientFileName(GetPatient(patient)), c.Expected) << c.MainData;
  }
}

namespace {

// What the patient computes from its main data: every stage (ages, heights, variables with their
// norms) and every simulation (the growth tables are the sex's).
std::string Computed(const IXMLPatient& Patient) {
  return XmlNodeToString(Patient->Stages()) + XmlNodeToString(Patient->Simulations());
}

// The main-data rows a road commits, as the editor commits a row that is left.
void CommitRows(TQuarnForm& Form, const std::vector<std::pair<const char*, std::string>>& Rows) {
  for (const auto& [key, value] : Rows) {
    const int row = Form.MaindataEditor().Rows().FindKey(key);
    ASSERT_GE(row, 0) << key;
    EXPECT_TRUE(Form.MaindataEditor().Rows().Commit(row, value).Changed) << key;
  }
}

}  // namespace

// A new sex and birth date give the ages, heights, norms and simulations that opening a file
// holding them gives, whichever road brought them: the command line (the sample named after the
// options), the editor in either order, a personal number that sets the sex, or an import.
TEST(MaindataRoads, ASexAndBirthDateFromAnyRoadComputeThePatientAsAFreshWindowDoes) {
  const auto changedSample = [](const fs::path& File, bool WithCPR) {
    TXMLDocument doc;
    doc.LoadFromFile(kSample);
    IXMLPatient patient = GetPatient(doc);
    patient->Maindata()->SexNode()->SetText("Male");
    patient->Maindata()->FindChild("BirthDate")->SetText("2011-02-05");
    if (WithCPR) ShippedPatientSchema().InsertNode(patient->Maindata(), "CPR")->SetText("050211-1221");
    WriteXmlFile(File, patient);
  };
  std::string fresh, freshWithCPR, commandLine;
  std::string computedBefore;
  {
    Window w;
    changedSample(w.Inst.Patients / "changed.q4xd", false);
    w.Open(w.Inst.Patients / "changed.q4xd");
    fresh = Computed(w.Form.Context().Patient());
    changedSample(w.Inst.Patients / "changed-cpr.q4xd", true);
    w.Open(w.Inst.Patients / "changed-cpr.q4xd");
    freshWithCPR = Computed(w.Form.Context().Patient());
    w.Open(w.CopySample());
    computedBefore = Computed(w.Form.Context().Patient());
    ASSERT_NE(fresh, computedBefore) << "the sample's ages and norms are a girl's born 2009";
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  }
  {
    Installation inst;
    ScriptedPrompt prompt;
    TStartupSettings settings = inst.Settings();
    const fs::path file = inst.Patients / "SP-0001.q4xd";
    fs::copy_file(kSample, file);
    settings.Arguments = {"quarn4", "-DSEX=Male", "-DBIRTHDATE=05.02.2011", file.string()};
    TQuarnForm form{prompt, settings};
    form.FormCreate();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    IXMLPatient patient = form.Context().Patient();
    EXPECT_EQ(patient->Maindata()->ChildText("BirthDate"), "2011-02-05");
    EXPECT_EQ(Computed(patient), fresh) << "the command line";
    EXPECT_TRUE(form.Context().Modified);
    EXPECT_TRUE(prompt.Errors.empty()) << prompt.Errors.front();
  }
  struct Road {
    const char* Name;
    std::function<void(Window&)> Change;
    const std::string& Expected;
  };
  const Road roads[] = {
      {"the editor", [](Window& w) { CommitRows(w.Form, {{"Sex", "Male"}, {"BirthDate", "05-02-11"}}); }, fresh},
      {"the editor, the birth date first",
       [](Window& w) { CommitRows(w.Form, {{"BirthDate", "05-02-11"}, {"Sex", "Male"}}); }, fresh},
      {"a personal number", [](Window& w) {
         ShippedPatientSchema().InsertNode(w.Form.Context().Patient()->Maindata(), "CPR")->SetText(BlankCPR);
         w.Form.MaindataEditor().SetRootNode(w.Form.Context().Patient()->Maindata());
         CommitRows(w.Form, {{"CPR", "050211-1221"}, {"BirthDate", "05-02-11"}});
         EXPECT_EQ(w.Form.Context().Patient()->Maindata()->ChildText("Sex"), "Male");
       }, freshWithCPR},
      {"the import of a file holding them", [](Window& w) {
         const fs::path file = w.Inst.Root / "changed.qxd";
         fs::copy_file(w.Inst.Patients / "changed.q4xd", file, fs::copy_options::overwrite_existing);
         w.Prompt.OpenNames.push_back(file.string());
         w.Trigger("FileImportAction");
       }, fresh},
  };
  Window w;
  changedSample(w.Inst.Patients / "changed.q4xd", false);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Name);
    w.Open(w.CopySample());
    road.Change(w);
    EXPECT_EQ(Computed(w.Form.Context().Patient()), road.Expected);
    EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
  }
}
