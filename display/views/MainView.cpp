#include "display/views/MainView.h"

#include <GL/gl.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/drawing/Regimen.h"
#include "display/drawing/StatisticsGroup.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/GLObjects.h"
#include "display/render/GLTracing.h"
#include "display/render/PictureTexture.h"
#include "display/views/LayerTexture.h"
#include "display/views/SimulationImage.h"
#include "model/Bitmap32.h"
#include "model/Collections.h"
#include "model/Environment.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/XMLNode.h"

using TTracingCache = TFrameCaches::TTracingLayer;

namespace {

// How long the view waits after zoom steps or turns at rest in quick succession (the layer scaled
// or turned) before it replays the tracings smoothed: long enough for the steps of a key held down
// to come as one. A step alone is replayed as soon as the event loop comes round.
constexpr int kSettleMs = 80;
// And after the unsmoothed frame of an edit: no longer than the event loop takes to come round, so
// that the input that came while the frame was drawn (a click in quick succession) is taken first
// and shown in the same smoothed frame. The smoothed replay costs no more than two unsmoothed ones
// now that the curves have few chords: waiting longer only delays the frame at rest.
constexpr int kSettleAfterDraftMs = 0;

// How many of the members' vertices are drawn between waits for the rasteriser (see
// DrawMemberBatches).
constexpr int kMemberVerticesPerFlush = 100000;

// The label glyphs' size in pixels (TGLLabelFont's).
constexpr int kLabelPixels = 12;

bool MeanHidden(const TPatientSelector& PS) {
  return PS.IsStatistics && PS.Statistics && !PS.Statistics->MeanTracingsVisible();
}

double Cross(TPoint2 a, TPoint2 b) { return a.X * b.Y - a.Y * b.X; }

// Whether the window rectangle lies inside the quad (screen positions of the texture's corners).
bool Covers(const TPoint2 (&Quad)[4], double W, double H) {
  const TPoint2 corners[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
  for (const TPoint2& p : corners) {
    bool left = false, right = false;
    for (int i = 0; i < 4; ++i) {
      const TPoint2 a = Quad[i], b = Quad[(i + 1) % 4];
      const double side = Cross({b.X - a.X, b.Y - a.Y}, {p.X - a.X, p.Y - a.Y});
      left |= side < -1e-6;
      right |= side > 1e-6;
    }
    if (left && right) return false;
  }
  return true;
}

bool WholePixels(double v) { return std::abs(v - std::round(v)) < 1e-3; }

// The input that ends the preparation of layers while idle: what may ask for a frame at once.
bool Input(const QEvent& Event) {
  switch (Event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: return true;
    default: return false;
  }
}

}  // namespace

TQOGLMainView::TQOGLMainView(QWidget* Parent)
    : TQOGLComponent(Parent), FSimulationImage(std::make_unique<TQoglSimulationImage>()) {
  ResetWorld();
  FCaches.Lists.KeepFootprints = true;
  FSettle = new QTimer(this);
  FSettle->setSingleShot(true);
  FSettle->setInterval(kSettleMs);
  QObject::connect(FSettle, &QTimer::timeout, this, [this] { Settle(); });
  FPrepare = new QTimer(this);
  FPrepare->setSingleShot(true);
  FPrepare->setInterval(0);
  QObject::connect(FPrepare, &QTimer::timeout, this, [this] { PrepareNextLayer(); });
}

TQOGLMainView::~TQOGLMainView() {
  SetPreparing(false);
  if (!MakeCurrentContext()) return;
  ClearDrawings();
  ClearPointDefinitionImage();
  FCaches.Release();
  doneCurrent();
}

ETransformationMode TQOGLMainView::ModeFromShift(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  return MainViewGesture(PS ? PS->ModeView : EModeView::MVNormal, Button, Modifiers);
}

int TQOGLMainView::MasterAlpha() const { return PS ? PS->View.MasterAlpha : 128; }

void TQOGLMainView::Clicked(ETransformationMode Mode, double X, double Y) {
  if (!PS) return;
  if (Mode != ETransformationMode::TSInput) {
    PS->Overlay.ClickFixer(X, Y);
    return;
  }
  // What the landmark changed is repainted as the command reports it; the view repaints only what
  // is its own: the turn back to the patient's rotation, the move to the next prediction.
  const TViewGeometry before = Geometry();
  PS->Sequence.InsertPoint(X, Y);
  TViewWorld& world = World();
  if (PS->AnalysisView == EAnalysisView::AVLateral && PS->Patient && PS->Patient->Maindata()) {
    try {
      world.Rotation = PS->Patient->Maindata()->LateralRotation();
    } catch (const std::exception& e) {
      Notify(e.what(), ENotification::NError);
    }
  }
  // A completed reference carries the picture into the analysis's frame: the view follows it,
  // so that the point just clicked stays under the pointer (and, when the rotation makes up for
  // the turn, the whole picture where it was) and the next click lands where the user aims.
  if (const std::optional<TRelocation>& moved = PS->Sequence.LastRelocation()) {
    const TPoint2 t = TranslationKeeping(before, {X, Y}, Geometry(), moved->Apply({X, Y}));
    world.TranslationX = t.X;
    world.TranslationY = t.Y;
  }
  if (world.Rotation != before.Rotation || world.TranslationX != before.TranslationX ||
      world.TranslationY != before.TranslationY)
    RepaintFast();
  // The frame's second click is aimed on the picture as the first one left it.
  if (PS->View.AutoFocusLandmark && !PS->Sequence.LayingFrame() && CenterOnPrediction(*PS)) RepaintFast();
}

void TQOGLMainView::UpdatePointDefinitionImage() {
  const std::string Filename = PS ? PS->View.PointDefinitionImage : std::string();
  if (Filename == FPointDefinitionImageFile) return;
  if (!MakeCurrentContext()) return;
  ClearPointDefinitionImage();
  FPointDefinitionImageFile = Filename;
  if (Filename.empty()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(Filename, ec)) return;
  QImage image(QString::fromStdString(Filename));
  if (image.isNull()) return;
  image = image.convertToFormat(QImage::Format_ARGB32);
  TBitmap32 bmp(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) bmp.SetPixel(x, y, row[x]);
  }
  FPointDefinitionImageTextureId = CreateTextureFromBitmap(bmp);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void TQOGLMainView::ClearPointDefinitionImage() {
  if (!MakeCurrentContext()) return;
  DeletePictureTexture(FPointDefinitionImageTextureId);
  FPointDefinitionImageTextureId = 0;
  FPointDefinitionImageFile.clear();
}

void TQOGLMainView::RenderStd() {
  UpdateDrawings();
  const bool rebuilt = UpdateSimulationImage;
  UpdateSimulationImage = false;
  FFullRender = true;
  RenderFast();
  FFullRender = false;
  if (rebuilt && FSimulationImageDrawn && OnSimulationImageProgress)
    OnSimulationImageProgress(*this, 100, "Simulated photo updated");
}

void TQOGLMainView::ReleasePatient() {
  TQOGLComponent::ReleasePatient();
  ClearDrawings();
  FSimulationImage = std::make_unique<TQoglSimulationImage>();
  FSimulationImageDrawn = false;
  // The next patient's other stages are prepared once its first frame is at rest.
  FPrepareDue = true;
}

void TQOGLMainView::ClearDrawings() {
  SetPreparing(false);
  for (unsigned* h : {&DL, &DLCurrent, &DLFill, &DLCurrentFill, &DLStatisticsFill}) DeleteGLList(*h);
  FCaches.ForgetDrawings();
}

void TQOGLMainView::InvalidateStatisticsList() { FCaches.ForgetMembers(); }

void TQOGLMainView::UpdateStatisticsList(const std::string& Analysis, const IXMLDrawing& Drawing) {
  const IStatisticsGroup* st = PS->IsStatistics ? PS->Statistics : nullptr;
  const IXMLPatient patient = PS->Patient;
  TDrawnFrom::TMembers key;
  if (st) {
    key.Generation = st->MembersGeneration();
    key.Shown = st->VisibleMembers();
    key.Mean = patient;
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s))
      if (s->Visible() && s->GetAnalysis(Analysis)) key.DataSets.emplace_back(false, std::atoi(s->No().c_str()));
    if (patient->Simulations())
      for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
        if (s->Visible() && s->GetAnalysis(Analysis)) key.DataSets.emplace_back(true, std::atoi(s->No().c_str()));
    key.Analysis = Analysis;
    key.Drawing = Drawing;
    key.DrawingStamp = Drawing ? Drawing->ChangeStamp() : 0;
    if (DS) DS->AddConditions(key.Conditions);
    key.Structures = PredefinedStructures;
    key.StructuresStamp = PredefinedStructures ? PredefinedStructures->ChangeStamp() : 0;
    key.Environment = Environment;
    key.EnvironmentStamp = Environment ? Environment->ChangeStamp() : 0;
    key.FontBase = Drawer().FontBase();
  }
  if (FCaches.MembersKey && *FCaches.MembersKey == key &&
      (FCaches.MembersRecorded || key.Shown.empty() || key.DataSets.empty()))
    return;
  ++FCaches.MemberListRecordings;
  FCaches.MembersKey = key;
  FCaches.MembersRecorded = false;
  if (!FCaches.Members || !FCaches.Members->From.SameRecordings(key)) {
    FCaches.Members = std::make_unique<TFrameCaches::TMemberRecordings>();
    // The texture drawn from the recordings before was drawn for another key: it is drawn again.
    FCaches.Members->From = key;
  }
  TFrameCaches::TMemberRecordings& kept = *FCaches.Members;
  kept.Drawn.clear();
  if (!st || key.Shown.empty() || key.DataSets.empty()) return;
  std::vector<std::size_t> missing;
  for (const std::size_t m : key.Shown)
    if (!kept.Members.contains(m)) missing.push_back(m);
  for (const std::size_t m : missing) {
    const std::vector<TMemberDataSet>* member = st->MemberDataSets(m);
    if (!member) continue;  // not loaded: nothing to draw, asked again next time
    ++FCaches.MemberDocumentsRecorded;
    std::vector<TGLBatch> sets;
    sets.reserve(key.DataSets.size());
    for (const auto& [simulation, no] : key.DataSets) {
      kept.Scratch.Clear();
      const auto found = std::find_if(member->begin(), member->end(), [&](const TMemberDataSet& d) {
        return d.Simulation == simulation && d.No == no;
      });
      if (const TLandmarkSource* landmarks = found != member->end() ? found->Analysis(Analysis) : nullptr) {
        TGLBatchRecording recording(kept.Scratch);
        Drawer().MemberOutline(*found, Drawing, *landmarks);
      }
      // A copy holds the vertices without the scratch's room to grow.
      sets.push_back(kept.Scratch);
    }
    kept.Members.emplace(m, std::move(sets));
  }
  // Data set by data set of the mean, and in each every member's: a later stage's tracings lie
  // over an earlier one's of every member, as the mean's own do.
  for (std::size_t d = 0; d < key.DataSets.size(); ++d)
    for (const std::size_t m : key.Shown)
      if (const auto found = kept.Members.find(m); found != kept.Members.end() && d < found->second.size())
        kept.Drawn.push_back(&found->second[d]);
  FCaches.MembersRecorded = true;
}

