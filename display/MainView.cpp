#include "display/MainView.h"

#include <GL/gl.h>

#include <QImage>
#include <QScreen>

#include <exception>
#include <filesystem>

#include "display/PatientSelector.h"
#include "display/PictureTexture.h"
#include "display/Regimen.h"
#include "display/SimulationImage.h"
#include "exchange/Statistics.h"
#include "model/Bitmap32.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Picture.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Stage.h"
#include "simulation/Simulation.h"

TQOGLMainView::TQOGLMainView(QWidget* Parent)
    : TQOGLComponent(Parent), FSimulationImage(std::make_unique<TQoglSimulationImage>()) {
  ResetWorld();
  OnRender = [this] { RenderStd(); };
  OnRenderFast = [this] { RenderFast(); };
}

TQOGLMainView::~TQOGLMainView() {
  if (!MakeCurrentContext()) return;
  ClearDrawings();
  ClearPointDefinitionImage();
  doneCurrent();
}

ETransformationMode TQOGLMainView::ModeFromShift(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  return MainViewGesture(PS ? PS->ModeView : EModeView::MVNormal, Button, Modifiers);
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
  RenderFast();
  if (rebuilt && FSimulationImageDrawn && OnSimulationImageProgress)
    OnSimulationImageProgress(*this, 100, "Simulated photo updated");
}

void TQOGLMainView::ClearDrawings() {
  for (unsigned* h : {&DL, &DLCurrent, &DLFill, &DLCurrentFill, &DLStatistics, &DLStatisticsFill}) DeleteList(*h);
}

void TQOGLMainView::UpdateDrawings() {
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
               ") does not have support for drawing (" + PointPrefix() + a + ")",
           ENotification::NHint);
    return;
  }
  drawing->SetPredefinedStructures(PredefinedStructures);

  const bool photo = PS->ImageView == EImageView::IVPhoto;
  const IXMLStage current = PS->CurrentStage();
  const IXMLPatient patient = PS->Patient;
  auto others = [&](bool fill) {
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) {
      if (!s->Visible() || (s == current && !photo)) continue;
      if (IXMLPointData an = s->GetAnalysis(a)) fill ? DrawStageFill(s, drawing, an) : DrawStageOutline(s, drawing, false, an);
    }
    if (!patient->Simulations()) return;
    for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s)) {
      if (!s->Visible()) continue;
      if (IXMLPointData an = s->GetAnalysis(a))
        fill ? DrawSimulationFill(s, drawing, an) : DrawSimulationOutline(s, drawing, false, an);
    }
  };
  auto currentStage = [&](bool fill) {
    if (photo || !current || !current->Visible()) return;
    if (IXMLPointData an = current->GetAnalysis(a))
      fill ? DrawStageFill(current, drawing, an) : DrawStageOutline(current, drawing, false, an);
  };
  auto statistics = [&] {
    TStatistics* st = PS->Statistics;
    if (!PS->IsStatistics || !st) return;
    for (IXMLStage s = patient->Stages()->GetFirst(); s; s = patient->Stages()->GetNext(s)) {
      if (!s->Visible() || !s->GetAnalysis(a)) continue;
      const int no = std::atoi(s->No().c_str());
      for (const auto& member : st->Patients) {
        if (!member->Patient || !member->Visible) continue;
        if (IXMLStage ms = member->Patient->GetStageByNo(no))
          if (IXMLPointData an = ms->GetAnalysis(a)) DrawStageOutline(ms, drawing, true, an);
      }
    }
    if (!patient->Simulations()) return;
    for (IXMLSimulation s = patient->Simulations()->GetFirst(); s; s = patient->Simulations()->GetNext(s)) {
      if (!s->Visible() || !s->GetAnalysis(a)) continue;
      const int no = std::atoi(s->No().c_str());
      for (const auto& member : st->Patients) {
        if (!member->Patient || !member->Visible) continue;
        if (IXMLSimulation ms = member->Patient->GetSimulationByNo(no))
          if (IXMLPointData an = ms->GetAnalysis(a)) DrawSimulationOutline(ms, drawing, true, an);
      }
    }
  };
  CompileList(DL, [&] { others(false); });
  CompileList(DLFill, [&] { others(true); });
  CompileList(DLCurrent, [&] { currentStage(false); });
  CompileList(DLCurrentFill, [&] { currentStage(true); });
  CompileList(DLStatistics, statistics);
  CompileList(DLStatisticsFill, [] {});
}

void TQOGLMainView::RenderFast() {
  FSimulationImageDrawn = false;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.2f);
  if (!PS || !PS->Patient) return;
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  DrawPictures();
  glEnable(GL_LINE_SMOOTH);
  glBindTexture(GL_TEXTURE_2D, 0);
  const bool hidden = PS->IsStatistics && PS->Statistics && !PS->Statistics->MeanVisible;
  auto call = [](unsigned list) {
    if (list) glCallList(list);
  };
  if (PS->TracingView == ETracingView::TVTracing || PS->ImageView == EImageView::IVNoImage) {
    ApplyWorldTransform();
    call(DLStatisticsFill);
    if (PS->ShowReferenceTracing && !hidden) {
      ApplyWorldTransform();
      call(DLFill);
    }
    ApplyOverlayTransform();
    if (!hidden) call(DLCurrentFill);
    ApplyWorldTransform();
    call(DLStatistics);
    if (PS->ShowReferenceTracing && !hidden) {
      ApplyWorldTransform();
      call(DL);
    }
    ApplyOverlayTransform();
    if (!hidden) call(DLCurrent);
    ApplyWorldTransform();
  }
  glDisable(GL_LINE_SMOOTH);
  DrawPointDefinitionImage();
  glEnable(GL_LINE_SMOOTH);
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
      FSimulationImageDrawn = FSimulationImage->Render();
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
  if (!Picture->GetTextureId() || !Stage) return;
  IXMLPointData an = Stage->GetAnalysis(AnalysisViewName(PS->AnalysisView));
  if (!an) return;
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
  double ax, ay, bx, by, cx, cy, dx, dy;
  ScreenToAbsoluteTransform(ax, ay, w - side, h);
  ScreenToAbsoluteTransform(bx, by, w, h);
  ScreenToAbsoluteTransform(cx, cy, w - side, h - side);
  ScreenToAbsoluteTransform(dx, dy, w, h - side);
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
