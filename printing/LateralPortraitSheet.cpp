// The portrait lateral sheets: the sheet of one data set (or the full-head sheet of all of them),
// its one-stage variants and the lateral morphological summary grid.

#include <algorithm>
#include <cmath>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "printing/LateralPortraitSheet.h"
#include "printing/PlacedCanvas.h"
#include "printing/PrintColors.h"

namespace {

using namespace print_colors;

int FloorInt(double V) { return static_cast<int>(std::floor(V)); }

// The rows at the top of a portrait lateral sheet its texts may fill before the tracings begin;
// what would go lower waits for a further page.
constexpr int kPortraitBandRows = 8;

// The summary grid: Ids by row, for the three columns; empty where the column has no cell.
const char* const kSummary[12][3] = {
    {"tu-ad1", "n-s-ar", "ML/RLar"},       {"", "n-s-ba", "ML/MBLar"},
    {"", "NSL/OPT", "MandRotYear"},        {"ns-sn-pgs", "s-n-ss", "pr-n-ss"},
    {"nst-sn-ls", "s-n-pg", "ILs/NL"},     {"ls-NCL", "ss-n-pg", "ILi/ML"},
    {"li-NCL", "ss-n-sm", "CL/ML"},        {"Taper", "MML/OLf", "NSL/OLf"},
    {"Overjet", "MMBL/OLf", "iii-MML"},    {"Overbite", "NL/ML", "ILs/ILi"},
    {"iii-OLf", "NSL/NL", "OLs/NL"},       {"isi-sts", "NSL/ML", "OLi/ML"},
};

}  // namespace

TSheetResult TLateralPortraitSheet::PrintLateralPortrait(double Enlargement, const IXMLVariableDefs& Defs, bool Raw) {
  return PrintLateralPortraitSheet("Lateral", Enlargement, Defs, Raw, 0.6, 0.75, EParameterTail::ExtractedTeeth);
}

TSheetResult TLateralPortraitSheet::PrintLateralPortrait2(double Enlargement, const IXMLVariableDefs& Defs, bool Raw) {
  return PrintLateralPortraitSheet("Lateral 2", Enlargement, Defs, Raw, 0.75, 0.90, EParameterTail::ExtractionTypeRow);
}

TSheetResult TLateralPortraitSheet::PrintLateralPortrait3(double Enlargement, const IXMLVariableDefs& Defs, bool Raw) {
  return PrintLateralPortrait2(Enlargement, Defs, Raw);
}

