// Pictures as a clinic stores them, in the main tracing view (a real widget: run it under
// xvfb-run): the grown patient (9 stages) with a 3000 x 2400 grey JPEG X-ray and a 2000 x 3000
// colour JPEG photo on every stage's lateral analysis, generated with gradients and noise.
// Figures: one picture's decoding, filtering and texture; a kept one drawn again; the pictures'
// part of an opening (the files found and their headers read); switching the current stage until
// its frame is drawn, to a stage not in the cache and back to one that is; and the memory the
// pictures hold after the opening's first frame and after every stage was shown (resident set and
// heap in use, beside the patient without pictures).

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "bench/BenchFixture.h"
#include "bench/support/ViewApplication.h"
#include "display/drawing/DrawingSettings.h"
#include "display/drawing/Regimen.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/PictureTexture.h"
#include "display/views/MainView.h"
#include "model/Environment.h"
#include "model/PictureCache.h"
#include "model/PointData.h"

namespace {

namespace fs = std::filesystem;

double RssMb() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}
double HeapMb() { return double(mallinfo2().uordblks) / (1 << 20); }

// Gradients with noise over them, as a picture has texture; grey or colour.
QImage TexturedImage(int w, int h, bool colour, unsigned seed) {
  QImage image(w, h, colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
  unsigned r = seed;
  auto noise = [&] {
    r = r * 1664525u + 1013904223u;
    return int(r >> 26) - 32;
  };
  for (int y = 0; y < h; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const int base = 160 * x / w + 80 * y / h;
      if (!colour) {
        line[x] = uchar(std::clamp(base + noise(), 0, 255));
      } else {
        reinterpret_cast<QRgb*>(line)[x] = qRgb(std::clamp(base + noise(), 0, 255), std::clamp(200 - base / 2 + noise(), 0, 255),
                                                std::clamp(90 + noise(), 0, 255));
      }
    }
  }
  return image;
}

struct TPictureScene {
  fs::path Folder = fs::temp_directory_path() / ("quarn-picture-bench-" + std::to_string(::getpid()));
  TXMLDocument EnvDoc;
  TXMLRegimens Regimens{kQuarnFolder};
  std::unique_ptr<TXMLDocument> Doc;
  TPatientSelector PS{"/opt/quarn4"};
  TDrawingSettings Settings;
  TGLPictureTextures Textures;
  std::unique_ptr<TQOGLMainView> View;
  std::vector<IXMLStage> Stages;
  std::string Xray, Photo;
  double RssWithout = 0, HeapWithout = 0;

  TPictureScene() {
    fs::create_directories(Folder);
    Xray = (Folder / "xray.jpg").string();
    Photo = (Folder / "photo.jpg").string();
    if (!TexturedImage(3000, 2400, false, 1).save(QString::fromStdString(Xray), "JPEG", 90)) std::abort();
    if (!TexturedImage(2000, 3000, true, 2).save(QString::fromStdString(Photo), "JPEG", 90)) std::abort();
    EnvDoc.LoadFromFile(kResources / "Quarn.cfg");
    Regimens.SetBaseRegimen("Complete");
    Doc = LoadPatientText(GrownSampleText(), "bench", bench::Refs());
    IXMLPatient patient = GetPatient(*Doc);
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) Stages.push_back(s);
    PS.Patient = patient;
    PS.State = EState::SStage;
    View = std::make_unique<TQOGLMainView>();
    View->PS = &PS;
    View->DS = &Settings;
    View->PredefinedStructures = bench::Refs().PredefinedStructures;
    View->Environment = EnvDoc.GetDocBinding<TXMLEnvironment>("Environment");
    View->Regimens = &Regimens;
    View->resize(1200, 900);
    View->show();
    if (!QTest::qWaitForWindowExposed(View.get())) std::abort();
    View->ResetWorld();
    View->World().ZoomRatio = 0.25;
    TXMLPicture::SetTextures(&Textures);
    Show(0);
    RssWithout = RssMb();
    HeapWithout = HeapMb();
    for (const IXMLStage& s : Stages) {
      s->Lateral()->Xray()->SetFilename(Xray);
      s->Lateral()->Photo()->SetFilename(Photo);
    }
  }
  ~TPictureScene() {
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
  // Stage I current and shown alone, drawn until its frame is there.
  void Show(std::size_t I) {
    for (std::size_t k = 0; k < Stages.size(); ++k) Stages[k]->SetVisible(k == I);
    PS.Patient->Stages()->SetCurrent(Stages[I]);
    PS.DetermineInputPictures();
    View->Repaint();
    View->PaintNow();
  }
  // What the opening does with the pictures: every one found and its size read.
  void LoadAll() {
    View->MakeCurrentContext();
    for (const IXMLStage& s : Stages) {
      s->Lateral()->Xray()->Load();
      s->Lateral()->Photo()->Load();
    }
  }
};

TPictureScene& Scene() { return bench::SceneOf<TPictureScene>("PictureBench"); }

