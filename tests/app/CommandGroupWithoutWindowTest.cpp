// Checks a command group built over a command context without the main window: the prompt is
// scripted, no view, editor or grid exists, and the window's side (the tool bars, the changes applied after each command) is a fake. Save As and
// Save write the patient, ask only through the prompt and report the caption for the window to
// show; a cancelled Save As writes and reports nothing. The open patient's life cycle, holding no
// group, makes a new patient and replaces one by one read whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/ShippedReferences.h"
#include "tests/app/TempFolder.h"
#include "app/commands/ActionSet.h"
#include "app/commands/CommandContext.h"
#include "app/commands/FileCommands.h"
#include "app/commands/NavigationCommands.h"
#include "app/commands/OpenPatient.h"
#include "app/commands/PatientPreparation.h"
#include "app/commands/StatisticsMode.h"
#include "app/commands/Recomputation.h"
#include "app/commands/ViewCommands.h"
#include "app/commands/WindowServices.h"
#include "app/logic/Configuration.h"
#include "app/logic/StatusLine.h"
#include "display/interaction/PatientSelector.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/XMLNode.h"
#include "model/XMLTSchema.h"
#include "tests/app/ScriptedPrompt.h"

namespace {

namespace fs = std::filesystem;

class TIdleTimer : public IOneShotTimer {
public:
  void Start(int) override {}
  void Stop() override {}
  bool IsActive() const override { return false; }
};

// The window's side: the tool bars, and the changes each command reported, as the window would
// take them when the command ends.
struct TFakeWindow : IWindowServices {
  void RepaintToolBars() override {}
  std::vector<unsigned> Applied;
};

// The context as start-up fills it for these commands: the settings (the patient folder a
// temporary one), the shipped definitions, the selector with the sample patient, modified.
struct TContextWithoutWindow {
  TempFolder Folder;
  ScriptedPrompt Prompt;
  TStatusLine Status{std::make_unique<TIdleTimer>()};
  TCommandDispatcher Dispatcher;
  TActionSet Actions;
  QWidget Parent;  // of the dialogs; never shown
  TLoadedEnvironment Settings = LoadEnvironmentFile(kResources / "Quarn.cfg");
  TFakeWindow Window;
  TCommandContext Ctx{Prompt, Status, Dispatcher, Actions, Parent};
  TContextWithoutWindow() {
    Settings.Environment->SetPropertyText("Data.KorviPath", Folder.Path().string() + "/");
    Ctx.Environment = Settings.Environment;
    Ctx.VariableDefinitions = Shipped().Refs.VariableDefinitions;
    Ctx.PredefinedStructures = Shipped().Refs.PredefinedStructures;
    Ctx.SimulationConstants = Shipped().Refs.SimulationConstants;
    Ctx.PS = std::make_unique<TPatientSelector>("");
    Ctx.PatientDoc = LoadPatientFile(kSample, Shipped().Refs);
    Ctx.PS->Patient = GetPatient(*Ctx.PatientDoc);
    Ctx.Modified = true;
    Ctx.ApplyChanges = [this] { Window.Applied.push_back(Ctx.TakeChanges()); };
  }
  ~TContextWithoutWindow() {
    Ctx.PS.reset();
    Ctx.PatientDoc.reset();
  }
  void Run(const char* Action) {
    const TCommandDispatcher::THandler* handler = Dispatcher.Find(Action);
    ASSERT_NE(handler, nullptr) << Action;
    Ctx.RunCommand(*handler);
  }
};

}  // namespace

