// What the user waits for in the real main window (started as the program starts it, from an
// installation of its own, shown at 1920 x 1080) with the sample grown to 9 stages and 9
// simulations, all visible: from the input event until the main view's frame is on the screen
// (its frameSwapped: the window has composed it). A fixer click on a landmark (its row chosen in
// the data-set editor, then clicks in the main view), a pan move and a zoom step, a full repaint,
// and the resident memory after 2 and after 40 openings of one patient file.
//
// An input may bring several frames (the click's own, the tracings smoothed once the clicks
// pause, as after a zoom step): the time is until the last of them, once no further frame has come
// for kQuietMs; first_ms is the first frame, the one that shows the change, frames how many came. Times are medians of the iterations (median_ms beside the mean
// that Google Benchmark reports as Time). Each is measured on the patient without pictures (/0)
// and with an X-ray on every stage (/1), the current stage's drawn under its tracings; the openings
// so that picture textures are among what is released. Run under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <malloc.h>
#include <unistd.h>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QColor>
#include <QImage>
#include <QOpenGLWidget>
#include <QOpenGLWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/editors/PropertyEditor.h"
#include "app/window/Application.h"
#include "app/window/MainWindow.h"
#include "bench/BenchFixture.h"
#include "display/interaction/DigitizerServices.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/GLObjects.h"
#include "display/views/MainView.h"
#include "display/views/ViewGeometry.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "tests/app/ScriptedPrompt.h"
#include "tests/app/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int kQuietMs = 150;
constexpr int kFirstFrameLimitMs = 5000;

