// The main tracing view as the user sees it: in a 1920 x 1080 main window beside docks, a tool bar
// and a status line, with the sample grown to 9 stages and 9 simulations, all visible, the current
// stage 2 over its reference. Each figure runs from the event or the call that asks for the paint until the view's
// frame has been swapped onto the screen, so whatever the window composes for it is in it. Run it
// under xvfb-run with the software renderer.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QOpenGLWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <GL/gl.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/Regimen.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/MainView.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLNode.h"
#include "tests/common/ShippedReferences.h"

namespace {

// Counts the view's frames on the screen, whichever way the view swaps them.
template <class V>
void CountFrames(V& View, int& Frames) {
  if constexpr (std::is_base_of_v<QOpenGLWidget, V>)
    QObject::connect(&View, &QOpenGLWidget::frameSwapped, [&Frames] { ++Frames; });
  else
    View.OnFrameSwapped = [&Frames] { ++Frames; };
}

// Asks for the paint of the stage's edit: its lists and those of the simulations from it where
// the view can rebuild only those, else every list.
template <class V>
void RepaintEdit(V& View, const IXMLStage& Stage) {
  if constexpr (requires { View.RepaintStage(Stage); })
    View.RepaintStage(Stage);
  else
    View.Repaint();
}

struct TWindowScene {
  TXMLDocument EnvDoc;
  TXMLRegimens Regimens{kQuarnFolder};
  std::unique_ptr<TXMLDocument> Doc;
  TPatientSelector PS{"/opt/quarn4"};
  TDrawingSettings Settings;
  QMainWindow Window;
  TQOGLMainView* View = nullptr;
  int Frames = 0;

