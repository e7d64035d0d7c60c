// Checks the program's start-up with the shipped reference documents and a temporary
// configuration folder: the window shown (and photographed), a clean exit with code 0, the
// command line applied (a bad patient file of it reported over the window with an empty patient),
// pictures of the start-up timer found by the folder search, and a start that fails on a missing
// or malformed reference document with one message naming it and no window; the
// selector holding the patient and the switches, the history journal in the state folder, and
// the digitizer's sounds and screen cursors.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include "tests/app/TempFolder.h"
#include "app/dialogs/Prompt.h"
#include "app/logic/WindowSizes.h"
#include "app/window/Application.h"
#include "app/window/DigitizerServices.h"
#include "display/views/MainView.h"
#include "tests/app/ScriptedPrompt.h"
#include "app/editors/PropertyEditor.h"
#include "app/editors/VariableGrid.h"
#include "exchange/Statistics.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/PointData.h"
#include "model/Stage.h"

namespace fs = std::filesystem;

namespace {

const fs::path kResources = QUARN_RESOURCE_DIR;

// An installation (the shipped System/ and Quarn.cfg) and an empty configuration folder.
struct Installation {
  TempFolder Root;
  fs::path Program = Root / "program";
  fs::path Common = Root / "xdg";
  fs::path UserConfig = Common / "Quarn" / "Quarn4" / "Quarn.cfg";
  Installation() {
    fs::create_directories(Program);
    fs::copy(kResources / "System", Program / "System", fs::copy_options::recursive);
    fs::copy_file(kResources / "Quarn.cfg", Program / "Quarn.cfg");
  }
  TStartupSettings Settings(std::vector<std::string> args = {}) const {
    args.insert(args.begin(), "quarn4");
    return {Program, Common, args};
  }
  // The user's configuration: the shipped one with one text replaced.
  void UserSetting(const std::string& from, const std::string& to) const {
    std::string text = ReadText(fs::exists(UserConfig) ? UserConfig : kResources / "Quarn.cfg");
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    WriteText(UserConfig, text);
  }
};

int VisibleTopLevels() {
  int visible = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible()) ++visible;
  return visible;
}

std::vector<std::string> RowKeys(TValueListEditorExt* editor) {
  std::vector<std::string> keys;
  for (int row = 0; row < editor->Rows().Count(); ++row) keys.push_back(editor->Rows().Row(row).Key);
  return keys;
}

}  // namespace

