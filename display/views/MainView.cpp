#include "display/views/MainView.h"

#include <GL/gl.h>

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "display/drawing/Regimen.h"
#include "display/drawing/StatisticsGroup.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/GLObjects.h"
#include "display/render/GLTracing.h"
#include "display/render/PictureTexture.h"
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

// The tracings in a texture, and what they were drawn for.
struct TQOGLMainView::TTracingCache {
  std::unique_ptr<QOpenGLFramebufferObject> Fbo;
  bool Valid = false;
  unsigned Generation = 0;
  int Width = 0, Height = 0;
  double Ratio = 0, Zoom = 0, Rotation = 0;
  double OverlayRotation = 0, OverlayX = 0, OverlayY = 0;
  bool Mirrored = false, Reference = false, Hidden = false, Smoothed = false;
  // Without the current stage's lists, for an overlay gesture.
  bool WorldOnly = false;
  // World positions of the texture's corners: bottom-left, bottom-right, top-right, top-left.
  TPoint2 Corners[4];
};

// What the statistics list was recorded for: the same again draws the same members.
struct TQOGLMainView::TStatisticsKey {
  const void* Group = nullptr;
  std::uint64_t Generation = 0;
  std::vector<std::size_t> Members;
  const void* Mean = nullptr;
  // The mean's visible data sets with the analysis: (simulation, number).
  std::vector<std::pair<bool, int>> DataSets;
  std::string Analysis;
  const void* Drawing = nullptr;
  std::vector<std::string> Conditions;
  const void* Structures = nullptr;
  const void* Environment = nullptr;
  std::uint64_t EnvironmentStamp = 0;
  unsigned FontBase = 0;
  bool operator==(const TStatisticsKey&) const = default;
};

// The statistics list in a texture, and the view it was made for.
struct TQOGLMainView::TStatisticsTexture {
  std::unique_ptr<QOpenGLFramebufferObject> Fbo;
  bool Valid = false;
  int Recording = 0;
  int Width = 0, Height = 0;
  double Ratio = 0, Zoom = 0, Rotation = 0;
  bool Mirrored = false;
  // World positions of the texture's corners: bottom-left, bottom-right, top-right, top-left.
  TPoint2 Corners[4];
  // The part of the texture any member lies in, as fractions of its width and height from the
  // bottom-left corner; the rest is clear and is not drawn.
  double U0 = 0, V0 = 0, U1 = 1, V1 = 1;
};

namespace {

// How long the view waits after a zoom step, an edit or a full repaint at rest before it replays
// the tracings smoothed: long enough for the steps of a wheel or a key held down, and for clicks
// in quick succession, to come as one.
constexpr int kSettleMs = 80;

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

// Fbo made (again, at another size) and bound, to draw a texture into; false, with the view's own
// framebuffer bound again, when the driver cannot make it.
bool BindTextureTarget(std::unique_ptr<QOpenGLFramebufferObject>& Fbo, const QSize& Size, QOpenGLFunctions& F,
                       GLuint ViewFramebuffer) {
  if (!Fbo || Fbo->size() != Size)
    Fbo = std::make_unique<QOpenGLFramebufferObject>(Size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                                     GL_RGBA8);
  if (Fbo->isValid() && Fbo->bind()) return true;
  F.glBindFramebuffer(GL_FRAMEBUFFER, ViewFramebuffer);
  return false;
}

}  // namespace

TQOGLMainView::TQOGLMainView(QWidget* Parent)
    : TQOGLComponent(Parent), FSimulationImage(std::make_unique<TQoglSimulationImage>()) {
  ResetWorld();
  FSettle = new QTimer(this);
  FSettle->setSingleShot(true);
  FSettle->setInterval(kSettleMs);
  QObject::connect(FSettle, &QTimer::timeout, this, [this] { Settle(); });
}

TQOGLMainView::~TQOGLMainView() {
  if (!MakeCurrentContext()) return;
  ClearDrawings();
  ClearPointDefinitionImage();
  FCache.reset();
  FStatisticsTexture.reset();
  doneCurrent();
}