void TQOGLMainView::DrawStatisticsMembers() const {
  if (FCaches.Members) DrawMemberBatches(FCaches.Members->Drawn);
}

void TQOGLMainView::DrawMemberBatches(const std::vector<const TGLBatch*>& Batches) {
  // The software rasteriser keeps every primitive of a frame until it has drawn it: a hundred
  // members' segments are hundreds of megabytes of it. Only flushed, the lots queue up as fast as
  // they are issued and their memory stays with the rasteriser; finished as they go, it holds one
  // lot at a time.
  int since = 0;
  for (const TGLBatch* b : Batches) {
    b->Draw();
    since += b->VertexCount();
    if (since >= kMemberVerticesPerFlush) {
      glFinish();
      since = 0;
    }
  }
}


void TQOGLMainView::RepaintDataSets(const std::vector<IXMLDataSet>& Sets) {
  FCaches.Lists.MarkStale(Sets);
  RepaintChanged();
}

void TQOGLMainView::RepaintStage(const IXMLStage& Stage) {
  std::vector<IXMLDataSet> sets{Stage};
  if (Stage && PS && PS->Patient)
    for (const IXMLSimulation& s : PS->Patient->SimulationsFromStage(Stage)) sets.push_back(s);
  RepaintDataSets(sets);
}

void TQOGLMainView::UpdateDrawings() {
  ++FCaches.ListsGeneration;
  FCaches.DrewAnew();
  if (!PS || !PS->Patient || !Regimens) {
    ClearDrawings();
    return;
  }
  const std::string a = AnalysisViewName(PS->AnalysisView);
  IXMLRegimen regimen;
  IXMLDrawing drawing;
  try {
    regimen = PS->Patient->GetDrawingRegimen(a, *Regimens);
    if (regimen) drawing = regimen->GetDrawing(a);
  } catch (const std::exception& e) {
    Notify(e.what(), ENotification::NError);
  }
  if (!drawing) {
    // The previous analysis's tracing must not stay on screen under the hint.
    ClearDrawings();
    Notify("Current regimen (" + (regimen ? regimen->Attribute("Id") : std::string()) +
               ") does not have support for drawing (" + PS->Prefix() + a + ")",
           ENotification::NHint);
    return;
  }
  drawing->SetPredefinedStructures(PredefinedStructures);

  const bool photo = PS->ImageView == EImageView::IVPhoto;
  const IXMLStage current = PS->CurrentStage();
  const IXMLPatient patient = PS->Patient;
  // The lists of a data set hold its tracing in one drawing of one analysis, each kept while the
  // data set is unchanged; a change of what they all were drawn with, and every list is recorded
  // anew.
  FCaches.Lists.Begin(TDataSetLists::KeyOf(patient, Drawer().FontBase(), PredefinedStructures, Environment, DS),
               RebuildingAllLists() && !KeepRecordings);
  // A paint for the data sets an edit names trusts it for the others.
  const auto listsOf = [&](const IXMLDataSet& set, const IXMLPointData& analysis) -> const TDataSetLists::TLists& {
    return FCaches.Lists.Of(patient, set, a, drawing, analysis, !RebuildingAllLists(), Drawer());
  };
  std::vector<const TDataSetLists::TLists*> others;
  const TDataSetLists::TLists* currentLists = nullptr;
  std::vector<TFrameCaches::TShownLists> shown;
  for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) {
    if (!s->Visible()) continue;
    IXMLPointData an = s->GetAnalysis(a);
    if (!an) continue;
    const TDataSetLists::TLists& l = listsOf(s, an);
    shown.push_back({s, l.Outline, l.Fill, l.Recording});
    if (s == current && !photo)
      currentLists = &l;
    else
      others.push_back(&l);
  }
  if (patient->Simulations())
    for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
      if (IXMLPointData an = s->Visible() ? s->GetAnalysis(a) : nullptr) {
        const TDataSetLists::TLists& l = listsOf(s, an);
        shown.push_back({{}, l.Outline, l.Fill, l.Recording});
        others.push_back(&l);
      }
  {
    std::vector<TFrameCaches::TShownLists> rest;
    std::optional<TFrameCaches::TShownLists> now;
    for (const TDataSetLists::TLists* l : others) rest.push_back({{}, l->Outline, l->Fill, l->Recording});
    if (currentLists) now = TFrameCaches::TShownLists{{}, currentLists->Outline, currentLists->Fill, 0};
    TTracingLists lists{DL, DLFill, DLCurrent, DLCurrentFill};
    CompileTracingLists(lists, rest, now ? &*now : nullptr);
    DL = lists.Others, DLFill = lists.OthersFill, DLCurrent = lists.Current, DLCurrentFill = lists.CurrentFill;
  }
  // In the photo view the current stage is drawn with the others: another current stage draws the same.
  FCaches.Shown = photo ? std::vector<TFrameCaches::TShownLists>() : std::move(shown);
  // The lists of the data sets hidden, and of the other analyses, stay for when they are shown
  // again; those of the data sets the patient no longer holds go.
  FCaches.Lists.End(patient);
  UpdateStatisticsList(a, drawing);
  CompileGLList(DLStatisticsFill, [] {});
  // A data set's lists are recorded anew whenever what they hold changes, so the same recordings in
  // the same order draw the same tracings. The members are drawn from what the statistics keep,
  // which this does not cover: with them no two renders are the same.
  TDrawnFrom::TContent& content = FCaches.Content;
  content.Recordings.clear();
  for (const TDataSetLists::TLists* l : others) content.Recordings.push_back(std::uint64_t(l->Recording));
  content.Recordings.push_back(currentLists ? std::uint64_t(currentLists->Recording) : 0);
  content.Members = FCaches.MembersRecorded ? FCaches.ListsGeneration : 0;
}

