// Checks a command group built over a command context without the main window: the prompt is
// scripted, no view, editor or grid exists, and the window's side (the tool bars, the changes applied after each command) is a fake. Save As and
// Save write the patient, ask only through the prompt and report the caption for the window to
// show; a cancelled Save As writes and reports nothing.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/ShippedReferences.h"
#include "tests/app/TempFolder.h"
#include "app/commands/ActionSet.h"
#include "app/commands/CommandContext.h"
#include "app/commands/FileCommands.h"
#include "app/commands/NavigationCommands.h"
#include "app/commands/OpenPatient.h"
#include "app/commands/Recomputation.h"
#include "app/commands/ViewCommands.h"
#include "app/commands/WindowServices.h"
#include "app/logic/Configuration.h"
#include "app/logic/StatusLine.h"
#include "display/interaction/PatientSelector.h"
#include "model/Environment.h"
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
  TViewCommands view(c.Ctx);
  TNavigationCommands navigation(c.Ctx, c.Window, view);
  TOpenPatient openPatient(c.Ctx, view, navigation);
  TFileCommands files(c.Ctx, openPatient);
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