ETransformationMode TQOGLMainView::ModeFromShift(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  return MainViewGesture(PS ? PS->ModeView : EModeView::MVNormal, Button, Modifiers);
}

void TQOGLMainView::SetMasterAlpha(int Value) {
  FMasterAlpha = Value;
  RepaintFast();
}

void TQOGLMainView::Clicked(ETransformationMode Mode, double X, double Y) {
  if (Mode != ETransformationMode::TSInput) {
    if (OnFixer) OnFixer(*this, X, Y);
    return;
  }
  if (!PS) return;
  PS->Sequence.InsertPoint(X, Y);
  if (PS->AnalysisView == EAnalysisView::AVLateral && PS->Patient && PS->Patient->Maindata()) {
    try {
      SetRotation(PS->Patient->Maindata()->LateralRotation());
    } catch (const std::exception& e) {
      Notify(e.what(), ENotification::NError);
    }
  }
  double px, py;
  if (AutoFocusLandmark && PS->Sequence.HasPrediction(px, py))
    CenterAt(PS->FaceOrientation == EFaceOrientation::FOLeft ? px : -px, py);
  // The landmark changed the tracing: the lists are rebuilt.
  Repaint();
}

void TQOGLMainView::SetPointDefinitionImageFileName(const std::string& Filename) {
  if (!MakeCurrentContext()) return;
  ClearPointDefinitionImage();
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
  // The layers' framebuffers stay for the next patient (made anew, each is the size of four views
  // cleared by the driver); only what they hold goes.
  if (FCache) FCache->Valid = false;
  if (FStatisticsTexture) FStatisticsTexture->Valid = false;
  FSimulationImage = std::make_unique<TQoglSimulationImage>();
  FSimulationImageDrawn = false;
}

void TQOGLMainView::ClearDrawings() {
  for (unsigned* h : {&DL, &DLCurrent, &DLFill, &DLCurrentFill, &DLStatisticsFill}) DeleteGLList(*h);
  FLists.Clear();
  FStatisticsKey.reset();
  FStatisticsBatch.reset();
  FStatisticsStorage.reset();
}

void TQOGLMainView::InvalidateStatisticsList() { FStatisticsKey.reset(); }

void TQOGLMainView::UpdateStatisticsList(const std::string& Analysis, const IXMLDrawing& Drawing) {
  const IStatisticsGroup* st = PS->IsStatistics ? PS->Statistics : nullptr;
  const IXMLPatient patient = PS->Patient;
  TStatisticsKey key;
  if (st) {
    key.Group = st;
    key.Generation = st->MembersGeneration();
    key.Members = st->VisibleMembers();
    key.Mean = patient.get();
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s))
      if (s->Visible() && s->GetAnalysis(Analysis)) key.DataSets.emplace_back(false, std::atoi(s->No().c_str()));
    if (patient->Simulations())
      for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
        if (s->Visible() && s->GetAnalysis(Analysis)) key.DataSets.emplace_back(true, std::atoi(s->No().c_str()));
    key.Analysis = Analysis;
    key.Drawing = Drawing.get();
    if (DS) DS->AddConditions(key.Conditions);
    key.Structures = PredefinedStructures.get();
    key.Environment = Environment.get();
    key.EnvironmentStamp = Environment ? Environment->ChangeStamp() : 0;
    key.FontBase = Drawer().FontBase();
  }
  if (FStatisticsKey && *FStatisticsKey == key && (FStatisticsBatch || key.Members.empty() || key.DataSets.empty())) return;
  ++FStatisticsRecordings;
  FStatisticsKey = std::make_unique<TStatisticsKey>(key);
  if (!st || key.Members.empty() || key.DataSets.empty()) {
    if (FStatisticsBatch) FStatisticsStorage = std::move(FStatisticsBatch);
    return;
  }
  // The members' whole documents are made for this recording only.
  const std::vector<IXMLPatient> members = st->VisibleMemberPatients();
  // The storage of the last recording is taken again: the members' tracings are many vertices.
  if (!FStatisticsBatch) FStatisticsBatch = FStatisticsStorage ? std::move(FStatisticsStorage) : std::make_unique<TGLBatch>();
  FStatisticsBatch->Clear();
  {
    TGLBatchRecording recording(*FStatisticsBatch);
    const std::size_t tracings = key.DataSets.size() * members.size();
    std::size_t drawn = 0;
    for (const auto& [simulation, no] : key.DataSets)
      for (const IXMLPatient& member : members) {
        // The members are alike: room for all of them from the first.
        if (drawn++ == 1) FStatisticsBatch->Reserve(std::size_t(FStatisticsBatch->VertexCount()) * tracings * 5 / 4);
        if (!simulation) {
          if (IXMLStage ms = member->GetStageByNo(no))
            if (IXMLPointData an = ms->GetAnalysis(Analysis)) Drawer().StageOutline(ms, Drawing, true, an);
        } else if (IXMLSimulation ms = member->GetSimulationByNo(no)) {
          if (IXMLPointData an = ms->GetAnalysis(Analysis)) Drawer().SimulationOutline(ms, Drawing, true, an);
        }
      }
  }
  st->ReleaseMemberPatients();
}


