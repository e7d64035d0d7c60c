// What the user waits for in the real main window (started as the program starts it, from an
// installation of its own, shown at 1920 x 1080) with the sample grown to 9 stages and 9
// simulations: from the command or the input event until the main view's frames are on the screen
// (swapped: the window has composed them). Every input goes through the window as the user gives
// it: its commands (open, the stage commands, the view commands, zoom), clicks and drags in the
// main view.
//
// An input may bring several frames: the first shows the change, later ones the tracings smoothed
// or redrawn once the input pauses. Each benchmark reports the first frame (first_*), the frame at
// rest (rest_*: the last one, once none has come for kQuietMs) and the frame its figure is about
// (the X-ray shown, the smoothed frame, the frame redrawn at the new scale), each as median (_ms),
// min and max over the iterations; the manual time of an iteration is that figure's. Where the
// input repaints the jaw view too, its last frame (jaw_rest) and the window's, the later of both
// views' last frames (window_rest), are reported beside them; main_cpu is the calling thread's CPU
// time until the last frame of either view, which a loaded machine disturbs least.
//
// Each runs on the patient without pictures (/0) and with pictures as a clinic stores them (/1): a
// 3000 x 2400 greyscale JPEG X-ray and a 2000 x 3000 colour JPEG photo on every stage, written
// once per run. What a frame showed is read from the view's public counters only (layer builds,
// tracings from the layer, smoothed, the current picture's texture), so the benchmark times the
// same thing however the view draws it. Run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1, pinned
// (taskset -c 6,7).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QOpenGLWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "app/editors/PropertyEditor.h"
#include "app/window/Application.h"
#include "app/window/MainWindow.h"
#include "bench/BenchFixture.h"
#include "bench/support/ClinicPictures.h"
#include "bench/support/FrameClock.h"
#include "bench/support/Installation.h"
#include "bench/support/Memory.h"
#include "bench/support/WindowApplication.h"
#include "display/interaction/DigitizerServices.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/GLObjects.h"
#include "display/views/JawView.h"
#include "display/views/MainView.h"
#include "display/views/ViewGeometry.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "tests/app/ScriptedPrompt.h"
#include "tests/app/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using bench::TClock;

using bench::kQuietMs;
// An opening decodes and draws first: its first frame may come late.
constexpr int kFirstFrameLimitMs = 30000;

using bench::HeapInUseMB;
using bench::Median;
using bench::Ms;
using bench::ResidentMB;

// CPU time of the calling thread, in ms.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class TSilentSounds : public IDigitizerSounds {
public:
  void PlaySound(std::string_view) override {}
};

// What the view tells of its last paint when a frame reaches the screen.
struct TViewState {
  int LayerBuilds = 0;
  bool FromLayer = false;
  // That layer made for another scale or turn than the frame's.
  bool Scaled = false;
  bool Smoothed = false;
  // The current picture (the X-ray, or the photo in the photo view) has its texture.
  bool PictureShown = false;
};

TViewState StateOf(const TQOGLMainView& View) {
  TViewState s;
  s.LayerBuilds = View.LayerBuilds();
  s.FromLayer = View.LastPaint().TracingsFromCache;
  s.Scaled = View.LastPaint().LayerScaled;
  s.Smoothed = View.LastPaintSmoothed();
  s.PictureShown = View.PS && View.PS->CurrentPicture && View.PS->CurrentPicture->GetTextureId() != 0;
  return s;
}

// The frames one input brought, timed from just before the input.
struct TRun {
  struct TFrame {
    double Ms = 0;
    TViewState State;
  };
  TViewState Before;
  // How long the input itself ran (a command runs to its end before anything paints).
  double InputMs = 0;
  std::vector<TFrame> Frames;
  // The jaw view's frames, since the start of the input.
  std::vector<double> JawFrames;
  // The calling thread's CPU time from the start of the input to the last frame of either view:
  // the window's own work for it, which other processes loading the machine disturb least.
  double MainCpuMs = NAN;
  // The last frame of either view: the window at rest; NaN without one.
  double WindowRestMs() const {
    if (JawFrames.empty()) return RestMs();
    return Frames.empty() ? JawFrames.back() : std::max(RestMs(), JawFrames.back());
  }
  // Since the start of the input: its first and last frame; NaN without one.
  double FirstMs() const { return Frames.empty() ? NAN : Frames.front().Ms; }
  double RestMs() const { return Frames.empty() ? NAN : Frames.back().Ms; }
  // The index of the first frame that holds the tracings drawn at its scale (replayed, or a layer
  // made for that scale, anew or kept: a zoom step that shows the old layer scaled has not redrawn
  // them); -1 when none.
  int FirstRedrawn() const {
    for (std::size_t i = 0; i < Frames.size(); ++i)
      if (Frames[i].State.LayerBuilds > Before.LayerBuilds || !Frames[i].State.FromLayer || !Frames[i].State.Scaled)
        return int(i);
    return -1;
  }
  double RedrawnMs() const {
    const int i = FirstRedrawn();
    return i < 0 ? NAN : Frames[i].Ms;
  }
  // The first smoothed frame at or after From.
  double SmoothedMs(int From = 0) const {
    for (std::size_t i = std::max(From, 0); i < Frames.size(); ++i)
      if (Frames[i].State.Smoothed) return Frames[i].Ms;
    return NAN;
  }
  // The smoothed frame of the tracings drawn anew.
  double RedrawnSmoothedMs() const {
    const int i = FirstRedrawn();
    return i < 0 ? NAN : SmoothedMs(i);
  }
  double PictureMs() const {
    for (const TFrame& f : Frames)
      if (f.State.PictureShown) return f.Ms;
    return NAN;
  }
  int LayerBuilds() const { return Frames.empty() ? 0 : Frames.back().State.LayerBuilds - Before.LayerBuilds; }
};

