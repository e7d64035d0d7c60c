// The frontal sheets: the landscape sheet of all visible frontal tracings with its legend, and
// the portrait sheet of one stage with its ages and the frontal morphological summary.

#include <cmath>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "printing/FrontalSheet.h"

namespace {

// The frontal morphological summary, top to bottom.
const char* const kFrontalSummary[] = {"spf-SAL",    "gnf-SAL",   "spf-gnf/SAL", "msifm-SAL",
                                       "msifm-MMLf", "miifm-SAL", "miifm-MMLf"};

}  // namespace

TSheetResult TFrontalSheet::PrintFrontal(double Enlargement) { return PrintFrontalSheet(Enlargement, nullptr, false); }

TSheetResult TFrontalSheet::PrintFrontalPortrait(double Enlargement, const IXMLVariableDefs& Defs) {
  return PrintFrontalSheet(Enlargement, Defs, true);
}

TSheetResult TFrontalSheet::PrintFrontalSheet(double Enlargement, const IXMLVariableDefs& Defs, bool Portrait) {
  return Printer.RunSheet("Frontal", Portrait ? EPageOrientation::Portrait : EPageOrientation::Landscape, true, [&] {
    TPageCanvas& c = Printer.Canvas();
    c.SetPenWidth(2);
    if (Portrait) c.SetPenColor(RGBColor(0, 0, 0));
    Printer.PrintFrame();
    if (Printer.Patient) {
      const TAffineTransformation at =
          Printer.TracingPlacement(0, 1 + Enlargement / 100, Printer.ScaleX, Printer.ScaleY, Portrait ? 12000 : 11000, Portrait ? 14000 : 4000);
      // Frontal landmarks need not lie around the origin the placement expects: the tracing is
      // kept on the paper, below the legend and above the summary.
      const int margin = Printer.MMToX(5);
      const int top = static_cast<int>(std::floor((Portrait ? 0.15 : 0.11) * Printer.H));
      const int bottom = Portrait ? static_cast<int>(std::floor(0.67 * Printer.H)) - Printer.MMToY(2) : Printer.H - Printer.MMToY(12);
      Printer.PrintAllDrawings(c, Printer.FitTracings(at, "Frontal", margin, top, Printer.W - margin, bottom), "Frontal");
    }
    PrintSheetHeading(Enlargement, Portrait ? 0.16 : 0.13);
    if (!Printer.Patient) return;

    const int cellX = static_cast<int>(std::floor(0.04 * Printer.W)), firstY = static_cast<int>(std::floor(0.7 * Printer.H));
    const int rowStep = Printer.H / 55, cellWidth = Printer.W / 4;
    const IXMLSimulations simulations = Printer.Patient->Simulations();
    int row = 2;
    bool noSimulationYet = true;
    if (IXMLStages stages = Printer.Patient->Stages())
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        if (!s->Visible()) continue;
        ++row;
        const IXMLPointData frontal = s->Frontal();
        if (!frontal) continue;
        if (Portrait) {
          PrintStageLegend(s, row, 0.33, 0.45, -1, -1);
          PrintStageAges(s, row + 1, 0.53, 0.65);
          c.SetFontColor(RGBColor(0, 0, 0));
          Printer.SetFontStyle(true);
          Printer.PrintTextAt("Morphological Summary", 34, 0.042);
          Printer.SetFontStyle(false);
          for (int i = 0; i < 7; ++i)
            Printer.PrintVariableField(cellX, firstY + i * rowStep, kFrontalSummary[i], frontal->GetVariables(), Defs,
                               cellWidth, true);
          c.SetBrushStyle(EBrushStyle::Clear);
          continue;
        }
        PrintStageLegend(s, row, 0.31, 0.40, 0.46, 0.51);
        // Every simulation of the stage takes a row; one simulation of the sheet gets its line.
        if (simulations)
          for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m)) {
            if (!m->Visible() || m->Reference1() != s->No()) continue;
            c.SetFontColor(Printer.SimulationColor(m));
            ++row;
            if (!noSimulationYet || !m->Frontal()) continue;
            noSimulationYet = false;
            PrintSimulationLegend(m, row, 0.32, 0.40);
          }
      }
  });
}
