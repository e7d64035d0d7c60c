// A statistics group in the real main window (started as the program starts it, from an
// installation of its own, shown at 1920 x 1080): what the user waits for from the command until
// the main view's last frame is on the screen (its frameSwapped), the first frame beside it. Each
// is run with members of 3 stages and of 9 stages (and 9 simulations), 25 to 200 of them: Add
// Patients of the files to a new group (loading, the mean, its preparation, the group tree and the
// frame), Open of a statistics file listing them, and the group tree's selection of the mean and
// all members by a click and a Shift-click (each member's recording of its tracings and the frame),
// with the process's resident memory once they are shown, and one member more and one less by a
// Ctrl-click with the others shown. The members are the sample with its
// landmarks moved a little and its birth date shifted, each its own. Run under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1.
//
// Each is run at 25, 50, 100, 200 and 400 members; the run of the most members reports the slope
// per member over all of them (ms_per_member, and MB_per_member of the resident set), and each its
// median against the floor of the same members (x_floor): the opening and Add Patients against
// pugixml parsing each member file into a document that is thrown away
// (BM_StatisticsWindowFloorParse), the showing of the members and one member more against a bare
// drawing of their segments (BM_StatisticsWindowFloorDraw).

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QAction>
#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QTest>
#include <QTreeWidget>
#include <pugixml.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>


#include "app/commands/StatisticsCommands.h"
#include "app/window/Application.h"
#include "app/window/MainWindow.h"
#include "bench/support/FrameClock.h"
#include "bench/support/Installation.h"
#include "bench/support/Memory.h"
#include "bench/support/WindowApplication.h"
#include "bench/support/StatisticsMembers.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/GLTracing.h"
#include "display/views/GLFrameWidget.h"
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
using bench::HeapInUseMB;
using bench::ResidentMB;
using bench::TFrameClock;
using bench::TSamples;

constexpr int kCounts[] = {25, 50, 100, 200, 400};
constexpr int kMostMembers = kCounts[std::size(kCounts) - 1];

// The medians of one benchmark by the members of its runs, for the slope per member.
struct TSeries {
  std::map<int, double> Ms, ResidentMB;
};
TSeries& Series(const std::string& Name, int Stages) {
  static std::map<std::pair<std::string, int>, TSeries> series;
  return series[{Name, Stages}];
}

// The least-squares slope of the values over their member counts; NaN with fewer than two.
double SlopePerMember(const std::map<int, double>& Values) {
  if (Values.size() < 2) return NAN;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [x, y] : Values) sx += x, sy += y, sxx += double(x) * x, sxy += x * y;
  const double n = double(Values.size());
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// Keeps this run's medians and, on the run of the most members, reports the slopes; with a floor
// measured for the same members (a series named Floor), the median against it.
void ReportSeries(benchmark::State& State, const char* Name, double MedianMs, double Resident,
                  const char* Floor = nullptr) {
  const int stages = int(State.range(0)), count = int(State.range(1));
  TSeries& series = Series(Name, stages);
  series.Ms[count] = MedianMs;
  series.ResidentMB[count] = Resident;
  if (Floor) {
    const std::map<int, double>& floor = Series(Floor, stages).Ms;
    if (const auto it = floor.find(count); it != floor.end() && it->second > 0) State.counters["x_floor"] = MedianMs / it->second;
  }
  if (count != kMostMembers) return;
  State.counters["ms_per_member"] = SlopePerMember(series.Ms);
  State.counters["MB_per_member"] = SlopePerMember(series.ResidentMB);
}

struct TGroupWindow {
  bench::TInstallation Inst;
  ScriptedPrompt Prompt;
  TQuarnForm Form{Prompt, Inst.Settings()};
  std::unique_ptr<TFrameClock> Frames;
  // The member files by their number of stages, written when first asked for.
  std::map<int, std::vector<std::string>> Written;

