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
#include <string>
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

  // Milliseconds from Command until the view's first frame after it (Settled: until the frame at
  // rest, the tracings smoothed, with no pause pending); the view comes to rest afterwards.
  double Measure(const std::function<void()>& Command, bool Settled) {
    QElapsedTimer t;
    double at = -1;
    View->OnFrameSwapped = [&] {
      ++Frames;
      if (at < 0 && (!Settled || (View->LastPaintSmoothed() && !View->SettlePending())))
        at = double(t.nsecsElapsed()) / 1e6;
    };
    t.start();
    Command();
    while (at < 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (View->SettlePending()) {
      View->Settle();
      WaitForFrame(Frames);
    }
    View->OnFrameSwapped = [this] { ++Frames; };
    return at;
  }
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
    s.View->World().TranslationX = s.View->World().TranslationX + ((++step % 2) ? 5 : -5) * s.View->ScaleX();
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

// The full repaint a command asks for, to its first frame (0) or to its frame at rest (1): a
// change of analysis (lateral and frontal in turn), a stage shown or hidden, or a patient opened
// (the document read and recomputed beforehand, untimed).
enum ECommand { kAnalysis, kShowHide, kOpen };

void BM_WindowCommand(benchmark::State& state) {
  TWindowScene& s = Scene();
  s.Settle();
  const auto command = ECommand(state.range(0));
  const bool settled = state.range(1) != 0;
  const int frames0 = s.Frames;
  const int recorded0 = s.View->DataSetsRecorded();
  int step = 0;
  for (auto _ : state) {
    ++step;
    std::function<void()> run;
    std::unique_ptr<TXMLDocument> doc;
    switch (command) {
      case kAnalysis:
        run = [&] {
          s.PS.AnalysisView = step % 2 ? EAnalysisView::AVFrontal : EAnalysisView::AVLateral;
          s.PS.DetermineInputPictures();
          s.View->Repaint();
        };
        break;
      case kShowHide:
        run = [&] {
          s.Stage(5)->SetVisible(step % 2 == 0);
          s.View->Repaint();
        };
        break;
      case kOpen: {
        doc = LoadPatientText(GrownSampleText(), "bench", Shipped().Refs);
        IXMLPatient patient = GetPatient(*doc);
        // Recomputed as an open recomputes it before the window repaints.
        const TPatientReferences& r = Shipped().Refs;
        patient->UpdateAll(r.VariableDefinitions, r.SimulationConstants, r.PredefinedStructures);
        for (IXMLStage st = patient->Stages()->GetFirst(); st; st = patient->Stages()->GetNext(st)) st->SetVisible(true);
        for (IXMLSimulation st = patient->Simulations()->GetFirst(); st; st = patient->Simulations()->GetNext(st))
          st->SetVisible(true);
        patient->Stages()->SetCurrent(patient->GetStageByNo(2));
        run = [&, patient] {
          s.View->ReleasePatient();
          s.PS.Patient = patient;
          s.PS.DetermineInputPictures();
          s.View->Repaint();
        };
        break;
      }
    }
    state.SetIterationTime(s.Measure(run, settled) / 1e3);
    if (command == kOpen) {
      // The view lets go of the old document before it goes.
      std::swap(doc, s.Doc);
    }
  }
  if (command == kShowHide) s.Stage(5)->SetVisible(true);
  if (command == kAnalysis && s.PS.AnalysisView != EAnalysisView::AVLateral) {
    s.PS.AnalysisView = EAnalysisView::AVLateral;
    s.PS.DetermineInputPictures();
  }
  Report(state, s, frames0);
  state.counters["recorded"] = double(s.View->DataSetsRecorded() - recorded0) / double(state.iterations());
  state.SetLabel(std::string(command == kAnalysis ? "analysis" : command == kShowHide ? "show/hide" : "open") +
                 (settled ? ", at rest" : ", first frame"));
}
BENCHMARK(BM_WindowCommand)
    ->ArgsProduct({{kAnalysis, kShowHide, kOpen}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// An edit of stage 1 (as BM_WindowStageEdit) and a zoom step, each to its frame at rest.
void BM_WindowSettled(benchmark::State& state) {
  TWindowScene& s = Scene();
  s.Settle();
  const bool zoom = state.range(0) != 0;
  IXMLPoint n = s.Stage(1)->Lateral()->GetValidPoint("n");
  int step = 0;
  const int frames0 = s.Frames;
  for (auto _ : state) {
    ++step;
    state.SetIterationTime(s.Measure([&] {
      if (zoom) {
        if (step % 2)
          s.View->ZoomIn();
        else
          s.View->ZoomOut();
      } else {
        n->SetXY(n->GetX() + ((step % 2) ? 100 : -100), n->GetY());
        RepaintEdit(*s.View, s.Stage(1));
      }
    }, true) / 1e3);
  }
  Report(state, s, frames0);
  state.SetLabel(zoom ? "zoom step, at rest" : "edit, at rest");
}
BENCHMARK(BM_WindowSettled)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
