// Checks what the data-set editor asks the main window besides value changes: the pick lists by
// state and key, the forced-age check and the emptied coordinates on the sample document, and
// through the real window the lists and the check in the editor, row selection (help texts,
// fixers armed and started, nothing while digitizing) and the picture choice through the file
// dialog; leaves the opened stage-number list in screenshots/data-set-editor-stage-numbers.png.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <sstream>

#include "app/commands/DataSetEditorEvents.h"
#include "app/editors/PropertyEditor.h"
#include "display/drawing/Regimen.h"
#include "display/views/MainView.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLTSchema.h"
#include "tests/app/CommandWindow.h"
#include "tests/app/NewStageSample.h"

namespace fs = std::filesystem;

namespace {

std::string Join(const std::vector<std::string>& Values) {
  std::string text;
  for (const std::string& value : Values) text += (text.empty() ? "" : ",") + value;
  return text;
}

// The element a key names below the data set (element names only, as the keys used here are).
IXMLNode NodeOfKey(IXMLNode Node, const std::string& Key) {
  std::istringstream parts(Key);
  for (std::string part; Node && std::getline(parts, part, '.');) Node = Node->FindChild(part);
  return Node;
}

// "Stage3" or "Simulation2" made the patient's only current data set.
IXMLNode MakeCurrent(const IXMLPatient& Patient, const std::string& DataSet) {
  const int no = DataSet.back() - '0';
  if (DataSet.rfind("Stage", 0) == 0) {
    Patient->Simulations()->SetCurrent(nullptr);
    Patient->Stages()->SetCurrent(Patient->GetStageByNo(no));
    return Patient->GetStageByNo(no);
  }
  Patient->Stages()->SetCurrent(nullptr);
  Patient->Simulations()->SetCurrent(Patient->GetSimulationByNo(no));
  return Patient->GetSimulationByNo(no);
}

void WritePicture(const fs::path& File, int DotsPerInch) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(QColor(120, 120, 120));
  image.setDotsPerMeterX(int(DotsPerInch / 0.0254 + 0.5));
  image.setDotsPerMeterY(int(DotsPerInch / 0.0254 + 0.5));
  ASSERT_TRUE(image.save(QString::fromStdString(File.string())));
}

}  // namespace