void TQOGLMainView::RepaintDataSets(const std::vector<IXMLDataSet>& Sets) {
  FLists.MarkStale(Sets);
  RepaintChanged();
}

void TQOGLMainView::RepaintStage(const IXMLStage& Stage) {
  std::vector<IXMLDataSet> sets{Stage};
  if (Stage && PS && PS->Patient)
    for (const IXMLSimulation& s : PS->Patient->SimulationsFromStage(Stage)) sets.push_back(s);
  RepaintDataSets(sets);
}

void TQOGLMainView::UpdateDrawings() {
  ++FListsGeneration;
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
  TDataSetLists::TKey key{patient.get(), Drawer().FontBase(), PredefinedStructures.get(),
                          PredefinedStructures ? PredefinedStructures->ChangeStamp() : 0, Environment.get(),
                          Environment ? Environment->ChangeStamp() : 0, {}};
  if (DS) DS->AddConditions(key.Conditions);
  FLists.Begin(key, RebuildingAllLists() && !KeepRecordings);
  // A paint for the data sets an edit names trusts it for the others.
  const auto listsOf = [&](const IXMLDataSet& set, const IXMLPointData& analysis) -> const TDataSetLists::TLists& {
    return FLists.Of(patient, set, a, drawing, analysis, !RebuildingAllLists(), Drawer());
  };
  std::vector<const TDataSetLists::TLists*> others;
  const TDataSetLists::TLists* currentLists = nullptr;
  for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) {
    if (!s->Visible()) continue;
    IXMLPointData an = s->GetAnalysis(a);
    if (!an) continue;
    const TDataSetLists::TLists& l = listsOf(s, an);
    if (s == current && !photo)
      currentLists = &l;
    else
      others.push_back(&l);
  }
  if (patient->Simulations())
    for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s))
      if (IXMLPointData an = s->Visible() ? s->GetAnalysis(a) : nullptr) others.push_back(&listsOf(s, an));
  auto call = [](unsigned list) {
    if (list) glCallList(list);
  };
  CompileGLList(DL, [&] {
    for (const TDataSetLists::TLists* l : others) call(l->Outline);
  });
  CompileGLList(DLFill, [&] {
    for (const TDataSetLists::TLists* l : others) call(l->Fill);
  });
  CompileGLList(DLCurrent, [&] {
    if (currentLists) call(currentLists->Outline);
  });
  CompileGLList(DLCurrentFill, [&] {
    if (currentLists) call(currentLists->Fill);
  });
  // The lists of the data sets hidden, and of the other analyses, stay for when they are shown
  // again; those of the data sets the patient no longer holds go.
  FLists.End(patient);
  UpdateStatisticsList(a, drawing);
  CompileGLList(DLStatisticsFill, [] {});
}

