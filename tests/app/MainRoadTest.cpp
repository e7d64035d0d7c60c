// Checks the main road on the real main window: menus and tool bar from the command table, shortcuts that never collide, the file commands and the save question, the views letting go of the replaced patient's lists and textures, the view commands, and digitizing a new stage with the mouse to a saved and reopened file (sounds, a fixer, Open during digitizing); leaves screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>

#include "tests/common/ShippedReferences.h"
#include "tests/app/TempFolder.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/ActionTable.h"
#include "app/window/MainWindow.h"
#include "tests/app/ScriptedPrompt.h"
#include "app/editors/PropertyEditor.h"
#include "display/drawing/Regimen.h"
#include "display/interaction/DigitizerServices.h"
#include "display/render/GLObjects.h"
#include "display/views/JawView.h"
#include "display/views/MainView.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Variable.h"
#include "tests/app/DigitizingClicks.h"
#include "tests/app/NewStageSample.h"

namespace fs = std::filesystem;

namespace {

class RecordingSounds : public IDigitizerSounds {
public:
  void PlaySound(std::string_view Sound) override { Played.emplace_back(Sound); }
  std::vector<std::string> Played;
};

// An installation with the shipped System/ and Quarn.cfg, its patient folder below the root.
struct Installation {
  TempFolder Root;
  fs::path Program = Root / "program";
  fs::path Patients = Root / "patients";
  Installation() {
    fs::create_directories(Program);
    fs::create_directories(Patients);
    fs::copy(kResources / "System", Program / "System", fs::copy_options::recursive);
    fs::copy_file(kResources / "Quarn.cfg", Program / "Quarn.cfg");
  }
  TStartupSettings Settings() const { return {Program, Root / "xdg", {"quarn4"}}; }
};

// The sample with a fourth stage: a lateral X-ray picture that is placed (re1 to re3) and not
// digitised yet.
fs::path SampleWithNewStage(const Installation& inst) {
  return WriteSampleWithNewStage(inst.Root / "xray" / "ceph4.bmp", inst.Patients / "SP-0001.q4xd", true);
}

int PointCount(const IXMLPointData& analysis) {
  int count = 0;
  for (const IXMLNode& child : analysis->Points()->Children())
    if (child->NodeName() == "Point") ++count;
  return count;
}

// The form built and started as the program does, shown on the screen.
struct Window {
  Installation Inst;
  ScriptedPrompt Prompt;
  RecordingSounds Sounds;
  TQuarnForm Form{Prompt, Inst.Settings()};
  Window() {
    Form.FormCreate();
    Form.Context().PS->Sounds = &Sounds;
    Form.setGeometry(0, 0, 1600, 1000);
    Form.show();
    Form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Form));
  }
  void Open(const fs::path& file) {
    Prompt.OpenNames.push_back(file.string());
    Form.Action("FileOpenAction")->trigger();
  }
  IXMLStage Stage(int no) const { return Form.Context().Patient()->GetStageByNo(no); }
  // Start on stage 4's lateral X-ray and accept the main reference where it lies.
  void StartOnNewStage() {
    Form.Groups().Navigation().SelectDataSet(Stage(4), true);
    ASSERT_TRUE(Form.Action("DigitizeStartAction")->isEnabled());
    Form.Action("DigitizeStartAction")->trigger();
    ASSERT_EQ(Form.Context().PS->State, EState::SDigitize);
    ASSERT_EQ(Form.Context().PS->ModeView, EModeView::MVMainReference) << "a later stage begins with the overlay";
    ASSERT_TRUE(Form.Action("DigitizeAcceptReferenceAction")->isEnabled());
    Form.Action("DigitizeAcceptReferenceAction")->trigger();
    ASSERT_EQ(Form.Context().PS->ModeView, EModeView::MVInput);
  }
  // Clicks the expected landmarks where stage 1 has them, moving and accepting each reference
  // overlay on the way (DigitizingClicks.h). Answers the steps taken.
  int ClickLandmarks(int Limit, const std::function<void(const TAcceptedOverlay&)>& OnAccepted = {}) {
    return ::ClickLandmarks(Form, Stage(1)->Lateral(), Limit, OnAccepted);
  }
};

}  // namespace