// The frames of the main view as the window puts them on the screen, each with what the view
// tells of its paint, and those of the jaw view beside it.
class TFrameClock {
public:
  TFrameClock(TQOGLMainView* View, QWidget* JawView) : FView(View) {
    FConnected = bench::ConnectFrames(View, [this] {
      FFrames.push_back({Ms(TClock::now() - FStart), StateOf(*FView)});
      FLastCpuMs = ThreadCpuMs();
      if (FOnFrame) FOnFrame();
    });
    FConnected = FConnected && bench::ConnectFrames(JawView, [this] {
      FJawFrames.push_back(Ms(TClock::now() - FStart));
      FLastCpuMs = ThreadCpuMs();
      if (FOnFrame) FOnFrame();
    });
  }
  bool Connected() const { return FConnected; }

  // Runs the event loop until the frames Input brings have stopped coming; FirstLimitMs is how
  // long it waits for the first.
  TRun Measure(const std::function<void()>& Input, int FirstLimitMs = kFirstFrameLimitMs) {
    FFrames.clear();
    FJawFrames.clear();
    TRun run;
    run.Before = StateOf(*FView);
    const double cpu = ThreadCpuMs();
    FLastCpuMs = NAN;
    FStart = TClock::now();
    Input();
    run.InputMs = Ms(TClock::now() - FStart);
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    FOnFrame = [&] { quiet.start(kQuietMs); };
    quiet.start(FFrames.empty() && FJawFrames.empty() ? FirstLimitMs : kQuietMs);
    loop.exec();
    FOnFrame = nullptr;
    run.Frames = std::move(FFrames);
    run.JawFrames = std::move(FJawFrames);
    run.MainCpuMs = FLastCpuMs - cpu;
    FFrames.clear();
    FJawFrames.clear();
    return run;
  }
  // Lets whatever is pending paint.
  void Settle() { Measure([] {}, kQuietMs); }

private:
  TQOGLMainView* FView;
  TClock::time_point FStart;
  std::vector<TRun::TFrame> FFrames;
  std::vector<double> FJawFrames;
  double FLastCpuMs = NAN;
  std::function<void()> FOnFrame;
  bool FConnected = false;
};

// The figures of one benchmark, each as median, min and max over the iterations.
class TFigures {
public:
  // Value in ms; NaN (the frame never came) fails the benchmark: it would time something else.
  bool Add(benchmark::State& State, const std::string& Name, double Value) {
    if (std::isnan(Value)) {
      State.SkipWithError(("no frame for " + Name).c_str());
      return false;
    }
    FValues[Name].push_back(Value);
    return true;
  }
  // The first and the rest frame, and the figure the iteration is timed by; where the jaw view
  // painted as well, its last frame (jaw_rest) and the window's (window_rest: either view's last).
  bool AddRun(benchmark::State& State, const TRun& Run, const std::string& Figure = "", double Value = NAN) {
    if (!Add(State, "first", Run.FirstMs()) || !Add(State, "rest", Run.RestMs())) return false;
    if (!Run.JawFrames.empty() && (!Add(State, "jaw_rest", Run.JawFrames.back()) ||
                                   !Add(State, "window_rest", Run.WindowRestMs())))
      return false;
    if (!Add(State, "main_cpu", Run.MainCpuMs)) return false;
    FValues["frames"].push_back(double(Run.Frames.size()));
    if (!Figure.empty() && !Add(State, Figure, Value)) return false;
    State.SetIterationTime((Figure.empty() ? Run.RestMs() : Value) / 1000.0);
    return true;
  }
  void Count(const std::string& Name, double Value) { FCounts[Name].push_back(Value); }
  double MedianOf(const std::string& Name) const {
    const auto it = FValues.find(Name);
    return it == FValues.end() ? NAN : Median(it->second);
  }
  void Report(benchmark::State& State) const {
    for (const auto& [name, values] : FValues) {
      if (values.empty()) continue;
      if (name == "frames") {
        State.counters["frames"] = Median(values);
        continue;
      }
      State.counters[name + "_ms"] = Median(values);
      State.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
      State.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
    }
    for (const auto& [name, values] : FCounts)
      if (!values.empty()) State.counters[name] = Median(values);
  }

private:
  std::map<std::string, std::vector<double>> FValues, FCounts;
};