void TQOGLMainView::RenderFast() {
  FSimulationImageDrawn = false;
  FTracingsFromCache = false;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.2f);
  if (!PS || !PS->Patient) return;
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  DrawPictures();
  EnableLineSmoothing();
  glBindTexture(GL_TEXTURE_2D, 0);
  FStatisticsFromTexture = FStatisticsBatch && StatisticsTexture && PrepareStatisticsTexture();
  if (PS->TracingView == ETracingView::TVTracing || PS->ImageView == EImageView::IVNoImage) {
    FTracingsFromCache = DrawTracingsFromCache();
    if (!FTracingsFromCache) ReplayTracings(FDraftFrame, true, true);
  }
  glDisable(GL_LINE_SMOOTH);
  DrawPointDefinitionImage();
  EnableLineSmoothing();
}

void TQOGLMainView::ReplayTracings(bool Draft, bool World, bool Overlay) {
  SetDraft(Draft);
  EnableLineSmoothing();
  DrawTracings(World, Overlay);
  SetDraft(false);
  EnableLineSmoothing();
}

void TQOGLMainView::DrawTracings(bool World, bool Overlay) {
  const bool hidden = MeanHidden(*PS);
  auto call = [](unsigned list) {
    if (list) glCallList(list);
  };
  // The fills first, so that no outline lies under another data set's fill.
  const unsigned passes[2][2] = {{DLFill, DLCurrentFill}, {DL, DLCurrent}};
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

bool TQOGLMainView::PrepareStatisticsTexture() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return false;
  const TViewGeometry g = Geometry();
  const double ratio = devicePixelRatioF();
  const double w = g.Width, h = g.Height;
  TStatisticsTexture* t = FStatisticsTexture.get();
  if (t && t->Valid && t->Recording == FStatisticsRecordings && t->Width == g.Width && t->Height == g.Height &&
      t->Ratio == ratio && t->Zoom == g.ZoomRatio && t->Rotation == g.Rotation && t->Mirrored == g.Mirrored) {
    // Still of use while the view lies within it.
    const TPoint2 topLeft = g.WorldToScreen(t->Corners[3]), bottomRight = g.WorldToScreen(t->Corners[1]);
    const double slack = 1e-6;
    if (std::min(topLeft.X, bottomRight.X) <= slack && std::min(topLeft.Y, bottomRight.Y) <= slack &&
        std::max(topLeft.X, bottomRight.X) >= w - slack && std::max(topLeft.Y, bottomRight.Y) >= h - slack)
      return true;
  }
  QOpenGLFunctions* f = context->functions();
  const QSize size(int(std::lround(2 * w * ratio)), int(std::lround(2 * h * ratio)));
  if (size.isEmpty()) return false;
  if (!FStatisticsTexture) FStatisticsTexture = std::make_unique<TStatisticsTexture>();
  TStatisticsTexture& c = *FStatisticsTexture;
  c.Valid = false;
  if (!BindTextureTarget(c.Fbo, size, *f, defaultFramebufferObject())) return false;
  ++FStatisticsTextureRenders;
  // As the gesture's texture: the view's projection doubled about its centre, the members'
  // premultiplied layer with colour blended as on the screen and alpha accumulated.
  glViewport(0, 0, size.width(), size.height());
  const TOrthoBounds p = g.Projection();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(2 * p.Left, 2 * p.Right, 2 * p.Bottom, 2 * p.Top, -100, 1000);
  glMatrixMode(GL_MODELVIEW);
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_LINE_SMOOTH);
  ApplyWorldTransform();
  FStatisticsBatch->Draw();
  EnableLineSmoothing();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  {
    // Where the members lie: every later paint composes that part alone.
    std::vector<unsigned char> pixels(std::size_t(size.width()) * size.height() * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int x0 = size.width(), y0 = size.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < size.height(); ++y) {
      const unsigned char* row = pixels.data() + std::size_t(y) * size.width() * 4;
      for (int x = 0; x < size.width(); ++x)
        if (row[4 * x + 3]) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing drawn: an empty part
    else ++x1, ++y1;
    c.U0 = double(x0) / size.width();
    c.U1 = double(x1) / size.width();
    c.V0 = double(y0) / size.height();
    c.V1 = double(y1) / size.height();
  }
  f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  SetupProjection();
  ApplyWorldTransform();
  c.Recording = FStatisticsRecordings;
  c.Width = g.Width;
  c.Height = g.Height;
  c.Ratio = ratio;
  c.Zoom = g.ZoomRatio;
  c.Rotation = g.Rotation;
  c.Mirrored = g.Mirrored;
  c.Corners[0] = g.ScreenToWorld(-w / 2, 1.5 * h);
  c.Corners[1] = g.ScreenToWorld(1.5 * w, 1.5 * h);
  c.Corners[2] = g.ScreenToWorld(1.5 * w, -h / 2);
  c.Corners[3] = g.ScreenToWorld(-w / 2, -h / 2);
  c.Valid = true;
  return true;
}