TEST(MainRoad, EveryCommandOfTheTableIsAnActionInItsMenuAndTheToolBarHasTwoRows) {
  Window w;
  std::vector<QString> titles;
  for (QAction* menu : w.Form.menuBar()->actions()) titles.push_back(menu->text());
  ASSERT_EQ(titles.size(), MenuCaptions().size());
  for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(titles[i].toStdString(), MenuCaptions()[i]);
  std::map<std::string, std::vector<std::string>> items;
  for (QAction* menu : w.Form.menuBar()->actions())
    for (QAction* item : menu->menu()->actions())
      if (!item->isSeparator()) items[menu->text().toStdString()].push_back(item->objectName().toStdString());
  for (const TActionRow& row : ActionTable()) {
    if (row.Name == "-") continue;
    QAction* action = w.Form.Action(row.Name);
    ASSERT_TRUE(action) << row.Name;
    EXPECT_EQ(action->text().toStdString(), row.Caption);
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(row.Shortcut.data(), int(row.Shortcut.size()))))
        << row.Name;
    if (!row.Menu.empty()) {
      const auto& menu = items[std::string(row.Menu)];
      EXPECT_NE(std::find(menu.begin(), menu.end(), std::string(row.Name)), menu.end())
          << row.Name << " in " << row.Menu;
    }
  }
  EXPECT_EQ(items["&File"], (std::vector<std::string>{"FileNewAction", "FileOpenAction", "FileSaveAction",
                                                       "FileSaveAsAction", "FileImportAction", "FileExportAction",
                                                       "FileConsolidateAction", "FilePrintAction", "FileExitAction"}));
  // The tool bar: two rows, the first from New to the stages (the overlay commands before Add
  // Stage), the second from Add Simulation to the zoom commands.
  ASSERT_EQ(w.Form.ToolBarRows(), 2);
  QToolBar* first = w.Form.ToolBar(0);
  QToolBar* second = w.Form.ToolBar(1);
  EXPECT_EQ(first->actions().front()->objectName(), "FileNewAction");
  EXPECT_EQ(first->actions().back()->objectName(), "Stage9Action");
  EXPECT_NE(first->actions().indexOf(w.Form.Action("ViewShowReferenceTracingAction")), -1);
  EXPECT_EQ(second->actions().front()->objectName(), "SimulationAddAction");
  EXPECT_EQ(second->actions().back()->objectName(), "EditLockAspectRatioAction");
  EXPECT_GT(second->geometry().top(), first->geometry().top()) << "rows";
  EXPECT_EQ(w.Form.Action("FileSaveAction")->statusTip(), "Save Patient File");
}

// The command table and the handlers are one list: a command of the table without a handler
// would be refused when chosen, a handler of no command could never run. Beside the table the
// window has only the Variable menu's commands, made from the definition sets, which are the
// Variable group's.
TEST(MainRoad, EveryCommandOfTheTableHasAHandlerAndEveryHandlerACommand) {
  Window w;
  const TCommandDispatcher& dispatcher = w.Form.Context().Dispatcher;
  std::set<std::string> table, menu;
  for (const TActionRow& row : ActionTable())
    if (row.Name != "-") table.emplace(row.Name);
  for (QAction* title : w.Form.menuBar()->actions())
    if (title->text() == "Va&riable")
      for (QAction* item : title->menu()->actions())
        if (!item->isSeparator() && !table.count(item->objectName().toStdString()))
          menu.insert(item->objectName().toStdString());
  ASSERT_GE(menu.size(), 4u) << "the designations, Stage1 As DiffRef and a definition set";
  for (const std::string& name : table) EXPECT_TRUE(dispatcher.Find(name)) << name << " has no handler";
  for (const std::string& name : dispatcher.Actions()) {
    EXPECT_TRUE(table.count(name) || menu.count(name)) << name << " is no command of the table";
    if (menu.count(name)) {
      EXPECT_EQ(dispatcher.GroupOf(name), ECommandGroup::Variables) << name;
    }
  }
  // A name no group registered is refused by name, from a command as from the window.
  try {
    dispatcher.Run("FileOpenActoin", ECommandGroup::Window);
    ADD_FAILURE() << "an unknown command ran";
  } catch (const std::logic_error& error) {
    EXPECT_NE(std::string(error.what()).find("\"FileOpenActoin\""), std::string::npos) << error.what();
  }
}