using bench::TInstallation;

// The grown patient as a file; with Pictures every stage's lateral analysis has a clinic's X-ray
// and photo of its own.
fs::path WritePatient(const TInstallation& Inst, bool Pictures) {
  const fs::path file = Inst.Patients / (Pictures ? "grown-pictures.q4xd" : "grown.q4xd");
  if (!Pictures) {
    WriteText(file, bench::RecomputedText(1));
    return file;
  }
  TXMLDocument doc;
  doc.LoadFromString(bench::RecomputedText(1));
  IXMLPatient patient = GetPatient(doc);
  bench::AddClinicPictures(patient, Inst.Xray, Inst.Photo);
  WriteXmlFile(file, patient);
  return file;
}

struct TBenchWindow {
  TInstallation Inst;
  ScriptedPrompt Prompt;
  TSilentSounds Sounds;
  // Written on first use: a first opening's child opens its parent's.
  fs::path Grown, GrownWithPictures;
  fs::path Current;
  TClock::time_point Started = TClock::now();
  TQuarnForm Form{Prompt, Inst.Settings()};
  // From making the window until it and its views' first frames are on the screen, no patient open.
  double StartupMs = 0;
  std::unique_ptr<TFrameClock> Frames;

  TBenchWindow() {
    Form.FormCreate();
    Form.Context().PS->Sounds = &Sounds;
    Form.setGeometry(0, 0, 1920, 1080);
    Form.show();
    Form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&Form)) std::abort();
    Frames = std::make_unique<TFrameClock>(Form.MainView(), Form.JawView());
    const TClock::time_point settling = TClock::now();
    const TRun first = Frames->Measure([] {});
    StartupMs = Ms(settling - Started) + (first.Frames.empty() ? 0 : first.RestMs());
  }
  TQOGLMainView* View() const { return Form.MainView(); }
  TPatientSelector& PS() const { return *Form.Context().PS; }
  const fs::path& File(bool Pictures) {
    fs::path& file = Pictures ? GrownWithPictures : Grown;
    if (file.empty()) file = WritePatient(Inst, Pictures);
    return file;
  }
  // Opens File through the open command and waits until its frames are on the screen.
  TRun Open(const fs::path& File) {
    Current = File;
    Prompt.OpenNames.push_back(File.string());
    const TRun r = Frames->Measure([&] { Trigger("FileOpenAction"); });
    if (!Prompt.Errors.empty()) {
      std::fprintf(stderr, "WindowBench: %s\n", Prompt.Errors.front().c_str());
      std::abort();
    }
    return r;
  }
  // The patient with or without pictures open, every stage and simulation shown (through their
  // commands, as the user shows them), stage 1 current in the lateral X-ray view.
  void Use(bool Pictures) {
    if (Current != File(Pictures)) Open(File(Pictures));
    if (PS().ImageView != EImageView::IVXray) Trigger("ViewXrayAction");
    if (PS().AnalysisView != EAnalysisView::AVLateral) Trigger("ViewLateralAction");
    IXMLPatient patient = Form.Context().Patient();
    for (int no = 1; no <= 9; ++no) {
      if (IXMLSimulation sim = patient->GetSimulationByNo(no); sim && !sim->Visible()) Trigger("Simulation" + std::to_string(no) + "Action");
      if (IXMLStage stage = patient->GetStageByNo(no); stage && !stage->Visible()) Trigger("Stage" + std::to_string(no) + "Action");
    }
    Trigger("ForceStage1Action");
    Frames->Settle();
  }
  void Trigger(const std::string& Name) {
    QAction* action = Form.Action(Name);
    if (!action) {
      std::fprintf(stderr, "WindowBench: no command %s\n", Name.c_str());
      std::abort();
    }
    action->trigger();
  }
  // The data sets shown now.
  int Shown() const {
    IXMLPatient patient = Form.Context().Patient();
    if (!patient) return 0;
    int shown = 0;
    for (int no = 1; no <= 9; ++no) {
      if (IXMLStage s = patient->GetStageByNo(no); s && s->Visible()) ++shown;
      if (IXMLSimulation s = patient->GetSimulationByNo(no); s && s->Visible()) ++shown;
    }
    return shown;
  }
  QPoint Centre() const { return QPoint(View()->width() / 2, View()->height() / 2); }
};

TBenchWindow& Window() { return bench::WindowOf<TBenchWindow>("WindowBench"); }

bool Ready(benchmark::State& State) { return bench::Ready(State, Window); }

void Label(benchmark::State& State, const char* What = nullptr) {
  std::string label = State.range(0) ? "9 x 9, JPEG X-ray and photo on every stage" : "9 x 9, no pictures";
  if (What) label += std::string(", ") + What;
  State.SetLabel(label);
}