TEST(CommandGroupWithoutWindow, SaveAsAndSaveWriteThePatientAndReportTheCaption) {
  TContextWithoutWindow c;
  // The file group with the groups it stands on; none of them needs the window.
  TOpenPatient openPatient(c.Ctx);
  TStatisticsMode statisticsMode(c.Ctx, openPatient);
  TViewCommands view(c.Ctx);
  TNavigationCommands navigation(c.Ctx, c.Window, view);
  TPatientPreparation preparation(c.Ctx, view, navigation, openPatient, statisticsMode);
  TFileCommands files(c.Ctx, openPatient, statisticsMode, preparation);
  files.Register(c.Dispatcher);

  // Cancelled: no file, no name, still modified, nothing for the window to show.
  c.Run("FileSaveAsAction");
  ASSERT_EQ(c.Prompt.Proposals.size(), 1u);
  EXPECT_EQ(c.Prompt.Proposals[0], (c.Folder.Path() / "SP-0001.q4xd").string()) << "the identifier proposed";
  EXPECT_TRUE(c.Ctx.PS->Filename.empty());
  EXPECT_TRUE(c.Ctx.Modified);
  EXPECT_EQ(c.Window.Applied, std::vector<unsigned>{CHNone});

  // A name typed without its suffix: the patient written in the system's form and named.
  c.Prompt.SaveNames.push_back((c.Folder.Path() / "anna").string());
  c.Run("FileSaveAsAction");
  const fs::path file = c.Folder.Path() / "anna.q4xd";
  EXPECT_EQ(c.Ctx.PS->Filename, file.string());
  EXPECT_FALSE(c.Ctx.Modified);
  EXPECT_EQ(c.Status.Hint(), "File: \"" + file.string() + "\" saved");
  const fs::path expected = c.Folder.Path() / "expected.q4xd";
  WritePatientFile(expected, c.Ctx.Patient());
  EXPECT_EQ(FileBytes(file), FileBytes(expected));
  // The variables are measured before they are written.
  EXPECT_EQ(c.Window.Applied.back(), unsigned(CHCaption | CHVariables)) << "the caption and the grid, no widget by hand";

  // Save: the same file again without a dialog, with the change.
  c.Ctx.Patient()->Maindata()->SetChildText("Keywords", "saved again");
  c.Ctx.Modified = true;
  c.Run("FileSaveAction");
  EXPECT_EQ(c.Prompt.Proposals.size(), 2u) << "no dialog";
  EXPECT_NE(FileBytes(file).find("<Keywords>saved again</Keywords>"), std::string::npos);
  EXPECT_FALSE(c.Ctx.Modified);
  EXPECT_EQ(c.Window.Applied.back(), unsigned(CHCaption | CHVariables));
  EXPECT_EQ(c.Window.Applied.size(), 3u) << "once per command";
  EXPECT_TRUE(c.Prompt.Errors.empty()) << c.Prompt.Errors.front();
}

// The life cycle stands on the context alone: New and the replacement of the patient let go of the
// old one (the views told, the editors' roots released) and leave the new one the window's, named
// and unmodified as the command says; a patient taken without its document (a group's mean)
// leaves the window's document as it was.
TEST(CommandGroupWithoutWindow, TheLifeCycleMakesNewAndReplacesThePatientWithoutAnyGroup) {
  TContextWithoutWindow c;
  c.Ctx.PatientSchema = std::make_unique<TXMLTSchemaDoc>();
  c.Ctx.PatientSchema->LoadFromFile(kQuarnFolder / "Patient.xsd");
  c.Settings.Environment->SetPropertyText("Main.IdSettings", "ID+CPR");
  int released = 0;
  c.Ctx.ReleasePatientViews = [&released] { ++released; };
  TOpenPatient life(c.Ctx);
  const auto holdOldPatient = [&c] {
    c.Ctx.Panels.MaindataRoot = c.Ctx.Patient()->Maindata();
    c.Ctx.Panels.DataSetRoot = c.Ctx.Patient()->Stages()->GetFirst();
  };

  c.Ctx.PS->Filename = "old.q4xd";
  holdOldPatient();
  c.Ctx.RunCommand([&] { life.NewPatientDocument(); });
  IXMLPatient fresh = c.Ctx.Patient();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh, GetPatient(*c.Ctx.PatientDoc)) << "the window holds the new document";
  EXPECT_EQ(released, 1);
  EXPECT_TRUE(c.Ctx.PS->Filename.empty());
  EXPECT_FALSE(c.Ctx.Modified);
  EXPECT_EQ(fresh->FindChild("Properties")->ChildText("Version"), "3.6");
  IXMLMaindata maindata = fresh->Maindata();
  ASSERT_TRUE(maindata);
  EXPECT_TRUE(maindata->HasChild("Identifier"));
  EXPECT_TRUE(maindata->HasChild("CPR"));
  EXPECT_FALSE(maindata->HasChild("BirthDate")) << "ID+CPR";
  EXPECT_EQ(c.Ctx.Panels.MaindataRoot, maindata) << "the editor shows the new main data";
  EXPECT_FALSE(c.Ctx.Panels.DataSetRoot) << "nothing of the freed patient stays in an editor";
  ASSERT_FALSE(c.Window.Applied.empty());
  EXPECT_EQ(c.Window.Applied.back() & unsigned(CHViews | CHCaption | CHMainData), unsigned(CHViews | CHCaption | CHMainData));

  // A file read whole replaces it, named.
  c.Ctx.Modified = true;
  std::unique_ptr<TXMLDocument> read = LoadPatientFile(kSample, Shipped().Refs);
  const IXMLPatient readPatient = GetPatient(*read);
  c.Ctx.RunCommand([&] { life.ReplacePatientDocument(std::move(read), "read.q4xd"); });
  EXPECT_EQ(c.Ctx.Patient(), readPatient);
  EXPECT_EQ(GetPatient(*c.Ctx.PatientDoc), readPatient);
  EXPECT_EQ(c.Ctx.PS->Filename, "read.q4xd");
  EXPECT_EQ(released, 2);
  EXPECT_FALSE(c.Ctx.Panels.MaindataRoot) << "released; its showing is the preparation's";

  // Taken without its document: the window's document stays, the patient is the one given.
  TXMLDocument other;
  other.LoadFromFile(kSample);
  const IXMLPatient mean = GetPatient(other);
  const TXMLDocument* held = c.Ctx.PatientDoc.get();
  holdOldPatient();
  c.Ctx.RunCommand([&] { life.TakePatient(mean, nullptr, std::string()); });
  EXPECT_EQ(c.Ctx.Patient(), mean);
  EXPECT_EQ(c.Ctx.PatientDoc.get(), held);
  EXPECT_TRUE(c.Ctx.PS->Filename.empty());
  EXPECT_FALSE(c.Ctx.Panels.DataSetRoot);
  EXPECT_EQ(released, 3);
  // The context lets go of the borrowed patient before its document goes.
  c.Ctx.PS->Patient = nullptr;
  EXPECT_TRUE(c.Prompt.Errors.empty()) << c.Prompt.Errors.front();
}

