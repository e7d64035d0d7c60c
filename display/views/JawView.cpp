#include "display/views/JawView.h"

#include <GL/gl.h>

#include <exception>

#include "display/drawing/Regimen.h"
#include "display/interaction/PatientSelector.h"
#include "display/render/GLObjects.h"
#include "display/render/GLTracing.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"

TQOGLJawView::TQOGLJawView(QWidget* Parent) : TQOGLComponent(Parent) {
}

TQOGLJawView::~TQOGLJawView() {
  if (!MakeCurrentContext()) return;
  ClearDrawings();
  doneCurrent();
}

void TQOGLJawView::SetJawOverlay(EJawOverlay Value) {
  FJawOverlay = Value;
  if (Value != EJawOverlay::JONone) return;
  SetCurrentRotation(0);
  SetCurrentTranslationX(0);
  SetCurrentTranslationY(0);
  BaseRotation = BaseTranslationX = BaseTranslationY = 0;
}

void TQOGLJawView::StartJawOverlay(EJawOverlay Jaw, double TranslationX, double TranslationY, double Rotation) {
  SetJawOverlay(Jaw);
  BaseTranslationX = TranslationX;
  BaseTranslationY = TranslationY;
  BaseRotation = Rotation;
  Repaint();
}

void TQOGLJawView::EndJawOverlay() {
  SetJawOverlay(EJawOverlay::JONone);
  Repaint();
}

void TQOGLJawView::OnCurrentJawWorldChange(TQOGLComponent&, double TranslationX, double TranslationY, double Rotation) {
  if (FJawOverlay == EJawOverlay::JONone) return;
  SetCurrentRotation(Rotation);
  SetCurrentTranslationX(TranslationX);
  SetCurrentTranslationY(TranslationY);
  RepaintFast();
}

void TQOGLJawView::RenderStd() {
  UpdateDrawings();
  RenderFast();
}

void TQOGLJawView::ReleasePatient() {
  TQOGLComponent::ReleasePatient();
  ClearDrawings();
}

void TQOGLJawView::ClearDrawings() {
  for (unsigned* h : {&DLUpperJaw, &DLUpperJawFill, &DLLowerJaw, &DLLowerJawFill, &DLUpperArch, &DLUpperArchFill,
                      &DLLowerArch, &DLLowerArchFill, &DLCurrentLowerJaw, &DLCurrentLowerJawFill, &DLCurrentUpperJaw,
                      &DLCurrentUpperJawFill})
    DeleteGLList(*h);
}

void TQOGLJawView::UpdateDrawings() {
  ClearDrawings();
  if (!PS || !PS->Patient || !Regimens) return;
  std::vector<double> lower(18, 0.0), upper(18, 0.0);
  PS->CalculateArchOffsets(lower, upper);
  IXMLRegimen regimen;
  try {
    regimen = PS->Patient->GetDrawingRegimen("Lateral", *Regimens);
  } catch (const std::exception& e) {
    Notify(e.what(), ENotification::NError);
  }
  if (!regimen) return;
  auto drawing = [&](const char* id) {
    IXMLDrawing d = regimen->GetDrawing(id);
    if (d) d->SetPredefinedStructures(PredefinedStructures);
    return d;
  };
  const auto jaw = [&](const char* id, EJawOverlay overlay, unsigned& outline, unsigned& fill, unsigned& current,
                       unsigned& currentFill) {
    IXMLDrawing d = drawing(id);
    if (!d) return;
    const bool leaveOut = FJawOverlay == overlay;
    CompileGLList(outline, [&] { DrawJaw(d, false, leaveOut); });
    CompileGLList(fill, [&] { DrawJaw(d, true, leaveOut); });
    CompileGLList(current, [&] { DrawCurrentJaw(d, false); });
    CompileGLList(currentFill, [&] { DrawCurrentJaw(d, true); });
  };
  jaw("LowerJaw", EJawOverlay::JOLower, DLLowerJaw, DLLowerJawFill, DLCurrentLowerJaw, DLCurrentLowerJawFill);
  jaw("UpperJaw", EJawOverlay::JOUpper, DLUpperJaw, DLUpperJawFill, DLCurrentUpperJaw, DLCurrentUpperJawFill);
  if (IXMLDrawing d = drawing("UpperArch")) {
    CompileGLList(DLUpperArch, [&] { DrawArch(d, false, true, upper); });
    CompileGLList(DLUpperArchFill, [&] { DrawArch(d, true, true, upper); });
  }
  if (IXMLDrawing d = drawing("LowerArch")) {
    CompileGLList(DLLowerArch, [&] { DrawArch(d, false, false, lower); });
    CompileGLList(DLLowerArchFill, [&] { DrawArch(d, true, false, lower); });
  }
}

void TQOGLJawView::DrawJaw(const IXMLDrawing& Drawing, bool Fill, bool LeaveOutCurrent) {
  const IXMLPatient p = PS->Patient;
  const IXMLStage current = PS->CurrentStage();
  for (IXMLStage s = p->Stages()->GetFirst(); s; s = p->Stages()->GetNext(s)) {
    if (!s->Visible() || !s->Lateral() || (LeaveOutCurrent && s == current)) continue;
    Fill ? Drawer().StageFill(s, Drawing, s->Lateral()) : Drawer().StageOutline(s, Drawing, false, s->Lateral());
  }
  if (!p->Simulations()) return;
  for (IXMLSimulation s = p->Simulations()->GetFirst(); s; s = p->Simulations()->GetNext(s)) {
    if (!s->Visible() || !s->Lateral()) continue;
    Fill ? Drawer().SimulationFill(s, Drawing, s->Lateral()) : Drawer().SimulationOutline(s, Drawing, false, s->Lateral());
  }
}