// Clicks the row of Node in the data-set editor, as the user chooses a row.
bool ClickRow(TQuarnForm& Form, const IXMLNode& Node) {
  TValueListEditorExt& editor = Form.DataSetEditor();
  const int row = editor.Rows().FindNode(Node);
  if (row < 0) return false;
  editor.scrollTo(editor.model()->index(row, 0));
  const QRect rect = editor.visualRect(editor.model()->index(row, 0));
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.right() - 20, rect.center().y()));
  return editor.CurrentRow() == row;
}

// The start of the window, once per process: the time of its making, showing and first frames,
// no patient open (start-up from exec with a patient is StartupBench's).
void BM_WindowStartup(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) state.SetIterationTime(Window().StartupMs / 1000.0);
  state.counters["startup_ms"] = Window().StartupMs;
}

// How many openings BM_WindowOpen makes: 40, or QUARN_BENCH_OPENS (at least 2) for a shorter run
// where an opening takes seconds.
int Openings() {
  const char* text = std::getenv("QUARN_BENCH_OPENS");
  return text ? std::max(2, std::atoi(text)) : 40;
}

// The medians of the opening without pictures, for the picture patient's comparison.
struct TOpenFigures {
  double FirstMs = NAN, HeapMB = NAN, ResidentMB = NAN;
};
TOpenFigures& OpenedWithoutPictures() {
  static TOpenFigures figures;
  return figures;
}

// First, so that no other benchmark's paints are in its figures: the patient file opened 40 times
// through the open command, each iteration one opening until its frames are on the screen; the
// first of them apart (opening_1_*), the figures over the later ones (xray_ms:
// the first frame with the current stage's X-ray; paint_ms: from the end of the command, which
// reads the file, to the first frame). The heap in use and the resident set after each
// opening (median), and after the 2nd and the last with the OpenGL objects alive (heap_growth_%:
// the last against the 2nd); the picture patient's against the one without pictures
// (x_time: its first frame in times that one's; more_heap_MB, more_rss_MB).
void BM_WindowOpen(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  const bool pictures = state.range(0);
  const fs::path& file = w.File(pictures);
  Label(state);
  TFigures figures;
  int opened = 0;
  for (auto _ : state) {
    const TRun run = w.Open(file);
    if (opened == 0) {
      // The run's first opening of this file decodes its pictures and builds its lists anew: it is
      // reported apart (opening_1_*), the figures are the later openings'. The first opening in a
      // process of its own is BM_WindowFirstOpen's.
      state.counters["opening_1_first_ms"] = run.FirstMs();
      state.counters["opening_1_rest_ms"] = run.RestMs();
      if (pictures) state.counters["opening_1_xray_ms"] = run.PictureMs();
      state.SetIterationTime(run.FirstMs() / 1000.0);
    } else if (!figures.AddRun(state, run) || !figures.Add(state, "paint", run.FirstMs() - run.InputMs) ||
               (pictures && !figures.Add(state, "xray", run.PictureMs()))) {
      break;
    } else {
      state.SetIterationTime(run.FirstMs() / 1000.0);
    }
    const double heap = HeapInUseMB(), rss = ResidentMB();
    figures.Count("heap_MB", heap);
    figures.Count("rss_MB", rss);
    if (++opened == 2 || opened == Openings()) {
      const std::string at = std::to_string(opened);
      const TGLObjectCounts live = LiveGLObjects();
      state.counters["rss_" + at + "_MB"] = rss;
      state.counters["heap_" + at + "_MB"] = heap;
      state.counters["lists_" + at] = live.Lists;
      state.counters["textures_" + at] = live.Textures;
    }
  }
  figures.Count("shown", w.Shown());
  figures.Report(state);
  if (const std::string last = std::to_string(Openings()); opened == Openings()) {
    state.counters["heap_growth_%"] = 100.0 * (state.counters["heap_" + last + "_MB"] / state.counters["heap_2_MB"] - 1.0);
    state.counters["rss_growth_%"] = 100.0 * (state.counters["rss_" + last + "_MB"] / state.counters["rss_2_MB"] - 1.0);
  }
  TOpenFigures& plain = OpenedWithoutPictures();
  if (!pictures) {
    plain = {figures.MedianOf("first"), double(state.counters["heap_MB"]), double(state.counters["rss_MB"])};
  } else if (!std::isnan(plain.FirstMs)) {
    state.counters["x_time"] = figures.MedianOf("first") / plain.FirstMs;
    state.counters["more_heap_MB"] = state.counters["heap_MB"] - plain.HeapMB;
    state.counters["more_rss_MB"] = state.counters["rss_MB"] - plain.ResidentMB;
  }
}