double Ms(TClock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const std::size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

double ResidentMB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What the allocator has handed out and not had back: with the resident set it tells memory held
// from memory freed but kept by the allocator.
double HeapInUseMB() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

class TSilentSounds : public IDigitizerSounds {
public:
  void PlaySound(std::string_view) override {}
};

// The frames of the main view as the window puts them on the screen: a QOpenGLWidget's
// frameSwapped, the view's own when it swaps them in a native window of its own, or that of a
// QOpenGLWindow (in a window container) lying in the view.
class TFrameClock {
public:
  struct TResult {
    int Frames = 0;
    double FirstMs = 0, LastMs = 0;
  };

  explicit TFrameClock(QWidget* View) {
    const auto frame = [this] {
      FFrames.push_back(TClock::now());
      if (FOnFrame) FOnFrame();
    };
    if (auto* widget = qobject_cast<QOpenGLWidget*>(View)) {
      QObject::connect(widget, &QOpenGLWidget::frameSwapped, frame);
      FConnected = true;
      return;
    }
    // The view swapping its frames in a native window of its own.
    if (auto* view = dynamic_cast<TQOGLComponent*>(View)) {
      view->OnFrameSwapped = frame;
      FConnected = true;
      return;
    }
    // A native window inside the view: the QOpenGLWindow whose middle lies in the view.
    const QRect area(View->mapToGlobal(QPoint(0, 0)), View->size());
    for (QWindow* window : QGuiApplication::allWindows())
      if (auto* gl = qobject_cast<QOpenGLWindow*>(window))
        if (area.contains(gl->mapToGlobal(QPoint(gl->width() / 2, gl->height() / 2)))) {
          QObject::connect(gl, &QOpenGLWindow::frameSwapped, frame);
          FConnected = true;
          return;
        }
  }
  bool Connected() const { return FConnected; }

  // Runs the event loop until the frames Input brings have stopped coming; the times from just
  // before Input.
  TResult Measure(const std::function<void()>& Input) {
    FFrames.clear();
    const TClock::time_point start = TClock::now();
    Input();
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    FOnFrame = [&] { quiet.start(kQuietMs); };
    quiet.start(FFrames.empty() ? kFirstFrameLimitMs : kQuietMs);
    loop.exec();
    FOnFrame = nullptr;
    TResult r;
    r.Frames = int(FFrames.size());
    if (!FFrames.empty()) {
      r.FirstMs = Ms(FFrames.front() - start);
      r.LastMs = Ms(FFrames.back() - start);
    }
    return r;
  }
  // Lets whatever is pending paint.
  void Settle() {
    Measure([] {});
  }

private:
  std::vector<TClock::time_point> FFrames;
  std::function<void()> FOnFrame;
  bool FConnected = false;
};

// The figures of one benchmark: the manual time of each iteration, medians as counters.
class TSamples {
public:
  void Add(benchmark::State& State, const TFrameClock::TResult& R) {
    State.SetIterationTime(R.LastMs / 1000.0);
    FLast.push_back(R.LastMs);
    FFirst.push_back(R.FirstMs);
    FFrames.push_back(R.Frames);
  }
  void Report(benchmark::State& State) const {
    State.counters["median_ms"] = Median(FLast);
    State.counters["first_ms"] = Median(FFirst);
    State.counters["frames"] = Median(FFrames);
  }

private:
  std::vector<double> FLast, FFirst, FFrames;
};

// An installation whose settings point its data folders below its own root, as the tests' own.
struct TInstallation {
  TempFolder Root;
  fs::path Program = Root / "program";
  fs::path Patients = Root / "patients";
  fs::path Xray = Root / "xray";
  TInstallation() {
    for (const char* folder : {"program", "patients", "xray", "photo", "model"})
      fs::create_directories(Root / folder);
    fs::copy(kResources / "System", Program / "System", fs::copy_options::recursive);
    std::string settings = FileBytes(kResources / "Quarn.cfg");
    const char* const folders[][2] = {{"Patients", "patients"}, {"Xray", "xray"}, {"Photo", "photo"}, {"Model", "model"}};
    for (const auto& [setting, folder] : folders) {
      const std::string from = std::string("~/Quarn4/") + setting + "/";
      const auto at = settings.find(from);
      if (at == std::string::npos) std::abort();
      settings.replace(at, from.size(), (Root / folder).string() + "/");
    }
    WriteText(Program / "Quarn.cfg", settings);
  }
  TStartupSettings Settings() const { return {Program, Root / "xdg", {"quarn4"}}; }
};

// The grown patient as a file; with Pictures every stage's lateral X-ray is a generated grey
// picture of its own, placed by the stage's re1 to re3.
fs::path WritePatient(const TInstallation& Inst, bool Pictures) {
  const fs::path file = Inst.Patients / (Pictures ? "grown-xray.q4xd" : "grown.q4xd");
  if (!Pictures) {
    WriteText(file, bench::RecomputedText(1));
    return file;
  }
  TXMLDocument doc;
  doc.LoadFromString(bench::RecomputedText(1));
  IXMLPatient patient = GetPatient(doc);
  IXMLStages stages = patient->Stages();
  for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage)) {
    const fs::path picture = Inst.Xray / ("stage-" + stage->No() + ".bmp");
    QImage image(1200, 1000, QImage::Format_RGB32);
    image.fill(QColor(80 + 10 * std::atoi(stage->No().c_str()), 90, 90));
    if (!image.save(QString::fromStdString(picture.string()))) std::abort();
    stage->Lateral()->Xray()->SetFilename(picture.string());
  }
  WriteXmlFile(file, patient);
  return file;
}

struct TBenchWindow {
  TInstallation Inst;
  ScriptedPrompt Prompt;
  TSilentSounds Sounds;
  TClock::time_point Started = TClock::now();
  TQuarnForm Form{Prompt, Inst.Settings()};
  // From making the window until it and its views' first frames are on the screen, no patient open.
  double StartupMs = 0;
  std::unique_ptr<TFrameClock> Frames;
  fs::path Grown = WritePatient(Inst, false);
  fs::path GrownWithPictures = WritePatient(Inst, true);
  fs::path Current;