void TQOGLMainView::TracingState() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.2f);
}

void TQOGLMainView::RenderFast() {
  FSimulationImageDrawn = false;
  FTracingsFromCache = false;
  FLayerScaled = false;
  TracingState();
  if (!PS || !PS->Patient) return;
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  const auto scene = [this] {
    DrawPictures();
    EnableLineSmoothing();
    glBindTexture(GL_TEXTURE_2D, 0);
    FCaches.MembersFromTexture = FCaches.MembersRecorded && StatisticsTexture && PrepareStatisticsTexture();
    if (PS->TracingView == ETracingView::TVTracing || PS->ImageView == EImageView::IVNoImage) {
      FTracingsFromCache = DrawTracingsFromCache();
      if (!FTracingsFromCache) ReplayTracings(FDraftFrame, true, true);
    }
  };
  // The copy costs a pass over the frame: it is made where a gesture is likely to follow, in a
  // gesture and at the rest after one (the user who pans pans again), not after every command.
  const bool gesture = Gestures().InProgress(), afterGesture = FAfterGesture && !gesture;
  const std::optional<TDrawnFrom> key = RestFrameKey();
  if (!DrawFromRestFrame(key, scene)) {
    scene();
    KeepRestFrame(key, gesture || afterGesture);
  }
  glDisable(GL_LINE_SMOOTH);
  DrawPointDefinitionImage();
  EnableLineSmoothing();
  // Once the first layer at rest is on the screen, while the user looks at it.
  if (!FGestureFramesWarm && !FWarmQueued && FTracingsFromCache && LastPaintSmoothed()) {
    FWarmQueued = true;
    QTimer::singleShot(0, this, [this] { WarmGestureFrames(); });
  }
  // The other stages' layers after an opening, while the user looks at its frame at rest.
  if (FPrepareDue && PrepareWhileIdle && FTracingsFromCache && LastPaintSmoothed() && !Gestures().InProgress() &&
      !FSettle->isActive() && !FPrepare->isActive())
    SetPreparing(true);
}

void TQOGLMainView::WarmGestureFrames() {
  FWarmQueued = false;
  if (FGestureFramesWarm || !FCaches.Layer || !FCaches.Layer->Valid || Gestures().InProgress() || !MakeCurrentContext()) return;
  const TViewGeometry g = Geometry();
  const double ratio = devicePixelRatioF();
  const int pw = int(std::lround(g.Width * ratio)), ph = int(std::lround(g.Height * ratio));
  TTracingCache& c = *FCaches.Layer;
  if (pw <= 0 || ph <= 0 || !c.Rest.Make(pw, ph)) return;
  FGestureFramesWarm = true;
  c.ForgetRest();
  QOpenGLContext* context = QOpenGLContext::currentContext();
  QOpenGLExtraFunctions* f = context->extraFunctions();
  // A pan's frame goes to the window's back buffer (after a swap it holds nothing the screen
  // shows), or to the view's frame object where the window is not on the screen: each is warmed
  // in one pixel, which is given back as it was.
  for (const GLuint target : {GLuint(context->defaultFramebufferObject()), GLuint(defaultFramebufferObject())}) {
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.Rest.Framebuffer);
    f->glBlitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    f->glBindFramebuffer(GL_FRAMEBUFFER, target);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetupProjection();
    ApplyWorldTransform();
    glEnable(GL_BLEND);
    c.Bind(GL_NEAREST);
    c.DrawAtCorners();
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_SCISSOR_TEST);
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, c.Rest.Framebuffer);
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    f->glBlitFramebuffer(0, 0, 1, 1, 0, 0, 1, 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glFinish();
  makeCurrent();
}

int TQOGLMainView::KeptFramesDrawn() const { return FCaches.Layer ? FCaches.Layer->RestDrawn : 0; }

std::optional<TDrawnFrom> TQOGLMainView::RestFrameKey() const {
  // A full paint records the lists anew; the simulated photo is drawn from what it keeps itself.
  if (FFullRender || !QOpenGLContext::currentContext() ||
      (PS->ImageView == EImageView::IVPhoto && PS->State == EState::SSimulation))
    return std::nullopt;
  return FCaches.DrawnFrom(*this, PS);
}

namespace {

// The frame kept for a pan serves for another drawn from the same where the view looks elsewhere.
bool SameRest(const std::optional<TDrawnFrom>& A, const std::optional<TDrawnFrom>& B) {
  return A && B && A->SameButPlace(*B);
}

}  // namespace