  TGroupWindow() {
    Form.FormCreate();
    Form.setGeometry(0, 0, 1920, 1080);
    Form.show();
    Form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&Form)) std::abort();
    Frames = std::make_unique<TFrameClock>(Form.MainView());
    Frames->Settle();
  }
  // The first Count member files of members of the given stages.
  std::vector<std::string> Members(int Stages, int Count) {
    std::vector<std::string>& files = Written[Stages];
    if (files.empty()) {
      const fs::path folder = Inst.Patients / ("stages-" + std::to_string(Stages));
      fs::create_directories(folder);
      files = bench::WriteStatisticsMembers(folder, kMostMembers, Stages);
    }
    return {files.begin(), files.begin() + Count};
  }
  // A statistics file listing the first Count members of the given stages.
  std::string GroupFile(int Stages, int Count) {
    const fs::path file = Inst.Patients / ("group-" + std::to_string(Stages) + "-" + std::to_string(Count) + ".csv");
    if (!fs::exists(file)) {
      TStatistics group(file.string());
      group.AddPatients(Members(Stages, Count));
      group.WriteFile(file);
    }
    return file.string();
  }
  QTreeWidget& Tree() const { return Form.StatisticsTreeView(); }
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
  // Add Patients of the members, until its last frame.
  TFrameClock::TResult AddAll(int Stages, int Count) {
    Prompt.OpenLists = {Members(Stages, Count)};
    const TFrameClock::TResult r = Frames->Measure([&] { Trigger("StatisticsAddPatientsAction"); });
    CheckNoErrors();
    return r;
  }
  // Open of the statistics file of the members, until its last frame.
  TFrameClock::TResult Open(int Stages, int Count) {
    Prompt.OpenNames = {GroupFile(Stages, Count)};
    const TFrameClock::TResult r = Frames->Measure([&] { Trigger("StatisticsOpenAction"); });
    CheckNoErrors();
    return r;
  }
  void Click(QTreeWidgetItem* Item, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    Tree().scrollToItem(Item);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Modifiers, Tree().visualItemRect(Item).center());
  }
  // The group of the members opened anew and the mean with its first Shown members chosen in the
  // group tree (a click and a Shift-click), its frames on the screen.
  void ShowFirst(int Stages, int Count, int Shown) {
    NewGroup();
    Open(Stages, Count);
    Frames->Measure([&] { Click(Tree().topLevelItem(0)); });
    Frames->Measure([&] { Click(Tree().topLevelItem(Shown), Qt::ShiftModifier); });
    Frames->Settle();
  }
  bool HoldsMembers(int Count) { return Group() && Group()->Patients.size() == std::size_t(Count); }
};

// The CPU time of the calling thread, in milliseconds: beside the wall clock, what the main
// thread itself spent, apart from the helper threads and the waits for the rasteriser.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

TGroupWindow& Window() { return bench::WindowOf<TGroupWindow>("StatisticsWindowBench"); }

bool Ready(benchmark::State& State) { return bench::Ready(State, Window); }

void Label(benchmark::State& State) {
  State.SetLabel(std::to_string(State.range(1)) + " members of " + std::to_string(State.range(0)) + " stages");
}

// Add Patients of the files to a new group, from the command until its last frame; each
// iteration a new group, so that every member is loaded.
void BM_StatisticsWindowAddPatients(benchmark::State& state) {
  if (!Ready(state)) return;
  TGroupWindow& w = Window();
  const int stages = int(state.range(0)), count = int(state.range(1));
  w.Members(stages, count);
  TSamples samples;
  std::vector<double> resident;
  for (auto _ : state) {
    w.NewGroup();
    samples.Add(state, w.AddAll(stages, count));
    if (!w.HoldsMembers(count)) {
      state.SkipWithError("the group did not take the members");
      return;
    }
    resident.push_back(ResidentMB());
  }
  samples.Report(state);
  state.counters["resident_MB"] = bench::Median(resident);
  ReportSeries(state, "add", state.counters["median_ms"], bench::Median(resident), "parse floor");
  Label(state);
}

// Open of a statistics file listing the members, from the command until its last frame.
void BM_StatisticsWindowOpen(benchmark::State& state) {
  if (!Ready(state)) return;
  TGroupWindow& w = Window();
  const int stages = int(state.range(0)), count = int(state.range(1));
  w.GroupFile(stages, count);
  TSamples samples;
  std::vector<double> resident;
  for (auto _ : state) {
    w.NewGroup();
    samples.Add(state, w.Open(stages, count));
    if (!w.HoldsMembers(count)) {
      state.SkipWithError("the group did not take the members");
      return;
    }
    resident.push_back(ResidentMB());
  }
  samples.Report(state);
  state.counters["resident_MB"] = bench::Median(resident);
  ReportSeries(state, "open", state.counters["median_ms"], bench::Median(resident), "parse floor");
  Label(state);
}

// The floor of the opening and of Add Patients: pugixml parsing each member file into a document
// thrown away at once, the files read from the disk cache as the window reads them.
void BM_StatisticsWindowFloorParse(benchmark::State& state) {
  if (!Ready(state)) return;
  TGroupWindow& w = Window();
  const int stages = int(state.range(0)), count = int(state.range(1));
  const std::vector<std::string> files = w.Members(stages, count);
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& file : files) {
      pugi::xml_document doc;
      if (!doc.load_file(file.c_str())) {
        state.SkipWithError(("pugixml did not parse " + file).c_str());
        return;
      }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(ms / 1000.0);
    times.push_back(ms);
  }
  state.counters["median_ms"] = bench::Median(times);
  ReportSeries(state, "parse floor", bench::Median(times), NAN);
  Label(state);
}

