// Opening a patient as the program does (parse, upgrade, UpdateAll) and writing it back, for the
// sample patient and for the sample grown to nine stages and nine simulations, beside the bare
// pugixml parse and write of the same text. Every figure reads the file as the program saves it
// (every derived element filled in), so that the open against pugixml's parse compares one text.

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "bench/BenchFixture.h"

namespace {

using bench::RecomputedText;

const TPatientReferences& Refs() { return bench::Refs(); }

void Label(benchmark::State& state, std::size_t bytes) {
  state.SetLabel(state.range(0) ? "9 stages, 9 simulations" : "sample");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}

void BM_Open(benchmark::State& state) {
  const std::string& text = RecomputedText(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(LoadPatientText(text, "bench", Refs()));
  Label(state, text.size());
}
BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenRecomputeWrite(benchmark::State& state) {
  const std::string& text = RecomputedText(static_cast<int>(state.range(0)));
  std::size_t nodes = 0;
  for (auto _ : state) {
    std::unique_ptr<TXMLDocument> doc = LoadPatientText(text, "bench", Refs());
    benchmark::DoNotOptimize(XmlNodeToString(doc->DocumentElement()));
    nodes = doc->CachedNodeCount();
  }
  Label(state, text.size());
  // The node objects an opened patient holds.
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_OpenRecomputeWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UpdateAll(benchmark::State& state) {
  const std::string& text = RecomputedText(static_cast<int>(state.range(0)));
  TXMLDocument doc;
  doc.LoadFromString(text);
  IXMLPatient patient = GetPatient(doc);
  const TPatientReferences& r = Refs();
  for (auto _ : state) patient->UpdateAll(r.VariableDefinitions, r.SimulationConstants, r.PredefinedStructures);
  Label(state, text.size());
}
BENCHMARK(BM_UpdateAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The document layer's own parse and the system's writer on the recomputed text.
void BM_NodeLayerParse(benchmark::State& state) {
  const std::string& text = RecomputedText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TXMLDocument doc;
    doc.LoadFromString(text);
    benchmark::DoNotOptimize(doc.DocumentElement());
  }
  Label(state, text.size());
}
BENCHMARK(BM_NodeLayerParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NodeLayerWrite(benchmark::State& state) {
  const std::string& text = RecomputedText(static_cast<int>(state.range(0)));
  TXMLDocument doc;
  doc.LoadFromString(text);
  for (auto _ : state) benchmark::DoNotOptimize(XmlNodeToString(doc.DocumentElement()));
  Label(state, text.size());
}
BENCHMARK(BM_NodeLayerWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The bare library on the same recomputed text: the floor under the two above.
void BM_PugixmlParse(benchmark::State& state) {
  const std::string& text = RecomputedText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
  }
  Label(state, text.size());
}
BENCHMARK(BM_PugixmlParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PugixmlWrite(benchmark::State& state) {
  const std::string& text = RecomputedText(static_cast<int>(state.range(0)));
  pugi::xml_document doc;
  doc.load_buffer(text.data(), text.size());
  for (auto _ : state) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration);
    benchmark::DoNotOptimize(out.str());
  }
  Label(state, text.size());
}
BENCHMARK(BM_PugixmlWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