TSheetResult TLateralPortraitSheet::PrintLateralPortraitSheet(const std::string& Name, double Enlargement,
                                                      const IXMLVariableDefs& Defs, bool Raw, double LabelX,
                                                      double ValueX, EParameterTail Tail) {
  return Printer.RunSheet(Name, EPageOrientation::Portrait, true, [&] {
    TPageCanvas& c = Printer.Canvas();
    const double k = 1 + Enlargement / 100;
    c.SetPenWidth(2);
    const int cellWidth = Printer.W / 4, fieldHeight = Printer.H / 55;
    const int px1 = FloorInt(0.1 * Printer.W), px2 = FloorInt(0.4 * Printer.W), px3 = FloorInt(0.7 * Printer.W), top = FloorInt(0.7 * Printer.H);
    c.SetPenColor(kBlack);
    Printer.PrintFrame();
    Printer.OpenBand(kPortraitBandRows);
    PrintSheetHeading(Enlargement, 0.16);
    // The tracings below the texts, above the summary and inside the page; a head taller than
    // that room keeps its face and jaws whole and is cut at its vault.
    const auto tracings = [&] {
      if (!Printer.Patient) return Printer.CloseBand();
      const double rotation = Printer.Patient->Maindata()->LateralRotation();
      TAffineTransformation at = Printer.TracingPlacement(rotation, k, Printer.ScaleX, Printer.ScaleY, 11000, Raw ? 14000 : 4000);
      TPageRect room = Printer.PrintableRect();
      // The full head keeps row 4 for the note that tells it was reduced.
      if (Raw) room.Top = std::max(room.Top, FloorInt((5 * 0.02 - 0.01) * Printer.H));
      if (Printer.BandBottom() > 0) room.Top = std::max(room.Top, Printer.BandBottom() + Printer.MMToY(2));
      room.Bottom = std::min(room.Bottom, Raw ? Printer.PageContentBottom() : FloorInt((34 * 0.02 - 0.01) * Printer.H) - Printer.MMToY(2));
      TRecordingCanvas dry;
      Printer.PrintAllDrawings(dry, at, "Lateral");
      TPageRect drawn = TPageGeometry(dry).Bounds;
      // A whole head wider or taller than the room is reduced, in whole percent, until it fits,
      // rather than cut at the occiput or the vault; the sheet says so beside the enlargement.
      if (const int percent = Raw ? PercentToFit(drawn, room) : 100; percent < 100) {
        at = Printer.TracingPlacement(rotation, k * percent / 100, Printer.ScaleX, Printer.ScaleY, 11000, 14000);
        dry.Calls.clear();
        Printer.PrintAllDrawings(dry, at, "Lateral");
        drawn = TPageGeometry(dry).Bounds;
        PrintReducedNote(percent, 4, 0.16);
      }
      Printer.CloseBand();
      const TPageFit fit = FitInto(drawn, room);
      TPlacedCanvas placed(c, fit.Dx, fit.Dy, room);
      Printer.PrintAllDrawings(placed, at, "Lateral");
      Printer.PrintKeptTexts();
    };
    if (!Printer.Patient) return tracings();

    int legendRow = 2, parameterRow = 3;
    const auto summary = [&](const IXMLPointData& lateral) {
      if (Raw) return;
      Printer.CloseBand();
      c.SetFontColor(kBlack);
      Printer.SetFontStyle(true);
      Printer.PrintTextAt("Morphological Summary", 34, 0.102);
      Printer.SetFontStyle(false);
      PrintLateralMorphologicalSummary(lateral->GetVariables(), Defs, px1, px2, px3, top, 1, cellWidth, fieldHeight,
                                       true);
      c.SetBrushStyle(EBrushStyle::Clear);
      Printer.OpenBand(kPortraitBandRows);
    };
    if (IXMLStages stages = Printer.Patient->Stages())
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        if (!s->Visible()) continue;
        ++legendRow;
        const IXMLPointData lateral = s->Lateral();
        if (!lateral) continue;
        PrintStageLegend(s, legendRow, 0.33, 0.45, -1, -1);
        if (!Raw) PrintStageAges(s, legendRow + 1, 0.53, 0.65);
        summary(lateral);
      }
    if (IXMLSimulations simulations = Printer.Patient->Simulations())
      for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m)) {
        const IXMLPointData lateral = m->Lateral();
        if (!m->Visible() || !lateral) continue;
        ++legendRow;
        PrintSimulationLegend(m, legendRow, 0.33, 0.45);
        PrintSimulationParameterColumn(parameterRow, m, LabelX, ValueX, Tail);
        summary(lateral);
      }
    tracings();
  });
}

void TLateralPortraitSheet::PrintLateralMorphologicalSummary(const IXMLVariables& DV, const IXMLVariableDefs& Defs, int PX1,
                                                     int PX2, int PX3, int PY, int Spacing, int PFieldWidth,
                                                     int PFieldHeight, bool ShowCaption) {
  const int columns[3] = {PX1, PX2, PX3};
  for (int r = 0; r < 12; ++r) {
    const int gap = r <= 2 ? 0 : r <= 8 ? PFieldHeight : 2 * PFieldHeight;
    const int y = PY + r * PFieldHeight * Spacing + gap;
    for (int col = 0; col < 3; ++col)
      if (*kSummary[r][col]) Printer.PrintVariableField(columns[col], y, kSummary[r][col], DV, Defs, PFieldWidth, ShowCaption);
  }
}
