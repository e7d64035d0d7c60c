// Printing the landscape lateral sheet to a PDF file (tracings of every visible data set, the jaws
// inset, legend, parameters and changes) for the sample patient and for the sample grown to nine
// stages and nine simulations, all visible; and the same sheet on the recording canvas, which
// leaves out Qt's painting and PDF writing.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QPageSize>
#include <QPrinter>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/Regimen.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PredefinedStructures.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"
#include "printing/LateralSheet.h"
#include "printing/PrintDevice.h"
#include "printing/QuarnPrinter.h"
#include "tests/common/ShippedReferences.h"

namespace {


// The static local makes the application on the first call and hands the same pointer back on
// later ones, since Qt allows one application object per process. It is allocated with new and not
// deleted here, so it outlives the static scenes.
QGuiApplication* App() {
  static QGuiApplication* app = [] {
    // The platform plugin is picked while the application object is constructed, so the variable
    // has to be set before that. The final 1 replaces a value already in the environment.
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt takes argc by reference and requires it and argv to stay valid as long as the application
    // object, hence static storage rather than locals of the lambda.
    static int argc = 1;
    static char name[] = "PrintingBench";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  return app;
}

// Holds all that a print reads, for the whole process. Printer keeps the addresses of the members
// Regimens and DS, so a copied or moved scene would point into the old one.
struct TScene {
  TXMLDocument ConstantsDoc, StructuresDoc, EnvironmentDoc;
  TXMLVariableDefsSets Sets{kQuarnFolder};
  TPatientReferences Refs;
  TXMLRegimens Regimens{kQuarnFolder};
  std::unique_ptr<TXMLDocument> Doc;
  TDrawingSettings DS;
  TQuarnPrinter Printer;

  explicit TScene(bool grown) {
    ConstantsDoc.LoadFromFile(kQuarnFolder / "SimulationConstants.xml");
    StructuresDoc.LoadFromFile(kQuarnFolder / "PredefinedStructures.xml");
    EnvironmentDoc.LoadFromFile(kResources / "Quarn.cfg");
    Refs.VariableDefinitions = Sets.GetVariableDefsSet("Scandinavian");
    Refs.SimulationConstants = ConstantsDoc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
    Refs.PredefinedStructures = GetPredefinedStructures(StructuresDoc);
    Regimens.SetBaseRegimen("Complete");
    // Goes through the drawings of every regimen, not just the base regimen chosen above, so none
    // is left without the structures.
    for (int i = 0; i < Regimens.GetSize(); ++i) {
      const IXMLRegimen r = Regimens.GetRegimenWithIndex(i);
      for (IXMLDrawing d = r->GetFirstDrawing(); d; d = r->GetNextDrawing(d))
        d->SetPredefinedStructures(Refs.PredefinedStructures);
    }
    // Refs must be filled by now, because loading takes the references along with the text.
    Doc = LoadPatientText(grown ? GrownSampleText() : FileBytes(kSample), "bench", Refs);
    IXMLPatient patient = GetPatient(*Doc);
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) s->SetVisible(true);
    for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
      s->SetVisible(true);
    // Changes are measured against the visible data sets.
    patient->UpdateAllVariables(Refs.VariableDefinitions, Refs.PredefinedStructures);
    // Device stays unset here: each benchmark lends its own before printing.
    Printer.Patient = patient;
    Printer.Environment = GetEnvironment(EnvironmentDoc);
    Printer.Regimens = &Regimens;
    Printer.DS = &DS;
    Printer.UserName = "Quarn4";
    Printer.LoadLogo((kResources / "System" / "QuarnLogo.bmp").string());
  }
};

// The first call builds both scenes, whichever is asked for, and App() has to come before them.
// Callers fetch the scene ahead of their timed loop, so loading is not measured.
TScene& Scene(int grown) {
  App();
  static TScene sample(false), nine(true);
  return grown ? nine : sample;
}

void Label(benchmark::State& state) { state.SetLabel(state.range(0) ? "9 stages, 9 simulations" : "sample"); }

void BM_PrintLateralSheetToPdf(benchmark::State& state) {
  TScene& scene = Scene(int(state.range(0)));
  const std::string file = (std::filesystem::temp_directory_path() / "quarn-bench-lateral.pdf").string();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  // All iterations print to this one name, so pdf_bytes is the size of a single file and not a
  // sum.
  printer.setOutputFileName(QString::fromStdString(file));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setResolution(600);
  TQPrinterDevice device(printer);
  scene.Printer.Device = &device;
  for (auto _ : state) {
    // A new sheet object is made in each pass, so its construction counts in the time.
    const TSheetResult r = TLateralSheet(scene.Printer).PrintLateral(10);
    if (!r.Printed) state.SkipWithError(r.Message.c_str());
  }
  // The scene is static and outlives the local device, so the pointer is cleared before it would
  // dangle.
  scene.Printer.Device = nullptr;
  state.counters["pdf_bytes"] = double(std::filesystem::file_size(file));
  std::filesystem::remove(file);
  Label(state);
}
BENCHMARK(BM_PrintLateralSheetToPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PrintLateralSheetRecorded(benchmark::State& state) {
  TScene& scene = Scene(int(state.range(0)));
  TRecordingPrintDevice device(600);
  scene.Printer.Device = &device;
  std::size_t calls = 0;
  for (auto _ : state) {
    // Without this the recorded jobs would pile up over the iterations, and memory with them.
    device.Jobs.clear();
    const TSheetResult r = TLateralSheet(scene.Printer).PrintLateral(10);
    if (!r.Printed) state.SkipWithError(r.Message.c_str());
    // Overwritten in each pass, so canvas_calls is the count for the last recorded job, not a
    // total.
    calls = device.Jobs.back()->Canvas.Calls.size();
  }
  scene.Printer.Device = nullptr;
  state.counters["canvas_calls"] = double(calls);
  Label(state);
}
BENCHMARK(BM_PrintLateralSheetRecorded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