void TQOGLMainView::KeepRestFrame(const std::optional<TDrawnFrom>& Key, bool Wanted) {
  using enum ETransformationMode;
  TTracingCache* layer = FCaches.Layer.get();
  // Drawn from the same as the frame kept (the rest after a pan that showed the layer as it is),
  // the frame is the one kept, moved.
  if (layer && SameRest(layer->RestFrom, Key) && SameRest(RestFrameKey(), Key)) return;
  if (layer) layer->ForgetRest();
  // Not where the frame moved the current tracing against the others, or drew what it was
  // painted from anew (a layer made for it).
  if (!Wanted || !Key || !layer || Gestures().Mode() == TSOverlayMove || Gestures().Mode() == TSOverlayRotate ||
      !SameRest(RestFrameKey(), Key))
    return;
  TTracingCache& c = *layer;
  const TViewGeometry g = Geometry();
  const double ratio = devicePixelRatioF();
  const int pw = int(std::lround(g.Width * ratio)), ph = int(std::lround(g.Height * ratio));
  if (pw <= 0 || ph <= 0 || !c.Rest.Make(pw, ph)) return;
  QOpenGLExtraFunctions* f = QOpenGLContext::currentContext()->extraFunctions();
  f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.Rest.Framebuffer);
  f->glBlitFramebuffer(0, 0, pw, ph, 0, 0, pw, ph, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  const double w = g.Width, h = g.Height;
  c.RestCorners[0] = g.ScreenToWorld(0, h);
  c.RestCorners[1] = g.ScreenToWorld(w, h);
  c.RestCorners[2] = g.ScreenToWorld(w, 0);
  c.RestCorners[3] = g.ScreenToWorld(0, 0);
  c.RestSmoothed = LastPaintSmoothed();
  c.RestFromCache = FTracingsFromCache;
  c.RestFrom = Key;
}

