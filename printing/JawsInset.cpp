// The jaws inset of the landscape lateral sheets: every visible data set's maxilla and mandible,
// each superimposed on the reference data set's, levelled on its occlusal landmarks and put at
// fixed anchors, with the occlusal views of the arches lined up with each data set's incisor.

#include <cmath>
#include <optional>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/PrinterTracing.h"
#include "display/drawing/ReferenceLine.h"
#include "display/drawing/Regimen.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "printing/LateralSheet.h"

namespace {

// One jaw: its superimposition line, its levelling line (whose start is the anchor point), the
// drawings and arch analysis it uses.
struct TJaw {
  const char* Line1;
  const char* Line2;
  const char* Level1;
  const char* Level2;
  const char* JawDrawing;
  const char* ArchDrawing;
  const char* ArchAnalysis;
  double ArchOffset;  // hundredths of a millimetre along the arch's own x axis
  // Working state: levelling angle in degrees, the levelled anchor point, the page anchor.
  double Angle = 0, LevelX = 0, LevelY = 0, AnchorX = 0, AnchorY = 0;
  std::optional<double> ArchLineY = std::nullopt;  // device y of the first arch placed
};

IXMLPoint PointOf(const IXMLDataSet& D, const char* Id) {
  const IXMLPointData lateral = D ? D->Lateral() : nullptr;
  return lateral ? lateral->GetPoint(Id) : nullptr;
}

bool Valid(const IXMLDataSet& D, const char* Id) {
  const IXMLPointData lateral = D ? D->Lateral() : nullptr;
  return lateral && lateral->IsValid2D(Id);
}

}  // namespace