TEST(MainRoad, NoTwoShortcutsCollideAndTheEditFieldsKeepTheirKeys) {
  Window w;
  std::map<QKeySequence, std::string> keys;
  for (QAction* menu : w.Form.menuBar()->actions()) {
    const int at = menu->text().indexOf('&');
    ASSERT_GE(at, 0);
    const QKeySequence alt(QStringLiteral("Alt+") + menu->text().at(at + 1).toUpper());
    EXPECT_TRUE(keys.emplace(alt, menu->text().toStdString()).second) << menu->text().toStdString();
  }
  for (const TActionRow& row : ActionTable()) {
    if (row.Shortcut.empty()) continue;
    const QKeySequence key(QString::fromUtf8(row.Shortcut.data(), int(row.Shortcut.size())));
    const auto [it, fresh] = keys.emplace(key, std::string(row.Name));
    EXPECT_TRUE(fresh) << row.Name << " and " << it->second << " share " << key.toString().toStdString();
  }

  // Inside a menu one letter is shared, by Display Photo and Display Simulated Photo in the View
  // menu: the menu steps between the two on D, so both stay reachable.
  std::vector<std::string> shared;
  for (QAction* menu : w.Form.menuBar()->actions()) {
    std::map<QChar, int> letters;
    for (QAction* item : menu->menu()->actions()) {
      const int at = item->text().indexOf('&');
      if (at >= 0 && ++letters[item->text().at(at + 1).toLower()] == 2)
        shared.push_back(menu->text().toStdString() + " " + item->text().toStdString());
    }
  }
  EXPECT_EQ(shared, std::vector<std::string>{"&View &Display Simulated Photo "});

  // An edit field keeps undo, cut and select-all from the window's commands of those keys (Skip,
  // Delete, Add Stage); while a sequence runs, Skip and Delete are the sequence's wherever the
  // focus is (DigitizingKeysTest), and Add Stage still leaves Ctrl+A to the field.
  w.Open(SampleWithNewStage(w.Inst));
  w.Form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
  int skips = 0;
  QObject::connect(w.Form.Action("DigitizeSkipAction"), &QAction::triggered, [&] { ++skips; });
  auto* edit = new QLineEdit(w.Form.findChild<QWidget*>("LeftPanel"));
  edit->show();
  edit->setFocus();
  QTest::keyClicks(edit, "ab");
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), "") << "Ctrl+Z undoes the typing in the field";
  EXPECT_EQ(skips, 0);
  QTest::keyClicks(edit, "cd");
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(edit->selectedText(), "cd");
  QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(edit->text(), "") << "Ctrl+X cuts";
  w.StartOnNewStage();
  edit->setFocus();
  QTest::keyClicks(edit, "ef");
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(edit->selectedText(), "ef") << "digitizing leaves select-all to the field";
  w.Form.MainView()->setFocus();
  for (int i = 0; i < 80 && !w.Form.Action("DigitizeSkipAction")->isEnabled(); ++i) w.ClickLandmarks(1);
  ASSERT_TRUE(w.Form.Action("DigitizeSkipAction")->isEnabled());
  const std::string before = w.Form.Context().PS->Point->GetIdentifier();
  QTest::keyClick(w.Form.MainView(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(skips, 1) << "Ctrl+Z on the view skips";
  EXPECT_NE(w.Form.Context().PS->Point->GetIdentifier(), before);
  delete edit;
  EXPECT_TRUE(w.Prompt.Errors.empty());
}

TEST(MainRoad, SaveQuestionAndFileCommandsKeepThePatientWhenCancelledOrFailing) {
  Window w;
  EXPECT_EQ(w.Form.Context().PS->State, EState::SData);
  w.Form.Groups().Digitize().DigitizeStartActionExecute();
  EXPECT_EQ(w.Form.Context().PS->ModeView, EModeView::MVNormal) << "no input mode without a stage";
  w.Form.Action("FileNewAction")->trigger();
  EXPECT_TRUE(w.Prompt.Questions.empty()) << "New of an unmodified patient asks nothing";

  // Yes to the question, then a cancelled Save As: New, Open and closing are cancelled.
  w.Form.Context().SetModified();
  IXMLPatient patient = w.Form.Context().Patient();
  w.Prompt.Answers = {EPromptAnswer::Yes};
  w.Form.Action("FileNewAction")->trigger();
  EXPECT_EQ(w.Prompt.Questions.back(), "Save changes to patient?");
  EXPECT_EQ(w.Form.Context().Patient(), patient);
  EXPECT_TRUE(w.Form.Context().Modified);
  w.Prompt.Answers = {EPromptAnswer::Yes};
  w.Prompt.OpenNames = {kSample.string()};
  w.Form.Action("FileOpenAction")->trigger();
  EXPECT_EQ(w.Form.Context().Patient(), patient);
  EXPECT_EQ(w.Prompt.OpenNames.size(), 1u) << "no open dialog";
  w.Prompt.OpenNames.clear();
  w.Prompt.Answers = {EPromptAnswer::Yes};
  EXPECT_FALSE(w.Form.close());
  EXPECT_TRUE(w.Form.isVisible());
  w.Prompt.Answers = {EPromptAnswer::Cancel};
  EXPECT_FALSE(w.Form.close());
  // Yes with a file name whose write fails: the error box, and the window stays.
  w.Form.Context().PS->Filename = (w.Inst.Root / "missing" / "a.q4xd").string();
  w.Prompt.Answers = {EPromptAnswer::Yes};
  EXPECT_FALSE(w.Form.close());
  ASSERT_EQ(w.Prompt.Errors.size(), 1u);
  EXPECT_TRUE(w.Form.Context().Modified);
  w.Prompt.Errors.clear();
  w.Form.Context().PS->Filename.clear();

  // Save of a new patient is Save As, proposing the identifier in the patient folder.
  w.Prompt.Answers.clear();
  const fs::path saved = w.Inst.Patients / "new";
  w.Prompt.SaveNames = {saved.string()};
  w.Form.Action("FileSaveAction")->trigger();
  EXPECT_EQ(w.Prompt.Filters.back(), "Quarn4 XML file (*.q4xd)");
  EXPECT_FALSE(w.Form.Context().Modified);
  EXPECT_EQ(w.Form.windowTitle().toStdString(), "Quarn4 - " + saved.string() + ".q4xd");
  EXPECT_TRUE(fs::exists(saved.string() + ".q4xd"));

  // A file that cannot be read leaves the patient and its name as they were.
  const fs::path broken = w.Inst.Patients / "broken.q4xd";
  WriteText(broken, "<Patient><MainData>");
  w.Open(broken);
  ASSERT_EQ(w.Prompt.Errors.size(), 1u);
  EXPECT_NE(w.Prompt.Errors[0].find("broken.q4xd"), std::string::npos);
  EXPECT_EQ(w.Form.Context().Patient(), patient);
  EXPECT_EQ(w.Form.Context().PS->Filename, saved.string() + ".q4xd");

  // The sample: every stage and simulation visible, the first stage current, Lateral and X-ray.
  w.Open(kSample);
  ASSERT_EQ(w.Prompt.Errors.size(), 1u);
  IXMLPatient sample = w.Form.Context().Patient();
  EXPECT_EQ(sample->Stages()->Current(), sample->Stages()->GetFirst());
  for (IXMLStage s = sample->Stages()->GetFirst(); s; s = sample->Stages()->GetNext(s)) EXPECT_TRUE(s->Visible());
  EXPECT_TRUE(w.Form.Action("Stage3Action")->isVisible());
  EXPECT_FALSE(w.Form.Action("Stage4Action")->isVisible());
  EXPECT_TRUE(w.Form.Action("Simulation1Action")->isVisible());
  EXPECT_EQ(w.Form.Context().PS->State, EState::SStage);
  EXPECT_EQ(w.Form.Context().PS->ImageView, EImageView::IVXray);
  EXPECT_FALSE(w.Form.Context().Modified);
  EXPECT_EQ(w.Form.Context().Status.Hint(), "File: \"" + kSample.string() + "\" loaded");
  EXPECT_TRUE(w.Form.Action("ViewFrontalAction")->isEnabled());
  fs::create_directories("screenshots");
  QTest::qWait(100);
  EXPECT_TRUE(w.Form.grab().save("screenshots/mainroad-sample.png"));

  // A write that fails says so and changes neither the file name nor the modified flag.
  w.Form.Context().SetModified();
  w.Prompt.SaveNames = {(w.Inst.Root / "missing" / "kept.q4xd").string()};
  w.Form.Action("FileSaveAsAction")->trigger();
  ASSERT_EQ(w.Prompt.Errors.size(), 2u);
  EXPECT_NE(w.Prompt.Errors[1].find("kept.q4xd"), std::string::npos) << w.Prompt.Errors[1];
  EXPECT_EQ(w.Form.Context().PS->Filename, kSample.string());
  EXPECT_TRUE(w.Form.Context().Modified);
  EXPECT_FALSE(fs::exists(w.Inst.Root / "missing"));
  w.Prompt.Answers = {EPromptAnswer::No};
  w.Form.Context().PS->History.PushHistoryEntryBasic(EHistoryEntryType::HETMaindataChange, "x");
  w.Form.Action("FileNewAction")->trigger();
  EXPECT_EQ(w.Form.Context().PS->History.Count(), 0);
  EXPECT_EQ(w.Form.Context().PS->State, EState::SData);
  EXPECT_FALSE(w.Form.Action("ViewFrontalAction")->isEnabled());
}

// The display lists of both views, made or not.
std::vector<unsigned> ViewLists(const TQuarnForm& Form) {
  const TQOGLMainView& m = *Form.MainView();
  const TQOGLJawView& j = *Form.JawView();
  return {m.DL, m.DLCurrent, m.DLFill, m.DLCurrentFill, m.DLStatisticsFill,
          j.DLUpperJaw, j.DLUpperJawFill, j.DLLowerJaw, j.DLLowerJawFill, j.DLUpperArch, j.DLUpperArchFill,
          j.DLLowerArch, j.DLLowerArchFill, j.DLCurrentLowerJaw, j.DLCurrentLowerJawFill, j.DLCurrentUpperJaw,
          j.DLCurrentUpperJawFill};
}

TEST(MainRoad, AnotherPatientOpenedOrNewReleasesTheOldOnesListsAndTextures) {
  Window w;
  const auto painted = [&] {
    return QTest::qWaitFor([&] { return w.Form.MainView()->DL && w.Form.JawView()->DLUpperJaw; }, 5000);
  };
  w.Open(SampleWithNewStage(w.Inst));
  // Its X-ray is decoded and made a texture when its stage is drawn.
  IXMLPicture xray = w.Stage(4)->Lateral()->Xray();
  ASSERT_TRUE(xray->HasPicture());
  w.Form.Groups().Navigation().SelectDataSet(w.Stage(4), true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return xray->GetTextureId() != 0; }, 5000));
  ASSERT_TRUE(painted());
  const TGLObjectCounts shown = LiveGLObjects();
  const std::vector<unsigned> lists = ViewLists(w.Form);
  // The views' lists and each data set's own in either view.
  const auto ownLists = [&] {
    return w.Form.MainView()->DataSetListCount() + w.Form.JawView()->DataSetListCount();
  };
  const int made = int(std::count_if(lists.begin(), lists.end(), [](unsigned list) { return list != 0; })) + ownLists();
  const fs::path other = w.Inst.Patients / "other.q4xd";
  fs::copy_file(kSample, other);
  // Open, then New: once the old patient is replaced, before any paint, the views hold nothing of
  // it; the new one's lists come with the next paint, and only they.
  w.Open(other);
  EXPECT_EQ(ViewLists(w.Form), std::vector<unsigned>(lists.size(), 0u));
  EXPECT_EQ(LiveGLObjects().Lists, shown.Lists - made);
  EXPECT_EQ(LiveGLObjects().Textures, shown.Textures - 1) << "the old X-ray's texture";
  ASSERT_TRUE(painted());
  const std::vector<unsigned> others = ViewLists(w.Form);
  EXPECT_EQ(LiveGLObjects().Lists, shown.Lists - made +
                                       int(std::count_if(others.begin(), others.end(), [](unsigned l) { return l != 0; })) +
                                       ownLists());
  w.Form.Action("FileNewAction")->trigger();
  EXPECT_EQ(ViewLists(w.Form), std::vector<unsigned>(lists.size(), 0u));
  EXPECT_EQ(LiveGLObjects().Lists, shown.Lists - made);
  EXPECT_TRUE(w.Prompt.Errors.empty());
}