  TWindowScene() {
    EnvDoc.LoadFromFile(kResources / "Quarn.cfg");
    Regimens.SetBaseRegimen("Complete");
    Doc = LoadPatientText(GrownSampleText(), "bench", Shipped().Refs);
    IXMLPatient patient = GetPatient(*Doc);
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) s->SetVisible(true);
    for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
      s->SetVisible(true);
    patient->Stages()->SetCurrent(patient->GetStageByNo(2));
    PS.Patient = patient;
    PS.State = EState::SStage;
    PS.ImageView = EImageView::IVXray;
    PS.SelectView = ESelectView::SVAll;
    PS.DetermineInputPictures();
    View = new TQOGLMainView;
    View->PS = &PS;
    View->DS = &Settings;
    View->PredefinedStructures = Shipped().Refs.PredefinedStructures;
    View->Environment = EnvDoc.GetDocBinding<TXMLEnvironment>("Environment");
    View->Regimens = &Regimens;
    CountFrames(*View, Frames);
    Window.setCentralWidget(View);
    Window.addToolBar("Tools")->addAction("Open");
    Window.statusBar()->addWidget(new QLabel("Ready"));
    auto dock = [&](const char* title, QWidget* content, Qt::DockWidgetArea area) {
      auto* d = new QDockWidget(title);
      d->setWidget(content);
      Window.addDockWidget(area, d);
    };
    auto* grid = new QTableWidget(40, 10);
    for (int r = 0; r < 40; ++r)
      for (int c = 0; c < 10; ++c) grid->setItem(r, c, new QTableWidgetItem(QString::number(r * c * 0.37)));
    dock("Variables", grid, Qt::BottomDockWidgetArea);
    auto* tree = new QTreeWidget;
    for (int i = 0; i < 30; ++i) tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QString("Stage %1").arg(i)}));
    dock("Patient", tree, Qt::LeftDockWidgetArea);
    dock("Notes", new QTextEdit("Notes"), Qt::RightDockWidgetArea);
    Window.resize(1920, 1080);
    Window.show();
    if (!QTest::qWaitForWindowExposed(&Window)) std::abort();
    View->ResetWorld();
    Settle();
  }

  // Runs the event loop until the view has swapped a frame more than Before.
  void WaitForFrame(int Before) {
    QElapsedTimer t;
    t.start();
    while (Frames <= Before && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  // No paint pending any more (the zoom preview's smoothed layer included).
  void Settle() {
    View->Repaint();
    WaitForFrame(Frames);
    QTest::qWait(400);
  }
  IXMLStage Stage(int No) const { return PS.Patient->GetStageByNo(No); }
};

TWindowScene& Scene() {
  static int argc = 1;
  static char name[] = "ViewWindowBench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  static TWindowScene scene;
  return scene;
}

void Report(benchmark::State& state, TWindowScene& s, int frames0) {
  state.counters["frames"] = double(s.Frames - frames0) / double(state.iterations());
  state.counters["view_w"] = s.View->width();
  state.counters["view_h"] = s.View->height();
}

// A full repaint: every list rebuilt and replayed.
void BM_WindowFullRepaint(benchmark::State& state) {
  TWindowScene& s = Scene();
  s.Settle();
  const int frames0 = s.Frames;
  for (auto _ : state) {
    const int before = s.Frames;
    s.View->Repaint();
    s.WaitForFrame(before);
  }
  Report(state, s, frames0);
}
BENCHMARK(BM_WindowFullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// A landmark of stage 1 moved back and forth, as a fixer click moves it, and the paint asked for
// as the edit allows.
void BM_WindowStageEdit(benchmark::State& state) {
  TWindowScene& s = Scene();
  s.Settle();
  IXMLPoint n = s.Stage(1)->Lateral()->GetValidPoint("n");
  int step = 0;
  const int frames0 = s.Frames;
  for (auto _ : state) {
    const int before = s.Frames;
    n->SetXY(n->GetX() + ((++step % 2) ? 100 : -100), n->GetY());
    RepaintEdit(*s.View, s.Stage(1));
    s.WaitForFrame(before);
  }
  Report(state, s, frames0);
}
BENCHMARK(BM_WindowStageEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The moves of a Ctrl-drag pan, back and forth by a pixel.
void BM_WindowPanMove(benchmark::State& state) {
  TWindowScene& s = Scene();
  s.Settle();
  const QPoint centre(s.View->width() / 2, s.View->height() / 2);
  QTest::mousePress(s.View, Qt::LeftButton, Qt::ControlModifier, centre);
  int step = 0;
  const int frames0 = s.Frames;
  for (auto _ : state) {
    const int before = s.Frames;
    QTest::mouseMove(s.View, centre + QPoint((++step % 2) ? 1 : -1, 0));
    s.WaitForFrame(before);
  }
  Report(state, s, frames0);
  QTest::mouseRelease(s.View, Qt::LeftButton, Qt::ControlModifier, centre);
}
BENCHMARK(BM_WindowPanMove)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pan at rest by whole pixels (as the view comes to rest after a drag, or is moved by a call).
void BM_WindowPanAtRest(benchmark::State& state) {
  TWindowScene& s = Scene();
  s.Settle();
  int step = 0;
  const int frames0 = s.Frames;
  for (auto _ : state) {
    const int before = s.Frames;
    s.View->SetTranslationX(s.View->TranslationX() + ((++step % 2) ? 5 : -5) * s.View->ScaleX());
    s.View->RepaintFast();
    s.WaitForFrame(before);
  }
  Report(state, s, frames0);
}
BENCHMARK(BM_WindowPanAtRest)->Unit(benchmark::kMillisecond)->UseRealTime();

// Zoom steps in and out, each to its first frame.
void BM_WindowZoomStep(benchmark::State& state) {
  TWindowScene& s = Scene();
  s.Settle();
  int step = 0;
  const int frames0 = s.Frames;
  for (auto _ : state) {
    const int before = s.Frames;
    if (++step % 2)
      s.View->ZoomIn();
    else
      s.View->ZoomOut();
    s.WaitForFrame(before);
  }
  Report(state, s, frames0);
}
BENCHMARK(BM_WindowZoomStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