  TBenchWindow() {
    Form.FormCreate();
    Form.Context().PS->Sounds = &Sounds;
    Form.setGeometry(0, 0, 1920, 1080);
    Form.show();
    Form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&Form)) std::abort();
    Frames = std::make_unique<TFrameClock>(Form.Context().MainView);
    const TClock::time_point settling = TClock::now();
    const TFrameClock::TResult first = Frames->Measure([] {});
    StartupMs = Ms(settling - Started) + first.LastMs;
    Open(Grown);
  }
  // The patient with or without pictures open, as a benchmark asks.
  void Use(bool Pictures) {
    const fs::path& file = Pictures ? GrownWithPictures : Grown;
    if (Current != file) Open(file);
  }
  TQOGLMainView* View() const { return Form.Context().MainView; }
  // Opens File and waits until its frames are on the screen; the time of it.
  TFrameClock::TResult Open(const fs::path& File) {
    Current = File;
    Prompt.OpenNames.push_back(File.string());
    const TFrameClock::TResult r = Frames->Measure([&] { Form.Action("FileOpenAction")->trigger(); });
    if (!Prompt.Errors.empty()) {
      std::fprintf(stderr, "WindowBench: %s\n", Prompt.Errors.front().c_str());
      std::abort();
    }
    return r;
  }
  QPoint Centre() const { return QPoint(View()->width() / 2, View()->height() / 2); }
};

TBenchWindow& Window() {
  static TempFolder state;
  static int argc = 1;
  static char name[] = "WindowBench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The history journal goes to a state folder of its own.
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    auto* a = new QApplication(argc, argv);
    PrepareApplication();
    return a;
  }();
  static TBenchWindow window;
  (void)app;
  return window;
}

bool Ready(benchmark::State& State) {
  if (!std::getenv("DISPLAY")) {
    State.SkipWithError("no display: run under xvfb-run");
    return false;
  }
  if (!Window().Frames->Connected()) {
    State.SkipWithError("the main view reports no frames");
    return false;
  }
  return true;
}

void Label(benchmark::State& State) { State.SetLabel(State.range(0) ? "an X-ray on every stage" : "no pictures"); }

// Clicks the row of Node in the data-set editor, as the user chooses a row.
bool ClickRow(TQuarnForm& Form, const IXMLNode& Node) {
  TValueListEditorExt& editor = *Form.Context().DataSetEditor;
  const int row = editor.Rows().FindNode(Node);
  if (row < 0) return false;
  editor.scrollTo(editor.model()->index(row, 0));
  const QRect rect = editor.visualRect(editor.model()->index(row, 0));
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.right() - 20, rect.center().y()));
  return editor.CurrentRow() == row;
}