bool TQOGLMainView::DrawFromRestFrame(const std::optional<TDrawnFrom>& Key, const std::function<void()>& Scene) {
  using enum ETransformationMode;
  TTracingCache* c = FCaches.Layer.get();
  if (!c || !c->Rest.Framebuffer || !SameRest(c->RestFrom, Key) || !Gestures().InProgress() ||
      Gestures().Mode() == TSOverlayMove || Gestures().Mode() == TSOverlayRotate)
    return false;
  const TViewGeometry g = Geometry();
  const double ratio = devicePixelRatioF();
  const TPoint2 at = g.WorldToScreen(c->RestCorners[3]);
  if (!WholePixels(at.X * ratio) || !WholePixels(at.Y * ratio)) return false;
  const int pw = c->Rest.Width, ph = c->Rest.Height;
  // Where the copy lies in the framebuffer, in its pixels from the bottom-left corner.
  const int dx = int(std::lround(at.X * ratio)), dy = -int(std::lround(at.Y * ratio));
  if (std::abs(dx) >= pw || std::abs(dy) >= ph) return false;
  QOpenGLExtraFunctions* f = QOpenGLContext::currentContext()->extraFunctions();
  f->glBindFramebuffer(GL_READ_FRAMEBUFFER, c->Rest.Framebuffer);
  // Outside the frame the copy is clipped.
  const int sx0 = std::max(-dx, 0), sy0 = std::max(-dy, 0), sx1 = std::min(pw - dx, pw), sy1 = std::min(ph - dy, ph);
  f->glBlitFramebuffer(sx0, sy0, sx1, sy1, sx0 + dx, sy0 + dy, sx1 + dx, sy1 + dy, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  // What the copy does not reach: a band the width of the move across the frame, and one the
  // height of the move along the rest.
  struct TBand {
    int X, Y, W, H;
  };
  std::vector<TBand> bands;
  if (dx > 0) bands.push_back({0, 0, dx, ph});
  if (dx < 0) bands.push_back({pw + dx, 0, -dx, ph});
  const int x0 = std::max(dx, 0), x1 = std::min(pw + dx, pw);
  if (dy > 0) bands.push_back({x0, 0, x1 - x0, dy});
  if (dy < 0) bands.push_back({x0, ph + dy, x1 - x0, -dy});
  bool smoothed = c->RestSmoothed, fromCache = c->RestFromCache;
  glEnable(GL_SCISSOR_TEST);
  for (const TBand& b : bands) {
    glScissor(b.X, b.Y, b.W, b.H);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Scene();
    smoothed = smoothed && LastPaintSmoothed();
    fromCache = fromCache && FTracingsFromCache;
  }
  glDisable(GL_SCISSOR_TEST);
  // A layer made for the bands is what the next paint draws from.
  if (FCaches.Layer.get() == c && !SameRest(c->RestFrom, RestFrameKey())) c->ForgetRest();
  SetLastPaintSmoothed(smoothed);
  FTracingsFromCache = fromCache;
  ++c->RestDrawn;
  ApplyWorldTransform();
  return true;
}

void TQOGLMainView::CompileTracingLists(TTracingLists& Lists, const std::vector<TFrameCaches::TShownLists>& Others,
                                        const TFrameCaches::TShownLists* Current) {
  auto call = [](unsigned list) {
    if (list) glCallList(list);
  };
  CompileGLList(Lists.Others, [&] {
    for (const TFrameCaches::TShownLists& l : Others) call(l.Outline);
  });
  CompileGLList(Lists.OthersFill, [&] {
    for (const TFrameCaches::TShownLists& l : Others) call(l.Fill);
  });
  CompileGLList(Lists.Current, [&] {
    if (Current) call(Current->Outline);
  });
  CompileGLList(Lists.CurrentFill, [&] {
    if (Current) call(Current->Fill);
  });
}

void TQOGLMainView::ReplayTracings(bool Draft, bool World, bool Overlay) {
  ReplayTracings(Draft, World, Overlay, {DL, DLFill, DLCurrent, DLCurrentFill});
}

void TQOGLMainView::ReplayTracings(bool Draft, bool World, bool Overlay, const TTracingLists& Lists) {
  SetDraft(Draft);
  EnableLineSmoothing();
  DrawTracings(World, Overlay, Lists);
  SetDraft(false);
  EnableLineSmoothing();
}

void TQOGLMainView::DrawTracings(bool World, bool Overlay, const TTracingLists& Lists) {
  const bool hidden = MeanHidden(*PS);
  auto call = [](unsigned list) {
    if (list) glCallList(list);
  };
  // The fills first, so that no outline lies under another data set's fill.
  const unsigned passes[2][2] = {{Lists.OthersFill, Lists.CurrentFill}, {Lists.Others, Lists.Current}};
  for (int pass = 0; pass < 2; ++pass) {
    const auto& [reference, current] = passes[pass];
    ApplyWorldTransform();
    if (World && pass == 1) DrawStatisticsLayer();
    else if (World) call(DLStatisticsFill);
    if (World && PS->ShowReferenceTracing && !hidden) {
      ApplyWorldTransform();
      call(reference);
    }
    ApplyOverlayTransform();
    if (Overlay && !hidden) call(current);
  }
  ApplyWorldTransform();
}

void TQOGLMainView::DrawTracings(bool World, bool Overlay) {
  DrawTracings(World, Overlay, {DL, DLFill, DLCurrent, DLCurrentFill});
}

bool TQOGLMainView::PrepareStatisticsTexture() {
  if (!QOpenGLContext::currentContext()) return false;
  const TViewGeometry g = Geometry();
  const double ratio = devicePixelRatioF();
  const double w = g.Width, h = g.Height;
  const TFrameCaches::TMembersTexture* t = FCaches.MembersTexture.get();
  // Drawn for this view's size and scale, and the view still lies within it.
  const auto holdsTheView = [&] {
    if (!t || !t->SameView(g, ratio) || t->Zoom != g.ZoomRatio || t->Rotation != g.Rotation) return false;
    const TPoint2 topLeft = g.WorldToScreen(t->Corners[3]), bottomRight = g.WorldToScreen(t->Corners[1]);
    const double slack = 1e-6;
    return std::min(topLeft.X, bottomRight.X) <= slack && std::min(topLeft.Y, bottomRight.Y) <= slack &&
           std::max(topLeft.X, bottomRight.X) >= w - slack && std::max(topLeft.Y, bottomRight.Y) >= h - slack;
  };
  if (t && t->Drawn && FCaches.MembersKey && holdsTheView()) {
    if (*t->Drawn == *FCaches.MembersKey) return true;
    if (t->Drawn->SameRecordings(*FCaches.MembersKey) && DrawJoinedMembers()) return true;
  }
  if (!FCaches.MembersTexture) FCaches.MembersTexture = std::make_unique<TFrameCaches::TMembersTexture>();
  TFrameCaches::TMembersTexture& c = *FCaches.MembersTexture;
  // Half a view more on every side, as the tracings' layer.
  if (!c.Begin(g, ratio, w / 2, h / 2, defaultFramebufferObject())) return false;
  ++FCaches.MembersTextureRenders;
  FCaches.DrewAnew();
  glDisable(GL_LINE_SMOOTH);
  ApplyWorldTransform();
  DrawStatisticsMembers();
  EnableLineSmoothing();
  MeasureMembersPart(c);
  c.End(defaultFramebufferObject());
  SetupProjection();
  ApplyWorldTransform();
  c.Drawn = FCaches.MembersKey;
  return true;
}

void TQOGLMainView::MeasureMembersPart(TFrameCaches::TMembersTexture& c, const int* Within) {
  // Where the members lie: every later paint composes that part alone.
  const int width = c.PixelWidth(), height = c.PixelHeight();
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  int from[2] = {0, 0}, to[2] = {width, height};
  if (Within) {
    // Drawn over, a texel's alpha does not fall: the part measured before holds, and what was
    // clear and is not is where the members drawn over lie.
    if (c.U1 > c.U0 && c.V1 > c.V0) {
      x0 = int(std::lround(c.U0 * width));
      y0 = int(std::lround(c.V0 * height));
      x1 = int(std::lround(c.U1 * width)) - 1;
      y1 = int(std::lround(c.V1 * height)) - 1;
    }
    from[0] = std::clamp(Within[0], 0, width);
    from[1] = std::clamp(Within[1], 0, height);
    to[0] = std::clamp(Within[2], from[0], width);
    to[1] = std::clamp(Within[3], from[1], height);
  }
  const int w = to[0] - from[0], h = to[1] - from[1];
  if (w > 0 && h > 0) {
    std::vector<unsigned char> pixels(std::size_t(w) * std::size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(from[0], from[1], w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = pixels.data() + std::size_t(y) * std::size_t(w) * 4;
      for (int x = 0; x < w; ++x)
        if (row[4 * x + 3]) {
          x0 = std::min(x0, from[0] + x);
          x1 = std::max(x1, from[0] + x);
          y0 = std::min(y0, from[1] + y);
          y1 = std::max(y1, from[1] + y);
        }
    }
  }
  if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing drawn: an empty part
  else ++x1, ++y1;
  c.U0 = double(x0) / width;
  c.U1 = double(x1) / width;
  c.V0 = double(y0) / height;
  c.V1 = double(y1) / height;
}

// The members are drawn unsmoothed, each fragment blended over those before it: where fragments
// of different colours meet, their order decides the pixel. Where the mean shows one data set,
// members that join after all those drawn are drawn over them, in the order of a texture drawn
// whole; of more data sets, each set's members lie under the next set's. One that joins amid them cannot
// be, nor can one that leaves be taken off what it was blended into: each pixel it reached would
// be drawn again from every member's fragments there, and the members' tracings, alike and in the
// same place, cross one another everywhere (half to nine tenths of all the members' primitives
// reach the pixels of one): the texture is drawn whole for less.
bool TQOGLMainView::DrawJoinedMembers() {
  TFrameCaches::TMembersTexture& c = *FCaches.MembersTexture;
  if (!FCaches.Members || !FCaches.MembersRecorded || !c.Valid) return false;
  const TFrameCaches::TMemberRecordings& kept = *FCaches.Members;
  const std::vector<std::size_t>&was = c.Drawn->Shown, &now = FCaches.MembersKey->Shown;
  if (now.size() <= was.size() || !std::equal(was.begin(), was.end(), now.begin())) return false;
  // Of two data sets a member's first lies under every member's second: one that joins cannot be
  // drawn over them alone.
  if (FCaches.MembersKey->DataSets.size() != 1) return false;
  std::vector<const TGLBatch*> joined;
  for (std::size_t i = was.size(); i < now.size(); ++i)
    if (const auto found = kept.Members.find(now[i]); found != kept.Members.end())
      for (const TGLBatch& set : found->second) joined.push_back(&set);
  // The pixels the members drawn over may reach: their vertices' box and a line's width more, a
  // label's glyphs (at most two glyph heights from its position, as many wide a letter).
  double m[6];
  c.WorldToPixel(m);
  GLfloat lineWidth = 1, pointSize = 1;
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  glGetFloatv(GL_POINT_SIZE, &pointSize);
  const double margin = 2 + std::ceil(std::max(lineWidth, pointSize)), glyph = 2.0 * kLabelPixels;
  double box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  const auto reach = [&box](double x, double y, double left, double below, double right, double above) {
    box[0] = std::min(box[0], x - left), box[1] = std::min(box[1], y - below);
    box[2] = std::max(box[2], x + right), box[3] = std::max(box[3], y + above);
  };
  FCaches.MemberPiecesDrawn = 0;
  for (const TGLBatch* set : joined)
    set->Pieces([&](const TGLPiece& p) {
      ++FCaches.MemberPiecesDrawn;
      if (p.Label()) {
        const double x = m[0] * p.Position[0] + m[1] * p.Position[1] + m[2];
        const double y = m[3] * p.Position[0] + m[4] * p.Position[1] + m[5];
        reach(x, y, glyph, glyph, glyph * double(p.Text->size() + 1), glyph);
        return;
      }
      for (int i = 0; i < p.Count; ++i)
        reach(m[0] * p.Vertices[i].X + m[1] * p.Vertices[i].Y + m[2],
              m[3] * p.Vertices[i].X + m[4] * p.Vertices[i].Y + m[5], margin, margin, margin, margin);
    });
  if (!joined.empty()) {
    if (!c.Resume(defaultFramebufferObject())) return false;
    glDisable(GL_LINE_SMOOTH);
    DrawMemberBatches(joined);
    EnableLineSmoothing();
    // Not finite: a vertex the map cannot place; all of it measured.
    const bool placed = std::all_of(std::begin(box), std::end(box), [](double v) { return std::isfinite(v); });
    const int within[4] = {placed ? int(std::floor(std::max(box[0], -1.0))) : 0,
                           placed ? int(std::floor(std::max(box[1], -1.0))) : 0,
                           placed ? int(std::ceil(std::min(box[2], 1e9))) + 1 : c.PixelWidth(),
                           placed ? int(std::ceil(std::min(box[3], 1e9))) + 1 : c.PixelHeight()};
    MeasureMembersPart(c, within);
    c.End(defaultFramebufferObject());
    SetupProjection();
    ApplyWorldTransform();
  }
  ++FCaches.MembersDrawnOver;
  FCaches.DrewAnew();
  c.Drawn = FCaches.MembersKey;
  return true;
}

QImage TQOGLMainView::StatisticsTextureImage() {
  if (!FCaches.MembersTexture || !FCaches.MembersTexture->Valid || !MakeCurrentContext()) return {};
  return FCaches.MembersTexture->Image();
}

std::array<double, 4> TQOGLMainView::StatisticsTexturePart() const {
  const TFrameCaches::TMembersTexture* c = FCaches.MembersTexture.get();
  return c ? std::array<double, 4>{c->U0, c->V0, c->U1, c->V1} : std::array<double, 4>{};
}

std::vector<TGLVertex> TQOGLMainView::StatisticsSegments(int& Width, int& Height) const {
  Width = Height = 0;
  std::vector<TGLVertex> segments;
  const TFrameCaches::TMembersTexture* c = FCaches.MembersTexture.get();
  if (!c || !c->Valid || !FCaches.Members) return segments;
  Width = c->PixelWidth();
  Height = c->PixelHeight();
  double m[6];
  c->WorldToPixel(m);
  for (const TGLBatch* set : FCaches.Members->Drawn)
    set->Pieces([&](const TGLPiece& p) {
      if (p.Mode != GL_LINES) return;
      for (int i = 0; i < p.Count; ++i) {
        TGLVertex v = p.Vertices[i];
        const double x = v.X, y = v.Y;
        v.X = float(m[0] * x + m[1] * y + m[2]);
        v.Y = float(m[3] * x + m[4] * y + m[5]);
        v.Z = 0;
        segments.push_back(v);
      }
    });
  return segments;
}

void TQOGLMainView::DrawStatisticsLayer() {
  if (!FCaches.MembersRecorded) return;
  if (!FCaches.MembersFromTexture || !FCaches.MembersTexture || !FCaches.MembersTexture->Valid) {
    glDisable(GL_LINE_SMOOTH);
    DrawStatisticsMembers();
    EnableLineSmoothing();
    return;
  }
  const TFrameCaches::TMembersTexture& c = *FCaches.MembersTexture;
  // The blending of the framebuffer drawn into (the screen's, or the gesture's texture) comes back.
  // Where no member lies the texture is clear: those texels, which blend to nothing, are skipped.
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0);
  ApplyWorldTransform();
  c.Bind(GL_NEAREST);
  if (c.U1 > c.U0 && c.V1 > c.V0) {
    // A point of the texture at (U, V) in the world: the corners are an affine frame.
    const auto at = [&c](double u, double v) {
      return TPoint2{c.Corners[0].X + u * (c.Corners[1].X - c.Corners[0].X) + v * (c.Corners[3].X - c.Corners[0].X),
                     c.Corners[0].Y + u * (c.Corners[1].Y - c.Corners[0].Y) + v * (c.Corners[3].Y - c.Corners[0].Y)};
    };
    glBegin(GL_QUADS);
    const double tex[4][2] = {{c.U0, c.V0}, {c.U1, c.V0}, {c.U1, c.V1}, {c.U0, c.V1}};
    for (const auto& [u, v] : tex) {
      const TPoint2 w = at(u, v);
      glTexCoord2d(u, v);
      glVertex2d(w.X, w.Y);
    }
    glEnd();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopAttrib();
}

void TQOGLMainView::Settle() {
  FSettle->stop();
  FSettleDue = true;
  RepaintFast();
}

bool TQOGLMainView::SettlePending() const { return FSettle->isActive(); }

bool TQOGLMainView::SettleNow() {
  if (!SettlePending()) return false;
  Settle();
  return true;
}

bool TQOGLMainView::DrawTracingsFromCache() {
  using enum ETransformationMode;
  const bool gesture = Gestures().InProgress();
  // The paint after a gesture is its last: what the layer cannot show as it is is replayed at once.
  const bool settle = FSettleDue || (FAfterGesture && !gesture);
  FSettleDue = false;
  FAfterGesture = gesture;
  FDraftFrame = false;
  // A frame short of the smoothed replay: the pause after it brings that.
  const auto untilPause = [this](int Ms) {
    SetLastPaintSmoothed(false);
    FSettle->start(Ms);
  };
  // Each move of a tooth or grid fixer changes the lists: they are replayed as they are.
  if (FFullRender && gesture) return false;
  const bool pending = !settle && FSettle->isActive();
  // An overlay gesture moves the current tracing against the others: the texture holds the others
  // only, and the current tracing is replayed over it.
  const bool overlay = gesture && (Gestures().Mode() == TSOverlayMove || Gestures().Mode() == TSOverlayRotate);
  const TViewGeometry g = Geometry();
  TDrawnFrom now = FCaches.DrawnFrom(*this, PS);
  if (!gesture) TakeKeptLayer(now);
  if (!gesture && FFullRender && PatchLayer(now)) now = FCaches.DrawnFrom(*this, PS);
  const TTracingCache* c = FCaches.Layer.get();
  const bool content = c && c->HoldsTheLists(now) && c->WorldOnly == overlay && (gesture || c->Smoothed || pending) &&
                       (overlay || c->From.Overlay == now.Overlay);
  TPoint2 quad[4];
  if (c)
    for (int i = 0; i < 4; ++i) quad[i] = g.WorldToScreen(c->Corners[i]);
  const bool covered = content && Covers(quad, g.Width, g.Height);
  // Drawn as it is: the same scale and turn, moved by whole pixels.
  const bool exact = covered && c->Zoom == g.ZoomRatio && c->Rotation == g.Rotation && WholePixels(quad[3].X) &&
                     WholePixels(quad[3].Y);
  // An edit's full repaint (of the data sets it names) is shown at once, its tracings replayed
  // unsmoothed into the frame, and smoothed as soon as the event loop comes round: clicks in quick
  // succession each get a frame. A command's (every list rebuilt), and one that only Qt asked for
  // (a first show, an expose, a grab), is smoothed at once: a draft before it only delays the
  // frame at rest by a replay and a pass of the event loop. A smoothed layer that holds what the
  // lists draw now (nothing was recorded anew: the command came back to what was drawn before) is
  // the frame at rest already.
  if (!gesture && !settle && FFullRender && FullPaintAskedFor() && !RebuildingAllLists() && !(exact && c->Smoothed)) {
    FDraftFrame = true;
    untilPause(kSettleAfterDraftMs);
    return false;
  }
  // A full render that gets here records every list (or is the pause's own): smoothed.
  const bool smoothed = !gesture && (!pending || FFullRender);
  bool fits = gesture ? covered && c->Zoom == g.ZoomRatio : exact;
  if (!gesture && !fits && covered && !settle && !FFullRender) {
    // A zoom step or turn at rest: the layer scaled, replayed once the steps pause.
    fits = true;
    const bool inSuccession = FLastStep.isValid() && FLastStep.elapsed() < kSettleMs;
    FLastStep.restart();
    untilPause(inSuccession ? kSettleMs : kSettleAfterDraftMs);
  }
  // A gesture moves the layer it finds, smoothed at rest, and replays the lists unsmoothed only
  // once it has moved beyond it.
  const bool built = !fits;
  if (built && !BuildTracingCache(overlay, smoothed)) return false;
  c = FCaches.Layer.get();
  if (!gesture && !c->Smoothed) untilPause(FSettle->interval());
  // Nothing is left for a pause to bring.
  if (!gesture && c->Smoothed && (exact || built)) FSettle->stop();
  ApplyWorldTransform();
  // Moved by whole pixels the texture is copied as it is; turned or scaled, it is interpolated.
  const GLint filter = c->Rotation == g.Rotation && c->Zoom == g.ZoomRatio ? GL_NEAREST : GL_LINEAR;
  FLayerScaled = filter == GL_LINEAR;
  if (gesture && !overlay) SetLastPaintSmoothed(c->Smoothed && filter == GL_NEAREST);
  c->Bind(filter);
  c->DrawAtCorners();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (overlay) DrawTracings(false, true);
  return true;
}

namespace {

// The layer is a frame at rest for what is drawn now, at the view's scale and turn.
bool ServesAtRest(const TTracingCache& c, const TDrawnFrom& Now) {
  return c.Smoothed && !c.WorldOnly && c.HoldsTheLists(Now) && c.From.Scale == Now.Scale &&
         c.From.Overlay == Now.Overlay;
}

}  // namespace

void TQOGLMainView::TakeKeptLayer(const TDrawnFrom& Now) {
  const auto holds = [&](const TTracingCache& c) { return ServesAtRest(c, Now); };
  std::unique_ptr<TTracingCache>& layer = FCaches.Layer;
  if (layer && holds(*layer)) return;
  std::vector<std::unique_ptr<TTracingCache>>& kept = FCaches.KeptLayers;
  for (auto it = kept.begin(); it != kept.end(); ++it)
    if (holds(**it)) {
      std::unique_ptr<TTracingCache> found = std::move(*it);
      kept.erase(it);
      KeepLayer();
      layer = std::move(found);
      layer->ForgetRest();
      return;
    }
}

void TQOGLMainView::KeepLayer() {
  std::unique_ptr<TTracingCache>& layer = FCaches.Layer;
  std::vector<std::unique_ptr<TTracingCache>>& kept = FCaches.KeptLayers;
  if (!layer) return;
  // Only a layer at rest is worth a replay saved; a gesture's is made again as cheaply.
  if (!layer->Valid || !layer->Smoothed || layer->WorldOnly) return;
  layer->Rest.Release();
  layer->ForgetRest();
  kept.insert(kept.begin(), std::move(layer));
  // The oldest ones beyond the budget go; the last of them has its framebuffer drawn into next.
  const std::size_t budget = FCaches.KeptLayersBudget();
  while (!kept.empty() && FCaches.KeptLayersBytes() > budget) {
    layer = std::move(kept.back());
    kept.pop_back();
    layer->Valid = false;
  }
}

bool TQOGLMainView::BeginLayer(TTracingCache& c) {
  const TViewGeometry g = Geometry();
  // Half a view more on each side, in whole pixels, so that the texture's pixels lie on the view's.
  return c.Begin(g, devicePixelRatioF(), g.Width / 2, g.Height / 2, defaultFramebufferObject());
}

void TQOGLMainView::EndLayer(TTracingCache& c, bool WorldOnly, bool Smoothed) {
  c.End(defaultFramebufferObject());
  SetupProjection();
  c.From = FCaches.DrawnFrom(*this, PS);
  c.WorldOnly = WorldOnly;
  c.Smoothed = Smoothed;
}

bool TQOGLMainView::BuildTracingCache(bool WorldOnly, bool Smoothed) {
  if (!WorldOnly) KeepLayer();
  if (!FCaches.Layer) FCaches.Layer = std::make_unique<TTracingCache>();
  TTracingCache& c = *FCaches.Layer;
  if (!BeginLayer(c)) return false;
  ++FCaches.LayerBuilds;
  FCaches.DrewAnew();
  ReplayTracings(!Smoothed, true, !WorldOnly);
  EndLayer(c, WorldOnly, Smoothed);
  return true;
}

bool TQOGLMainView::PatchLayer(const TDrawnFrom& Now) {
  TTracingCache* c = FCaches.Layer.get();
  if (!c || !c->Valid || !c->Smoothed || c->WorldOnly || c->HoldsTheLists(Now)) return false;
  const TDrawnFrom& was = c->From;
  // The same view and tracings shown, the current stage's lists in the world's place: only lists differ.
  if (!(was.Size == Now.Size) || !(was.Scale == Now.Scale) || !(was.Place == Now.Place) ||
      !(was.Tracings == Now.Tracings) || !(was.Overlay == Now.Overlay) || !(Now.Overlay == TOverlayTransform{}))
    return false;
  const std::vector<std::uint64_t>& before = was.Content.Recordings;
  const std::vector<std::uint64_t>& after = Now.Content.Recordings;
  if (was.Content.Members != 0 || Now.Content.Members != 0 || before.size() != after.size()) return false;
  std::vector<TGLMark> marks;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i] && !FCaches.Lists.Difference(int(before[i]), int(after[i]), marks)) return false;
  const double w = c->PixelWidth(), h = c->PixelHeight();
  double x0 = w, y0 = h, x1 = 0, y1 = 0;
  // Smoothed lines 1.2 pixels wide reach a pixel and a half beside their vertices; a label's
  // glyphs (12 pixels high, 8 wide) lie right of and about a line above its position.
  const double ratio = devicePixelRatioF(), pad = 3 * ratio;
  for (const TGLMark& m : marks) {
    const TPoint2 corners[4] = {{m.X0, m.Y0}, {m.X1, m.Y0}, {m.X1, m.Y1}, {m.X0, m.Y1}};
    for (const TPoint2& q : corners) {
      const TPoint2 p = c->PixelOf(q);
      x0 = std::min(x0, p.X - pad);
      y0 = std::min(y0, p.Y - pad - (m.Glyphs ? 8 * ratio : 0));
      x1 = std::max(x1, p.X + pad + m.Glyphs * 16 * ratio);
      y1 = std::max(y1, p.Y + pad + (m.Glyphs ? 24 * ratio : 0));
    }
  }
  const int px0 = std::clamp(int(std::floor(x0)), 0, int(w)), py0 = std::clamp(int(std::floor(y0)), 0, int(h)),
            px1 = std::clamp(int(std::ceil(x1)), 0, int(w)), py1 = std::clamp(int(std::ceil(y1)), 0, int(h));
  // Nothing drawn otherwise: the layer holds the lists as they are.
  if (px1 > px0 && py1 > py0) {
    if (double(px1 - px0) * (py1 - py0) > w * h / 2) return false;
    if (!c->Reopen(px0, py0, px1, py1, defaultFramebufferObject())) return false;
    ++FCaches.LayerPatches;
    FCaches.DrewAnew();
    ReplayTracings(false, true, true);
    c->End(defaultFramebufferObject());
    SetupProjection();
  }
  c->ForgetRest();
  c->From = FCaches.DrawnFrom(*this, PS);
  return true;
}

