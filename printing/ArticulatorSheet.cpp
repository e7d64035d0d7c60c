// The articulator sheet: the mirrored articulator tracings of all visible data sets, the legend
// of the stages with an articulator analysis and their simulations with pin heights, and the
// table of the articulator landmarks in millimetres, one column per listed data set.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "model/ArticulatorData.h"
#include "model/Collections.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "printing/PlacedCanvas.h"
#include "printing/ArticulatorSheet.h"

namespace {

// The landmarks of a table block: the first block's under "Original PHC Stage", the second's
// (the same with "Main2") under "Intermediate Stage" or "Simulation". Layout A is for a stage whose
// lateral analysis has a valid "idr", layout B for every other.
const char* const kLayoutA[] = {"LowerMain.iii", "LowerMain.idr", "LowerMain.idrl",
                                "UpperMain.isi", "UpperMain.sdr", "UpperMain.sdrl"};
const char* const kLayoutB[] = {"LowerMain.iii", "LowerMain.cim", "UpperMain.isi", "UpperMain.csm"};

std::vector<std::string> Labels(bool LayoutA, bool Second) {
  const std::span<const char* const> ids = LayoutA ? std::span<const char* const>(kLayoutA) : kLayoutB;
  std::vector<std::string> labels;
  for (std::string label : ids) {
    if (Second) label.insert(label.find('.'), "2");
    labels.push_back(label);
  }
  return labels;
}

// The constructed counterpart a column prints: "c" after the dot.
std::string Constructed(std::string Label) { return Label.insert(Label.find('.') + 1, "c"); }

// Hundredths of a millimetre as millimetres to the nearest tenth (halves to even, as the document's
// coordinates are rounded): 1234 "12.3", -560 "-5.6", 0 "0.0".
std::string Millimetres(double V) {
  const long tenths = std::lround(RoundHalfEven(V * 0.1));
  const long a = std::labs(tenths);
  return (tenths < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

// One column of the table: a stage fills both blocks, a simulation only the second.
struct TColumn {
  IXMLArticulatorData Analysis;  // null for a simulation without an articulator analysis
  std::string FirstHeader, SecondHeader;
  bool LayoutA = false;
  TColor Color = 0;  // the data set's, so that a column reads with its legend line
};

constexpr int kColumnsPerBlock = 4;

}  // namespace

TSheetResult TArticulatorSheet::PrintArticulator(double Enlargement, const IXMLVariableDefs&) {
  return Printer.RunSheet("Articulator", EPageOrientation::Portrait, true, [&] {
    TPageCanvas& c = Printer.Canvas();
    c.SetPenColor(RGBColor(0, 0, 0));
    c.SetPenWidth(2);
    Printer.PrintFrame();
    // The legend's rows above the tracings' top; the lines below it go on a further page.
    int legendRows = 49;
    if (Printer.Patient) {
      // Mirrored left to right, the y axis not turned over: the articulator's own frame.
      const double k = 1 + Enlargement / 100;
      TAffineTransformation at;
      at.Scale(-k * Printer.ScaleX, k * Printer.ScaleY);
      at.Translate(14000 * Printer.ScaleX, 6000 * Printer.ScaleY);
      Printer.PrintAllDrawings(c, at, "Articulator");
      TRecordingCanvas dry;
      Printer.PrintAllDrawings(dry, at, "Articulator");
      const TPageRect drawn = TPageGeometry(dry).Bounds;
      if (!drawn.Empty()) {
        const int bottom = drawn.Top - Printer.MMToY(2) - c.TextHeight("Ag");
        legendRows = std::max(3, static_cast<int>(std::floor((double(bottom) / Printer.H + 0.01) / 0.02)));
      }
    }
    PrintSheetHeading(Enlargement, 0.16);
    if (!Printer.Patient) return;
    Printer.OpenBand(legendRows);

    // The legend; the pin height comes after the skeletal age so that the two never meet.
    const auto pinHeight = [&](const IXMLArticulatorData& a, int row) {
      if (a) Printer.PrintTextAt("PinHeight: " + a->ChildText("PinHeight"), row, 0.67);
    };
    std::vector<TColumn> columns;
    const IXMLSimulations simulations = Printer.Patient->Simulations();
    int row = 2;
    if (IXMLStages stages = Printer.Patient->Stages())
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        const IXMLArticulatorData articulator = s->Articulator();
        if (!s->Visible() || !articulator) continue;
        PrintStageLegend(s, ++row, 0.33, 0.45, 0.53, 0.60);
        pinHeight(articulator, row);
        const bool layoutA = s->Lateral() && s->Lateral()->IsValid2D("idr");
        columns.push_back(
            {articulator, "Original PHC Stage " + s->No(), "Intermediate Stage " + s->No(), layoutA, Printer.StageColor(s)});
        if (simulations)
          for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m)) {
            if (!m->Visible() || m->Reference1() != s->No()) continue;
            PrintSimulationLegend(m, ++row, 0.34, 0.45);
            pinHeight(m->Articulator(), row);
            columns.push_back({m->Articulator(), "", "Simulation " + m->No(), layoutA, Printer.SimulationColor(m)});
          }
      }

    // The table in blocks of at most four columns of one layout, so that every column stays on
    // the paper and every label names the values beside it: the first block at row 32, the
    // others on continuation pages.
    const auto blockHeight = [](bool layoutA) { return 2 * (layoutA ? 6 : 4) + 2; };
    const auto printBlock = [&](std::size_t first, std::size_t count, int top) {
      const bool layoutA = columns[first].LayoutA;
      const std::vector<std::string> blocks[2] = {Labels(layoutA, false), Labels(layoutA, true)};
      const int n = int(blocks[0].size());
      TPageCanvas& page = Printer.Canvas();
      page.SetFontColor(RGBColor(0, 0, 0));
      for (int b = 0; b < 2; ++b)
        for (int i = 0; i < n; ++i) Printer.PrintTextAt(blocks[b][i], top + 1 + b * (n + 1) + i, 0.15);
      for (std::size_t j = 0; j < count; ++j) {
        const TColumn& column = columns[first + j];
        const double x = double(j) * 0.17;
        for (int b = 0; b < 2; ++b) {
          const int headerRow = top + b * (n + 1);
          const std::string& header = b == 0 ? column.FirstHeader : column.SecondHeader;
          if (header.empty()) continue;
          page.SetFontColor(column.Color);
          Printer.PrintTextAt(header, headerRow, x + 0.273);
          // PrintArticulatorPoint: the valid landmark's X, Y and Z on its row of the column.
          for (int i = 0; i < n; ++i) {
            const std::string id = Constructed(blocks[b][i]);
            if (!column.Analysis || !column.Analysis->IsValid2D(id)) continue;
            const IXMLPoint p = column.Analysis->GetValidPoint(id);
            const double values[3] = {p->GetX(), p->GetY(), p->GetZ()};
            for (int v = 0; v < 3; ++v) {
              const std::string text = Millimetres(values[v]);
              Printer.PrintTextAt(text, headerRow + 1 + i, x + 0.30 + 0.05 * v - double(page.TextWidth(text)) / Printer.W);
            }
          }
        }
      }
    };
    Printer.CloseBand();
    int top = 32;
    bool firstPage = true;
    for (std::size_t first = 0; first < columns.size();) {
      std::size_t count = 1;
      while (count < kColumnsPerBlock && first + count < columns.size() &&
             columns[first + count].LayoutA == columns[first].LayoutA)
        ++count;
      const int height = blockHeight(columns[first].LayoutA);
      if (first > 0 && (firstPage || top + height - 1 > 49)) {
        Printer.NewPage();
        TPageCanvas& page = Printer.Canvas();
        page.SetBrushStyle(EBrushStyle::Clear);
        page.SetFontColor(RGBColor(0, 0, 0));
        Printer.PrintPatientHeader(0.16);
        Printer.SetFontStyle(true);
        Printer.PrintTextAt("Coordinates (continued)", 3, 0.16);
        Printer.SetFontStyle(false);
        firstPage = false;
        top = 5;
      }
      printBlock(first, count, top);
      top += height + 1;
      first += count;
    }
    Printer.PrintKeptTexts();
  });
}