void TQOGLJawView::DrawCurrentJaw(const IXMLDrawing& Drawing, bool Fill) {
  const IXMLStage s = PS->CurrentStage();
  if (!s || !s->Visible() || !s->Lateral()) return;
  Fill ? Drawer().StageFill(s, Drawing, s->Lateral()) : Drawer().StageOutline(s, Drawing, false, s->Lateral());
}

void TQOGLJawView::DrawArch(const IXMLDrawing& Drawing, bool Fill, bool Upper, const std::vector<double>& Offsets) {
  glRotated(90, 0, 0, 1);
  const IXMLPatient p = PS->Patient;
  // Offsets are counted over the visible data sets with a lateral analysis, in the selector's order.
  std::size_t k = 0;
  auto one = [&](const IXMLDataSet& set, const auto& draw) {
    if (!set->Visible() || !set->Lateral()) return;
    const double offset = k < Offsets.size() ? Offsets[k] : 0;
    ++k;
    IXMLPointData arch = Upper ? set->UpperArch() : set->LowerArch();
    if (!arch) return;
    glPushMatrix();
    glTranslated(0, offset, 0);
    draw(arch);
    if (!Fill && DS && DS->ShowGuideLines) DrawArchGuideLines(Drawing, arch, Upper);
    glPopMatrix();
  };
  for (IXMLStage s = p->Stages()->GetFirst(); s; s = p->Stages()->GetNext(s))
    one(s, [&](const IXMLPointData& a) { Fill ? Drawer().StageFill(s, Drawing, a) : Drawer().StageOutline(s, Drawing, false, a); });
  if (!p->Simulations()) return;
  for (IXMLSimulation s = p->Simulations()->GetFirst(); s; s = p->Simulations()->GetNext(s))
    one(s, [&](const IXMLPointData& a) {
      Fill ? Drawer().SimulationFill(s, Drawing, a) : Drawer().SimulationOutline(s, Drawing, false, a);
    });
}

void TQOGLJawView::DrawArchGuideLines(const IXMLDrawing& Drawing, const IXMLPointData& Arch, bool Upper) {
  GLSetColor(GetLighterColor32(Drawing->Color()));
  const double sign = Upper ? 1 : -1;
  glBegin(GL_LINES);
  for (const auto& [id, x] : {std::pair{"ref1", 3500.0}, std::pair{"l6m", 3500.0}, std::pair{"r6m", 3500.0},
                              std::pair{"lal6m", 4000.0}, std::pair{"lar6m", 4000.0}}) {
    IXMLPoint p = Arch->GetValidPoint(id);
    if (!p) continue;
    glVertex3d(p->GetX(), p->GetY(), 0.00002);
    glVertex3d(sign * x, p->GetY(), 0.00002);
  }
  glEnd();
}

double TQOGLJawView::Separation() const {
  if (!PS || !PS->Patient) return 3000;
  auto hasArch = [](const IXMLDataSet& s) {
    for (const IXMLPointData& a : {s->UpperArch(), s->LowerArch()})
      if (a && a->IsValid2D("re1")) return true;
    return false;
  };
  const IXMLPatient p = PS->Patient;
  for (IXMLStage s = p->Stages()->GetFirst(); s; s = p->Stages()->GetNext(s))
    if (hasArch(s)) return 6500;
  if (p->Simulations())
    for (IXMLSimulation s = p->Simulations()->GetFirst(); s; s = p->Simulations()->GetNext(s))
      if (hasArch(s)) return 6500;
  return 3000;
}

void TQOGLJawView::ApplyJawTransform(bool Upper) {
  IXMLDataSet first = PS->Patient->GetFirstVisibleDataSet();
  const TJawLevelling l = JawLevelling(first ? first->Lateral() : nullptr, Upper);
  ApplyWorldTransform();
  glTranslated(-3500, Upper ? Separation() : -Separation(), 0);
  glRotated(-l.Angle, 0, 0, 1);
  glTranslated(-l.X, -l.Y, 0);
}

void TQOGLJawView::RenderFast() {
  EnableLineSmoothing();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.2f);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!PS || !PS->Patient) return;
  auto call = [](unsigned list) {
    if (list) glCallList(list);
  };
  ApplyJawTransform(true);
  call(DLUpperJawFill);
  call(DLUpperJaw);
  ApplyJawTransform(false);
  call(DLLowerJawFill);
  call(DLLowerJaw);
  // Each arch list turns the matrix itself, so the place is set again before each.
  for (const bool upper : {true, false})
    for (const unsigned list : {upper ? DLUpperArchFill : DLLowerArchFill, upper ? DLUpperArch : DLLowerArch}) {
      ApplyWorldTransform();
      glTranslated(-3500, upper ? 3000 : -3000, 0);
      call(list);
    }
  if (FJawOverlay != EJawOverlay::JONone) {
    const bool upper = FJawOverlay == EJawOverlay::JOUpper;
    double nx, ny, nr;
    PS->Overlay.GetCurrentReferenceRelok(nx, ny, nr, BaseTranslationX, BaseTranslationY, BaseRotation,
                                         CurrentTranslationX(), CurrentTranslationY(), CurrentRotation());
    ApplyJawTransform(upper);
    glRotated(nr, 0, 0, 1);
    glTranslated(nx, ny, 0);
    call(upper ? DLCurrentUpperJawFill : DLCurrentLowerJawFill);
    call(upper ? DLCurrentUpperJaw : DLCurrentLowerJaw);
  }
  ApplyWorldTransform();
}