void TQOGLMainView::SetPreparing(bool On) {
  if (!On) FPrepare->stop();
  // Input anywhere in the program ends a preparation; the filter is there only while one runs.
  if (On != FPrepareFilter) {
    if (On) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
    FPrepareFilter = On;
  }
  if (On) FPrepare->start();
}

bool TQOGLMainView::eventFilter(QObject* Watched, QEvent* Event) {
  // Input is taken at once: the preparation resumes at the next frame at rest.
  if (FPrepareFilter && Input(*Event)) SetPreparing(false);
  return TQOGLComponent::eventFilter(Watched, Event);
}

bool TQOGLMainView::PreparingLayers() const { return FPrepare->isActive(); }

void TQOGLMainView::PrepareNextLayer() {
  // Whatever asks for a frame comes first; the preparation resumes at the next frame at rest.
  const TTracingCache* layer = FCaches.Layer.get();
  if (!FPrepareDue || !PrepareWhileIdle || FrameDue() || Gestures().InProgress() || FSettle->isActive() || !PS ||
      !PS->Patient || PS->IsStatistics || !layer || !layer->Valid || FCaches.Shown.empty() || !MakeCurrentContext()) {
    SetPreparing(false);
    return;
  }
  const TDrawnFrom now = FCaches.DrawnFrom(*this, PS);
  const IXMLStage current = PS->CurrentStage();
  const std::vector<TFrameCaches::TShownLists>& shown = FCaches.Shown;
  const TNodeRef<TXMLStage> currentRef(current);
  std::size_t at = shown.size();
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i].Stage == currentRef) at = i;
  std::vector<std::size_t> stages;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i].Stage != TNodeRef<TXMLStage>()) stages.push_back(i);
  // The stages after the current one first, as the user goes through them.
  std::stable_partition(stages.begin(), stages.end(), [at](std::size_t i) { return i > at; });
  std::optional<TDrawnFrom> next;
  std::size_t stage = 0;
  for (const std::size_t i : stages) {
    if (i == at) continue;
    TDrawnFrom from = now;
    from.Content = *FCaches.ContentWithCurrent(i);
    bool held = ServesAtRest(*layer, from);
    for (const std::unique_ptr<TTracingCache>& k : FCaches.KeptLayers) held = held || ServesAtRest(*k, from);
    if (!held) {
      next = std::move(from);
      stage = i;
      break;
    }
  }
  // Every stage is held, or the budget holds no more: nothing is left to prepare for this opening.
  if (!next || FCaches.KeptLayersBytes() + layer->Bytes() > FCaches.KeptLayersBudget()) {
    FPrepareDue = false;
    SetPreparing(false);
    return;
  }
  std::vector<TFrameCaches::TShownLists> others;
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (i != stage) others.push_back(shown[i]);
  // The lists of that frame live as long as its drawing.
  TTracingLists lists;
  CompileTracingLists(lists, others, &shown[stage]);
  struct TFree {
    TTracingLists& Lists;
    ~TFree() {
      for (unsigned* h : {&Lists.Others, &Lists.OthersFill, &Lists.Current, &Lists.CurrentFill}) DeleteGLList(*h);
    }
  } free{lists};
  auto prepared = std::make_unique<TTracingCache>();
  // As a paint draws them, whatever the paint before left (the guides' width).
  SetupProjection();
  TracingState();
  glDisable(GL_POLYGON_SMOOTH);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!BeginLayer(*prepared)) {
    SetPreparing(false);
    return;
  }
  ReplayTracings(false, true, true, lists);
  EndLayer(*prepared, false, true);
  prepared->From.Content = next->Content;
  FCaches.KeptLayers.push_back(std::move(prepared));
  ++FCaches.LayersPrepared;
  // Drawn now, while idle, not when the next frame waits for the rasteriser.
  glFinish();
  FPrepare->start();
}

