// Full and fast repaints of the main tracing view (a real widget, so it needs a display: run it
// under xvfb-run) with the sample grown to 9 stages and 9 simulations, all visible: the full
// repaint records the data sets' lists anew (or keeps them), the edit of a stage only its own and its simulations', the
// fast ones at rest draw the smoothed layer (moved by whole pixels, scaled by a zoom step) or
// replay the lists into it, and the gesture ones are mouse moves of a pan drag (each, and the first of a drag) and of an
// overlay drag, sent as real mouse events. Times are wall-clock (what the user waits for); the CPU
// column counts the whole process, so the software rasteriser's threads are in it; main_ms is the
// calling thread's share, which other processes loading the machine disturb least.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTest>

#include <GL/gl.h>

#include "bench/support/ViewApplication.h"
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
#include "model/PredefinedStructures.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"
#include "tests/common/ShippedReferences.h"

namespace {

// CPU time of the calling thread: the share of a paint the rasteriser's threads cannot take over.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct TViewScene {
  TXMLDocument EnvDoc;
  TXMLRegimens Regimens{kQuarnFolder};
  const TPatientReferences& Refs = Shipped().Refs;
  std::unique_ptr<TXMLDocument> Doc;
  TPatientSelector PS{"/opt/quarn4"};
  TDrawingSettings Settings;
  std::unique_ptr<TQOGLMainView> View;
  std::string Label;

  TViewScene() {
    EnvDoc.LoadFromFile(kResources / "Quarn.cfg");
    Regimens.SetBaseRegimen("Complete");
    Doc = LoadPatientText(GrownSampleText(), "bench", Refs);
    IXMLPatient patient = GetPatient(*Doc);
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) s->SetVisible(true);
    for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
      s->SetVisible(true);
    patient->Stages()->SetCurrent(patient->GetStageByNo(1));
    Label = std::to_string(patient->Stages()->Count()) + " stages, " +
            std::to_string(patient->Simulations()->Count()) + " simulations";
    PS.Patient = patient;
    PS.State = EState::SStage;
    PS.DetermineInputPictures();
    View = std::make_unique<TQOGLMainView>();
    View->PS = &PS;
    View->DS = &Settings;
    View->PredefinedStructures = Refs.PredefinedStructures;
    View->Environment = EnvDoc.GetDocBinding<TXMLEnvironment>("Environment");
    View->Regimens = &Regimens;
    View->resize(1200, 900);
    View->show();
    if (!QTest::qWaitForWindowExposed(View.get())) std::abort();
    View->ResetWorld();
  }
};

// A full repaint and the pause after it: the view at rest, its layer smoothed.
void Rest(TViewScene& s) {
  s.View->Repaint();
  s.View->repaint();
  s.View->Settle();
  s.View->PaintNow();
}

TViewScene& Scene() { return bench::SceneOf<TViewScene>("ViewBench"); }