TEST(MainRoad, ViewCommands) {
  Window w;
  w.Open(kSample);
  TQOGLMainView& view = *w.Form.MainView();
  EXPECT_FALSE(w.Form.Action("MiscIncreaseAlphaAction")->isVisible()) << "no overlay after Open";
  // A shown stage's command hides it; again, and it is shown and current; the current one's
  // command hides it and the first visible data set takes its place.
  IXMLStages stages = w.Form.Context().Patient()->Stages();
  w.Form.Action("Stage2Action")->trigger();
  EXPECT_FALSE(w.Stage(2)->Visible());
  EXPECT_EQ(stages->Current(), w.Stage(1));
  w.Form.Action("Stage2Action")->trigger();
  EXPECT_EQ(stages->Current(), w.Stage(2));
  EXPECT_TRUE(w.Form.Action("Stage2Action")->isChecked());
  w.Form.Action("Stage2Action")->trigger();
  EXPECT_FALSE(w.Stage(2)->Visible());
  EXPECT_EQ(stages->Current(), w.Stage(1)) << "the first visible data set";
  w.Form.Action("Simulation1Action")->trigger();  // hidden, then current
  w.Form.Action("Simulation1Action")->trigger();
  EXPECT_EQ(w.Form.Context().PS->State, EState::SSimulation);
  EXPECT_TRUE(w.Form.Action("SimulationDeleteAction")->isEnabled());
  EXPECT_FALSE(w.Form.Action("DigitizeStartAction")->isEnabled());
  w.Form.Action("Stage1Action")->trigger();
  w.Form.Action("Stage1Action")->trigger();
  EXPECT_EQ(w.Form.Context().PS->State, EState::SStage);
  // The simulated photo goes on and off with its command.
  QAction* photo = w.Form.Action("ViewSimulationImageAction");
  EXPECT_TRUE(photo->isVisible());
  photo->trigger();
  EXPECT_TRUE(w.Form.Context().PS->View.ViewSimulationImage);
  photo->trigger();
  EXPECT_FALSE(w.Form.Context().PS->View.ViewSimulationImage);
  w.Form.Action("ViewArticulatorAction")->trigger();
  EXPECT_EQ(w.Form.Context().PS->ImageView, EImageView::IVNoImage);
  EXPECT_EQ(view.World().SignX, -1);
  EXPECT_EQ(view.World().SignY, -1);
  for (const char* hidden : {"ViewXrayAction", "ViewPhotoAction", "ViewModelAction"})
    EXPECT_FALSE(w.Form.Action(hidden)->isVisible()) << hidden;
  EXPECT_FALSE(w.Form.Action("DigitizeStartAction")->isEnabled());
  w.Form.Action("ViewLateralAction")->trigger();
  w.Form.Action("ViewPhotoAction")->trigger();
  EXPECT_TRUE(w.Form.Action("ViewShowPhotoCurrentImageAction")->isVisible()) << "overlay commands of the photo view";
  EXPECT_FALSE(w.Form.Action("ViewShowXrayCurrentImageAction")->isVisible());
  EXPECT_TRUE(w.Form.Action("ViewShowPhotoCurrentImageAction")->isChecked());
  w.Form.Action("MiscToggleImagesAction")->trigger();
  EXPECT_EQ(w.Form.Context().PS->SelectView, ESelectView::SVReference);
  w.Form.Action("MiscToggleImagesAction")->trigger();
  EXPECT_EQ(w.Form.Context().PS->SelectView, ESelectView::SVCurrent);
  // A left drag measures a length: the text in the status line, the measuring cursor on the view.
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
  QTest::mouseMove(&view, QPoint(400, 300));
  EXPECT_EQ(w.Form.Context().Status.Message().rfind("Measuring From: (", 0), 0u) << w.Form.Context().Status.Message();
  EXPECT_EQ(view.cursor(), w.Form.Groups().Digitize().ScreenCursor(5));
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
  w.Form.Context().PS->View.MasterAlpha = 195;
  w.Form.Action("MiscIncreaseAlphaAction")->trigger();
  EXPECT_EQ(view.MasterAlpha(), 200);
  w.Form.Context().PS->View.MasterAlpha = 55;
  w.Form.Action("MiscDecreaseAlphaAction")->trigger();
  EXPECT_EQ(view.MasterAlpha(), 50);
  EXPECT_TRUE(w.Prompt.Errors.empty());
}