// The current stage switched between 1 and 2 by turns through the stage commands, every data set
// shown: until the frame that shows the new stage's picture (xray_ms; in the photo view, /1/1,
// photo_ms: its photo over its X-ray).
void BM_WindowStageSwitch(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  const bool pictures = state.range(0), photo = state.range(1);
  w.Use(pictures);
  if (photo) {
    w.Trigger("ViewPhotoAction");
    w.Frames->Settle();
  }
  Label(state, photo ? "photo view" : "X-ray view");
  const std::string figure = pictures ? (photo ? "photo" : "xray") : "";
  TFigures figures;
  int step = 0;
  for (auto _ : state) {
    const int to = ++step % 2 ? 2 : 1;
    const TRun run = w.Frames->Measure([&] { w.Trigger("ForceStage" + std::to_string(to) + "Action"); });
    if (w.Form.Context().Patient()->Stages()->Current() != w.Form.Context().Patient()->GetStageByNo(to)) {
      state.SkipWithError("the stage command did not make the stage current");
      break;
    }
    if (!figures.AddRun(state, run, figure, pictures ? run.PictureMs() : NAN)) break;
  }
  figures.Report(state);
  w.Trigger("ForceStage1Action");
  if (photo) w.Trigger("ViewXrayAction");
  w.Frames->Settle();
}

// The landmark n of stage 1 chosen in the data-set editor, then each iteration a click a few
// pixels beside it (to and fro), which moves it there: its first frame (first; a draft where the
// layer is replayed whole) and its smoothed frame (smoothed_ms); layer_patches and layer_builds,
// how many times a click replayed the layer only where the edit draws otherwise, and whole.
void BM_WindowFixerClick(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state);
  TQuarnForm& form = w.Form;
  IXMLPointData lateral = form.Context().Patient()->GetStageByNo(1)->Lateral();
  IXMLPoint n = lateral->GetValidPoint("n");
  form.DataSetEditor().ExpandNode(lateral->Points());
  if (!n || !ClickRow(form, n) || form.Groups().Digitize().FixerPointName() != "n" ||
      !QTest::qWaitFor([&] { return w.PS().ModeView == EModeView::MVFixer; }, 3000)) {
    state.SkipWithError("the fixer of n did not start");
    return;
  }
  w.Frames->Settle();
  const TPoint2 at = w.View()->Geometry().WorldToScreen({n->GetX(), n->GetY()});
  TFigures figures;
  int step = 0;
  for (auto _ : state) {
    const QPoint click(int(at.X) + ((++step % 2) ? 3 : -3), int(at.Y));
    const double before = n->GetX();
    const int patches = w.View()->Caches().LayerPatches;
    const TRun run = w.Frames->Measure([&] { QTest::mouseClick(w.View(), Qt::LeftButton, Qt::NoModifier, click); });
    if (n->GetX() == before) {
      state.SkipWithError("the click did not move the landmark");
      break;
    }
    if (!figures.AddRun(state, run, "smoothed", run.SmoothedMs())) break;
    figures.Count("layer_patches", w.View()->Caches().LayerPatches - patches);
    figures.Count("layer_builds", run.LayerBuilds());
  }
  figures.Report(state);
  form.Groups().Digitize().LeaveFixerMode();
  w.Frames->Settle();
}

// A zoom step through the zoom commands, in and out by turns: the first frame (the old layer
// scaled, where the view shows that first), the first frame with the tracings drawn anew at the
// new scale (redrawn_ms) and that smoothed (smoothed_ms); scaled_first, how many of the first
// frames showed the old layer scaled.
void BM_WindowZoomStep(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state);
  TFigures figures;
  int step = 0, scaled = 0, runs = 0;
  for (auto _ : state) {
    const double zoom = w.View()->World().ZoomRatio;
    const TRun run = w.Frames->Measure([&] { w.Trigger((++step % 2) ? "ViewZoomInAction" : "ViewZoomOutAction"); });
    if (w.View()->World().ZoomRatio == zoom) {
      state.SkipWithError("the zoom command did not change the scale");
      break;
    }
    if (!figures.AddRun(state, run, "smoothed", run.RedrawnSmoothedMs()) || !figures.Add(state, "redrawn", run.RedrawnMs())) break;
    ++runs;
    if (run.FirstRedrawn() > 0) ++scaled;
  }
  figures.Count("scaled_first", scaled);
  figures.Report(state);
}

