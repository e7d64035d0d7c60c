// Parsing and writing a patient-sized document of about 1 MB, beside the bare pugixml parse of the
// same text; and the parse of one whose texts hold references to surrogates, which are written
// out before the parse.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "model/XMLNode.h"
#include "model/XMLWriter.h"

namespace {

std::string MakeDocument(std::size_t bytes, bool references = false) {
  std::string xml = "<Patient><Stages>";
  for (int stage = 0; xml.size() < bytes; ++stage) {
    xml += "<Stage><No>" + std::to_string(stage) + "</No>" +
           (references ? "<Keywords>S\xC3\xB8ren &#xD83D;&#xDE00; &#xD800;</Keywords>" : "") + "<Lateral><Points>";
    for (int i = 0; i < 200; ++i)
      xml += "<Point Id=\"p" + std::to_string(i) + "\"><X>" + std::to_string(i * 37 - 4000) + "</X><Y>" +
             std::to_string(i * 91 - 9000) + "</Y></Point>";
    xml += "</Points></Lateral></Stage>";
  }
  return xml + "</Stages></Patient>";
}

const std::string& Document() {
  static const std::string xml = MakeDocument(1 << 20);
  return xml;
}

void BM_Parse1MB(benchmark::State& state) {
  for (auto _ : state) {
    TXMLDocument doc;
    doc.LoadFromString(Document());
    benchmark::DoNotOptimize(doc.DocumentElement());
  }
  state.SetBytesProcessed(state.iterations() * Document().size());
}
BENCHMARK(BM_Parse1MB)->Unit(benchmark::kMillisecond);

void BM_PugixmlParse1MB(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(Document().data(), Document().size()));
  }
  state.SetBytesProcessed(state.iterations() * Document().size());
}
BENCHMARK(BM_PugixmlParse1MB)->Unit(benchmark::kMillisecond);

void BM_ParseReferences1MB(benchmark::State& state) {
  static const std::string xml = MakeDocument(1 << 20, true);
  for (auto _ : state) {
    TXMLDocument doc;
    doc.LoadFromString(xml);
    benchmark::DoNotOptimize(doc.DocumentElement());
  }
  state.SetBytesProcessed(state.iterations() * xml.size());
}
BENCHMARK(BM_ParseReferences1MB)->Unit(benchmark::kMillisecond);

// Every element's node object made, as a recomputation makes those of what it reads.
void MakeNodes(const IXMLNode& node) {
  for (IXMLNode child = node->FirstChild(); child; child = child->NextSibling()) MakeNodes(child);
}

// The document going away with a node object for each element, as a statistics member's does once
// it is kept: only the release is timed.
void BM_Release1MB(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<TXMLDocument>();
    doc->LoadFromString(Document());
    MakeNodes(doc->DocumentElement());
    state.ResumeTiming();
    doc.reset();
  }
  state.SetBytesProcessed(state.iterations() * Document().size());
}
BENCHMARK(BM_Release1MB)->Unit(benchmark::kMillisecond);

void BM_Write1MB(benchmark::State& state) {
  TXMLDocument doc;
  doc.LoadFromString(Document());
  for (auto _ : state) benchmark::DoNotOptimize(XmlNodeToString(doc.DocumentElement()));
  state.SetBytesProcessed(state.iterations() * Document().size());
}
BENCHMARK(BM_Write1MB)->Unit(benchmark::kMillisecond);

}  // namespace
