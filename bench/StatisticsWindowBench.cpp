// A statistics group of 100 patients in the real main window (started as the program starts it,
// from an installation of its own, shown at 1920 x 1080): what the user waits for from the command
// until the main view's last frame is on the screen (its frameSwapped), the first frame beside it.
// Add Patients of the 100 files to a new group (loading, the mean, its preparation, the group tree
// and the frame), and the group tree's selection of the mean and all 100 members by a click and a
// Shift-click (each member's recording of its tracings and the frame). The members are the sample
// with its landmarks moved a little and its birth date shifted, each its own. Run under xvfb-run
// with LIBGL_ALWAYS_SOFTWARE=1.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/StatisticsCommands.h"
#include "app/window/Application.h"
#include "app/window/MainWindow.h"
#include "bench/support/FrameClock.h"
#include "bench/support/Installation.h"
#include "bench/support/WindowApplication.h"
#include "bench/support/StatisticsMembers.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/MainView.h"
#include "exchange/Statistics.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"
#include "tests/app/ScriptedPrompt.h"

namespace {

namespace fs = std::filesystem;
using bench::TFrameClock;
using bench::TSamples;

constexpr int kMembers = 100;


struct TGroupWindow {
  bench::TInstallation Inst;
  ScriptedPrompt Prompt;
  TQuarnForm Form{Prompt, Inst.Settings()};
  std::unique_ptr<TFrameClock> Frames;
  std::vector<std::string> Members = bench::WriteStatisticsMembers(Inst.Patients, kMembers);

  TGroupWindow() {
    Form.FormCreate();
    Form.setGeometry(0, 0, 1920, 1080);
    Form.show();
    Form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&Form)) std::abort();
    Frames = std::make_unique<TFrameClock>(Form.Context().MainView);
    Frames->Settle();
  }
  QTreeWidget& Tree() const { return *Form.Context().StatisticsTreeView; }
  TStatistics* Group() { return Form.Groups().Statistics().Statistics(); }
  void Trigger(const char* Name) {
    QAction* action = Form.Action(Name);
    if (!action || !action->isEnabled()) {
      std::fprintf(stderr, "StatisticsWindowBench: %s is not enabled\n", Name);
      std::abort();
    }
    action->trigger();
  }
  void CheckNoErrors() const {
    if (Prompt.Errors.empty()) return;
    std::fprintf(stderr, "StatisticsWindowBench: %s\n", Prompt.Errors.front().c_str());
    std::abort();
  }
  // A new group, its frames on the screen.
  void NewGroup() {
    Frames->Measure([&] { Trigger("StatisticsNewAction"); });
    CheckNoErrors();
  }
  // Add Patients of all members, until its last frame.
  TFrameClock::TResult AddAll() {
    Prompt.OpenLists = {Members};
    const TFrameClock::TResult r = Frames->Measure([&] { Trigger("StatisticsAddPatientsAction"); });
    CheckNoErrors();
    return r;
  }
  void Click(QTreeWidgetItem* Item, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    Tree().scrollToItem(Item);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Modifiers, Tree().visualItemRect(Item).center());
  }
};

TGroupWindow& Window() { return bench::WindowOf<TGroupWindow>("StatisticsWindowBench"); }

bool Ready(benchmark::State& State) { return bench::Ready(State, Window); }

// Add Patients of the 100 files to a new group, from the command until its last frame; each
// iteration a new group, so that every member is loaded.
void BM_StatisticsWindowAddPatients(benchmark::State& state) {
  if (!Ready(state)) return;
  TGroupWindow& w = Window();
  TSamples samples;
  for (auto _ : state) {
    w.NewGroup();
    samples.Add(state, w.AddAll());
    if (!w.Group() || w.Group()->Patients.size() != std::size_t(kMembers)) {
      state.SkipWithError("the group did not take the members");
      return;
    }
  }
  samples.Report(state);
  state.SetLabel("100 members");
}
BENCHMARK(BM_StatisticsWindowAddPatients)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The mean alone chosen in the group tree (not timed), then a Shift-click on the last member,
// which chooses the mean and all 100 members: until the frame that draws them.
void BM_StatisticsWindowShowMembers(benchmark::State& state) {
  if (!Ready(state)) return;
  TGroupWindow& w = Window();
  if (!w.Group() || w.Group()->Patients.size() != std::size_t(kMembers)) {
    w.NewGroup();
    w.AddAll();
  }
  QTreeWidget& tree = w.Tree();
  QTreeWidgetItem* mean = tree.topLevelItem(0);
  QTreeWidgetItem* last = tree.topLevelItem(kMembers);
  TSamples samples;
  for (auto _ : state) {
    w.Frames->Measure([&] { w.Click(mean); });
    tree.scrollToItem(last);
    w.Frames->Settle();
    samples.Add(state, w.Frames->Measure([&] { w.Click(last, Qt::ShiftModifier); }));
    if (w.Group()->VisibleMembers().size() != std::size_t(kMembers)) {
      state.SkipWithError("the click did not choose all members");
      return;
    }
  }
  samples.Report(state);
  state.counters["recordings"] = w.Form.Context().MainView->StatisticsRecordings();
  state.SetLabel("mean and 100 members");
  if (const char* shot = std::getenv("STATISTICS_WINDOW_BENCH_SHOT")) w.Form.Context().MainView->grabFramebuffer().save(shot);
}
BENCHMARK(BM_StatisticsWindowShowMembers)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