// The sample: stages 1, 2 and 3, each with a placed Lateral analysis; simulation 1 (Growth,
// from 1), 2 (Ortho, from 1 and 3) and 3 (Surgical, from 3).
TEST(DataSetPickList, ByStateAndKeyOnTheSample) {
  TXMLTSchemaDoc schema;
  schema.LoadFromFile(kQuarnFolder / "Patient.xsd");
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient patient = GetPatient(doc);
  const std::vector<std::string> regimens = {"Standard", "Complete", "Practice"};
  const char* kAllTypes = "MA,MS,GA,GP,TP,TA,RP,SA,BS,PS,AS,SS";
  const auto offered = [&](EState State, const std::string& DataSet, const std::string& Key) {
    IXMLNode node = NodeOfKey(MakeCurrent(patient, DataSet), Key);
    EXPECT_TRUE(node) << Key;
    IXMLElementDef def = node ? schema.DetermineNodeElementDef(node) : nullptr;
    std::vector<std::string> values = def ? def->DataType()->Enumerations() : std::vector<std::string>{};
    DataSetPickList(patient, State, regimens, Key, values);
    return Join(values);
  };
  struct Case {
    EState State;
    const char* DataSet;
    const char* Key;
    std::string Expected;
  } cases[] = {
      {EState::SStage, "Stage1", "No", "1"},
      {EState::SStage, "Stage3", "No", "3,4,5,6,7,8,9"},
      {EState::SStage, "Stage2", "No", "2,4,5,6,7,8,9"},
      {EState::SStage, "Stage1", "Type", "MA,MS"},
      {EState::SStage, "Stage3", "Type", "GA,GP,TP,TA,RP,SA,BS,PS,AS,SS"},
      {EState::SStage, "Stage2", "Regimen", "Standard,Complete,Practice"},
      {EState::SStage, "Stage2", "Lateral.Xray.Mirror", "True,False"},
      {EState::SDigitize, "Stage3", "No", "3"},
      {EState::SDigitize, "Stage3", "Type", kAllTypes},
      {EState::SDigitize, "Stage3", "Regimen", "Standard,Complete"},
      {EState::SSimulation, "Simulation2", "No", "2,4,5,6,7,8,9"},
      {EState::SSimulation, "Simulation2", "Reference1", "1,2"},
      {EState::SSimulation, "Simulation2", "Reference2", "None,2,3"},
      {EState::SSimulation, "Simulation1", "Reference1", "1,2,3"},
      {EState::SSimulation, "Simulation3", "Reference2", "None,1,2"},
      {EState::SSimulation, "Simulation1", "TreatmentScenario", "Standard"},
      {EState::SSimulation, "Simulation2", "TreatmentScenario", "Standard,Activator,MultiBand,Individual"},
      {EState::SSimulation, "Simulation3", "TreatmentScenario", "Ortho+Surgical,Surgical"},
      {EState::SSimulation, "Simulation3", "Type", "Growth,Ortho,Surgical"},
  };
  for (const Case& c : cases) EXPECT_EQ(offered(c.State, c.DataSet, c.Key), c.Expected) << c.DataSet << " " << c.Key;

  // A type without its own scenarios offers the schema's.
  patient->GetSimulationByNo(1)->SetSimulationType("Other");
  EXPECT_EQ(offered(EState::SSimulation, "Simulation1", "TreatmentScenario"),
            "Standard,Activator,MultiBand,Individual,Ortho+Surgical,Surgical");
  // A stage whose number is no number keeps it as the only choice.
  patient->GetStageByNo(2)->SetChildText("No", "x");
  patient->Stages()->SetCurrent(patient->Stages()->GetNext(patient->GetStageByNo(1)));
  std::vector<std::string> values = {"1", "2"};
  DataSetPickList(patient, EState::SStage, regimens, "No", values);
  EXPECT_EQ(Join(values), "x");
  // Without a current data set nothing changes.
  patient->Stages()->SetCurrent(nullptr);
  values = {"1", "2"};
  DataSetPickList(patient, EState::SStage, regimens, "No", values);
  EXPECT_EQ(Join(values), "1,2");
}

TEST(ForcedAgeMessage, PeriodsAndTheirRefusals) {
  const std::string invalid = "Invalid period (format: ##:##)";
  const std::string months = "Invalid period, max 12 months (format: ##:##)";
  const std::string negative = "Invalid period, no negative ages (format: ##:##)";
  struct Case {
    const char* Value;
    std::string Expected;
  } cases[] = {
      {"Adult", ""}, {"", ""},          {"7:11", ""},       {":6", ""},          {"12", ""},
      {"12:12", ""}, {" 7 : 6 ", ""},   {"7:13", months},   {":13", months},     {"seven", invalid},
      {"7:", invalid}, {":", invalid},  {"7:6:1", invalid}, {"7.5", invalid},    {"adult", invalid},
      {"-7", negative}, {"-1:6", negative}, {"7:-2", negative}, {":-1", negative},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ForcedAgeMessage("ForcedSkeletalAge", c.Value), c.Expected) << '"' << c.Value << '"';
    EXPECT_EQ(ForcedAgeMessage("ForcedDentalAge", c.Value), c.Expected) << '"' << c.Value << '"';
  }
  // Other rows are not periods.
  EXPECT_EQ(ForcedAgeMessage("Height", "seven"), "");
  EXPECT_EQ(ForcedAgeMessage("CDS.SkeletalAge", "7:13"), "");
}

