// A statistics group of 100 patients generated from the sample (each with its landmarks moved a
// little and its birth date shifted): loading the members as the group does (parse, upgrade,
// recompute), the mean patient with its preparation, the statistics file (and its text alone),
// all three in turn, and the geometry of the members' tracings from what they kept. Add Patients of all 100
// in a process that has loaded none before, with the resident memory it takes, and one pan of
// the main view with all 100 members shown (a real widget: run it under xvfb-run).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QTest>

#include "bench/support/StatisticsMembers.h"
#include "bench/support/ViewApplication.h"
#include "display/drawing/Regimen.h"
#include "display/drawing/DrawingSettings.h"
#include "display/drawing/RegimenPointSequences.h"
#include "display/drawing/TracingGeometry.h"
#include "display/interaction/PatientSelector.h"
#include "display/views/MainView.h"
#include "exchange/Statistics.h"
#include "model/Collections.h"
#include "model/Date.h"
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
#include "model/XMLTSchema.h"
#include "model/XMLWriter.h"
#include "tests/common/ShippedReferences.h"

namespace {

namespace fs = std::filesystem;
constexpr int kMembers = 100;

struct Setting {
  TXMLRegimens Regimens{kQuarnFolder};
  TRegimenPointSequences Sequences{Regimens};
  TXMLTSchemaDoc Schema;
  const TPatientReferences& Refs = Shipped().Refs;
  fs::path Folder;
  std::vector<std::string> Files;