void TJawsInset::PrintJaws(TPageCanvas& ACanvas, double Enlargement, bool ShowArches) {
  if (!Printer.Patient) return;
  const double k = 1 + Enlargement / 100;
  TJaw jaws[2] = {{"uj_mx1", "uj_mx2", "uj_isi", "uj_csm", "UpperJaw", "UpperArch", "UpperArch", 3500},
                  {"lj_ma1", "lj_ma2", "lj_iii", "lj_cim", "LowerJaw", "LowerArch", "LowerArch", -3500}};
  jaws[0].AnchorX = std::lround((ShowArches ? 23000 : 17000) * Printer.ScaleX);
  jaws[0].AnchorY = std::lround((ShowArches ? 3500 : 9500) * Printer.ScaleY);
  jaws[1].AnchorX = std::lround(17000 * Printer.ScaleX);
  jaws[1].AnchorY = std::lround((ShowArches ? 16000 : 11500) * Printer.ScaleY);

  TAffineTransformation at;
  const IXMLDataSet reference = Printer.Patient->GetFirstVisibleDataSet();
  for (TJaw& jaw : jaws) {
    if (!Valid(reference, jaw.Level1) || !Valid(reference, jaw.Level2)) continue;
    const IXMLPoint a = PointOf(reference, jaw.Level1), b = PointOf(reference, jaw.Level2);
    double angle = std::atan2(b->GetY() - a->GetY(), b->GetX() - a->GetX()) * 180 / M_PI;
    if (angle < 0) angle += 360;
    jaw.Angle = angle;
    at.Clear();
    at.Rotate(0, 0, angle);
    at.Transform(a->GetX(), a->GetY(), jaw.LevelX, jaw.LevelY);
  }

  // The rigid motion laying D's jaw onto the reference's, then levelled and put at the anchor.
  const auto place = [&](const IXMLDataSet& D, const TJaw& jaw) {
    if (!LinePairTransform(PointOf(D, jaw.Line1), PointOf(D, jaw.Line2), PointOf(reference, jaw.Line1),
                           PointOf(reference, jaw.Line2), at))
      return false;
    at.Rotate(0, 0, jaw.Angle);
    at.Translate(-jaw.LevelX, -jaw.LevelY);
    at.Scale(k * Printer.ScaleX, -k * Printer.ScaleY);
    at.Translate(jaw.AnchorX, jaw.AnchorY);
    return true;
  };

  std::vector<std::string> conditions;
  IXMLRegimen regimen;
  const auto conditionsOf = [&](const IXMLDataSet& D) {
    if (auto s = std::dynamic_pointer_cast<TXMLStage>(D))
      Printer.Patient->DetermineDrawingConditionsFromStage(s, conditions);
    else
      Printer.Patient->DetermineDrawingConditionsFromSimulation(std::dynamic_pointer_cast<TXMLSimulation>(D), conditions);
    if (Printer.DS) Printer.DS->AddConditions(conditions);
  };

  const auto fill = [&](const IXMLDataSet& D, TColor color) {
    if (ArchesOnly) return;
    for (const TJaw& jaw : jaws) {
      const IXMLDrawing drawing = regimen ? regimen->GetDrawing(jaw.JawDrawing) : nullptr;
      if (!drawing || !place(D, jaw)) continue;
      drawing->SetFillColor(color);
      conditionsOf(D);
      ::PrintFill(ACanvas, at, drawing, D->Lateral(), conditions);
    }
  };

  const auto outline = [&](const IXMLDataSet& D, TColor color) {
    for (int j = 0; j < 2; ++j) {
      TJaw& jaw = jaws[j];
      const IXMLDrawing drawing = regimen ? regimen->GetDrawing(jaw.JawDrawing) : nullptr;
      if (!drawing || !place(D, jaw)) continue;
      drawing->SetColor(color);
      conditionsOf(D);
      if (!ArchesOnly) ::Print(ACanvas, at, drawing, D->Lateral(), conditions);
      if (!ShowArches || (ArchesOnly && !(ArchesOnly & (1 << j)))) continue;
      const IXMLPointData arch = D->GetAnalysis(jaw.ArchAnalysis);
      const IXMLDrawing archDrawing = regimen->GetDrawing(jaw.ArchDrawing);
      if (!arch || !archDrawing || !arch->IsValid2D("re1") || !Valid(D, jaw.Level1)) continue;
      const IXMLPoint incisor = PointOf(D, jaw.Level1);
      double ax, ay;
      at.Transform(incisor->GetX(), incisor->GetY(), ax, ay);
      if (!jaw.ArchLineY) jaw.ArchLineY = ay;
      at.Clear();
      at.Rotate(0, 0, -90);
      at.Translate(0, -jaw.ArchOffset);
      at.Scale(k * Printer.ScaleX, -k * Printer.ScaleY);
      // Moved off the tracing's cranial base by the layout, when it would lie over it.
      at.Translate(ax + ArchShift[j].X, *jaw.ArchLineY + ArchShift[j].Y);
      archDrawing->SetColor(color);
      ::Print(ACanvas, at, archDrawing, arch, conditions);
    }
  };

  // A simulation is drawn with its reference stage's regimen, as in the tracing, whatever stage
  // the loop met last; a simulation of no stage ("None" or one the patient lacks) is not drawn.
  const auto simulationRegimen = [&](const IXMLSimulation& m) {
    const IXMLStage s = Printer.StageOfSimulation(m);
    regimen = s ? Printer.FindRegimen(s->RegimenName()) : nullptr;
    return s != nullptr;
  };

  for (const bool fillPass : {true, false}) {
    if (IXMLStages stages = Printer.Patient->Stages())
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        if (!s->Visible() || !s->Lateral()) continue;
        regimen = Printer.FindRegimen(s->RegimenName());
        fillPass ? fill(s, Printer.StageColor(s)) : outline(s, Printer.StageColor(s));
      }
    if (IXMLSimulations simulations = Printer.Patient->Simulations())
      for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m)) {
        if (!m->Visible() || !m->Lateral() || !simulationRegimen(m)) continue;
        fillPass ? fill(m, Printer.SimulationColor(m)) : outline(m, Printer.SimulationColor(m));
      }
  }
}