void TQOGLMainView::DrawPictures() {
  if (!PS || !PS->Patient || PS->ImageView == EImageView::IVNoImage) return;
  const bool all = PS->SelectView == ESelectView::SVAll;
  if (PS->ImageView == EImageView::IVPhoto) {
    if (PS->State != EState::SSimulation) {
      ApplyWorldTransform();
      if (PS->ReferencePicture && (all || PS->SelectView == ESelectView::SVReference))
        DrawPicture(PS->CurrentStage(), PS->ReferencePicture, false);
      ApplyOverlayTransform();
      if (PS->CurrentPicture && PS->SelectView != ESelectView::SVReference)
        DrawPicture(PS->CurrentStage(), PS->CurrentPicture, all);
    } else if (PS->AnalysisView == EAnalysisView::AVLateral && PS->View.ViewSimulationImage) {
      ApplyWorldTransform();
      FSimulationImage->PS = PS;
      FSimulationImage->DS = DS;
      try {
        FSimulationImageDrawn = FSimulationImage->Render();
      } catch (const std::exception& e) {  // the photo cannot be decoded (said once)
        FSimulationImageDrawn = false;
        Notify(e.what(), ENotification::NError);
      }
    }
    return;
  }
  if (PS->State != EState::SStage && PS->State != EState::SDigitize) return;
  ApplyWorldTransform();
  if (PS->ReferencePicture && (all || PS->SelectView == ESelectView::SVReference))
    DrawPicture(PS->ReferenceStage, PS->ReferencePicture, false);
  ApplyOverlayTransform();
  if (PS->CurrentPicture && PS->SelectView != ESelectView::SVReference)
    DrawPicture(PS->CurrentStage(), PS->CurrentPicture, all);
}

