// Drawing the sample patient's tracings: the primitives of every analysis of every data set (all
// stages and simulations visible, outlines and fills), and a full repaint of the OpenGL views'
// display lists (build, record, replay) in an offscreen compatibility context; "sample" is the
// shipped patient (3 stages, 3 simulations), "18 data sets" the sample grown to 9 stages and 9
// simulations.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/Regimen.h"
#include "display/drawing/TracingGeometry.h"
#include "display/render/GLTracing.h"
#include "model/ArticulatorData.h"
#include "model/Bitmap32.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PointData.h"
#include "model/PredefinedStructures.h"
#include "model/Simulation.h"
#include "model/SimulationConstants.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "model/XMLNode.h"
#include "model/XMLWriter.h"
#include "tests/common/ShippedReferences.h"
#include "tests/display/GLTestContext.h"

namespace {

const char* const kAnalyses[] = {"Lateral", "Frontal", "UpperArch", "LowerArch", "Articulator"};

// One data set's analysis with its drawing and condition words.
struct TJob {
  IXMLDrawing Drawing;
  IXMLPointData Analysis;
  std::vector<std::string> Words;
  TColor32 Color;
};

struct TScene {
  TXMLDocument ConstantsDoc, StructuresDoc;
  TXMLVariableDefsSets Sets{kQuarnFolder};
  TXMLRegimens Regimens{kQuarnFolder};
  TPatientReferences Refs;
  std::unique_ptr<TXMLDocument> Doc;
  std::vector<TJob> Jobs;
  int DataSets = 0;

  explicit TScene(bool Grown) {
    ConstantsDoc.LoadFromFile(kQuarnFolder / "SimulationConstants.xml");
    StructuresDoc.LoadFromFile(kQuarnFolder / "PredefinedStructures.xml");
    Refs.VariableDefinitions = Sets.GetVariableDefsSet("Scandinavian");
    Refs.SimulationConstants = ConstantsDoc.GetDocBinding<TXMLSimulationConstants>("SimulationConstants");
    Refs.PredefinedStructures = GetPredefinedStructures(StructuresDoc);
    Regimens.SetBaseRegimen("Complete");
    Doc = LoadPatientText(Grown ? GrownSampleText() : FileBytes(kSample), "bench", Refs);
    IXMLPatient patient = GetPatient(*Doc);
    TDrawingSettings settings;
    std::vector<IXMLDataSet> sets;
    std::vector<std::vector<std::string>> words;
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) {
      sets.push_back(s);
      patient->DetermineDrawingConditionsFromStage(s, words.emplace_back());
    }
    for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s)) {
      sets.push_back(s);
      patient->DetermineDrawingConditionsFromSimulation(s, words.emplace_back());
    }
    DataSets = int(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
      settings.AddConditions(words[i]);
      for (const char* name : kAnalyses) {
        IXMLPointData analysis = sets[i]->GetAnalysis(name);
        IXMLRegimen regimen = analysis ? patient->GetDrawingRegimen(name, Regimens) : nullptr;
        IXMLDrawing drawing = regimen ? regimen->GetDrawing(name) : nullptr;
        if (!drawing) continue;
        drawing->SetPredefinedStructures(Refs.PredefinedStructures);
        Jobs.push_back({drawing, analysis, words[i], Color32(std::uint8_t(40 * i), 0, 160)});
      }
    }
  }
};

const TScene& Scene(int grown) {
  static const TScene sample(false), nine(true);
  return grown ? nine : sample;
}

void Label(benchmark::State& state, const TScene& scene) {
  state.SetLabel(std::to_string(scene.DataSets) + " data sets, " + std::to_string(scene.Jobs.size()) + " analyses");
}

void BM_BuildPrimitives(benchmark::State& state) {
  const TScene& scene = Scene(int(state.range(0)));
  std::size_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (const TJob& job : scene.Jobs) {
      TTracing t;
      BuildTracingFills(job.Drawing, job.Analysis, job.Words, kGLPassRules, t);
      BuildTracingOutlines(job.Drawing, job.Analysis, job.Words, kGLPassRules, t);
      count += t.Primitives.size();
      benchmark::DoNotOptimize(t.Primitives.data());
    }
  }
  Label(state, scene);
  state.counters["primitives"] = double(count);
}
BENCHMARK(BM_BuildPrimitives)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// An offscreen compatibility context with a framebuffer of a view's size; null without a display.
struct TGL {
  std::unique_ptr<QOpenGLFramebufferObject> Fbo;
  TGLLabelFont Font;
  bool Ok = false;
  TGL() {
    if (!TGLTestContext::Get()) return;
    QOpenGLFramebufferObjectFormat fboFormat;
    fboFormat.setInternalTextureFormat(GL_RGB8);
    Fbo = std::make_unique<QOpenGLFramebufferObject>(1200, 900, fboFormat);
    Fbo->bind();
    glViewport(0, 0, 1200, 900);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-15000, 5000, -10000, 5000, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    Ok = Font.Create();
  }
};

TGL& GL() {
  static TGL gl;
  return gl;
}

// A full repaint: every data set's fills, then its outlines, recorded into display lists and
// replayed, up to glFinish.
void BM_GLFullRepaint(benchmark::State& state) {
  TGL& gl = GL();
  if (!gl.Ok) {
    state.SkipWithError("no display or OpenGL context");
    return;
  }
  const TScene& scene = Scene(int(state.range(0)));
  const GLuint lists = glGenLists(2);
  auto repaint = [&] {
    glNewList(lists, GL_COMPILE);
    for (const TJob& job : scene.Jobs) {
      job.Drawing->SetColor(job.Color);
      job.Drawing->SetFillColor(Color32(255, 255, 0));
      GLDrawFill(job.Drawing, job.Analysis, job.Words);
    }
    glEndList();
    glNewList(lists + 1, GL_COMPILE);
    for (const TJob& job : scene.Jobs) {
      job.Drawing->SetColor(job.Color);
      GLDraw(job.Drawing, job.Analysis, job.Words, gl.Font.Base());
    }
    glEndList();
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(lists);
    glCallList(lists + 1);
    glFinish();
  };
  // The first pass also has the rasteriser compile its code for every state it meets.
  repaint();
  for (auto _ : state) repaint();
  glDeleteLists(lists, 2);
  Label(state, scene);
}
BENCHMARK(BM_GLFullRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fast repaint: the recorded lists replayed.
void BM_GLReplay(benchmark::State& state) {
  TGL& gl = GL();
  if (!gl.Ok) {
    state.SkipWithError("no display or OpenGL context");
    return;
  }
  const TScene& scene = Scene(int(state.range(0)));
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  for (const TJob& job : scene.Jobs) GLDrawFill(job.Drawing, job.Analysis, job.Words);
  for (const TJob& job : scene.Jobs) GLDraw(job.Drawing, job.Analysis, job.Words, gl.Font.Base());
  glEndList();
  glCallList(list);
  glFinish();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(list);
    glFinish();
  }
  glDeleteLists(list, 1);
  Label(state, scene);
}
BENCHMARK(BM_GLReplay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same replay without line smoothing, as the paints of a gesture draw.
void BM_GLReplayPlain(benchmark::State& state) {
  glDisable(GL_LINE_SMOOTH);
  BM_GLReplay(state);
  glEnable(GL_LINE_SMOOTH);
}
BENCHMARK(BM_GLReplayPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