// A pan: Ctrl and the left button pressed in the view (not timed), one move, and the release,
// to and fro by turns. The move stays inside the layer's margins (/x/0: a quarter of the view's
// width) or goes past them (/x/1: 60 % of it, past the half a view they hold): first_ms is the
// move's frame, rest_ms and smoothed_ms the release's frames at rest from the release;
// layer_builds, the layers the move made; move_cpu the window's CPU time for the move's frame.
void BM_WindowPan(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  const bool far = state.range(1);
  Label(state, far ? "past the layer's margins" : "inside the layer's margins");
  const int reach = int(w.View()->width() * (far ? 0.6 : 0.25));
  const QPoint left = w.Centre() - QPoint(reach / 2, 0), right = left + QPoint(reach, 0);
  TFigures figures;
  int step = 0;
  for (auto _ : state) {
    const bool forth = ++step % 2;
    const QPoint from = forth ? left : right, to = forth ? right : left;
    QTest::mousePress(w.View(), Qt::LeftButton, Qt::ControlModifier, from);
    w.Frames->Settle();
    const double x = w.View()->World().TranslationX;
    const TRun move = w.Frames->Measure([&] { QTest::mouseMove(w.View(), to); });
    const TRun release = w.Frames->Measure([&] { QTest::mouseRelease(w.View(), Qt::LeftButton, Qt::ControlModifier, to); });
    if (w.View()->World().TranslationX == x) {
      state.SkipWithError("the drag did not pan the view");
      break;
    }
    if (!figures.Add(state, "first", move.FirstMs()) || !figures.Add(state, "rest", release.RestMs()) ||
        !figures.Add(state, "smoothed", release.SmoothedMs()) || !figures.Add(state, "move_cpu", move.MainCpuMs))
      break;
    figures.Count("layer_builds", move.LayerBuilds());
    state.SetIterationTime(move.FirstMs() / 1000.0);
  }
  figures.Report(state);
}

// A full repaint through a command, every list rebuilt: the analysis shown changed through the
// view commands, lateral to frontal and back (an iteration is the pair; its figure the way back
// to the lateral tracings of all 18 data sets, back_ms; to_frontal_ms the way there: one stage has
// a frontal analysis). layer_builds: the median of the tracing layers the way back replayed (0
// where the frame came from the layer kept of the lateral frame before).
void BM_WindowAnalysisChange(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state, "lateral - frontal - lateral");
  TFigures figures;
  for (auto _ : state) {
    const TRun there = w.Frames->Measure([&] { w.Trigger("ViewFrontalAction"); });
    const bool frontal = w.PS().AnalysisView == EAnalysisView::AVFrontal;
    const TRun back = w.Frames->Measure([&] { w.Trigger("ViewLateralAction"); });
    if (!frontal || w.PS().AnalysisView != EAnalysisView::AVLateral) {
      state.SkipWithError("the view commands did not change the analysis");
      break;
    }
    if (!figures.Add(state, "to_frontal", there.RestMs()) || !figures.AddRun(state, back, "smoothed", back.SmoothedMs()))
      break;
    figures.Count("layer_builds", back.LayerBuilds());
  }
  figures.Count("shown", w.Shown());
  figures.Report(state);
}

// A data set hidden and shown again through its command (stage 9's, as the user clicks it in the
// tool bar; shown, it becomes current, hidden, stage 1 takes its place): the iteration is the
// pair, timed by the showing (first, rest, smoothed as there); hide_ms the hiding's frame at rest;
// layer_builds the median of the tracing layers the showing replayed (0: its kept layer drawn).
void BM_WindowDataSetToggle(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state, "stage 9 hidden and shown");
  IXMLStage stage9 = w.Form.Context().Patient()->GetStageByNo(9);
  TFigures figures;
  for (auto _ : state) {
    const TRun hide = w.Frames->Measure([&] { w.Trigger("Stage9Action"); });
    const bool hidden = !stage9->Visible();
    const TRun show = w.Frames->Measure([&] { w.Trigger("Stage9Action"); });
    if (!hidden || !stage9->Visible()) {
      state.SkipWithError("the stage command did not hide and show the stage");
      break;
    }
    if (!figures.Add(state, "hide", hide.RestMs()) || !figures.AddRun(state, show, "smoothed", show.SmoothedMs())) break;
    figures.Count("layer_builds", show.LayerBuilds());
  }
  figures.Report(state);
  w.Trigger("ForceStage1Action");
  w.Frames->Settle();
}

// ------------------------------------------------------------ where the user goes somewhere new

// A stage not shown since the patient was opened: stages 3, 4, ..., 9 and 1 made current in turn
// through the stage commands, each an iteration (xray_ms: the frame with its X-ray); before each
// round the patient is opened again (not timed), so that nothing is kept from the last round but
// what the view prepares while idle after the opening (layers_prepared: how many layers it has
// drawn so since it was made).
void BM_WindowStageFirstVisit(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  const bool pictures = state.range(0);
  Label(state, "stages 3 .. 9, 1 in turn, each the first time");
  static constexpr int kRound[] = {3, 4, 5, 6, 7, 8, 9, 1};
  TFigures figures;
  std::size_t step = 0;
  for (auto _ : state) {
    if (step % std::size(kRound) == 0) {
      w.Current.clear();
      w.Use(pictures);
    }
    const int to = kRound[step++ % std::size(kRound)];
    const TRun run = w.Frames->Measure([&] { w.Trigger("ForceStage" + std::to_string(to) + "Action"); });
    if (w.Form.Context().Patient()->Stages()->Current() != w.Form.Context().Patient()->GetStageByNo(to)) {
      state.SkipWithError("the stage command did not make the stage current");
      break;
    }
    if (!figures.AddRun(state, run, pictures ? "xray" : "", pictures ? run.PictureMs() : NAN)) break;
    figures.Count("layer_builds", run.LayerBuilds());
    figures.Count("layers_prepared", w.View()->Caches().LayersPrepared);
  }
  figures.Report(state);
  w.Trigger("ForceStage1Action");
  w.Frames->Settle();
}