void TQOGLMainView::DrawPicture(const IXMLStage& Stage, const IXMLPicture& Picture, bool Blended) {
  glColor4d(1, 1, 1, Blended ? MasterAlpha() / 256.0 : 1.0);
  if (!Stage) return;
  IXMLPointData an = Stage->GetAnalysis(AnalysisViewName(PS->AnalysisView));
  if (!an) return;
  // Decoded when first drawn; a file that cannot be decoded says so once.
  try {
    Picture->Prepare();
  } catch (const std::exception& e) {
    Notify(e.what(), ENotification::NError);
  }
  if (!Picture->GetTextureId()) return;
  const std::string prefix = Picture->IsPhoto() ? "photo." : "";
  IXMLPoint r1 = an->GetValidPoint(prefix + "re1"), r2 = an->GetValidPoint(prefix + "re2"),
            r3 = an->GetValidPoint(prefix + "re3");
  if (!r1 || !r2 || !r3) return;
  const double p4x = r2->GetX() - r1->GetX() + r3->GetX(), p4y = r2->GetY() - r1->GetY() + r3->GetY();
  const bool m = Picture->GetMirror();
  glBindTexture(GL_TEXTURE_2D, Picture->GetTextureId());
  glBegin(GL_QUADS);
  glTexCoord2d(m ? 0 : 1, 0);
  glVertex2d(p4x, p4y);
  glTexCoord2d(m ? 1 : 0, 0);
  glVertex2d(r2->GetX(), r2->GetY());
  glTexCoord2d(m ? 1 : 0, 1);
  glVertex2d(r1->GetX(), r1->GetY());
  glTexCoord2d(m ? 0 : 1, 1);
  glVertex2d(r3->GetX(), r3->GetY());
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
}

void TQOGLMainView::DrawPointDefinitionImage() {
  const int screenHeight = screen() ? screen()->geometry().height() : height();
  const double side = screenHeight * 300.0 / 1200.0;
  const double w = width(), h = height();
  const TViewGeometry g = Geometry();
  const auto [ax, ay] = g.ScreenToWorld(w - side, h);
  const auto [bx, by] = g.ScreenToWorld(w, h);
  const auto [cx, cy] = g.ScreenToWorld(w - side, h - side);
  const auto [dx, dy] = g.ScreenToWorld(w, h - side);
  glColor4d(1, 1, 1, 1);
  if (!DS || !DS->ShowLandmarkDefinitionImage || !FPointDefinitionImageTextureId) return;
  ApplyWorldTransform();
  glBindTexture(GL_TEXTURE_2D, FPointDefinitionImageTextureId);
  glBegin(GL_QUADS);
  glTexCoord2d(0, 1);
  glVertex2d(cx, cy);
  glTexCoord2d(1, 1);
  glVertex2d(dx, dy);
  glTexCoord2d(1, 0);
  glVertex2d(bx, by);
  glTexCoord2d(0, 0);
  glVertex2d(ax, ay);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glBegin(GL_LINES);
  glVertex2d(cx, cy);
  glVertex2d(ax, ay);
  glEnd();
}