bool Ready(benchmark::State& State) {
  if (!std::getenv("DISPLAY")) {
    State.SkipWithError("no display: run under xvfb-run");
    return false;
  }
  return true;
}

// One picture decoded, filtered and made a texture, as its first drawing does.
void BM_PicturePrepare(benchmark::State& state) {
  if (!Ready(state)) return;
  TPictureScene& s = Scene();
  const bool photo = state.range(0) == 1;
  const bool filtered = state.range(1) == 1;
  IXMLPicture picture = photo ? s.Stages[0]->Lateral()->Photo() : s.Stages[0]->Lateral()->Xray();
  IXMLNode filters = picture->EnsureChild("Filters");
  filters->SetChildText("Brightness", filtered ? "20" : "0");
  filters->SetChildText("SharpenPercent", filtered ? "40" : "0");
  s.View->MakeCurrentContext();
  picture->Load();
  std::size_t bytes = 0;
  for (auto _ : state) {
    picture->Prepare();
    bytes = picture->DecodedBytes();
    picture->Release();
  }
  filters->SetChildText("Brightness", "0");
  filters->SetChildText("SharpenPercent", "0");
  state.counters["held_MB"] = double(bytes) / (1 << 20);
  state.SetLabel(std::string(photo ? "photo 2000 x 3000 colour" : "X-ray 3000 x 2400 grey") +
                 (filtered ? ", brightness and sharpen" : ", no filter"));
}
BENCHMARK(BM_PicturePrepare)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A picture kept decoded drawn again, as every frame of a pan does: its file checked (one stat)
// and the cache told; in microseconds, beside a frame's milliseconds.
void BM_PictureDrawnAgain(benchmark::State& state) {
  if (!Ready(state)) return;
  TPictureScene& s = Scene();
  IXMLPicture picture = s.Stages[0]->Lateral()->Xray();
  s.View->MakeCurrentContext();
  picture->Load();
  picture->Prepare();
  for (auto _ : state) benchmark::DoNotOptimize(picture->Prepare());
  picture->Release();
  state.SetLabel("X-ray 3000 x 2400 grey, kept");
}
BENCHMARK(BM_PictureDrawnAgain)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The pictures' part of opening the patient: 18 files found and their headers read.
void BM_PictureOpenHeaders(benchmark::State& state) {
  if (!Ready(state)) return;
  TPictureScene& s = Scene();
  for (auto _ : state) s.LoadAll();
  state.SetLabel("9 X-rays and 9 photos");
}
BENCHMARK(BM_PictureOpenHeaders)->Unit(benchmark::kMillisecond)->UseRealTime();

// The opening's pictures and first frame: stage 1's X-ray decoded and drawn, the others left in
// their files; range 0 the same patient without pictures. Memory beside the patient without.
void BM_PictureOpenFirstFrame(benchmark::State& state) {
  if (!Ready(state)) return;
  TPictureScene& s = Scene();
  const bool pictures = state.range(0) == 1;
  for (const IXMLStage& stage : s.Stages) {
    stage->Lateral()->Xray()->SetFilename(pictures ? s.Xray : "");
    stage->Lateral()->Photo()->SetFilename(pictures ? s.Photo : "");
  }
  for (auto _ : state) {
    s.LoadAll();
    s.Show(0);
  }
  state.counters["rss_MB_more"] = RssMb() - s.RssWithout;
  state.counters["heap_MB_more"] = HeapMb() - s.HeapWithout;
  state.counters["cache_MB"] = double(TPictureCache::Instance().Bytes()) / (1 << 20);
  for (const IXMLStage& stage : s.Stages) {
    stage->Lateral()->Xray()->SetFilename(s.Xray);
    stage->Lateral()->Photo()->SetFilename(s.Photo);
  }
  state.SetLabel(pictures ? "a JPEG X-ray and photo on every stage" : "no pictures");
}
BENCHMARK(BM_PictureOpenFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Switching the current stage until its frame is drawn: range 0 to a stage whose X-ray is not
// decoded (each of the 9 in turn after a fresh opening), 1 back and forth between two kept ones.
void BM_PictureStageSwitch(benchmark::State& state) {
  if (!Ready(state)) return;
  TPictureScene& s = Scene();
  const bool cached = state.range(0) == 1;
  s.LoadAll();
  s.Show(0);
  s.Show(1);
  std::size_t next = 0;
  for (auto _ : state) {
    if (!cached && next % s.Stages.size() == 0) {
      state.PauseTiming();
      s.LoadAll();
      s.Show(0);
      next = 1;
      state.ResumeTiming();
    }
    s.Show(cached ? next % 2 : next % s.Stages.size());
    ++next;
  }
  state.counters["rss_MB_more"] = RssMb() - s.RssWithout;
  state.counters["heap_MB_more"] = HeapMb() - s.HeapWithout;
  state.counters["cache_MB"] = double(TPictureCache::Instance().Bytes()) / (1 << 20);
  state.SetLabel(cached ? "to a stage in the cache" : "to a stage not decoded yet");
}
BENCHMARK(BM_PictureStageSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