// A landmark's emptied coordinate: asked about for a stage's landmark, refused where the point
// is not the user's to delete, ignored for anything else.
TEST(EmptiedCoordinate, OnTheSample) {
  TXMLDocument doc;
  doc.LoadFromFile(kSample);
  IXMLPatient patient = GetPatient(doc);
  IXMLPointData lateral = patient->GetStageByNo(1)->Lateral();
  IXMLNode landmark;
  for (const IXMLNode& point : lateral->Points()->Children())
    if (point->NodeName() == "Point" && point->Attribute("Id").rfind("re", 0) != 0 && point->FindChild("X")) {
      landmark = point;
      break;
    }
  ASSERT_TRUE(landmark);
  const std::string id = landmark->Attribute("Id");
  landmark->As<TXMLPoint>()->SetZ(250);
  IXMLNode placement = lateral->Points()->GetPoint("re1");
  ASSERT_TRUE(placement);
  IXMLPoint constructed = lateral->CalculatedPoints()->AddPoint("ar");
  ASSERT_TRUE(constructed);
  constructed->SetXY(1520, -340);
  using EKind = TEmptiedCoordinate::EKind;
  struct Case {
    IXMLNode Node;
    const char* Value;
    EKind Kind;
    std::string Text;
  } cases[] = {
      {landmark->FindChild("X"), "", EKind::AskDeletion,
       "Without its X the landmark " + id + " is not placed. Delete landmark " + id + "?"},
      {landmark->FindChild("Y"), "  ", EKind::AskDeletion,
       "Without its Y the landmark " + id + " is not placed. Delete landmark " + id + "?"},
      {landmark->FindChild("X"), "1520", EKind::None, ""},
      {landmark->FindChild("Z"), "", EKind::None, ""},  // still placed on the picture
      {placement->FindChild("X"), "", EKind::Refuse,
       "The landmark re1 places the picture and is not deleted: type its X"},
      {constructed->FindChild("Y"), "", EKind::Refuse, "The Y of ar is computed and cannot be emptied"},
      {patient->GetStageByNo(1)->HeightNode(), "", EKind::None, ""},
      {nullptr, "", EKind::None, ""},
  };
  for (const Case& c : cases) {
    const TEmptiedCoordinate emptied = EmptiedCoordinate(c.Node, c.Value);
    EXPECT_EQ(emptied.Kind, c.Kind) << c.Text;
    EXPECT_EQ(emptied.Text, c.Text);
    if (c.Kind != EKind::None) {
      EXPECT_EQ(emptied.Point, c.Node->ParentNode());
    }
  }
  // An unplaced coordinate emptied again asks nothing.
  landmark->FindChild("X")->SetText("");
  EXPECT_EQ(EmptiedCoordinate(landmark->FindChild("X"), "").Kind, EKind::None);
}

// ------------------------------------------------------------------ the real window

class DataSetEditorWindow : public command_window::SharedWindowTest {
protected:
  void SetUp() override {
    W->Prompt = ScriptedPrompt();
    W->Open(W->CopySample());
    ASSERT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front();
  }
  void TearDown() override { EXPECT_TRUE(W->Prompt.Errors.empty()) << W->Prompt.Errors.front(); }

  static TQuarnForm& Form() { return W->Form; }
  static TValueListEditorExt& Editor() { return W->Form.DataSetEditor(); }
  static IXMLStage Stage(int No) { return W->Form.Context().Patient()->GetStageByNo(No); }
  // Clicks the row showing Node in its key column, as the user chooses a row.
  static void ClickRow(const IXMLNode& Node) {
    TValueListEditorExt& editor = Editor();
    const int row = editor.Rows().FindNode(Node);
    ASSERT_GE(row, 0);
    editor.scrollTo(editor.model()->index(row, 0));
    const QRect rect = editor.visualRect(editor.model()->index(row, 0));
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.right() - 20, rect.center().y()));
    ASSERT_EQ(editor.CurrentRow(), row);
  }
  // The fixer timer has run (a slow paint may hold its expiry back) and started Mode.
  static bool StartsFixer(EModeView Mode) {
    return QTest::qWaitFor([&] { return W->Form.Context().PS->ModeView == Mode; }, 3000);
  }
  // Past the fixer timer's pause, its expiry handled.
  static void Settle() {
    QTest::qWait(450);
    QCoreApplication::processEvents();
  }
  static void Type(const std::string& Text) {
    auto* line = qobject_cast<QLineEdit*>(Editor().CellEditor());
    ASSERT_NE(line, nullptr);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, QString::fromStdString(Text));
    QTest::keyClick(line, Qt::Key_Return);
  }

};