void TQOGLMainView::DrawStatisticsLayer() {
  if (!FStatisticsBatch) return;
  if (!FStatisticsFromTexture || !FStatisticsTexture || !FStatisticsTexture->Valid) {
    glDisable(GL_LINE_SMOOTH);
    FStatisticsBatch->Draw();
    EnableLineSmoothing();
    return;
  }
  const TStatisticsTexture& c = *FStatisticsTexture;
  // The blending of the framebuffer drawn into (the screen's, or the gesture's texture) comes back.
  // Where no member lies the texture is clear: those texels, which blend to nothing, are skipped.
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0);
  ApplyWorldTransform();
  glBindTexture(GL_TEXTURE_2D, c.Fbo->texture());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColor4d(1, 1, 1, 1);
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
  const auto untilPause = [this] {
    SetLastPaintSmoothed(false);
    FSettle->start();
  };
  // Each move of a tooth or grid fixer changes the lists: they are replayed as they are.
  if (FFullRender && gesture) return false;
  // A full repaint asked for (an edit's, a command's) is shown at once, its tracings replayed
  // unsmoothed into the frame, and smoothed once the paints pause; until then a layer is made
  // unsmoothed. One that only Qt asked for (a first show, an expose, a grab) is smoothed at once.
  const bool pending = !settle && FSettle->isActive();
  if (!gesture && !settle && FFullRender && FullPaintAskedFor()) {
    FDraftFrame = true;
    untilPause();
    return false;
  }
  // A full render that gets here records every list (or is the pause's own): smoothed.
  const bool smoothed = !gesture && (!pending || FFullRender);
  // An overlay gesture moves the current tracing against the others: the texture holds the others
  // only, and the current tracing is replayed over it.
  const bool overlay = gesture && (Gestures().Mode() == TSOverlayMove || Gestures().Mode() == TSOverlayRotate);
  const TViewGeometry g = Geometry();
  const TTracingCache* c = FCache.get();
  const bool content = c && c->Valid && c->Generation == FListsGeneration && c->Width == g.Width &&
                       c->Height == g.Height && c->Ratio == devicePixelRatioF() && c->Mirrored == g.Mirrored &&
                       c->WorldOnly == overlay && (gesture || c->Smoothed || pending) &&
                       (overlay || (c->OverlayRotation == CurrentRotation() && c->OverlayX == CurrentTranslationX() &&
                                    c->OverlayY == CurrentTranslationY())) &&
                       c->Reference == PS->ShowReferenceTracing && c->Hidden == MeanHidden(*PS);
  TPoint2 quad[4];
  if (c)
    for (int i = 0; i < 4; ++i) quad[i] = g.WorldToScreen(c->Corners[i]);
  const bool covered = content && Covers(quad, g.Width, g.Height);
  // Drawn as it is: the same scale and turn, moved by whole pixels.
  const bool exact = covered && c->Zoom == g.ZoomRatio && c->Rotation == g.Rotation && WholePixels(quad[3].X) &&
                     WholePixels(quad[3].Y);
  bool fits = gesture ? covered && c->Zoom == g.ZoomRatio : exact;
  if (!gesture && !fits && covered && !settle && !FFullRender) {
    // A zoom step or turn at rest: the layer scaled, until the steps pause.
    fits = true;
    untilPause();
  }
  // A gesture moves the layer it finds, smoothed at rest, and replays the lists unsmoothed only
  // once it has moved beyond it.
  if (!fits && !BuildTracingCache(overlay, smoothed)) return false;
  c = FCache.get();
  if (!gesture && !c->Smoothed) untilPause();
  ApplyWorldTransform();
  glBindTexture(GL_TEXTURE_2D, c->Fbo->texture());
  // Moved by whole pixels the texture is copied as it is; turned or scaled, it is interpolated.
  const GLint filter = c->Rotation == g.Rotation && c->Zoom == g.ZoomRatio ? GL_NEAREST : GL_LINEAR;
  if (gesture && !overlay) SetLastPaintSmoothed(c->Smoothed && filter == GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // The texture holds colours already multiplied by their alpha.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColor4d(1, 1, 1, 1);
  glBegin(GL_QUADS);
  const double tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    glTexCoord2d(tex[i][0], tex[i][1]);
    glVertex2d(c->Corners[i].X, c->Corners[i].Y);
  }
  glEnd();
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (overlay) DrawTracings(false, true);
  return true;
}