TEST(MainRoad, DigitizeANewStageWithTheMouseSaveAndReopen) {
  Window w;
  const fs::path file = SampleWithNewStage(w.Inst);
  w.Open(file);
  w.StartOnNewStage();
  TPatientSelector& ps = *w.Form.Context().PS;
  EXPECT_FALSE(w.Form.Action("FileSaveAction")->isEnabled()) << "no saving while digitizing";
  EXPECT_FALSE(w.Form.Action("Stage1Action")->isEnabled());
  EXPECT_FALSE(w.Stage(2)->Visible()) << "only the current and the reference stage are shown";
  EXPECT_FALSE(w.Form.Context().Patient()->Simulations()->GetFirst()->Visible());
  ASSERT_FALSE(w.Sounds.Played.empty());
  EXPECT_EQ(w.Sounds.Played.front(), "ding") << "Start plays the expected landmark's sound";
  const int clicks = w.ClickLandmarks(400);
  ASSERT_EQ(ps.State, EState::SStage) << "the sequence ended after " << clicks << " clicks";
  EXPECT_GT(clicks, 20);
  EXPECT_EQ(w.Form.Context().Status.Hint(), "End of point sequence");
  EXPECT_EQ(w.Prompt.Informations.back(), "End of point sequence") << "standard mode";
  EXPECT_EQ(w.Sounds.Played.back(), "finish");
  EXPECT_NE(std::find(w.Sounds.Played.begin(), w.Sounds.Played.end(), "whoosh"), w.Sounds.Played.end())
      << "a landmark that may be skipped";
  EXPECT_TRUE(w.Form.Context().Modified);
  EXPECT_TRUE(w.Form.Action("FileSaveAction")->isEnabled());
  EXPECT_FALSE(w.Form.Action("DigitizeStartAction")->isEnabled()) << "digitised now";
  const int points = PointCount(w.Stage(4)->Lateral());
  EXPECT_GT(points, 20);
  EXPECT_GE(w.Form.DataSetEditor().Rows().FindKey("Lateral.Points.Point.n"), 0)
      << "the editor lists the landmarks entered";
  QTest::qWait(100);
  EXPECT_TRUE(w.Form.grab().save("screenshots/mainroad-digitized.png"));

  w.Form.Action("FileSaveAction")->trigger();
  EXPECT_FALSE(w.Form.Context().Modified);
  std::unique_ptr<TXMLDocument> reread = LoadPatientFile(file, Shipped().Refs);
  IXMLPointData lateral = GetPatient(*reread)->GetStageByNo(4)->Lateral();
  EXPECT_EQ(PointCount(lateral), points);
  EXPECT_TRUE(lateral->IsValid2D("n"));
  int measured = 0;
  for (const IXMLNode& v : lateral->FindChild("Variables")->Children())
    if (!v->ChildText("Value").empty()) ++measured;
  EXPECT_GT(measured, 10) << "the measurements of the new stage";
  // And the window reads it back the same.
  w.Open(file);
  EXPECT_EQ(PointCount(w.Stage(4)->Lateral()), points);
  EXPECT_TRUE(w.Prompt.Errors.empty()) << w.Prompt.Errors.front();
}