// The start of the window, once per process: the time of its making, showing and first frames.
void BM_WindowStartup(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) state.SetIterationTime(Window().StartupMs / 1000.0);
  state.counters["startup_ms"] = Window().StartupMs;
}
BENCHMARK(BM_WindowStartup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// First, so that no other benchmark's paints are in its figures: one patient file opened 40 times
// in the window (the fixture's, or with an X-ray on every stage): the resident set, the heap in use
// and the OpenGL objects alive after the 2nd and the 40th opening. Each iteration is one opening
// until its frames are on the screen.
void BM_WindowOpenMemory(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  const fs::path& file = state.range(0) ? w.GrownWithPictures : w.Grown;
  TSamples samples;
  int opened = 0;
  for (auto _ : state) {
    samples.Add(state, w.Open(file));
    if (++opened == 2 || opened == 40) {
      const std::string at = std::to_string(opened);
      const TGLObjectCounts live = LiveGLObjects();
      state.counters["rss_" + at + "_MB"] = ResidentMB();
      state.counters["heap_" + at + "_MB"] = HeapInUseMB();
      state.counters["lists_" + at] = live.Lists;
      state.counters["textures_" + at] = live.Textures;
    }
  }
  samples.Report(state);
  if (opened >= 40)
    state.counters["growth_%"] = 100.0 * (state.counters["rss_40_MB"] / state.counters["rss_2_MB"] - 1.0);
  state.SetLabel(state.range(0) ? "9 x 9, an X-ray on every stage" : "9 x 9, no pictures");
}
BENCHMARK(BM_WindowOpenMemory)->Arg(0)->Arg(1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// The landmark n of stage 1 chosen in the data-set editor, then each iteration a click a few
// pixels beside it (to and fro), which moves it there.
void BM_WindowFixerClick(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state);
  TQuarnForm& form = w.Form;
  TPatientSelector& ps = *form.Context().PS;
  form.Groups().Navigation().SelectStage(form.Context().Patient()->GetStageByNo(1), true);
  IXMLPointData lateral = form.Context().Patient()->GetStageByNo(1)->Lateral();
  IXMLPoint n = lateral->GetValidPoint("n");
  form.Context().DataSetEditor->ExpandNode(lateral->Points());
  if (!n || !ClickRow(form, n) || form.Groups().Digitize().FixerPointName() != "n" ||
      !QTest::qWaitFor([&] { return ps.ModeView == EModeView::MVFixer; }, 3000)) {
    state.SkipWithError("the fixer of n did not start");
    return;
  }
  w.Frames->Settle();
  const TPoint2 at = w.View()->Geometry().WorldToScreen({n->GetX(), n->GetY()});
  TSamples samples;
  int step = 0;
  for (auto _ : state) {
    const QPoint click(int(at.X) + ((++step % 2) ? 3 : -3), int(at.Y));
    const double before = n->GetX();
    samples.Add(state, w.Frames->Measure([&] { QTest::mouseClick(w.View(), Qt::LeftButton, Qt::NoModifier, click); }));
    if (n->GetX() == before) {
      state.SkipWithError("the click did not move the landmark");
      break;
    }
  }
  samples.Report(state);
  form.Groups().Digitize().LeaveFixerMode();
  w.Frames->Settle();
}
BENCHMARK(BM_WindowFixerClick)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A pan: Ctrl and the left button held in the view, each iteration a move by a pixel to and fro.
void BM_WindowPanMove(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state);
  const QPoint centre = w.Centre();
  QTest::mousePress(w.View(), Qt::LeftButton, Qt::ControlModifier, centre);
  w.Frames->Settle();
  TSamples samples;
  int step = 0;
  for (auto _ : state) {
    const QPoint to = centre + QPoint((++step % 2) ? 1 : -1, 0);
    samples.Add(state, w.Frames->Measure([&] { QTest::mouseMove(w.View(), to); }));
  }
  samples.Report(state);
  QTest::mouseRelease(w.View(), Qt::LeftButton, Qt::ControlModifier, centre);
  w.Frames->Settle();
}
BENCHMARK(BM_WindowPanMove)->Arg(0)->Arg(1)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first move of a pan (the press not timed), and the paint at rest after its release.
void BM_WindowPanFirstMoveAndRelease(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state);
  const QPoint centre = w.Centre();
  std::vector<double> release;
  TSamples samples;
  for (auto _ : state) {
    QTest::mousePress(w.View(), Qt::LeftButton, Qt::ControlModifier, centre);
    w.Frames->Settle();
    samples.Add(state, w.Frames->Measure([&] { QTest::mouseMove(w.View(), centre + QPoint(2, 0)); }));
    release.push_back(w.Frames->Measure([&] {
      QTest::mouseRelease(w.View(), Qt::LeftButton, Qt::ControlModifier, centre + QPoint(2, 0));
    }).LastMs);
  }
  samples.Report(state);
  state.counters["release_ms"] = Median(release);
}
BENCHMARK(BM_WindowPanFirstMoveAndRelease)->Arg(0)->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// A zoom step through the commands, in and out by turns.
void BM_WindowZoomStep(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state);
  w.Frames->Settle();
  TSamples samples;
  int step = 0;
  for (auto _ : state) {
    QAction* zoom = w.Form.Action((++step % 2) ? "ViewZoomInAction" : "ViewZoomOutAction");
    samples.Add(state, w.Frames->Measure([&] { zoom->trigger(); }));
  }
  samples.Report(state);
}
BENCHMARK(BM_WindowZoomStep)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A full repaint of the 9 + 9 data sets: every display list rebuilt.
void BM_WindowFullRepaint(benchmark::State& state) {
  if (!Ready(state)) return;
  TBenchWindow& w = Window();
  w.Use(state.range(0));
  Label(state);
  w.Frames->Settle();
  TSamples samples;
  for (auto _ : state) samples.Add(state, w.Frames->Measure([&] { w.Form.Context().MainView->Repaint(); }));
  samples.Report(state);
  state.counters["data_sets"] = double(w.Form.Context().Patient()->Stages()->Count() + w.Form.Context().Patient()->Simulations()->Count());
}
BENCHMARK(BM_WindowFullRepaint)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);


}  // namespace
