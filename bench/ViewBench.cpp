// Full and fast repaints of the main tracing view (a real widget, so it needs a display: run it
// under xvfb-run) with the sample grown to 9 stages and 9 simulations, all visible: the full
// repaint rebuilds the display lists, the fast one (every mouse move of a drag) replays them. Times
// are wall-clock (what the user waits for); the CPU column counts the whole process, so the
// software rasteriser's threads are in it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QTest>

#include <GL/gl.h>

#include "display/DrawingSettings.h"
#include "display/MainView.h"
#include "display/PatientSelector.h"
#include "display/Regimen.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PredefinedStructures.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"
#include "simulation/Simulation.h"
#include "tests/common/ShippedReferences.h"

namespace {


struct TViewScene {
  TXMLDocument EnvDoc;
  TXMLRegimens Regimens{kQuarnFolder};
  const TPatientReferences& Refs = Shipped().Refs;
  std::unique_ptr<TXMLDocument> Doc;
  TPatientSelector PS{"/opt/quarn4"};
  TDrawingSettings Settings;
  std::unique_ptr<TQOGLMainView> View;

  TViewScene() {
    EnvDoc.LoadFromFile(kResources / "Quarn.cfg");
    Regimens.SetBaseRegimen("Complete");
    Doc = LoadPatientText(GrownSampleText(), "bench", Refs);
    IXMLPatient patient = GetPatient(*Doc);
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) s->SetVisible(true);
    for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
      s->SetVisible(true);
    patient->Stages()->SetCurrent(patient->GetStageByNo(1));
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

TViewScene& Scene() {
  static int argc = 1;
  static char name[] = "ViewBench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  static TViewScene scene;
  return scene;
}

void BM_MainViewFullRepaint(benchmark::State& state) {
  TViewScene& s = Scene();
  for (auto _ : state) {
    s.View->Repaint();
    s.View->PaintNow();
  }
  state.counters["paints"] = s.View->FullPaints();
}
BENCHMARK(BM_MainViewFullRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_MainViewFastRepaint(benchmark::State& state) {
  TViewScene& s = Scene();
  s.View->Repaint();
  s.View->repaint();
  double x = 0;
  for (auto _ : state) {
    // A drag step: the pan moves, the lists are replayed.
    s.View->SetTranslationX(s.View->TranslationX() + (x += 1));
    s.View->RepaintFast();
    s.View->PaintNow();
  }
  state.counters["paints"] = s.View->FastPaints();
}
BENCHMARK(BM_MainViewFastRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