// The floor of showing the members: the segments their texture was drawn with (the mean and all
// members shown, not timed), in its pixels, drawn by a context of its own into a framebuffer of
// the texture's size, nothing else: one array of them, blended and unsmoothed as the texture
// draws them, flushed as often, until the rasteriser is done.
class TBareDrawing {
public:
  explicit TBareDrawing(std::vector<TGLVertex> Segments, int Width, int Height) : FSegments(std::move(Segments)) {
    FContext.setFormat(TGLFrameWidget::ViewFormat());
    FSurface.setFormat(FContext.format());
    FSurface.create();
    if (!FContext.create() || !FContext.makeCurrent(&FSurface)) return;
    FFbo = std::make_unique<QOpenGLFramebufferObject>(Width, Height, QOpenGLFramebufferObject::NoAttachment,
                                                      GL_TEXTURE_2D, GL_RGBA8);
    if (!FFbo->isValid()) FFbo.reset();
  }
  ~TBareDrawing() {
    if (FContext.makeCurrent(&FSurface)) FFbo.reset();
    FContext.doneCurrent();
  }
  bool Valid() const { return FFbo != nullptr; }
  double DrawMs() {
    FContext.makeCurrent(&FSurface);
    const auto start = std::chrono::steady_clock::now();
    FFbo->bind();
    glViewport(0, 0, FFbo->width(), FFbo->height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, FFbo->width(), 0, FFbo->height(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    FContext.functions()->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1.2f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TGLVertex), &FSegments.data()->X);
    glColorPointer(4, GL_FLOAT, sizeof(TGLVertex), &FSegments.data()->R);
    const int count = int(FSegments.size()), step = 100000;
    for (int from = 0; from < count; from += step) {
      glDrawArrays(GL_LINES, from, std::min(step, count - from));
      glFlush();
    }
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    FFbo->release();
    return ms;
  }

private:
  std::vector<TGLVertex> FSegments;
  QOffscreenSurface FSurface;
  QOpenGLContext FContext;
  std::unique_ptr<QOpenGLFramebufferObject> FFbo;
};

void BM_StatisticsWindowFloorDraw(benchmark::State& state) {
  if (!Ready(state)) return;
  TGroupWindow& w = Window();
  const int stages = int(state.range(0)), count = int(state.range(1));
  w.ShowFirst(stages, count, count);
  int width = 0, height = 0;
  std::vector<TGLVertex> segments = w.Form.MainView()->Members().Segments(width, height);
  if (segments.empty()) {
    state.SkipWithError("no members' segments were drawn");
    return;
  }
  const double vertices = double(segments.size());
  TBareDrawing bare(std::move(segments), width, height);
  if (!bare.Valid()) {
    state.SkipWithError("no framebuffer for the bare drawing");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    const double ms = bare.DrawMs();
    state.SetIterationTime(ms / 1000.0);
    times.push_back(ms);
  }
  state.counters["median_ms"] = bench::Median(times);
  state.counters["segments"] = vertices / 2;
  ReportSeries(state, "draw floor", bench::Median(times), NAN);
  Label(state);
}

// A group opened anew with the mean and all members but the last shown (not timed), then a
// Ctrl-click on the last member, which joins the others: until its last frame (median_ms); then
// another, which takes it off again (leave_ms); join_cpu_ms and leave_cpu_ms the main thread's
// CPU time of each; x_floor the joining against drawing all the members' segments bare.
void BM_StatisticsWindowOneMember(benchmark::State& state) {
  if (!Ready(state)) return;
  TGroupWindow& w = Window();
  const int stages = int(state.range(0)), count = int(state.range(1));
  w.GroupFile(stages, count);
  TSamples samples;
  std::vector<double> leave, joinCpu, leaveCpu;
  const TQOGLMainView& view = *w.Form.MainView();
  const int renders = view.Caches().MembersTextureRenders, over = view.Caches().MembersDrawnOver;
  int iterations = 0;
  for (auto _ : state) {
    w.ShowFirst(stages, count, count - 1);
    QTreeWidgetItem* last = w.Tree().topLevelItem(count);
    const auto toggle = [&](std::size_t Shown) {
      w.Tree().scrollToItem(last);
      w.Frames->Settle();
      const double from = ThreadCpuMs();
      const TFrameClock::TResult r = w.Frames->Measure([&] { w.Click(last, Qt::ControlModifier); });
      const double cpu = ThreadCpuMs() - from;
      return std::pair{r, w.Group()->VisibleMembers().size() == Shown ? cpu : NAN};
    };
    const auto [joined, joinedCpu] = toggle(std::size_t(count));
    const auto [left, leftCpu] = toggle(std::size_t(count - 1));
    if (std::isnan(joinedCpu) || std::isnan(leftCpu)) {
      state.SkipWithError("the Ctrl-click did not add and take off the last member");
      return;
    }
    samples.Add(state, joined);
    joinCpu.push_back(joinedCpu);
    leave.push_back(left.LastMs);
    leaveCpu.push_back(leftCpu);
    ++iterations;
  }
  samples.Report(state);
  state.counters["leave_ms"] = bench::Median(leave);
  state.counters["join_cpu_ms"] = bench::Median(joinCpu);
  state.counters["leave_cpu_ms"] = bench::Median(leaveCpu);
  // The members' texture drawn whole and the members drawn over it, per iteration: the showing of
  // all but one draws it whole once.
  state.counters["drawn_whole"] = double(view.Caches().MembersTextureRenders - renders) / std::max(iterations, 1);
  state.counters["drawn_over"] = double(view.Caches().MembersDrawnOver - over) / std::max(iterations, 1);
  state.counters["resident_MB"] = ResidentMB();
  ReportSeries(state, "one member", state.counters["median_ms"], NAN, "draw floor");
  Label(state);
}