  Setting() {
    Schema.LoadFromFile(kQuarnFolder / "Patient.xsd");
    std::string pattern = (fs::temp_directory_path() / "quarn-statistics-bench-XXXXXX").string();
    Folder = mkdtemp(pattern.data());
    Files = bench::WriteStatisticsMembers(Folder, kMembers);
  }
  ~Setting() {
    std::error_code error;
    fs::remove_all(Folder, error);
  }
};

Setting& TheSetting() {
  static Setting setting;
  return setting;
}

void Load(TStatistics& group) {
  group.AddPatients(TheSetting().Files);
  group.LoadPatients(TheSetting().Refs);
}

void Mean(TStatistics& group) {
  Setting& s = TheSetting();
  group.CreateMean(s.Schema);
  group.CalculateMean(s.Schema, &s.Sequences, s.Refs.PredefinedStructures);
  group.MeanPatient->UpdateAll(s.Refs.VariableDefinitions, s.Refs.SimulationConstants, s.Refs.PredefinedStructures);
}

void Write(TStatistics& group) { group.WriteFile(TheSetting().Folder / "group.csv"); }

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// Add Patients of all 100 to a new group as the command runs it (load, mean, preparation), once,
// in a process that has loaded no member before: registered first, so that it runs first. The
// group stays alive, as in the window, while the memory it holds is read.
void BM_StatisticsAddPatientsCold(benchmark::State& state) {
  TheSetting();
  std::unique_ptr<TStatistics> group;
  const long before = ResidentBytes();
  for (auto _ : state) {
    group = std::make_unique<TStatistics>("");
    Load(*group);
    Mean(*group);
  }
  state.counters["resident_MB_per_member"] = double(ResidentBytes() - before) / kMembers / (1024.0 * 1024.0);
}
BENCHMARK(BM_StatisticsAddPatientsCold)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatisticsLoad(benchmark::State& state) {
  TheSetting();
  for (auto _ : state) {
    TStatistics group("");
    Load(group);
    benchmark::DoNotOptimize(group.Patients.back()->Kept.get());
  }
}
BENCHMARK(BM_StatisticsLoad)->Unit(benchmark::kMillisecond);

void BM_StatisticsMean(benchmark::State& state) {
  TStatistics group("");
  Load(group);
  for (auto _ : state) Mean(group);
  state.counters["messages"] = static_cast<double>(group.Errors.size());
}
BENCHMARK(BM_StatisticsMean)->Unit(benchmark::kMillisecond);

void BM_StatisticsWrite(benchmark::State& state) {
  TStatistics group("");
  Load(group);
  Mean(group);
  for (auto _ : state) Write(group);
  state.counters["bytes"] = static_cast<double>(fs::file_size(TheSetting().Folder / "group.csv"));
}
BENCHMARK(BM_StatisticsWrite)->Unit(benchmark::kMillisecond);

// The table alone, without the file: what WriteFile spends besides the disk.
void BM_StatisticsTable(benchmark::State& state) {
  TStatistics group("");
  Load(group);
  Mean(group);
  for (auto _ : state) benchmark::DoNotOptimize(group.FileText());
}
BENCHMARK(BM_StatisticsTable)->Unit(benchmark::kMillisecond);

void BM_StatisticsLoadMeanWrite(benchmark::State& state) {
  TheSetting();
  for (auto _ : state) {
    TStatistics group("");
    Load(group);
    Mean(group);
    Write(group);
  }
}
BENCHMARK(BM_StatisticsLoadMeanWrite)->Unit(benchmark::kMillisecond);

// The geometry of all 100 members' lateral tracings (all their data sets), as the main view's
// recording builds it when they are all chosen in the group tree: from the landmarks each member
// kept (/0), and from each member's whole document opened as a patient (/1, parsed, recomputed
// and its points looked up in it; the member drawn as before it kept its landmarks).
void BM_StatisticsShowMembers(benchmark::State& state) {
  TStatistics group("");
  Load(group);
  TXMLRegimens regimens{kQuarnFolder};
  regimens.SetBaseRegimen("Complete");
  const IXMLDrawing drawing = regimens.GetRegimen("Complete")->GetDrawing("Lateral");
  drawing->SetPredefinedStructures(TheSetting().Refs.PredefinedStructures);
  TDrawingSettings settings;
  const bool whole = state.range(0) == 1;
  TPatientReferences refs = TheSetting().Refs;
  refs.Regimens = nullptr;
  std::size_t primitives = 0;
  for (auto _ : state) {
    for (std::size_t m = 0; m < group.Patients.size(); ++m) {
      std::unique_ptr<TXMLDocument> doc;
      if (whole) doc = LoadPatientFile(group.Patients[m]->Filename, refs);
      for (const TMemberDataSet& d : *group.MemberDataSets(m)) {
        std::vector<std::string> conditions = d.Conditions;
        settings.AddConditions(conditions);
        TTracing tracing;
        if (whole) {
          const IXMLPatient patient = GetPatient(*doc);
          const IXMLDataSet set = d.Simulation ? IXMLDataSet(patient->GetSimulationByNo(d.No)) : IXMLDataSet(patient->GetStageByNo(d.No));
          IXMLPointData analysis = set ? set->GetAnalysis("Lateral") : nullptr;
          if (!analysis) continue;
          analysis->Update(refs.PredefinedStructures, d.Type);
          BuildTracingOutlines(drawing, analysis, conditions, TPassRules{}, tracing);
        } else if (const TLandmarkSource* landmarks = d.Analysis("Lateral")) {
          BuildTracingOutlines(drawing, *landmarks, conditions, TPassRules{}, tracing);
        }
        primitives += tracing.Primitives.size();
      }
    }
  }
  state.counters["primitives"] = double(primitives) / double(state.iterations());
  state.SetLabel(whole ? "from whole documents" : "from the kept landmarks");
}
BENCHMARK(BM_StatisticsShowMembers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The main view in statistics mode with the mean and all 100 members shown, every stage and
// simulation of the mean visible.
struct TGroupView {
  TStatistics Group{""};
  TXMLDocument EnvDoc;
  TPatientSelector PS{"/opt/quarn4"};
  TDrawingSettings Settings;
  std::unique_ptr<TQOGLMainView> View;
  double FirstPaintMs = 0;

  TGroupView() {
    Setting& s = TheSetting();
    Load(Group);
    Mean(Group);
    EnvDoc.LoadFromFile(kResources / "Quarn.cfg");
    IXMLPatient mean = Group.MeanPatient;
    for (IXMLStage st = mean->Stages()->GetFirst(); st; st = mean->Stages()->GetNext(st)) st->SetVisible(true);
    for (IXMLSimulation st = mean->Simulations()->GetFirst(); st; st = mean->Simulations()->GetNext(st))
      st->SetVisible(true);
    mean->Stages()->SetCurrent(mean->GetStageByNo(1));
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < Group.Patients.size(); ++i) all.push_back(i);
    Group.SetVisibility(true, all);
    PS.Patient = mean;
    PS.IsStatistics = true;
    PS.Statistics = &Group;
    PS.State = EState::SStage;
    PS.DetermineInputPictures();
    View = std::make_unique<TQOGLMainView>();
    View->PS = &PS;
    View->DS = &Settings;
    View->PredefinedStructures = s.Refs.PredefinedStructures;
    View->Environment = EnvDoc.GetDocBinding<TXMLEnvironment>("Environment");
    View->Regimens = &s.Regimens;
    View->resize(1200, 900);
    View->show();
    if (!QTest::qWaitForWindowExposed(View.get())) std::abort();
    View->ResetWorld();
    const auto t0 = std::chrono::steady_clock::now();
    View->Repaint();
    View->PaintNow();
    FirstPaintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
};

TGroupView& GroupView() { return bench::SceneOf<TGroupView>("StatisticsBench"); }

// One Ctrl-drag pan, from the press through three moves to the paint at rest after the release,
// each paint run at once, with the mean and the given number of members shown; first_paint_ms
// is the full paint that first drew all 100 members.
void BM_StatisticsPan(benchmark::State& state) {
  TGroupView& g = GroupView();
  TQOGLMainView& view = *g.View;
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < std::size_t(state.range(0)); ++i) shown.push_back(i);
  g.Group.SetVisibility(true, shown);
  view.Repaint();
  view.PaintNow();
  const QPoint centre(view.width() / 2, view.height() / 2);
  int direction = 1;
  std::vector<double> moves, releases;
  const auto since = [](std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    QTest::mousePress(&view, Qt::LeftButton, Qt::ControlModifier, centre);
    for (int step = 1; step <= 3; ++step) {
      const auto t0 = std::chrono::steady_clock::now();
      QTest::mouseMove(&view, centre + QPoint(direction * 10 * step, 0));
      view.PaintNow();
      moves.push_back(since(t0));
    }
    const auto t0 = std::chrono::steady_clock::now();
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ControlModifier, centre + QPoint(direction * 30, 0));
    view.PaintNow();
    releases.push_back(since(t0));
    direction = -direction;
  }
  // The gesture's parts apart: a move is what the hand waits for, the release repaints at rest.
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["move_ms"] = median(moves);
  state.counters["release_ms"] = median(releases);
  state.counters["first_paint_ms"] = g.FirstPaintMs;
  state.counters["full_paints"] = view.FullPaints();
  state.counters["recordings"] = view.Caches().MemberListRecordings;
  state.counters["texture_renders"] = view.Caches().MembersTextureRenders;
  if (const char* shot = std::getenv("STATISTICS_BENCH_SHOT")) view.grabFramebuffer().save(shot);
}
BENCHMARK(BM_StatisticsPan)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