TEST(MainRoad, OpenDuringDigitizingAnsweredNoKeepsEverything) {
  Window w;
  const fs::path file = SampleWithNewStage(w.Inst);
  w.Open(file);
  w.StartOnNewStage();
  w.ClickLandmarks(6);
  TPatientSelector& ps = *w.Form.Context().PS;
  ASSERT_EQ(ps.State, EState::SDigitize);
  IXMLPatient patient = w.Form.Context().Patient();
  const int points = PointCount(w.Stage(4)->Lateral());
  const std::string expected = ps.Point->GetIdentifier();
  const auto unchanged = [&](const char* what) {
    EXPECT_EQ(ps.State, EState::SDigitize) << what;
    EXPECT_EQ(w.Form.Context().Patient(), patient) << what;
    EXPECT_EQ(PointCount(w.Stage(4)->Lateral()), points) << what;
    EXPECT_EQ(ps.Point->GetIdentifier(), expected) << what;
    EXPECT_EQ(ps.Filename, file.string()) << what;
  };
  w.Prompt.Questions.clear();
  w.Prompt.OpenNames = {kSample.string()};
  w.Form.Action("FileOpenAction")->trigger();  // No to "Stop and delete points?"
  EXPECT_EQ(w.Prompt.Questions, std::vector<std::string>{"Stop and delete points?"});
  unchanged("No");
  w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::Cancel};
  w.Form.Action("FileOpenAction")->trigger();
  EXPECT_EQ(w.Prompt.Questions.back(), "Save changes to " + file.string() + "?");
  unchanged("Yes, then Cancel");
  w.Prompt.OpenNames.clear();
  w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::No};
  w.Form.Action("FileOpenAction")->trigger();
  unchanged("Yes, No, and the dialog cancelled");
  // New answered No keeps it too, and says why.
  w.Form.Action("FileNewAction")->trigger();
  EXPECT_EQ(w.Prompt.Informations.back(), "You have to stop the digitizer session before creating a new patient");
  unchanged("New");
  // Stop answered No keeps every landmark; Yes deletes them and places the picture again.
  w.Form.Action("DigitizeStopAction")->trigger();
  unchanged("Stop No");
  w.Prompt.Answers = {EPromptAnswer::Yes};
  w.Form.Action("DigitizeStopAction")->trigger();
  EXPECT_EQ(ps.State, EState::SStage);
  IXMLPointData lateral = w.Stage(4)->Lateral();
  EXPECT_EQ(PointCount(lateral), 3) << "re1, re2 and re3 placed anew";
  for (const char* re : {"re1", "re2", "re3"}) EXPECT_TRUE(lateral->IsValid2D(re)) << re;
  EXPECT_TRUE(w.Form.Action("DigitizeStartAction")->isEnabled());

  // The forced stop of Open places the picture again as well, so it is still drawn.
  w.Form.Action("DigitizeStartAction")->trigger();
  w.Form.Action("DigitizeAcceptReferenceAction")->trigger();
  w.ClickLandmarks(3);
  ASSERT_GT(PointCount(lateral), 3);
  w.Form.Groups().OpenPatient().ForceDigitizeStop();
  EXPECT_EQ(ps.State, EState::SStage);
  EXPECT_EQ(PointCount(lateral), 3);
  for (const char* re : {"re1", "re2", "re3"}) EXPECT_TRUE(lateral->IsValid2D(re)) << re;

  // Open agreed to: the file is read and the sequence over.
  w.Form.Action("DigitizeStartAction")->trigger();
  w.Form.Action("DigitizeAcceptReferenceAction")->trigger();
  w.ClickLandmarks(3);
  w.Prompt.Answers = {EPromptAnswer::Yes, EPromptAnswer::No};
  w.Open(kSample);
  EXPECT_EQ(ps.State, EState::SStage);
  EXPECT_EQ(ps.Filename, kSample.string());
  EXPECT_EQ(ps.ModeView, EModeView::MVNormal);
  EXPECT_TRUE(w.Prompt.Errors.empty());
}