// Three zoom steps in one way, each an iteration timed to its frame at rest at the new scale
// (smoothed_ms as in BM_WindowZoomStep); after every third the view is zoomed back and the patient
// opened again (not timed), so that no layer is kept of the scales the next round goes through.
void BM_WindowZoomOneWay(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state, "three zoom steps in");
  TFigures figures;
  int step = 0;
  for (auto _ : state) {
    const double zoom = w.View()->World().ZoomRatio;
    const TRun run = w.Frames->Measure([&] { w.Trigger("ViewZoomInAction"); });
    if (w.View()->World().ZoomRatio == zoom) {
      state.SkipWithError("the zoom command did not change the scale");
      break;
    }
    if (!figures.AddRun(state, run, "smoothed", run.RedrawnSmoothedMs())) break;
    if (++step % 3 == 0) {
      for (int i = 0; i < 3; ++i) w.Trigger("ViewZoomOutAction");
      w.Current.clear();
      w.Use(state.range(0));
    }
  }
  figures.Report(state);
  for (int i = 0; i < step % 3; ++i) w.Trigger("ViewZoomOutAction");
  w.Frames->Settle();
}

// A third analysis: from the lateral tracings to the frontal (not timed), then the lower arch
// (lower_arch_*: its frames) and back to the lateral, the iteration's figures; with the frontal
// in between, the lateral's layer is not the one kept last.
void BM_WindowThirdAnalysis(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state, "lateral - frontal - lower arch - lateral");
  TFigures figures;
  for (auto _ : state) {
    w.Trigger("ViewFrontalAction");
    w.Frames->Settle();
    const TRun arch = w.Frames->Measure([&] { w.Trigger("ViewLowerArchAction"); });
    const bool lower = w.PS().AnalysisView == EAnalysisView::AVLowerArch;
    const TRun back = w.Frames->Measure([&] { w.Trigger("ViewLateralAction"); });
    if (!lower || w.PS().AnalysisView != EAnalysisView::AVLateral) {
      state.SkipWithError("the view commands did not change the analysis");
      break;
    }
    if (!figures.Add(state, "lower_arch_first", arch.FirstMs()) || !figures.Add(state, "lower_arch_rest", arch.RestMs()) ||
        !figures.AddRun(state, back, "smoothed", back.SmoothedMs()))
      break;
    figures.Count("layer_builds", back.LayerBuilds());
  }
  figures.Report(state);
}

// Undo of a change of sex: the sex changed in the main-data editor (not timed), then the Undo
// command, which recomputes every stage's norms and ages and redraws what they change.
void BM_WindowUndoSex(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state, "undo of a change of sex");
  TValueListEditorExt& maindata = w.Form.MaindataEditor();
  const auto sexShown = [&] { return maindata.Rows().Row(maindata.Rows().FindKey("Sex")).Value; };
  TFigures figures;
  for (auto _ : state) {
    const std::string sex = sexShown();
    if (!maindata.Rows().Commit(maindata.Rows().FindKey("Sex"), sex == "Male" ? "Female" : "Male").Changed) {
      state.SkipWithError("the main-data editor did not change the sex");
      break;
    }
    w.Frames->Settle();
    const TRun run = w.Frames->Measure([&] { w.Trigger("EditUndoAction"); });
    if (sexShown() != sex) {
      state.SkipWithError("Undo did not bring the sex back");
      break;
    }
    if (!figures.AddRun(state, run)) break;
  }
  figures.Report(state);
}

// ---------------------------------------------------------------- the first opening in a process

// A child of this benchmark opens one file once in a window of its own, as the user's first File >
// Open after the start: nothing decoded yet, no lists kept, the code not warm. The parent passes the
// report pipe's writing end in kFirstOpenReport and the file as the child's one argument.
constexpr const char* kFirstOpenReport = "QUARN_WINDOW_BENCH_FIRST_OPEN";
constexpr int kFirstOpenRuns = 5;

// The child: writes "first rest xray paint cpu frames" (ms; xray -1 without a picture) or
// "error <text>" to the pipe.
int RunFirstOpenChild(const char* File, int Report) {
  const auto report = [Report](const std::string& text) {
    const std::string line = text + "\n";
    if (write(Report, line.data(), line.size()) != ssize_t(line.size())) std::perror("WindowBench");
    close(Report);
  };
  TBenchWindow& w = Window();
  if (!w.Frames->Connected()) {
    report("error the main view reports no frames");
    return 1;
  }
  const TRun run = w.Open(File);
  if (run.Frames.empty()) {
    report("error the opening showed no frame");
    return 1;
  }
  const double xray = run.PictureMs();
  char line[256];
  std::snprintf(line, sizeof line, "%f %f %f %f %f %d", run.FirstMs(), run.RestMs(), std::isnan(xray) ? -1.0 : xray,
                run.FirstMs() - run.InputMs, run.MainCpuMs, int(run.Frames.size()));
  report(line);
  return 0;
}