// A full repaint to its first frame (the tracings unsmoothed; the smoothed replay after the pause
// is BM_MainViewLayerReplay): every data set recorded anew (0), or the lists kept, as after a
// command that changed no data set (1).
void BM_MainViewFullRepaint(benchmark::State& state) {
  TViewScene& s = Scene();
  s.View->KeepRecordings = state.range(0) != 0;
  const int recorded = s.View->DataSetsRecorded();
  const double cpu0 = ThreadCpuMs();
  for (auto _ : state) {
    s.View->Repaint();
    s.View->PaintNow();
  }
  state.counters["main_ms"] = (ThreadCpuMs() - cpu0) / double(state.iterations());
  state.counters["paints"] = s.View->FullPaints();
  state.counters["recorded"] = double(s.View->DataSetsRecorded() - recorded) / double(state.iterations());
  s.View->KeepRecordings = true;
  state.SetLabel(s.Label);
}
BENCHMARK(BM_MainViewFullRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_MainViewFastRepaint(benchmark::State& state) {
  TViewScene& s = Scene();
  Rest(s);
  int step = 0;
  const int builds = s.View->LayerBuilds();
  const double cpu0 = ThreadCpuMs();
  for (auto _ : state) {
    // A fast paint at rest after the view moved by whole pixels (a pan's release, a centring):
    // the smoothed layer as it was drawn.
    s.View->World().TranslationX = s.View->World().TranslationX + ((++step % 2) ? 5 : -5) * s.View->ScaleX();
    s.View->RepaintFast();
    s.View->PaintNow();
  }
  state.counters["main_ms"] = (ThreadCpuMs() - cpu0) / double(state.iterations());
  state.counters["paints"] = s.View->FastPaints();
  state.counters["layer_builds"] = s.View->LayerBuilds() - builds;
  state.SetLabel(s.Label);
}
BENCHMARK(BM_MainViewFastRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Zoom steps in and out at rest: the smoothed layer shown scaled until the steps pause.
void BM_MainViewZoomStep(benchmark::State& state) {
  TViewScene& s = Scene();
  Rest(s);
  int step = 0;
  const double cpu0 = ThreadCpuMs();
  for (auto _ : state) {
    if (++step % 2)
      s.View->ZoomIn();
    else
      s.View->ZoomOut();
    s.View->PaintNow();
  }
  state.counters["main_ms"] = (ThreadCpuMs() - cpu0) / double(state.iterations());
  state.counters["smoothed"] = s.View->LastPaintSmoothed();
}
BENCHMARK(BM_MainViewZoomStep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The paint at rest that replays the lists smoothed into the layer: what follows a gesture or
// the pause after zoom steps, here for a move of the current stage's overlay.
void BM_MainViewLayerReplay(benchmark::State& state) {
  TViewScene& s = Scene();
  Rest(s);
  int step = 0;
  const int builds = s.View->LayerBuilds();
  const double cpu0 = ThreadCpuMs();
  for (auto _ : state) {
    s.View->PS->Overlay.Position.TranslationX = (++step % 2) ? 100 : 0;
    s.View->RepaintFast();
    s.View->PaintNow();
  }
  s.View->PS->Overlay.Position.TranslationX = 0;
  state.counters["main_ms"] = (ThreadCpuMs() - cpu0) / double(state.iterations());
  state.counters["layer_builds"] = (s.View->LayerBuilds() - builds) / double(state.iterations());
}
BENCHMARK(BM_MainViewLayerReplay)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A landmark of stage 1 moved, as a fixer click moves it: the lists of stage 1 and of the
// simulations from it rebuilt, the others' called as recorded.
void BM_MainViewStageEdit(benchmark::State& state) {
  TViewScene& s = Scene();
  Rest(s);
  IXMLPoint n = s.PS.Patient->GetStageByNo(1)->Lateral()->GetValidPoint("n");
  int step = 0;
  const int recorded = s.View->DataSetsRecorded();
  const double cpu0 = ThreadCpuMs();
  for (auto _ : state) {
    n->SetXY(n->GetX() + ((++step % 2) ? 100 : -100), n->GetY());
    s.View->RepaintStage(s.PS.Patient->GetStageByNo(1));
    s.View->PaintNow();
  }
  state.counters["main_ms"] = (ThreadCpuMs() - cpu0) / double(state.iterations());
  state.counters["recorded"] = (s.View->DataSetsRecorded() - recorded) / double(state.iterations());
}
BENCHMARK(BM_MainViewStageEdit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The main view's tracings replayed once into a target of the view's size, by the ways of drawing
// them: unsmoothed lines, as the draft (0); smoothed lines (GL_LINE_SMOOTH), as at rest today (1);
// unsmoothed lines into a target of 4 samples a pixel, resolved into a plain one (2) or 2 (3). What
// smoothing the rasteriser can give at the draft's cost, so that the first frame could be the last.
void BM_MainViewTracingsSmoothing(benchmark::State& state) {
  TViewScene& s = Scene();
  Rest(s);
  const int way = int(state.range(0));
  const int samples = way == 2 ? 4 : way == 3 ? 2 : 0;
  s.View->makeCurrent();
  const TViewGeometry g = s.View->Geometry();
  const QSize size(g.Width, g.Height);
  QOpenGLFramebufferObjectFormat format;
  format.setSamples(samples);
  format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
  QOpenGLFramebufferObject target(size, format);
  QOpenGLFramebufferObject resolved(size);
  if (!target.isValid() || target.format().samples() != samples) {
    state.SkipWithError("no target with these samples");
    return;
  }
  const auto call = [](unsigned list) {
    if (list) glCallList(list);
  };
  const double cpu0 = ThreadCpuMs();
  for (auto _ : state) {
    target.bind();
    glViewport(0, 0, size.width(), size.height());
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const TOrthoBounds p = g.Projection();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(p.Left, p.Right, p.Bottom, p.Top, -100, 1000);
    glMatrixMode(GL_MODELVIEW);
    double m[16];
    g.WorldMatrix(m);
    glLoadMatrixd(m);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(1.2f);
    if (way == 1)
      glEnable(GL_LINE_SMOOTH);
    else
      glDisable(GL_LINE_SMOOTH);
    if (samples) glEnable(GL_MULTISAMPLE);
    for (const unsigned list : {s.View->DLFill, s.View->DLCurrentFill, s.View->DL, s.View->DLCurrent}) call(list);
    glDisable(GL_LINE_SMOOTH);
    if (samples) {
      glDisable(GL_MULTISAMPLE);
      QOpenGLFramebufferObject::blitFramebuffer(&resolved, &target, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glFinish();
  }
  state.counters["main_ms"] = (ThreadCpuMs() - cpu0) / double(state.iterations());
  state.SetLabel(way == 0 ? "unsmoothed" : way == 1 ? "GL_LINE_SMOOTH" : std::to_string(samples) + " samples");
  s.View->makeCurrent();
}
BENCHMARK(BM_MainViewTracingsSmoothing)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Moves of a drag with Modifiers held, back and forth by a pixel, each painted at once.
void DragMoves(benchmark::State& state, TViewScene& s, Qt::KeyboardModifiers Modifiers) {
  Rest(s);
  const QPoint centre(s.View->width() / 2, s.View->height() / 2);
  QTest::mousePress(s.View.get(), Qt::LeftButton, Modifiers, centre);
  int step = 0;
  const double cpu0 = ThreadCpuMs();
  for (auto _ : state) {
    QTest::mouseMove(s.View.get(), centre + QPoint((++step % 2) ? 1 : -1, 0));
    s.View->PaintNow();
  }
  state.counters["main_ms"] = (ThreadCpuMs() - cpu0) / double(state.iterations());
  state.counters["paints"] = s.View->FastPaints();
  state.counters["smoothed"] = s.View->LastPaintSmoothed();
  state.counters["cached"] = s.View->LastPaint().TracingsFromCache;
  QTest::mouseRelease(s.View.get(), Qt::LeftButton, Modifiers, centre);
  s.View->repaint();
  state.SetLabel(s.Label);
}

// A Ctrl-drag pan.
void BM_MainViewGestureRepaint(benchmark::State& state) { DragMoves(state, Scene(), Qt::ControlModifier); }
BENCHMARK(BM_MainViewGestureRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_MainViewGestureFirstMove(benchmark::State& state) {
  TViewScene& s = Scene();
  Rest(s);
  const QPoint centre(s.View->width() / 2, s.View->height() / 2);
  double main = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTest::mousePress(s.View.get(), Qt::LeftButton, Qt::ControlModifier, centre);
    const double cpu0 = ThreadCpuMs();
    state.ResumeTiming();
    // The first move of a pan replays the lists once into the gesture's texture.
    QTest::mouseMove(s.View.get(), centre + QPoint(1, 0));
    s.View->PaintNow();
    state.PauseTiming();
    main += ThreadCpuMs() - cpu0;
    QTest::mouseRelease(s.View.get(), Qt::LeftButton, Qt::ControlModifier, centre + QPoint(1, 0));
    s.View->PaintNow();
    state.ResumeTiming();
  }
  state.counters["main_ms"] = main / double(state.iterations());
  state.SetLabel(s.Label);
}
BENCHMARK(BM_MainViewGestureFirstMove)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A Shift-drag of the current tracing over the reference.
void BM_MainViewOverlayGestureRepaint(benchmark::State& state) {
  TViewScene& s = Scene();
  s.PS.ModeView = EModeView::MVReference;
  DragMoves(state, s, Qt::ShiftModifier);
  s.PS.ModeView = EModeView::MVNormal;
}
BENCHMARK(BM_MainViewOverlayGestureRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