TEST(MainRoad, FixerTimerStartsTheFixerAndOtherCommandsEndIt) {
  Window w;
  w.Open(kSample);
  TPatientSelector& ps = *w.Form.Context().PS;
  IXMLPoint n = w.Stage(1)->Lateral()->GetValidPoint("n");
  ASSERT_TRUE(n);
  w.Form.Groups().Digitize().ChooseFixerPoint("n");
  EXPECT_EQ(ps.ModeView, EModeView::MVNormal);
  QTest::qWait(450);  // the fixer timer
  ASSERT_EQ(ps.ModeView, EModeView::MVFixer);
  w.Form.Action("MiscIncreaseAlphaAction")->trigger();
  EXPECT_EQ(ps.ModeView, EModeView::MVFixer) << "an overlay command keeps the fixer";
  w.Sounds.Played.clear();
  const TPoint2 screen = w.Form.MainView()->Geometry().WorldToScreen({-6000, 300});
  QTest::mouseClick(w.Form.MainView(), Qt::LeftButton, Qt::NoModifier, QPoint(int(screen.X), int(screen.Y)));
  EXPECT_NEAR(n->GetX(), -6000, 60);
  EXPECT_NEAR(n->GetY(), 300, 60);
  EXPECT_EQ(w.Sounds.Played, std::vector<std::string>{"ding"});
  EXPECT_TRUE(w.Form.Context().Modified);
  w.Form.Action("ViewZoomInAction")->trigger();
  EXPECT_EQ(ps.ModeView, EModeView::MVNormal) << "Zoom In ends the fixer first";
  EXPECT_TRUE(w.Prompt.Errors.empty());
}
