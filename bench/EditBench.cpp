// One landmark moved by 0.1 mm as digitizing or a fixer moves it, and the recomputation that
// follows: the stage's constructed points and consolidation, the simulations that start from it
// and the variables that read it. On the sample and on the 9 x 9 patient, for the
// first and for the last stage; stage 1 also without the recomputation's shortcuts.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/BenchFixture.h"
#include "model/EditRecompute.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/RecomputeShortcuts.h"

namespace {

void BM_EditLandmark(benchmark::State& state) {
  const int grown = static_cast<int>(state.range(0));
  const bool last = state.range(1) != 0;
  // Without the shortcuts of the recomputation, for a comparison in the same run.
  const bool shortcuts = state.range(2) != 0;
  RecomputeShortcuts() = TRecomputeShortcuts();
  if (!shortcuts) {
    TRecomputeShortcuts& off = RecomputeShortcuts();
    off.CatenaryFitCache = off.KeepUnchangedTexts = off.RehashOnlyWhenStale = off.EvaluateOnceUnlessSelfReading =
        off.UpdateOnlyChangedAnalyses = off.CopyOverSimulatedPoints = off.KeepDefinitionPlans =
            off.MeasureOnlyChangedAnalyses = false;
  }
  const TPatientReferences& refs = bench::Refs();
  // Opened as the program opens a saved file: read, upgraded and recomputed.
  std::unique_ptr<TXMLDocument> opened = LoadPatientText(bench::RecomputedText(grown), "bench", refs);
  TXMLDocument& doc = *opened;
  IXMLPatient patient = GetPatient(doc);
  IXMLStages stages = patient->Stages();
  IXMLStage stage = last ? stages->GetLast() : stages->GetFirst();
  stages->SetCurrent(stage);
  IXMLPointData lateral = stage->Lateral();
  IXMLPoint point = lateral->Points()->GetPoint("s");
  double step = 10;
  std::int64_t changes = 0;
  doc.OnChange = [&] { ++changes; };
  for (auto _ : state) {
    point->SetX(point->GetX() + step);
    step = -step;
    RecomputeAfterStageEdit(*patient, stage, refs.VariableDefinitions, refs.SimulationConstants,
                            refs.PredefinedStructures);
  }
  // The document changes an edit makes: every one is a text or element written.
  state.counters["changes"] = benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kAvgIterations);
  RecomputeShortcuts() = TRecomputeShortcuts();
  state.SetLabel(std::string(grown ? "9 stages, 9 simulations" : "sample") + (last ? ", last stage" : ", stage 1") +
                 (shortcuts ? "" : ", no shortcuts"));
}
BENCHMARK(BM_EditLandmark)
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
