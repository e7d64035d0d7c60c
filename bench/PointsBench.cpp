// Landmark look-ups by Id in a set of 2,000 points, as the construction scripts and the
// simulation do thousands of times per recomputation; plus the index rebuild and set building.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model/Point.h"
#include "model/PointData.h"
#include "model/RecomputeShortcuts.h"

namespace {

constexpr int kPoints = 2000;

// Appended rather than "p" + ..., which trips GCC 12's false -Wrestrict warning in Release.
std::string PrefixedId(char prefix, int i) {
  std::string id(1, prefix);
  id += std::to_string(i);
  return id;
}

std::string PointId(int i) { return PrefixedId('p', i); }

std::string SetXml(int n) {
  std::string xml = "<Points><Points Id=\"photo\"><Point Id=\"li\"><X>1</X><Y>1</Y></Point></Points>";
  for (int i = 0; i < n; ++i) {
    xml += "<Point Id=\"";
    xml += PointId(i);
    xml += "\"><X>";
    xml += std::to_string(i);
    xml += "</X><Y>";
    xml += std::to_string(-i);
    xml += "</Y></Point>";
  }
  xml += "</Points>";
  return xml;
}

struct Fixture {
  explicit Fixture(int n = kPoints) {
    doc.LoadFromString(SetXml(n));
    set = doc.GetDocBinding<TXMLPoints>("Points");
  }
  TXMLDocument doc;
  IXMLPoints set;
};

void Look(benchmark::State& state, const std::vector<std::string>& ids, bool expectFound, int n = kPoints) {
  Fixture f(n);
  std::size_t i = 0;
  for (auto _ : state) {
    IXMLPoint p = f.set->GetPoint(ids[i]);
    if ((p != nullptr) != expectFound) state.SkipWithError("unexpected look-up result");
    benchmark::DoNotOptimize(p);
    if (++i == ids.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// Hits in a scattered order; the set size is the argument, so a flat time shows O(1).
void BM_GetPointHit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> ids;
  for (int i = 0; i < n; ++i) ids.push_back(PointId(static_cast<int>((i * 7919LL) % n)));
  Look(state, ids, true, n);
}
BENCHMARK(BM_GetPointHit)->Arg(kPoints)->Arg(20)->Arg(20000);

void BM_GetPointMiss(benchmark::State& state) {
  std::vector<std::string> ids;
  for (int i = 0; i < kPoints; ++i) ids.push_back(PrefixedId('q', i));
  Look(state, ids, false);
}
BENCHMARK(BM_GetPointMiss);

void BM_GetPointNestedHit(benchmark::State& state) { Look(state, {"photo.li"}, true); }
BENCHMARK(BM_GetPointNestedHit);

void BM_GetPointNestedMiss(benchmark::State& state) { Look(state, {"photo.re1", "nosuch.re1"}, false); }
BENCHMARK(BM_GetPointNestedMiss);

// A cached read after the look-up: what a construction step pays per landmark.
void BM_GetPointAndCoordinates(benchmark::State& state) {
  Fixture f;
  int i = 0;
  std::vector<std::string> ids;
  for (int k = 0; k < kPoints; ++k) ids.push_back(PointId(k));
  for (auto _ : state) {
    IXMLPoint p = f.set->GetPoint(ids[i]);
    benchmark::DoNotOptimize(p->GetX() + p->GetY());
    if (++i == kPoints) i = 0;
  }
}
BENCHMARK(BM_GetPointAndCoordinates);

void BM_Rehash(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) f.set->Rehash();
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Rehash)->Unit(benchmark::kMicrosecond);

// Building a set point by point; every AddPoint rehashes, as the index invariant requires.
void BM_AddPoints(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TXMLDocument doc;
    auto set = doc.GetDocBinding<TXMLPoints>("Points");
    for (int i = 0; i < n; ++i) set->AddPoint(PointId(i))->SetXY(i, i);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddPoints)->Arg(200)->Arg(kPoints)->Unit(benchmark::kMillisecond);

// A fresh analysis built as the construction scripts build a simulated one: each step reads two
// landmarks and writes a constructed point not there before, which the next steps read again.
// The argument switches the analysis' index being kept across each addition (1) or built again
// after it (0).
void BM_AnalysisConstructsNewPoints(benchmark::State& state) {
  constexpr int kLandmarks = 120, kConstructed = 300;
  std::string xml = "<Lateral><Points>";
  for (int i = 0; i < kLandmarks; ++i) {
    xml += "<Point Id=\"";
    xml += PointId(i);
    xml += "\"><X>";
    xml += std::to_string(i);
    xml += "</X><Y>";
    xml += std::to_string(2 * i);
    xml += "</Y></Point>";
  }
  xml += "</Points><CalculatedPoints/></Lateral>";
  std::vector<std::string> constructed;
  for (int i = 0; i < kConstructed; ++i) constructed.push_back(PrefixedId('c', i));
  RecomputeShortcuts().KeepIndexOnAdd = state.range(0) != 0;
  std::vector<std::string> landmarks;
  for (int i = 0; i < kConstructed; ++i) landmarks.push_back(PointId(i % kLandmarks));
  std::unique_ptr<TXMLDocument> doc;
  for (auto _ : state) {
    state.PauseTiming();
    doc = std::make_unique<TXMLDocument>();  // the last one goes while the clock is stopped
    doc->LoadFromString(xml);
    IXMLPointData analysis = doc->GetDocBinding<TXMLPointData>("Lateral");
    state.ResumeTiming();
    for (int i = 0; i < kConstructed; ++i)
      analysis->CalculateMean(constructed[i], i < 2 ? landmarks[i] : constructed[i - 2], landmarks[i]);
    benchmark::DoNotOptimize(analysis->IsValid2D(constructed.back()));
  }
  doc.reset();
  RecomputeShortcuts() = TRecomputeShortcuts();
  state.SetItemsProcessed(state.iterations() * kConstructed);
}
BENCHMARK(BM_AnalysisConstructsNewPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