TEST(Startup, ShowsTheWindowWithAnEmptyPatientAndQuitsWithZero) {
  Installation inst;
  ScriptedPrompt prompt;
  bool checked = false;
  const int code = RunQuarn(*qApp, prompt, inst.Settings(), [&](TQuarnForm& form) {
    // The start-up timer has run (a loaded machine may take longer than its interval).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Context().IsInitializing; }, 15000));
    EXPECT_EQ(form.windowTitle(), "Quarn4");
    EXPECT_FALSE(form.Context().Modified);
    EXPECT_EQ(form.Context().EnvironmentFilename, inst.UserConfig);
    EXPECT_EQ(ReadText(inst.UserConfig), ReadText(inst.Program / "Quarn.cfg")) << "copied on the first start";
    const auto keys = RowKeys(form.findChild<TValueListEditorExt*>("Maindata"));
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Identifier"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "BirthDate"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "CPR"), keys.end()) << "ID+Date makes no personal number";
    EXPECT_GT(form.findChild<TVariableView*>("VariableView")->Model().RowCount(), 10);
    EXPECT_FALSE(form.findChild<QWidget*>("StatisticsTreeView")->isVisible());
    EXPECT_FALSE(form.findChild<QWidget*>("SndValueListEditor")->isVisible());
    EXPECT_TRUE(form.findChild<QWidget*>("MainView")->isVisible());
    EXPECT_EQ(form.findChild<QWidget*>("LeftPanel")->width(), 257);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(form.findChild<QWidget*>("RightPanel")->width(), RightPanelWidth(screen.width()));
    EXPECT_EQ(form.findChild<QWidget*>("StatusBar")->height(), 19);
    EXPECT_EQ(form.findChild<QWidget*>("BottomPanel")->height(), 137);
    EXPECT_DOUBLE_EQ(form.Context().ZoomRatio, 1200.0 / screen.height());  // "View.DefaultZoom" is 1
    EXPECT_EQ(form.DateFormat(), "dd-mm-yy");
    // The settings' switches: tooth mirrors off, the rest of the table as shipped.
    EXPECT_FALSE(form.Action("ViewShowArchTeethMirrorsAction")->isChecked());
    EXPECT_FALSE(form.Context().StandardDrawingSettings.ShowArchTeethMirrors);
    EXPECT_TRUE(form.Action("NSLHorizontalCorrectionAction")->isChecked());
    EXPECT_TRUE(form.Action("ViewDigitizerCursor1Action")->isChecked());
    fs::create_directories("screenshots");
    EXPECT_TRUE(form.grab().save("screenshots/startup.png"));
    checked = true;
    QTimer::singleShot(0, &form, &QWidget::close);
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(prompt.Errors.empty());
  EXPECT_EQ(VisibleTopLevels(), 0);
}

TEST(Startup, MissingOrMalformedReferenceDocumentEndsItWithOneMessage) {
  struct Case {
    const char* File;        // below the installation folder
    const char* Content;     // null: removed
    const char* Named;       // what the message names
  } cases[] = {
      {"System/Quarn/Patient.xsd", nullptr, "Patient.xsd"},
      {"System/Quarn/Environment.xsd", "<xs:schema", "Environment.xsd"},
      {"System/Quarn/PredefinedStructures.xml", nullptr, "PredefinedStructures.xml"},
      {"System/Quarn/PredefinedStructures.xml", "<Other/>", "PredefinedStructures.xml"},
      {"System/Quarn/SimulationConstants.xml", "<SimulationConstants>", "SimulationConstants.xml"},
      {"System/Quarn/RegimenComplete.xml", "<Regimen Id=\"Complete\"", "RegimenComplete.xml"},
      {"System/Quarn/RegimenComplete.xml", nullptr, "\"Complete\""},
      {"System/Quarn/Scandinavian.xml", nullptr, "\"Scandinavian\""},
      {"Quarn.cfg", "<Environment Version=\"2.7\"><Main>", "Quarn.cfg"},
  };
  for (const Case& c : cases) {
    Installation inst;
    const fs::path file = inst.Program / c.File;
    if (c.Content) WriteText(file, c.Content);
    else fs::remove(file);
    ScriptedPrompt prompt;
    bool shown = false;
    EXPECT_EQ(RunQuarn(*qApp, prompt, inst.Settings(), [&](TQuarnForm&) { shown = true; }), 1) << c.File;
    EXPECT_FALSE(shown);
    ASSERT_EQ(prompt.Errors.size(), 1u) << c.File;
    EXPECT_NE(prompt.Errors[0].find(c.Named), std::string::npos) << prompt.Errors[0];
    EXPECT_EQ(prompt.Errors[0].rfind("Quarn4 cannot start: ", 0), 0u) << prompt.Errors[0];
    EXPECT_EQ(VisibleTopLevels(), 0);
    for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<QMainWindow*>(widget));
  }
}

TEST(Startup, PanelSizesAndZoomFromTheScreen) {
  EXPECT_EQ(RightPanelWidth(1920), 500);
  EXPECT_EQ(RightPanelWidth(48), 12);   // 12.5: halves go to the even neighbour
  EXPECT_EQ(RightPanelWidth(144), 38);  // 37.5
  EXPECT_EQ(RightPanelWidth(1280), 333);
}

// A command-line file that cannot be opened is reported over the window, which opens with the
// empty patient (its options not applied), as File > Open of that file would; the file stays.
TEST(Startup, BadPatientFileOfTheCommandLineIsReportedOverTheWindowWithAnEmptyPatient) {
  std::string nested;
  for (int i = 0; i < 300; ++i) nested += "<K>";
  for (int i = 0; i < 300; ++i) nested += "</K>";
  struct Case {
    const char* Name;
    std::string Content;  // what the file holds
    const char* Kind;     // else: "folder", "fifo", "device"
    const char* Why;      // in the message
  } cases[] = {
      {"empty", "", nullptr, "No document element"},
      {"truncated", "<Patient><MainData>", nullptr, ":1:"},
      {"wrong root", "<Environment><Main/></Environment>", nullptr, "Patient"},
      {"nested too deep", "<Patient><MainData><Keywords>" + nested + "</Keywords></MainData></Patient>", nullptr,
       "nested more than 256 levels deep"},
      {"a folder", "", "folder", "it is a folder, not a file"},
      {"a named pipe", "", "fifo", "it is a named pipe, not a file"},
      {"a link to a device", "", "device", "it is a device, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Installation inst;
    const fs::path patient = inst.Root / "bad.q4xd";
    const std::string kind = c.Kind ? c.Kind : "";
    if (kind == "folder") fs::create_directories(patient);
    else if (kind == "fifo") ASSERT_EQ(mkfifo(patient.c_str(), 0600), 0);
    else if (kind == "device") fs::create_symlink("/dev/zero", patient);
    else WriteText(patient, c.Content);
    ScriptedPrompt prompt;
    bool shown = false;
    const int code = RunQuarn(*qApp, prompt, inst.Settings({"-DFIRSTNAME=Ann", (inst.Root / "bad").string()}),
                              [&](TQuarnForm& form) {
                                shown = true;
                                QTest::qWait(50);
                                ASSERT_EQ(prompt.Errors.size(), 1u);
                                EXPECT_NE(prompt.Errors[0].find(patient.string()), std::string::npos) << prompt.Errors[0];
                                EXPECT_NE(prompt.Errors[0].find(c.Why), std::string::npos) << prompt.Errors[0];
                                EXPECT_TRUE(form.isVisible());
                                EXPECT_EQ(form.windowTitle(), "Quarn4");
                                EXPECT_EQ(form.Context().PS->Filename, "");
                                EXPECT_FALSE(form.Context().Modified);
                                EXPECT_EQ(form.Context().Patient()->Maindata()->FirstNameNode()->Text(), "");
                                const auto keys = RowKeys(form.findChild<TValueListEditorExt*>("Maindata"));
                                EXPECT_NE(std::find(keys.begin(), keys.end(), "Identifier"), keys.end());
                                QTimer::singleShot(0, &form, &QWidget::close);
                              });
    EXPECT_TRUE(shown);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(prompt.Errors.size(), 1u);
    const fs::file_type left = kind == "folder" ? fs::file_type::directory
                               : kind == "fifo"   ? fs::file_type::fifo
                               : kind == "device" ? fs::file_type::symlink
                                                  : fs::file_type::regular;
    EXPECT_EQ(fs::symlink_status(patient).type(), left);
    if (kind.empty()) {
      EXPECT_EQ(ReadText(patient), c.Content);
    }
  }
}

TEST(Startup, RefusedUserNameEndsItAndWritesNothing) {
  Installation inst;
  ScriptedPrompt prompt;
  EXPECT_EQ(RunQuarn(*qApp, prompt, inst.Settings({"-DUSER=../../evil"})), 1);
  ASSERT_EQ(prompt.Errors.size(), 1u);
  EXPECT_NE(prompt.Errors[0].find("\"../../evil\""), std::string::npos) << prompt.Errors[0];
  EXPECT_FALSE(fs::exists(inst.Common));
}

TEST(Startup, UserConfigurationChoosesTheDateFormatAndIsUpgraded) {
  Installation inst;
  inst.UserSetting("<Language>English</Language>", "<Language>EnglishUS</Language>");
  inst.UserSetting("Version=\"2.7\"", "Version=\"2.6\"");
  ScriptedPrompt prompt;
  TQuarnForm form(prompt, inst.Settings({"-DUSER=anna"}));
  // The USER option names another file, copied from the installation's default.
  form.FormCreate();
  EXPECT_EQ(form.Context().EnvironmentFilename, inst.Common / "Quarn" / "Quarn4" / "Quarn_anna.cfg");
  EXPECT_EQ(form.DateFormat(), "dd-mm-yy");

  inst.UserSetting("<OffsetCranialReference>False", "<OffsetCranialReference>True");
  inst.UserSetting("<FaceOrientation>Left", "<FaceOrientation>right");
  inst.UserSetting("<ShowCurves>True", "<ShowCurves>False");
  TQuarnForm older(prompt, inst.Settings());
  older.FormCreate();
  EXPECT_EQ(older.DateFormat(), "mm-dd-yy");
  EXPECT_TRUE(older.Action("OffsetCranialRefAction")->isChecked());
  EXPECT_TRUE(older.Context().StandardDrawingSettings.ShowOffsetCranialRef);
  EXPECT_FALSE(older.Action("ViewShowCurvesAction")->isChecked());
  EXPECT_FALSE(older.Context().StandardDrawingSettings.ShowCurves);
  EXPECT_EQ(older.Context().PS->FaceOrientation, EFaceOrientation::FOLeft) << "\"right\" is no orientation";
  EXPECT_NE(ReadText(inst.UserConfig).find("<Environment Version=\"2.7\">"), std::string::npos)
      << "written back after the upgrade";
  EXPECT_TRUE(prompt.Errors.empty());
}

TEST(Startup, CommandLineNamesANewPatientFile) {
  Installation inst;
  const fs::path korvi = inst.Root / "patients";
  inst.UserSetting("~/Quarn4/Patients/", korvi.string() + "/");
  ScriptedPrompt prompt;
  TQuarnForm form(prompt, inst.Settings({"-DFIRSTNAME=Ann", "-Dsex=Female", "newpatient"}));
  form.FormCreate();
  EXPECT_EQ(form.Context().PS->Filename, (korvi / "newpatient.q4xd").string());
  EXPECT_EQ(form.windowTitle().toStdString(), "Quarn4 - " + (korvi / "newpatient.q4xd").string());
  EXPECT_TRUE(form.Context().Modified);
  EXPECT_EQ(form.Context().Patient()->Maindata()->FirstNameNode()->Text(), "Ann");
  EXPECT_EQ(form.Context().Patient()->Maindata()->SexNode()->Text(), "Female");
  EXPECT_FALSE(fs::exists(korvi)) << "nothing is written before Save";

  TQuarnForm plain(prompt, inst.Settings({"-DFIRSTNAME=Ann"}));  // options without a file
  plain.FormCreate();
  EXPECT_FALSE(plain.Context().Modified);
  EXPECT_EQ(plain.Context().Patient()->Maindata()->FirstNameNode()->Text(), "");
  EXPECT_EQ(plain.Context().Status.Caption(), "Command Line Parameters: -DFIRSTNAME=Ann");
}

TEST(Startup, CommandLineOpensTheSampleAndTheTimerKeepsPicturesFoundElsewhere) {
  Installation inst;
  const fs::path xrays = inst.Root / "xrays";
  inst.UserSetting("~/Quarn4/Xray/", xrays.string() + "/");
  const std::string sample = (kResources / "examples" / "SP-0001.q4xd").string();
  ScriptedPrompt prompt;
  TQuarnForm form(prompt, inst.Settings({sample}));
  form.FormCreate();
  EXPECT_EQ(form.windowTitle().toStdString(), "Quarn4 - " + sample);
  EXPECT_FALSE(form.Context().Modified);
  EXPECT_EQ(form.Context().Status.Hint(), "File: \"" + sample + "\" loaded");
  form.setGeometry(0, 0, 1600, 900);
  form.show();
  QTest::qWait(50);
  fs::create_directories("screenshots");
  EXPECT_TRUE(form.grab().save("screenshots/startup-sample.png"));

  // The start-up's own timer has run; the runs below are the only loadings.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Context().IsInitializing; }, 10000));

  // A picture stored under a folder of another machine, found below the X-ray folder.
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::gray);
  fs::create_directories(xrays);
  ASSERT_TRUE(image.save(QString::fromStdString((xrays / "ceph.bmp").string())));
  IXMLPicture xray = form.Context().Patient()->Stages()->GetFirst()->Lateral()->Xray();
  ASSERT_TRUE(xray);
  xray->SetFilename("C:\\Korvi4\\Xray\\ceph.bmp");
  // The main view is painted again for a picture that came in, and only then: with every picture
  // as it was, the timer would draw the same frame once more.
  const TQOGLMainView& view = *form.MainView();
  int paints = view.FullPaints();
  form.TimerCommandlineParametersTimer();
  ASSERT_TRUE(xray->HasPicture());
  EXPECT_EQ(xray->GetDimension().X, 40);
  QTest::qWait(300);
  EXPECT_GT(view.FullPaints(), paints) << "the picture found is shown";
  paints = view.FullPaints();
  form.TimerCommandlineParametersTimer();  // a second run does not drop it either
  EXPECT_TRUE(xray->HasPicture());
  EXPECT_EQ(xray->GetDimension().X, 40);
  QTest::qWait(300);
  EXPECT_EQ(view.FullPaints(), paints) << "nothing new to show";
  EXPECT_FALSE(form.Context().IsInitializing);
  EXPECT_TRUE(prompt.Errors.empty());
}

namespace {

// The user's state folder pointed elsewhere for one test.
class ScopedStateFolder {
public:
  explicit ScopedStateFolder(const fs::path& folder) {
    if (const char* old = std::getenv("XDG_STATE_HOME")) FOld = old;
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
  }
  ~ScopedStateFolder() { setenv("XDG_STATE_HOME", FOld.c_str(), 1); }

private:
  std::string FOld;
};

}  // namespace

TEST(Startup, HistoryJournalStartsAfreshInTheStateFolderAndIsClosedAtShutDown) {
  Installation inst;
  const fs::path journal = inst.Root / "state" / "Quarn" / "Quarn4" / "History.xml";
  ScopedStateFolder state(inst.Root / "state");
  WriteText(journal, "<History>\r\n  <HETFileOpen Text=\"of the last run\"/>\r\n</History>\r\n");
  ScriptedPrompt prompt;
  {
    TQuarnForm form(prompt, inst.Settings());
    form.FormCreate();
    ASSERT_TRUE(form.Context().PS->History.HasHistoryFile());
    EXPECT_EQ(form.Context().PS->History.HistoryFilename(), journal);
    EXPECT_EQ(ReadText(journal), "<History>\r\n</History>\r\n") << "the last run's journal is replaced";
    form.Context().PS->History.PushHistoryEntryValueChange(EHistoryEntryType::HETMaindataChange, "LastName", "", "Berg");
  }
  EXPECT_EQ(ReadText(journal),
            "<History>\r\n  <HETMaindataChange Id=\"LastName\" Before=\"\" After=\"Berg\"/>\r\n</History>\r\n")
      << "the closing line ends the journal after shut-down";
  EXPECT_FALSE(fs::exists(inst.Program / "History.xml"));
  EXPECT_TRUE(prompt.Errors.empty());
}

TEST(Startup, JournalThatCannotBeWrittenIsReportedAndTheStartGoesOn) {
  Installation inst;
  WriteText(inst.Root / "state", "a file where the state folder should be");
  ScopedStateFolder state(inst.Root / "state");
  ScriptedPrompt prompt;
  TQuarnForm form(prompt, inst.Settings());
  form.FormCreate();
  EXPECT_FALSE(form.Context().PS->History.HasHistoryFile());
  EXPECT_EQ(form.Context().Status.StatusType(), EStatusType::STWarning);
  EXPECT_EQ(form.Context().Status.Message().rfind("The history journal cannot be written: ", 0), 0u)
      << form.Context().Status.Message();
  EXPECT_TRUE(form.Context().Patient());
  EXPECT_TRUE(prompt.Errors.empty());
}

TEST(Startup, TheSelectorHoldsThePatientAndTheSwitches) {
  Installation inst;
  ScriptedPrompt prompt;
  TQuarnForm form(prompt, inst.Settings());
  form.FormCreate();
  TPatientSelector& ps = *form.Context().PS;
  ASSERT_TRUE(ps.Patient);
  EXPECT_TRUE(ps.Patient->Maindata());
  EXPECT_EQ(ps.Filename, "");
  EXPECT_EQ(ps.State, EState::SData);
  EXPECT_EQ(ps.AnalysisView, EAnalysisView::AVLateral);
  EXPECT_EQ(ps.ImageView, EImageView::IVXray);
  EXPECT_EQ(form.Context().CurrentAnalysisName(), "Lateral");
  EXPECT_EQ(ps.Home, form.Context().ProgramFolder);
  EXPECT_TRUE(ps.FixerTimer);
  EXPECT_TRUE(ps.Sounds);

  // Each switch's command: its check mark toggles the state behind it, and back.
  struct Case {
    const char* Action;
    bool TPatientSelector::*Field;
  } cases[] = {
      {"NSLHorizontalCorrectionAction", &TPatientSelector::NSLHorizontalCorrection},
      {"DigitizeStandardToothAction", &TPatientSelector::StandardTooth},
      {"ViewShowFillAction", &TPatientSelector::PreDigitizeShowFill},
  };
  for (const Case& c : cases) {
    QAction* action = form.Action(c.Action);
    ASSERT_TRUE(action) << c.Action;
    ASSERT_TRUE(action->isChecked()) << c.Action;
    ASSERT_TRUE(ps.*c.Field) << c.Action;
    action->trigger();
    EXPECT_FALSE(action->isChecked()) << c.Action;
    EXPECT_FALSE(ps.*c.Field) << c.Action;
    action->trigger();
    EXPECT_TRUE(ps.*c.Field) << c.Action;
  }
  form.Action("ViewShowFillAction")->trigger();
  EXPECT_FALSE(form.Context().StandardDrawingSettings.ShowFill) << "the tooth fill's drawing switch follows too";
  form.Action("OffsetCranialRefAction")->trigger();
  EXPECT_TRUE(form.Context().StandardDrawingSettings.ShowOffsetCranialRef);
  ASSERT_TRUE(form.Context().PS->View.AutoFocusLandmark) << "on in the shipped settings";
  form.Action("DigitizeAutoFocusLandmarkAction")->trigger();
  EXPECT_FALSE(form.Context().PS->View.AutoFocusLandmark);

  // The caption follows the selector: its file name, or the statistics group's.
  const auto updateCaption = [&] {
    const TCommandContext::TCommandScope scope(form.Context());
    form.Context().Changed(CHCaption);
  };
  ps.Filename = "/data/anna.q4xd";
  updateCaption();
  EXPECT_EQ(form.windowTitle(), "Quarn4 - /data/anna.q4xd");
  TStatistics group("/data/class2.q4st");
  ps.IsStatistics = true;
  ps.Statistics = &group;
  updateCaption();
  EXPECT_EQ(form.windowTitle(), "Quarn4 [statistics] - /data/class2.q4st");
  group.Filename.clear();
  updateCaption();
  EXPECT_EQ(form.windowTitle(), "Quarn4 [statistics]");
  ps.IsStatistics = false;
  ps.Statistics = nullptr;

  // "Right" turns the face; the selector starts facing left.
  inst.UserSetting("<FaceOrientation>Left", "<FaceOrientation>Right");
  TQuarnForm right(prompt, inst.Settings());
  right.FormCreate();
  EXPECT_EQ(right.Context().PS->FaceOrientation, EFaceOrientation::FORight);
  const TViewWorld& world = right.Context().PS->World.Main;
  EXPECT_EQ((TPoint2{world.TranslationX, world.TranslationY}), (TPoint2{-6000, 4000}))
      << "the main view looks from the side the face is turned to";
  EXPECT_TRUE(prompt.Errors.empty());
}

TEST(Startup, DigitizerCursorCommandsChooseTheScreenCursorAndTheSoundsAreReal) {
  Installation inst;
  ScriptedPrompt prompt;
  TQuarnForm form(prompt, inst.Settings());
  EXPECT_EQ(form.Groups().Digitize().ScreenCursor(1).shape(), Qt::ArrowCursor) << "registered at start-up";
  form.FormCreate();
  for (int number = 1; number <= 5; ++number) {
    EXPECT_EQ(form.Groups().Digitize().ScreenCursor(number).shape(), Qt::BitmapCursor) << number;
    EXPECT_EQ(form.Groups().Digitize().ScreenCursor(number).hotSpot(), QPoint(16, 16)) << number;
  }
  EXPECT_EQ(form.Groups().Digitize().DigitizerCursor(), 1);
  EXPECT_EQ(form.Groups().Digitize().DigitizerCursorShape(), form.Groups().Digitize().ScreenCursor(1));

  // While the main view shows the digitizer cursor, a command changes it at once; a view
  // showing another cursor keeps it.
  QWidget* view = form.findChild<QWidget*>("MainView");
  ASSERT_TRUE(view);
  form.Context().PS->View.Cursor = EViewCursor::VCDigitizer;
  const struct {
    const char* Action;
    int Number;
  } cases[] = {{"ViewDigitizerCursor3Action", 3}, {"ViewDigitizerCursor2Action", 2}, {"ViewDigitizerCursor4Action", 4},
               {"ViewDigitizerCursor1Action", 1}};
  for (const auto& c : cases) {
    form.Action(c.Action)->trigger();
    EXPECT_EQ(form.Groups().Digitize().DigitizerCursor(), c.Number) << c.Action;
    EXPECT_EQ(view->cursor(), form.Groups().Digitize().ScreenCursor(c.Number)) << c.Action;
    for (const char* other : {"ViewDigitizerCursor1Action", "ViewDigitizerCursor2Action", "ViewDigitizerCursor3Action",
                              "ViewDigitizerCursor4Action"})
      EXPECT_EQ(form.Action(other)->isChecked(), std::string(other) == c.Action) << c.Action << " " << other;
  }
  form.Context().PS->View.Cursor = EViewCursor::VCArrow;
  form.Action("ViewDigitizerCursor2Action")->trigger();
  EXPECT_EQ(form.Groups().Digitize().DigitizerCursor(), 2);
  EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);

  auto* sounds = dynamic_cast<TDigitizerSounds*>(form.Context().PS->Sounds);
  ASSERT_TRUE(sounds) << "the selector plays the resources";
  EXPECT_EQ(sounds->Count(), 0u);
  form.Groups().Digitize().PlaySound("ding");
  EXPECT_TRUE(sounds->Cached("ding"));
  EXPECT_TRUE(prompt.Errors.empty());
}

TEST(Startup, TheFirstStartMakesTheDataFoldersAndTheFileDialogsOpenThere) {
  Installation inst;
  // The shipped settings keep their folders below the user's home.
  const fs::path home = inst.Root / "home";
  fs::create_directories(home);
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  {
    ScriptedPrompt prompt;
    TQuarnForm form(prompt, inst.Settings());
    form.FormCreate();
    for (const char* folder : {"Patients", "Xray", "Photo", "Model"})
      EXPECT_TRUE(fs::is_directory(home / "Quarn4" / folder)) << folder;
    const std::string patients = (home / "Quarn4" / "Patients").string() + "/";
    for (const char* command : {"FileOpenAction", "FileImportAction"}) {
      form.Action(command)->trigger();
      ASSERT_FALSE(prompt.OpenFolders.empty()) << command;
      EXPECT_EQ(prompt.OpenFolders.back(), patients) << command;
    }
    EXPECT_TRUE(prompt.Errors.empty());
  }
  setenv("HOME", oldHome.c_str(), 1);
}