// A command runs another group's command only down the declared order: the dispatcher knows which
// group registered each action and refuses a later group's, so no loop runs through it.
TEST(CommandGroupWithoutWindow, TheDispatcherRunsOnlyTheCallersOwnAndEarlierGroupsCommands) {
  TCommandDispatcher dispatcher;
  std::vector<std::string> ran;
  const auto record = [&ran](const char* Name) { return [&ran, Name] { ran.push_back(Name); }; };
  dispatcher.RegisteringGroup(ECommandGroup::View);
  dispatcher.On("ViewPhotoAction", record("ViewPhotoAction"));
  dispatcher.RegisteringGroup(ECommandGroup::Digitize);
  dispatcher.On("DigitizeAutoFocusLandmarkAction", record("DigitizeAutoFocusLandmarkAction"));
  dispatcher.RegisteringGroup(ECommandGroup::Window);
  dispatcher.On("FileExitAction", record("FileExitAction"));
  EXPECT_EQ(dispatcher.GroupOf("DigitizeAutoFocusLandmarkAction"), ECommandGroup::Digitize);
  EXPECT_EQ(dispatcher.GroupOf("NoSuchAction"), std::nullopt);

  const struct {
    const char* Action;
    ECommandGroup Caller;
    bool Runs;
  } cases[] = {
      {"ViewPhotoAction", ECommandGroup::View, true},                   // its own
      {"ViewPhotoAction", ECommandGroup::DataSetEditor, true},          // an earlier group's
      {"DigitizeAutoFocusLandmarkAction", ECommandGroup::View, false},  // a later group's
      {"DigitizeAutoFocusLandmarkAction", ECommandGroup::Navigation, false},
      {"FileExitAction", ECommandGroup::Files, false},                  // the window's own
  };
  for (const auto& c : cases) {
    ran.clear();
    if (c.Runs) {
      EXPECT_NO_THROW(dispatcher.Run(c.Action, c.Caller)) << c.Action;
      EXPECT_EQ(ran, std::vector<std::string>{c.Action});
    } else {
      EXPECT_THROW(dispatcher.Run(c.Action, c.Caller), std::logic_error) << c.Action;
      EXPECT_TRUE(ran.empty()) << c.Action;
    }
  }
  // A name nobody registered is refused as a later group's is, and named.
  ran.clear();
  for (ECommandGroup caller : {ECommandGroup::OpenPatient, ECommandGroup::View, ECommandGroup::Window}) {
    try {
      dispatcher.Run("NoSuchAction", caller);
      ADD_FAILURE() << "an unknown command ran";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find("\"NoSuchAction\""), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(dispatcher.Actions(), (std::vector<std::string>{"DigitizeAutoFocusLandmarkAction", "FileExitAction", "ViewPhotoAction"}));
}

// The view settings turn the digitizing switches as data, not through the digitizing group's
// commands (a later group): applied with Digitize's handlers registered, none of them runs.
TEST(CommandGroupWithoutWindow, TheViewSettingsSetTheDigitizingSwitchesWithoutDigitizesCommands) {
  TContextWithoutWindow c;
  std::vector<std::unique_ptr<QAction>> actions;
  for (const char* name : {"DigitizeStandardToothAction", "DigitizeAutoFocusLandmarkAction", "NSLHorizontalCorrectionAction"}) {
    actions.push_back(std::make_unique<QAction>());
    actions.back()->setObjectName(QString::fromLatin1(name));
    c.Actions.Add(actions.back().get());
  }
  TViewCommands view(c.Ctx);
  c.Dispatcher.RegisteringGroup(ECommandGroup::View);
  view.Register(c.Dispatcher);
  int digitizeRan = 0;
  c.Dispatcher.RegisteringGroup(ECommandGroup::Digitize);
  for (const char* name : {"DigitizeStandardToothAction", "DigitizeAutoFocusLandmarkAction"})
    c.Dispatcher.On(name, [&digitizeRan] { ++digitizeRan; });

  TPatientSelector& ps = *c.Ctx.PS;
  ASSERT_TRUE(ps.StandardTooth);
  ASSERT_TRUE(ps.View.AutoFocusLandmark);
  c.Settings.Environment->SetPropertyText("Digitize.StandardToothLength", "False");
  c.Settings.Environment->SetPropertyText("Digitize.AutoFocusLandmark", "False");
  c.Settings.Environment->SetPropertyText("View.NSLHorizontalCorrection", ps.NSLHorizontalCorrection ? "False" : "True");
  const bool nsl = ps.NSLHorizontalCorrection;
  c.Ctx.RunCommand([&] { view.ApplyViewSettings(); });
  EXPECT_FALSE(ps.StandardTooth);
  EXPECT_FALSE(ps.View.AutoFocusLandmark) << "the check mark reads it here";
  EXPECT_NE(ps.NSLHorizontalCorrection, nsl) << "the view group's own switch through its command";
  EXPECT_EQ(digitizeRan, 0);
  ASSERT_FALSE(c.Window.Applied.empty());
  EXPECT_TRUE(c.Window.Applied.back() & CHMainView) << "the standard tooth redraws the tracings";

  // Applied again, the settings hold and nothing turns back.
  c.Ctx.RunCommand([&] { view.ApplyViewSettings(); });
  EXPECT_FALSE(ps.StandardTooth);
  EXPECT_FALSE(ps.View.AutoFocusLandmark);
  EXPECT_NE(ps.NSLHorizontalCorrection, nsl);
  EXPECT_TRUE(c.Prompt.Errors.empty()) << c.Prompt.Errors.front();
}

// The grid's refill is a change the window applies once after the command, however often the
// command asks; rows given or columns removed after a refill make it void, a refill after them
// stands.
TEST(CommandGroupWithoutWindow, TheGridIsRefilledOnceACommandAndNewRowsVoidTheRefillBefore) {
  TContextWithoutWindow c;
  TRecomputation& recompute = *c.Ctx.Recompute;
  const struct {
    const char* What;
    std::function<void()> Command;
    unsigned Applied;
  } cases[] = {
      {"three refills", [&] { recompute.RefreshVariableView(false); recompute.UpdateCurrentVariables();
                              recompute.RefreshVariableView(false); }, CHVariables},
      {"one with new columns", [&] { recompute.RefreshVariableView(false); recompute.RefreshVariableView(true); },
       CHVariables | CHVariableColumns},
      {"new rows after", [&] { recompute.RefreshVariableView(true); c.Ctx.Changed(CHVariableRows); }, CHVariableRows},
      {"new rows before", [&] { c.Ctx.Changed(CHVariableRows); recompute.RefreshVariableView(false); },
       CHVariableRows | CHVariables},
      {"cleared after", [&] { recompute.RefreshVariableView(false); c.Ctx.Changed(CHVariablesCleared); },
       CHVariablesCleared},
  };
  for (const auto& k : cases) {
    c.Ctx.RunCommand(k.Command);
    EXPECT_EQ(c.Window.Applied.back(), k.Applied) << k.What;
  }
  EXPECT_EQ(c.Window.Applied.size(), std::size(cases)) << "once per command";
  // Outside a command the refill is applied at once.
  recompute.RefreshVariableView(false);
  EXPECT_EQ(c.Window.Applied.size(), std::size(cases) + 1);
  EXPECT_EQ(c.Window.Applied.back(), unsigned(CHVariables));
}

// The view group moves the views' world as data: no view exists, and the world is where the
// commands leave it. A zoom step and Center Picture ask only a fast repaint; an analysis view
// chosen mirrors (the articulator), looks from its default and takes the patient's turn; the
// displays reset both views' worlds.
TEST(CommandGroupWithoutWindow, TheViewCommandsMoveTheViewsWorldWithoutAView) {
  TContextWithoutWindow c;
  TViewCommands view(c.Ctx);
  TNavigationCommands navigation(c.Ctx, c.Window, view);
  view.Register(c.Dispatcher);
  TPatientSelector& ps = *c.Ctx.PS;
  TViewWorld& main = ps.World.Main;
  // As a view of that size would have reported it.
  main.Width = 800;
  main.Height = 600;

  c.Run("ViewZoomInAction");
  EXPECT_DOUBLE_EQ(main.ZoomRatio, 1 / 1.25);
  EXPECT_EQ(c.Window.Applied.back(), unsigned(CHMainViewPicture));
  c.Run("ViewZoomOutAction");
  c.Run("ViewZoomOutAction");
  EXPECT_DOUBLE_EQ(main.ZoomRatio, 1.25);

  ps.Patient->Maindata()->SetLateralRotation(6.5);
  main.Rotation = 30;
  c.Ctx.RunCommand([&] { view.SelectAnalysisView(EAnalysisView::AVArticulator); });
  EXPECT_EQ(main.SignX, -1);
  EXPECT_EQ(main.SignY, -1);
  EXPECT_EQ((TPoint2{main.TranslationX, main.TranslationY}), (TPoint2{4000, 4000}));
  EXPECT_EQ(main.Rotation, 0) << "no lateral turn outside the lateral view";
  c.Ctx.RunCommand([&] { view.SelectAnalysisView(EAnalysisView::AVLateral); });
  EXPECT_EQ(main.SignX, 1);
  EXPECT_EQ((TPoint2{main.TranslationX, main.TranslationY}), (TPoint2{-1000, 4000}));
  EXPECT_EQ(main.Rotation, 6.5) << "the patient's lateral turn";
  EXPECT_DOUBLE_EQ(main.ZoomRatio, 1.25) << "the zoom stays";

  // The current stage's X-ray in the middle of the view, whole: its corners inside the view.
  ps.Patient->Stages()->SetCurrent(ps.Patient->GetStageByNo(1));
  ps.State = EState::SStage;
  ps.DetermineInputPictures();
  ASSERT_TRUE(ps.CurrentPicture);
  const std::vector<TPoint2> corners = PictureCorners(ps, ps.CurrentStage(), ps.CurrentPicture, true);
  ASSERT_EQ(corners.size(), 4u);
  main.TranslationX += 90000;
  c.Run("ViewCenterPictureAction");
  EXPECT_EQ(c.Window.Applied.back(), unsigned(CHMainViewPicture));
  const TViewGeometry g = MainViewGeometry(ps);
  TPoint2 middle{0, 0};
  for (const TPoint2& corner : corners) {
    const TPoint2 s = g.WorldToScreen(corner);
    EXPECT_GE(s.X, -0.5);
    EXPECT_LE(s.X, 800.5);
    EXPECT_GE(s.Y, -0.5);
    EXPECT_LE(s.Y, 600.5);
    middle = {middle.X + s.X / 4, middle.Y + s.Y / 4};
  }
  EXPECT_NEAR(middle.X, 400, 0.5);
  EXPECT_NEAR(middle.Y, 300, 0.5);

  main.TranslationX = 55;
  ps.World.Jaw.Rotation = 10;
  ps.World.Jaw.TranslationY = -70;
  c.Ctx.RunCommand([&] { navigation.ResetDisplays(); });
  EXPECT_EQ((TPoint2{main.TranslationX, main.TranslationY}), MainViewDefaultTranslation(&ps));
  EXPECT_EQ(ps.World.Jaw.Rotation, 0);
  EXPECT_EQ(ps.World.Jaw.TranslationY, 0);
}