TEST_F(DataSetEditorWindow, PickListsAndTheForcedAgeCheckInTheEditor) {
  IXMLStage stage = Stage(3);
  Form().Groups().Navigation().SelectDataSet(stage, true);
  ClickRow(stage->FindChild("No"));
  auto* combo = qobject_cast<QComboBox*>(Editor().CellEditor());
  ASSERT_NE(combo, nullptr);
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  EXPECT_EQ(Join(items), "3,4,5,6,7,8,9");
  EXPECT_EQ(combo->currentText(), "3");
  // The list as the user sees it opened below its row (the popup is a window of its own).
  combo->showPopup();
  QTest::qWait(200);
  const QRect area(Editor().mapToGlobal(QPoint(0, 0)), QSize(Editor().width(), 420));
  fs::create_directories("screenshots");
  EXPECT_TRUE(QGuiApplication::primaryScreen()
                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                  .save("screenshots/data-set-editor-stage-numbers.png"));
  combo->hidePopup();
  ClickRow(stage->FindChild("Type"));
  combo = qobject_cast<QComboBox*>(Editor().CellEditor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->findText("MA"), -1);
  EXPECT_EQ(combo->findText("MS"), -1);
  EXPECT_EQ(combo->currentText(), "TA");

  // A refused period is put back with its box; an accepted one is stored.
  IXMLNode forced = stage->FindChild("ForcedSkeletalAge");
  ClickRow(forced);
  struct Case {
    const char* Typed;
    const char* Message;
  } refused[] = {{"7:13", "Invalid period, max 12 months (format: ##:##)"},
                 {"seven", "Invalid period (format: ##:##)"},
                 {"-3", "Invalid period, no negative ages (format: ##:##)"}};
  for (const Case& c : refused) {
    W->Prompt.Errors.clear();
    W->Prompt.ErrorTitles.clear();
    Type(c.Typed);
    EXPECT_EQ(W->Prompt.Errors, std::vector<std::string>{c.Message}) << c.Typed;
    EXPECT_EQ(W->Prompt.ErrorTitles, std::vector<std::string>{"Error"}) << c.Typed;
    EXPECT_EQ(forced->Text(), "") << c.Typed;
    EXPECT_EQ(Editor().EditorText(), "") << c.Typed;
  }
  W->Prompt.Errors.clear();
  Type("11:6");
  EXPECT_EQ(forced->Text(), "11:6");
  EXPECT_TRUE(W->Prompt.Errors.empty());
}

TEST_F(DataSetEditorWindow, RowSelectionShowsHelpAndArmsTheFixerOfTheLandmarkGroup) {
  TPatientSelector& ps = *Form().Context().PS;
  IXMLStage stage = Stage(1);
  IXMLPointData lateral = stage->Lateral();
  ASSERT_EQ(ps.ImageView, EImageView::IVXray);
  ClickRow(stage->FindChild("ForcedDentalAge"));
  EXPECT_EQ(Form().Context().Status.Help(),
            "Dental age to use instead of the tooth count: years:months (for example 11:6) or Adult");
  ClickRow(lateral->Points());
  EXPECT_EQ(Form().Context().Status.Help(), "") << "a declaration without a hint clears the help";

  Editor().ExpandNode(lateral->Points());
  ClickRow(lateral->Points()->GetPoint("re2"));
  EXPECT_EQ(Form().Groups().Digitize().FixerPointName(), "");
  ClickRow(lateral->Points()->GetPoint("isi"));
  EXPECT_EQ(Form().Groups().Digitize().FixerPointName(), "isi");
  EXPECT_EQ(ps.ModeView, EModeView::MVNormal) << "the fixer waits for its timer";
  EXPECT_TRUE(StartsFixer(EModeView::MVToothFixer));
  // Another row ends the pending fixer before anything else.
  ClickRow(stage->FindChild("Date"));
  EXPECT_EQ(ps.ModeView, EModeView::MVNormal);
  EXPECT_EQ(Form().Groups().Digitize().FixerPointName(), "");

  // The photo view: its own landmarks under "photo.", a plain and a main reference group.
  W->Trigger("ViewPhotoAction");
  ASSERT_EQ(ps.ImageView, EImageView::IVPhoto);
  Editor().ExpandNode(lateral->PhotoPoints());
  ClickRow(lateral->PhotoPoints()->GetPoint("ft"));
  EXPECT_EQ(Form().Groups().Digitize().FixerPointName(), "photo.ft");
  EXPECT_TRUE(StartsFixer(EModeView::MVFixer));
  ClickRow(lateral->PhotoPoints()->GetPoint("sa"));
  EXPECT_EQ(Form().Groups().Digitize().FixerPointName(), "photo.sa");
  EXPECT_TRUE(StartsFixer(EModeView::MVMainReferenceFixer));
  // A placement landmark of the photo, and an X-ray landmark while the photo is in view.
  const IXMLNode photoRe1 = lateral->PhotoPoints()->GetPoint("re1"), xrayN = lateral->Points()->GetPoint("n");
  for (const IXMLNode& row : {photoRe1, xrayN}) {
    ClickRow(row);
    EXPECT_EQ(Form().Groups().Digitize().FixerPointName(), "") << row->Attribute("Id");
    Settle();
    EXPECT_EQ(ps.ModeView, EModeView::MVNormal) << row->Attribute("Id");
  }
  // A photo landmark of another analysis than the one in view arms nothing, though the lateral
  // photo sequence knows its Id: the lateral landmark would be the one moved.
  IXMLPointData frontal = stage->Frontal();
  ASSERT_TRUE(frontal);
  frontal->AddPoint("photo.ft")->SetXY(100, 200);
  Editor().SetRootNode(stage);
  Editor().ExpandNode(frontal);
  Editor().ExpandNode(frontal->PhotoPoints());
  ClickRow(frontal->PhotoPoints()->GetPoint("ft"));
  EXPECT_EQ(Form().Groups().Digitize().FixerPointName(), "");
  W->Trigger("ViewXrayAction");
}

