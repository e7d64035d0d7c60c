// Opening a patient as the program does (parse, upgrade, UpdateAll) and writing it back, for the
// sample patient and for the sample grown to nine stages and nine simulations, beside the bare
// pugixml parse and write of the same text.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PredefinedStructures.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"
#include "simulation/Simulation.h"

namespace {

const std::filesystem::path kResources = QUARN_RESOURCE_DIR;
const std::filesystem::path kSample = kResources / "examples" / "SP-0001.q4xd";
const std::filesystem::path kQuarnFolder = kResources / "System" / "Quarn";

struct References {
  TXMLDocument ConstantsDoc, StructuresDoc;
  TXMLVariableDefsSets Sets{kQuarnFolder};
  TPatientReferences Refs;
  References() {
    ConstantsDoc.LoadFromFile(kQuarnFolder / "SimulationConstants.xml");
    StructuresDoc.LoadFromFile(kQuarnFolder / "PredefinedStructures.xml");
    Refs.VariableDefinitions = Sets.GetVariableDefsSet("Scandinavian");
    Refs.SimulationConstants = ConstantsDoc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
    Refs.PredefinedStructures = GetPredefinedStructures(StructuresDoc);
  }
};

const References& Refs() {
  static const References refs;
  return refs;
}

// Arg 0: the sample as shipped; 1: with copies of its last stage and simulation numbered on to
// nine of each, the copied simulations starting from the copied stages.
const std::string& PatientText(int grown) {
  static const std::string texts[2] = {
      [] {
        std::ifstream in(kSample, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }(),
      [] {
        TXMLDocument doc;
        doc.LoadFromFile(kSample);
        IXMLPatient patient = GetPatient(doc);
        IXMLStages stages = patient->Stages();
        IXMLSimulations simulations = patient->Simulations();
        for (int no = stages->Count() + 1; no <= 9; ++no)
          stages->AppendCopy(stages->GetLast())->SetChildText("No", std::to_string(no));
        for (int no = simulations->Count() + 1; no <= 9; ++no) {
          IXMLNode copy = simulations->AppendCopy(simulations->GetLast());
          copy->SetChildText("No", std::to_string(no));
          copy->SetChildText("Reference1", std::to_string(no));
        }
        return XmlNodeToString(doc.DocumentElement());
      }(),
  };
  return texts[grown];
}

// The text as the program leaves it after an opening, with every derived element filled in.
const std::string& RecomputedText(int grown) {
  static std::string texts[2];
  if (texts[grown].empty())
    texts[grown] = XmlNodeToString(LoadPatientText(PatientText(grown), "bench", Refs().Refs)->DocumentElement());
  return texts[grown];
}

void Label(benchmark::State& state, std::size_t bytes) {
  state.SetLabel(state.range(0) ? "9 stages, 9 simulations" : "sample");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_OpenRecomputeWrite(benchmark::State& state) {
  const std::string& text = PatientText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<TXMLDocument> doc = LoadPatientText(text, "bench", Refs().Refs);
    benchmark::DoNotOptimize(XmlNodeToString(doc->DocumentElement()));
  }
  Label(state, text.size());
}
BENCHMARK(BM_OpenRecomputeWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UpdateAll(benchmark::State& state) {
  const std::string& text = RecomputedText(static_cast<int>(state.range(0)));
  TXMLDocument doc;
  doc.LoadFromString(text);
  IXMLPatient patient = GetPatient(doc);
  const TPatientReferences& r = Refs().Refs;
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