// The first File > Open in a process, each iteration a new process (its start not timed): the
// first frame (first_*, the iteration time), the frame at rest (rest_*), the first frame with
// the X-ray (xray_*), from the end of the command to the first frame (paint_*), and the window's
// CPU time (main_cpu_*); /1 against /0 (x_time: the first frames' medians).
void BM_WindowFirstOpen(benchmark::State& state) {
  if (!Ready(state)) return;
  const bool pictures = state.range(0);
  const std::string file = Window().File(pictures).string();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  Label(state, "the first opening in a process");
  std::map<std::string, std::vector<double>> figures;
  for (auto _ : state) {
    int channel[2];
    if (pipe(channel) != 0) {
      state.SkipWithError(std::strerror(errno));
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      setenv(kFirstOpenReport, std::to_string(channel[1]).c_str(), 1);
      const char* const args[] = {self.c_str(), file.c_str(), nullptr};
      execv(self.c_str(), const_cast<char* const*>(args));
      _exit(127);
    }
    close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; child > 0 && (n = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    close(channel[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    double first = 0, rest = 0, xray = 0, paint = 0, cpu = 0;
    int frames = 0;
    if (std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf %d", &first, &rest, &xray, &paint, &cpu, &frames) != 6) {
      state.SkipWithError(text.rfind("error ", 0) == 0 ? text.substr(6).c_str() : "no report from the child");
      return;
    }
    state.SetIterationTime(first / 1000.0);
    figures["first"].push_back(first);
    figures["rest"].push_back(rest);
    if (xray >= 0) figures["xray"].push_back(xray);
    figures["paint"].push_back(paint);
    figures["main_cpu"].push_back(cpu);
    figures["frames"].push_back(frames);
  }
  for (const auto& [name, values] : figures) {
    if (name == "frames") {
      state.counters["frames"] = Median(values);
      continue;
    }
    state.counters[name + "_ms"] = Median(values);
    state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
    state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
  }
  static double plainFirst = NAN;
  if (!pictures) plainFirst = Median(figures["first"]);
  else if (!std::isnan(plainFirst)) state.counters["x_time"] = Median(figures["first"]) / plainFirst;
}

// The picture patient's cases first, straight after its openings, so that it is opened once: an
// opening of it takes seconds today.
const bool kRegistered = [] {
  using benchmark::RegisterBenchmark;
  const auto timed = [](benchmark::internal::Benchmark* B, int Iterations) {
    B->Iterations(Iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  timed(RegisterBenchmark("BM_WindowStartup", BM_WindowStartup), 1);
  timed(RegisterBenchmark("BM_WindowOpen", BM_WindowOpen)->Arg(0)->Arg(1), Openings());
  timed(RegisterBenchmark("BM_WindowFirstOpen", BM_WindowFirstOpen)->Arg(0)->Arg(1), kFirstOpenRuns);
  for (const int pictures : {1, 0}) {
    auto* stages = RegisterBenchmark("BM_WindowStageSwitch", BM_WindowStageSwitch)->Args({pictures, 0});
    if (pictures) stages->Args({pictures, 1});
    timed(stages, 20);
    timed(RegisterBenchmark("BM_WindowFixerClick", BM_WindowFixerClick)->Arg(pictures), 20);
    timed(RegisterBenchmark("BM_WindowZoomStep", BM_WindowZoomStep)->Arg(pictures), 20);
    timed(RegisterBenchmark("BM_WindowPan", BM_WindowPan)->Args({pictures, 0})->Args({pictures, 1}), 10);
    timed(RegisterBenchmark("BM_WindowAnalysisChange", BM_WindowAnalysisChange)->Arg(pictures), 10);
    timed(RegisterBenchmark("BM_WindowDataSetToggle", BM_WindowDataSetToggle)->Arg(pictures), 10);
    timed(RegisterBenchmark("BM_WindowStageFirstVisit", BM_WindowStageFirstVisit)->Arg(pictures), 16);
    timed(RegisterBenchmark("BM_WindowZoomOneWay", BM_WindowZoomOneWay)->Arg(pictures), 12);
    timed(RegisterBenchmark("BM_WindowThirdAnalysis", BM_WindowThirdAnalysis)->Arg(pictures), 10);
    timed(RegisterBenchmark("BM_WindowUndoSex", BM_WindowUndoSex)->Arg(pictures), 10);
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  if (const char* report = std::getenv(kFirstOpenReport)) {
    const int fd = std::atoi(report);
    unsetenv(kFirstOpenReport);
    return argc > 1 ? RunFirstOpenChild(argv[1], fd) : 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