bool TQOGLMainView::BuildTracingCache(bool WorldOnly, bool Smoothed) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return false;
  QOpenGLFunctions* f = context->functions();
  const TViewGeometry g = Geometry();
  const double ratio = devicePixelRatioF();
  // Half a view more on each side, in whole pixels, so that the texture's pixels lie on the view's.
  const int mx = g.Width / 2, my = g.Height / 2;
  const QSize size(int(std::lround((g.Width + 2 * mx) * ratio)), int(std::lround((g.Height + 2 * my) * ratio)));
  if (size.isEmpty()) return false;
  if (!FCache) FCache = std::make_unique<TTracingCache>();
  TTracingCache& c = *FCache;
  c.Valid = false;
  if (!BindTextureTarget(c.Fbo, size, *f, defaultFramebufferObject())) return false;
  ++FLayerBuilds;
  // The view's projection widened by the margins: the same scale.
  glViewport(0, 0, size.width(), size.height());
  const TOrthoBounds p = g.Projection();
  const double ux = (p.Right - p.Left) / g.Width, uy = (p.Top - p.Bottom) / g.Height;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(p.Left - mx * ux, p.Right + mx * ux, p.Bottom - my * uy, p.Top + my * uy, -100, 1000);
  glMatrixMode(GL_MODELVIEW);
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  // Colour blended as on the screen, alpha accumulated, so the texture is the tracings'
  // premultiplied layer and composes over the pictures as they would have been drawn.
  f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  ReplayTracings(!Smoothed, true, !WorldOnly);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  SetupProjection();
  c.Generation = FListsGeneration;
  c.Width = g.Width;
  c.Height = g.Height;
  c.Ratio = ratio;
  c.Zoom = g.ZoomRatio;
  c.Rotation = g.Rotation;
  c.Mirrored = g.Mirrored;
  c.WorldOnly = WorldOnly;
  c.Smoothed = Smoothed;
  c.OverlayRotation = CurrentRotation();
  c.OverlayX = CurrentTranslationX();
  c.OverlayY = CurrentTranslationY();
  c.Reference = PS->ShowReferenceTracing;
  c.Hidden = MeanHidden(*PS);
  const double w = g.Width, h = g.Height;
  c.Corners[0] = g.ScreenToWorld(-mx, h + my);
  c.Corners[1] = g.ScreenToWorld(w + mx, h + my);
  c.Corners[2] = g.ScreenToWorld(w + mx, -my);
  c.Corners[3] = g.ScreenToWorld(-mx, -my);
  c.Valid = true;
  return true;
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
    } else if (PS->AnalysisView == EAnalysisView::AVLateral && ViewSimulationImage) {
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