TEST_F(DataSetEditorWindow, NothingIsArmedWhileDigitizing) {
  const fs::path file =
      WriteSampleWithNewStage(W->Inst.Xray / "new-stage.bmp", W->Inst.Patients / "new-stage.q4xd", true);
  W->Open(file);
  TPatientSelector& ps = *Form().Context().PS;
  IXMLStage stage = Stage(4);
  Form().Groups().Navigation().SelectDataSet(stage, true);
  W->Trigger("DigitizeStartAction");
  W->Trigger("DigitizeAcceptReferenceAction");
  ASSERT_EQ(ps.State, EState::SDigitize);
  // Three landmarks where stage 1 has them.
  IXMLPointData first = Stage(1)->Lateral();
  for (int i = 0; i < 3 && ps.Point; ++i) {
    IXMLPoint known = first->GetValidPoint(ps.Point->GetIdentifier());
    ASSERT_TRUE(known) << ps.Point->GetIdentifier();
    const TPoint2 at = Form().MainView()->Geometry().WorldToScreen({known->GetX(), known->GetY()});
    QTest::mouseClick(Form().MainView(), Qt::LeftButton, Qt::NoModifier, QPoint(int(at.X), int(at.Y)));
  }
  IXMLPoints points = stage->Lateral()->Points();
  IXMLNode landmark;
  for (const IXMLNode& point : points->Children())
    if (point->NodeName() == "Point" && point->Attribute("Id").rfind("re", 0) != 0) landmark = point;
  ASSERT_TRUE(landmark) << "a landmark was digitised";
  Editor().ExpandNode(points);
  const EModeView mode = ps.ModeView;
  ClickRow(landmark);
  EXPECT_EQ(Form().Groups().Digitize().FixerPointName(), "");
  Settle();
  EXPECT_EQ(ps.ModeView, mode);
  EXPECT_EQ(ps.State, EState::SDigitize);
  Form().Groups().OpenPatient().ForceDigitizeStop();
}

