// The arch sheets: one dental arch's tracings of all visible data sets on a portrait page, with
// every stage that has the arch and the simulations of those stages; and the arches portrait of
// the current stage with the arches summary grid.

#include <cmath>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/VariableDefinition.h"
#include "printing/ArchSheets.h"

TSheetResult TArchSheet::PrintUpperArch(double Enlargement, const IXMLVariableDefs&) {
  return PrintArchSheet("UpperArch", Enlargement);
}

TSheetResult TArchSheet::PrintLowerArch(double Enlargement, const IXMLVariableDefs&) {
  return PrintArchSheet("LowerArch", Enlargement);
}

TSheetResult TArchSheet::PrintArchSheet(const std::string& Analysis, double Enlargement) {
  return Printer.RunSheet(Analysis, EPageOrientation::Portrait, true, [&] {
    TPageCanvas& c = Printer.Canvas();
    c.SetPenColor(RGBColor(0, 0, 0));
    c.SetPenWidth(2);
    Printer.PrintFrame();
    if (Printer.Patient) Printer.PrintAllDrawings(c, Printer.TracingPlacement(0, 1 + Enlargement / 100, Printer.ScaleX, Printer.ScaleY, 11000, 4000), Analysis);
    PrintSheetHeading(Enlargement, 0.16);
    if (!Printer.Patient) return;

    const IXMLSimulations simulations = Printer.Patient->Simulations();
    int row = 2;
    if (IXMLStages stages = Printer.Patient->Stages())
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        if (!s->Visible()) continue;
        ++row;
        if (!s->GetAnalysis(Analysis)) continue;
        PrintStageLegend(s, row, 0.33, 0.45, 0.53, 0.60);
        if (simulations)
          for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m))
            if (m->Visible() && m->Reference1() == s->No()) PrintSimulationLegend(m, ++row, 0.34, 0.45);
      }
  });
}

// ---------------------------------------------------------------- both arches of one stage

namespace {

// The arches summary by rows: the lower arch's first and second columns, the upper arch's third;
// empty where a column has no cell. Row 12 separates the teeth from the arch dimensions.
const char* const kArchesSummary[20][3] = {
    {"r6", "", "r6"},
    {"r5", "", "r5"},
    {"r4", "", "r4"},
    {"r3", "", "r3"},
    {"r2", "", "r2"},
    {"r1", "", "r1"},
    {"l1", "", "l1"},
    {"l2", "", "l2"},
    {"l3", "", "l3"},
    {"l4", "", "l4"},
    {"l5", "", "l5"},
    {"l6", "", "l6"},
    {"", "", ""},
    {"Depth 1-4", "LoAntDepthDiscr", "Depth 1-4"},
    {"Width l4-r4", "LoAntWidthDiscr", "Width r4-l4"},
    {"Width l6-r6", "LoPostWidthDiscr", "Width r6-l6"},
    {"SpaceR", "BoltonAnt", "SpaceR"},
    {"SpaceL", "LowerAntDiscr", "SpaceL"},
    {"Pred SpaceR", "BoltonTotal", "Pred SpaceR"},
    {"Pred SpaceL", "LowerTotalDiscr", "Pred SpaceL"},
};

}  // namespace

void TArchesPortraitSheet::PrintArchesMorphologicalSummary(const IXMLVariables& UpperDV, const IXMLVariables& LowerDV,
                                                    const IXMLVariableDefsSet& DefsSet, int PX1, int PX2, int PX3,
                                                    int PY, int Spacing, int PFieldWidth, int PFieldHeight,
                                                    bool ShowCaption) {
  const IXMLVariableDefs lowerDefs = DefsSet ? DefsSet->GetVariableDefs("LowerArch") : nullptr;
  const IXMLVariableDefs upperDefs = DefsSet ? DefsSet->GetVariableDefs("UpperArch") : nullptr;
  const struct {
    int X;
    const IXMLVariables& DV;
    const IXMLVariableDefs& Defs;
  } columns[3] = {{PX1, LowerDV, lowerDefs}, {PX2, LowerDV, lowerDefs}, {PX3, UpperDV, upperDefs}};
  const int step = PFieldHeight * Spacing;
  for (int col = 0; col < 3; ++col)
    for (int i = 0; i < 20; ++i)
      if (*kArchesSummary[i][col])
        // Without the arch's definitions the values are printed without their captions.
        Printer.PrintVariableField(columns[col].X, PY + i * step, kArchesSummary[i][col], columns[col].DV, columns[col].Defs,
                           PFieldWidth, ShowCaption && columns[col].Defs);
}

TSheetResult TArchesPortraitSheet::PrintUpperLowerArchPortrait(double Enlargement, const IXMLVariableDefsSet& Defs) {
  const std::string name = "Upper/Lower Arch - Portrait";
  const IXMLStage current = Printer.Patient && Printer.Patient->Stages() ? Printer.Patient->Stages()->Current() : nullptr;
  if (!current) return {false, "The sheet \"" + name + "\" was not printed: there is no current stage", 0};
  return Printer.RunSheet(name, EPageOrientation::Portrait, true, [&] {
    TPageCanvas& c = Printer.Canvas();
    const int cellWidth = Printer.W / 4, cellHeight = Printer.H / 55;
    c.SetPenColor(RGBColor(0, 0, 0));
    c.SetPenWidth(2);
    Printer.PrintFrame();
    const double k = 1 + Enlargement / 100;
    const auto placement = [&](double scaleX, double dx, double dy) {
      TAffineTransformation at;
      at.Scale(scaleX * k * Printer.ScaleX, -k * Printer.ScaleY);
      at.Translate(dx * Printer.ScaleX, dy * Printer.ScaleY);
      return at;
    };
    // Lower arch on the left, upper on the right; in the middle both, the upper one mirrored
    // left to right with its origin 3 mm above, both fills under both outlines.
    Printer.PrintAllDrawings(c, placement(1, 4500, 4000), "LowerArch");
    Printer.PrintAllDrawings(c, placement(1, 16500, 4000), "UpperArch");
    const TAffineTransformation middleLower = placement(1, 10500, 8000), middleUpper = placement(-1, 10500, 7700);
    Printer.PrintAllDrawingsFill(c, middleLower, "LowerArch");
    Printer.PrintAllDrawingsFill(c, middleUpper, "UpperArch");
    Printer.PrintAllDrawingsDraw(c, middleLower, "LowerArch");
    Printer.PrintAllDrawingsDraw(c, middleUpper, "UpperArch");

    PrintSheetHeading(Enlargement, 0.16);
    PrintStageLegend(current, 3, 0.33, 0.45, 0.53, 0.60);
    c.SetFontColor(RGBColor(0, 0, 0));
    Printer.SetFontStyle(true);
    Printer.PrintTextAt("Arches Summary", 24, 0.102);
    Printer.SetFontStyle(false);
    const IXMLPointData upper = current->UpperArch(), lower = current->LowerArch();
    PrintArchesMorphologicalSummary(upper ? upper->GetVariables() : nullptr, lower ? lower->GetVariables() : nullptr,
                                    Defs, static_cast<int>(std::floor(0.1 * Printer.W)), static_cast<int>(std::floor(0.4 * Printer.W)),
                                    static_cast<int>(std::floor(0.7 * Printer.W)), static_cast<int>(std::floor(0.5 * Printer.H)), 1,
                                    cellWidth, cellHeight, true);
    c.SetBrushStyle(EBrushStyle::Clear);
  });
}
