// A statistics group of 100 patients generated from the sample (each with its landmarks moved a
// little and its birth date shifted): loading the members as the group does (parse, upgrade,
// recompute), the mean patient with its preparation, the statistics file (and its text alone),
// and all three in turn. The first figure is the cold one, what a user meets adding the patients
// after the program started: one run, first in the process (run it alone with
// --benchmark_filter=Cold for a fresh process), with the resident memory it added per member.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "display/drawing/Regimen.h"
#include "display/drawing/RegimenPointSequences.h"
#include "exchange/Statistics.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/PredefinedStructures.h"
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
    for (int i = 0; i < kMembers; ++i) {
      TXMLDocument doc;
      doc.LoadFromFile(kSample);
      IXMLPatient patient = GetPatient(doc);
      patient->Maindata()->IdentifierNode()->SetText("SP-" + std::to_string(1000 + i));
      IXMLDate birth = patient->Maindata()->BirthDateNode();
      birth->SetDate(birth->Date() + i * 7 % 400);
      IXMLStages stages = patient->Stages();
      for (IXMLStage stage = stages->GetFirst(); stage; stage = stages->GetNext(stage))
        for (const char* name : {"Lateral", "Frontal", "UpperArch", "LowerArch"})
          if (IXMLPointData analysis = stage->GetAnalysis(name)) {
            IXMLPoints points = analysis->Points();
            for (IXMLPoint point = points->GetFirst(); point; point = points->GetNext(point))
              point->SetXY(point->GetX() + (i % 13) * 10, point->GetY() - (i % 7) * 10);
          }
      Files.push_back((Folder / ("SP-" + std::to_string(1000 + i) + ".q4xd")).string());
      WriteXmlFile(Files.back(), patient);
    }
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

double ResidentMB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The resident memory is taken with the group still loaded, as the window keeps it.
void BM_StatisticsLoadCold(benchmark::State& state) {
  TheSetting();
  for (auto _ : state) {
    TStatistics group("");
    const double before = ResidentMB();
    const auto start = std::chrono::steady_clock::now();
    Load(group);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["resident_per_member_MB"] = (ResidentMB() - before) / kMembers;
  }
}
BENCHMARK(BM_StatisticsLoadCold)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StatisticsLoad(benchmark::State& state) {
  TheSetting();
  for (auto _ : state) {
    TStatistics group("");
    Load(group);
    benchmark::DoNotOptimize(group.Patients.back()->Patient);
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

}  // namespace