TEST_F(DataSetEditorWindow, ThePictureDialogLoadsTheChosenFile) {
  TPatientSelector& ps = *Form().Context().PS;
  IXMLStage stage = Stage(1);
  IXMLPointData frontal = stage->Frontal();
  ASSERT_TRUE(frontal);
  const std::string re1 = TPropertyRows::ChildValueString(frontal->Points()->GetPoint("re1"));
  const fs::path file = W->Inst.Xray / "frontal.bmp";
  WritePicture(file, 150);
  Editor().ExpandNode(frontal);
  Editor().ExpandNode(frontal->Xray());
  IXMLNode filename = frontal->Xray()->FindChild("Filename");
  ClickRow(filename);
  // Ctrl+Right is the edit button's key.
  W->Prompt.OpenNames = {file.string()};
  W->Prompt.Filters.clear();
  ASSERT_NE(Editor().CellEditor(), nullptr);
  QTest::keyClick(Editor().CellEditor(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(W->Prompt.Filters, std::vector<std::string>{PictureFileFilter});
  EXPECT_EQ(frontal->Xray()->GetFilename(), file.string());
  EXPECT_TRUE(frontal->Xray()->IsLoaded());
  EXPECT_EQ(Editor().EditorText().toStdString(), file.string()) << "the row shows the chosen file";
  EXPECT_EQ(Form().Context().Status.Hint(), "Xray file selected for view different than current view");
  EXPECT_EQ(ps.AnalysisView, EAnalysisView::AVLateral);
  EXPECT_EQ(ps.ImageView, EImageView::IVXray);
  EXPECT_TRUE(Form().Context().Modified);
  // The analysis is digitised: its calibration and landmarks stay.
  EXPECT_EQ(frontal->Xray()->GetResolutionX(), 72);
  EXPECT_EQ(TPropertyRows::ChildValueString(frontal->Points()->GetPoint("re1")), re1);

  // Cancelled: nothing changes, the hint still tells where the row belongs.
  Form().Context().Status.ShowHelpText("");
  QTest::keyClick(Editor().CellEditor(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(frontal->Xray()->GetFilename(), file.string());
  EXPECT_EQ(Form().Context().Status.Hint(), "Xray file selected for view different than current view");

  // A photo of the analysis in view on a stage without photo landmarks: the file's resolution,
  // fresh placement landmarks, and the photo shown.
  IXMLStage second = Stage(2);
  Form().Groups().Navigation().SelectDataSet(second, true);
  IXMLPointData lateral = second->Lateral();
  Editor().ExpandNode(lateral);
  const fs::path photo = W->Inst.Photo / "profile.bmp";
  WritePicture(photo, 200);
  Editor().ExpandNode(lateral->Photo());
  ClickRow(lateral->Photo()->FindChild("Filename"));
  Form().Context().Status.ShowHelpText("");
  W->Prompt.OpenNames = {photo.string()};
  QTest::keyClick(Editor().CellEditor(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(lateral->Photo()->IsLoaded());
  EXPECT_NEAR(lateral->Photo()->GetResolutionX(), 200, 0.01);
  EXPECT_NEAR(lateral->Photo()->GetResolutionY(), 200, 0.01);
  for (const char* re : {"re1", "re2", "re3"}) EXPECT_TRUE(lateral->PhotoPoints()->GetPoint(re)) << re;
  EXPECT_EQ(ps.ImageView, EImageView::IVPhoto);
  EXPECT_EQ(Form().Context().Status.Hint(), "") << "the analysis is in view";

  // A file that is no picture: its box, and the stage keeps its photo, under its name in the row;
  // the landmarks untouched.
  const fs::path broken = W->Inst.Photo / "broken.bmp";
  WriteText(broken, "not a picture");
  const std::string photoRe1 = TPropertyRows::ChildValueString(lateral->PhotoPoints()->GetPoint("re1"));
  Form().Context().Modified = false;
  W->Prompt.OpenNames = {broken.string()};
  QTest::keyClick(Editor().CellEditor(), Qt::Key_Right, Qt::ControlModifier);
  ASSERT_EQ(W->Prompt.Errors.size(), 1u);
  EXPECT_NE(W->Prompt.Errors[0].find(broken.string()), std::string::npos) << W->Prompt.Errors[0];
  EXPECT_TRUE(W->Prompt.Errors[0].ends_with("The stage keeps \"" + photo.string() + "\".")) << W->Prompt.Errors[0];
  W->Prompt.Errors.clear();
  EXPECT_EQ(lateral->Photo()->GetFilename(), photo.string());
  EXPECT_TRUE(lateral->Photo()->IsLoaded());
  EXPECT_EQ(Editor().EditorText().toStdString(), photo.string()) << "the row names the photo the stage shows";
  EXPECT_FALSE(Form().Context().Modified);
  EXPECT_EQ(TPropertyRows::ChildValueString(lateral->PhotoPoints()->GetPoint("re1")), photoRe1);
  W->Trigger("ViewXrayAction");
}