// A group opened anew (not timed), the mean alone chosen in the group tree (not timed), then a
// Shift-click on the last member, which chooses the mean and all members: until the frame that
// draws them, each time the first showing of the members of that group. again_ms: the same
// members hidden and shown once more; main_cpu_ms and again_cpu_ms: the main thread's CPU time of
// each (medians); resident_MB and heap_MB once they are shown.
void BM_StatisticsWindowShowMembers(benchmark::State& state) {
  if (!Ready(state)) return;
  TGroupWindow& w = Window();
  const int stages = int(state.range(0)), count = int(state.range(1));
  w.GroupFile(stages, count);
  QTreeWidget& tree = w.Tree();
  TSamples samples;
  std::vector<double> again, resident, heap, cpu, againCpu;
  for (auto _ : state) {
    w.NewGroup();
    w.Open(stages, count);
    QTreeWidgetItem* mean = tree.topLevelItem(0);
    QTreeWidgetItem* last = tree.topLevelItem(count);
    const auto show = [&] {
      w.Frames->Measure([&] { w.Click(mean); });
      tree.scrollToItem(last);
      w.Frames->Settle();
      const double from = ThreadCpuMs();
      const TFrameClock::TResult r = w.Frames->Measure([&] { w.Click(last, Qt::ShiftModifier); });
      return std::pair{r, ThreadCpuMs() - from};
    };
    const auto [first, firstCpu] = show();
    samples.Add(state, first);
    cpu.push_back(firstCpu);
    if (w.Group()->VisibleMembers().size() != std::size_t(count)) {
      state.SkipWithError("the click did not choose all members");
      return;
    }
    resident.push_back(ResidentMB());
    heap.push_back(HeapInUseMB());
    const auto [second, secondCpu] = show();
    again.push_back(second.LastMs);
    againCpu.push_back(secondCpu);
  }
  samples.Report(state);
  state.counters["again_ms"] = bench::Median(again);
  state.counters["main_cpu_ms"] = bench::Median(cpu);
  state.counters["again_cpu_ms"] = bench::Median(againCpu);
  state.counters["resident_MB"] = bench::Median(resident);
  state.counters["heap_MB"] = bench::Median(heap);
  state.counters["recordings"] = w.Form.MainView()->Caches().MemberListRecordings;
  ReportSeries(state, "show", state.counters["median_ms"], state.counters["resident_MB"], "draw floor");
  Label(state);
  if (const char* shot = std::getenv("STATISTICS_WINDOW_BENCH_SHOT")) w.Form.MainView()->grabFramebuffer().save(shot);
}

// Members of 3 and of 9 stages, 25 to 400 of them; the floors first, so that the others compare
// with them.
const bool kRegistered = [] {
  for (const auto& [name, fn] : {std::pair{"BM_StatisticsWindowFloorParse", &BM_StatisticsWindowFloorParse},
                                 std::pair{"BM_StatisticsWindowFloorDraw", &BM_StatisticsWindowFloorDraw},
                                 std::pair{"BM_StatisticsWindowAddPatients", &BM_StatisticsWindowAddPatients},
                                 std::pair{"BM_StatisticsWindowOpen", &BM_StatisticsWindowOpen},
                                 std::pair{"BM_StatisticsWindowShowMembers", &BM_StatisticsWindowShowMembers},
                                 std::pair{"BM_StatisticsWindowOneMember", &BM_StatisticsWindowOneMember}})
    for (const int stages : {3, 9})
      for (const int count : kCounts)
        benchmark::RegisterBenchmark(name, fn)
            ->Args({stages, count})
            ->Iterations(count >= 200 ? 3 : 5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
