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
#include "model/PictureCache.h"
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
// How often the preparation looks for a picture decoded ahead once it has nothing else to do.
constexpr int kPicturesPollMs = 5;
// And after the unsmoothed frame of an edit: no longer than the event loop takes to come round, so
// that the input that came while the frame was drawn (a click in quick succession) is taken first
// and shown in the same smoothed frame. The smoothed replay costs no more than two unsmoothed ones
// now that the curves have few chords: waiting longer only delays the frame at rest.
constexpr int kSettleAfterDraftMs = 0;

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
  if (rebuilt && FLastPaint.SimulationImageDrawn && OnSimulationImageProgress)
    OnSimulationImageProgress(*this, 100, "Simulated photo updated");
}

void TQOGLMainView::ReleasePatient() {
  TQOGLComponent::ReleasePatient();
  ClearDrawings();
  FSimulationImage = std::make_unique<TQoglSimulationImage>();
  FLastPaint.SimulationImageDrawn = false;
  // The next patient's other stages are prepared once its first frame is at rest.
  FPrepareDue = true;
}

void TQOGLMainView::ClearDrawings() {
  SetPreparing(false);
  for (unsigned* h : {&DL, &DLCurrent, &DLFill, &DLCurrentFill, &DLStatisticsFill}) DeleteGLList(*h);
  FCaches.ForgetDrawings();
}






void TQOGLMainView::RepaintDataSets(const std::vector<IXMLDataSet>& Sets) {
  FCaches.Lists.MarkStale(Sets);
  RepaintChanged();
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
  FMembers.Update(a, drawing);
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
  FLastPaint.SimulationImageDrawn = false;
  FLastPaint.TracingsFromCache = false;
  FLastPaint.LayerScaled = false;
  TracingState();
  if (!PS || !PS->Patient) return;
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  const auto scene = [this] {
    DrawPictures();
    EnableLineSmoothing();
    glBindTexture(GL_TEXTURE_2D, 0);
    FCaches.MembersFromTexture = FCaches.MembersRecorded && FMembers.Texture && FMembers.PrepareTexture();
    if (PS->TracingView == ETracingView::TVTracing || PS->ImageView == EImageView::IVNoImage) {
      FLastPaint.TracingsFromCache = DrawTracingsFromCache();
      if (!FLastPaint.TracingsFromCache) ReplayTracings(FDraftFrame, true, true);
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
  if (!FGestureFramesWarm && !FWarmQueued && FLastPaint.TracingsFromCache && LastPaintSmoothed()) {
    FWarmQueued = true;
    QTimer::singleShot(0, this, [this] { WarmGestureFrames(); });
  }
  // The other stages' layers after an opening, while the user looks at its frame at rest.
  if ((FPrepareDue || PicturesDue()) && PrepareWhileIdle && FLastPaint.TracingsFromCache && LastPaintSmoothed() && !Gestures().InProgress() &&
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
  c.RestFromCache = FLastPaint.TracingsFromCache;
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
    fromCache = fromCache && FLastPaint.TracingsFromCache;
  }
  glDisable(GL_SCISSOR_TEST);
  // A layer made for the bands is what the next paint draws from.
  if (FCaches.Layer.get() == c && !SameRest(c->RestFrom, RestFrameKey())) c->ForgetRest();
  SetLastPaintSmoothed(smoothed);
  FLastPaint.TracingsFromCache = fromCache;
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
    if (World && pass == 1) FMembers.Draw();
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
  FLastPaint.LayerScaled = filter == GL_LINEAR;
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
  // The pictures decoded ahead are part of the preparation: input does not share the cores with
  // them either.
  TPictureCache::Instance().HoldAhead(!On);
  // Input anywhere in the program ends a preparation; the filter is there only while one runs.
  if (On != FPrepareFilter) {
    if (On) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
    FPrepareFilter = On;
  }
  if (On) FPrepare->start(0);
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
  if (!(FPrepareDue || PicturesDue()) || !PrepareWhileIdle || FrameDue() || Gestures().InProgress() || FSettle->isActive() || !PS ||
      !PS->Patient || PS->IsStatistics || !layer || !layer->Valid || FCaches.Shown.empty() || !MakeCurrentContext()) {
    SetPreparing(false);
    return;
  }
  if (PreparePictures()) {
    FPrepare->start(0);
    return;
  }
  // The worker's pictures are taken as they come, between the layers or after them.
  const auto resume = [this] {
    if (FPrepareDue) FPrepare->start(0);
    else if (PicturesDue()) FPrepare->start(kPicturesPollMs);
    else SetPreparing(false);
  };
  if (!FPrepareDue) {
    resume();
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
    resume();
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
  FPrepare->start(0);
}

TQOGLMainView::TPicturesFor TQOGLMainView::PicturesNow() const {
  if (!PS || PS->ImageView == EImageView::IVNoImage) return {};
  return {PS->CurrentPicture, PS->ReferencePicture};
}

bool TQOGLMainView::PicturesDue() const {
  return !(PicturesNow() == FPicturesFor) || TPictureCache::Instance().DecodingAhead();
}

bool TQOGLMainView::PreparePictures() {
  TPictureCache& cache = TPictureCache::Instance();
  if (const TPicturesFor now = PicturesNow(); !(now == FPicturesFor)) {
    FPicturesFor = now;
    std::vector<TXMLPicture*> shown, ahead;
    if (PS->ImageView != EImageView::IVNoImage)
      for (const IXMLPicture& p : {PS->CurrentPicture, PS->ReferencePicture})
        if (p) shown.push_back(p.get());
    // What each stage's frame would draw of it, as the selector chooses its pictures.
    const std::string name = AnalysisViewName(PS->AnalysisView);
    const bool xrayView = PS->AnalysisView == EAnalysisView::AVLateral || PS->AnalysisView == EAnalysisView::AVFrontal;
    const bool arch = PS->AnalysisView == EAnalysisView::AVUpperArch || PS->AnalysisView == EAnalysisView::AVLowerArch;
    const auto add = [&](const IXMLStage& stage) {
      const IXMLPointData a = stage->GetAnalysis(name);
      if (!a) return;
      if (arch) {
        ahead.push_back(a->Model().get());
      } else if (xrayView && PS->ImageView == EImageView::IVXray) {
        ahead.push_back(a->Xray().get());
      } else if (xrayView && PS->ImageView == EImageView::IVPhoto) {
        ahead.push_back(a->Photo().get());
        if (a->IsValid2D("re1")) ahead.push_back(a->Xray().get());  // the photo is laid over it
      }
    };
    const IXMLStage current = PS->CurrentStage();
    if (IXMLStages stages = PS->Patient->Stages(); stages && !shown.empty()) {
      // The stages after the current one first, as the layers are prepared.
      bool after = false;
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        if (s == current) after = true;
        else if (after && s->Visible()) add(s);
      }
      for (IXMLStage s = stages->GetFirst(); s && s != current; s = stages->GetNext(s))
        if (s->Visible()) add(s);
    }
    cache.Foresee(shown, ahead);
    return false;
  }
  const bool took = cache.AdoptDecoded();
  glBindTexture(GL_TEXTURE_2D, 0);  // a texture made stays bound
  return took;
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
        FLastPaint.SimulationImageDrawn = FSimulationImage->Render();
      } catch (const std::exception& e) {  // the photo cannot be decoded (said once)
        FLastPaint.SimulationImageDrawn = false;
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
