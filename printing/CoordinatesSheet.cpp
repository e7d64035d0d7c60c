// The cephalometric coordinates sheet: the landmarks of one analysis in millimetres, one column
// per visible stage and for the first simulation that qualifies.

#include <algorithm>
#include <cmath>

#include "model/Collections.h"
#include "model/Date.h"
#include "model/Frames.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "printing/CoordinatesSheet.h"

namespace {

constexpr int kFontSize = 8;
// Columns 0 to 4 end at the x fraction 0.97; a sixth would start at the right edge.
constexpr int kColumnsPerPage = 5;
constexpr int kFirstPointRow = 6;

int FloorInt(double V) { return static_cast<int>(std::floor(V)); }

// One column: its heading, colour and landmarks; an empty column keeps its place only.
struct TCoordinateColumn {
  std::string Heading, Date;
  TColor Color = 0;
  std::vector<IXMLPoint> Points;
  bool Empty = true;
};

// The digitised landmarks of a set in document order; nested sets are not landmarks.
std::vector<IXMLPoint> PointsOf(const IXMLPointData& Analysis) {
  std::vector<IXMLPoint> points;
  const IXMLPoints set = Analysis ? Analysis->Points() : nullptr;
  if (!set) return points;
  for (IXMLNode n = set->FirstChild(); n; n = n->NextSibling())
    if (IXMLPoint p = n->TryAs<TXMLPoint>()) points.push_back(p);
  return points;
}

// Only a landmark without valid coordinates is left out: 0 is a coordinate like any other.
bool Listed(const IXMLPoint& Point) { return Point && Point->IsValid2D(); }

// Millimetres with one decimal, the sign turned as the sheet shows it.
std::string Millimetres(double HundredthsOfMM) { return FormatFixedDecimals(1, -HundredthsOfMM / 100 + 0.0); }

}  // namespace

TSheetResult TCoordinatesSheet::PrintCephalometricCoordinates(const std::string& Analysis) {
  if (Analysis == "Articulator")
    return {false, "The Articulator analysis has no landmarks: it has no cephalometric coordinates sheet.", 0};
  return Printer.RunSheet("Cephalometric Coordinates - " + Analysis, EPageOrientation::Portrait, true, [&] {
    TPageCanvas* canvas = &Printer.Canvas();
    const int savedSize = Printer.FontSize();
    Printer.SetFont("Arial", kFontSize, false);

    // The columns, in the order of the sheet.
    std::vector<TCoordinateColumn> columns;
    bool simulationListed = false;
    const auto simulationColumn = [&](const IXMLSimulation& m, const IXMLStage& reference,
                                      const IXMLPointData& referenceAnalysis) {
      TCoordinateColumn column;
      column.Color = Printer.SimulationColor(m);
      if (!simulationListed && m->Lateral()) {
        simulationListed = true;
        column.Empty = false;
        column.Heading = "Sim " + m->No() + " (" + m->SimulationType() + ")";
        const double date = reference->Date() ? reference->Date()->Date() : -1;
        const IXMLGeneralDataFrame general = m->GeneralData();
        if (date != -1) column.Date = "- " + Printer.FormatDate(date + (general ? general->GetPeriod() : 0) * 365.25 / 12);
        const IXMLPointData simulated = m->GetAnalysis(Analysis);
        for (const IXMLPoint& p : PointsOf(referenceAnalysis)) {
          const IXMLPoint q = simulated->GetCalculatedPoint(p->GetId());
          if (Listed(q)) column.Points.push_back(q);
        }
      }
      columns.push_back(column);
    };
    const IXMLStages stages = Printer.Patient ? Printer.Patient->Stages() : nullptr;
    const IXMLSimulations simulations = Printer.Patient ? Printer.Patient->Simulations() : nullptr;
    if (stages)
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        const IXMLPointData analysis = s->GetAnalysis(Analysis);
        if (!s->Visible() || !analysis) continue;
        TCoordinateColumn column;
        column.Empty = false;
        column.Color = Printer.StageColor(s);
        column.Heading = "Stage " + s->No() + " (" + s->StageType() + ")";
        const std::string date = Printer.FormatDate(s->Date() ? s->Date()->Date() : -1);
        if (!date.empty()) column.Date = "- " + date;
        for (const IXMLPoint& p : PointsOf(analysis))
          if (Listed(p)) column.Points.push_back(p);
        columns.push_back(column);
        if (simulations)
          for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m))
            if (m->Visible() && m->Reference1() == s->No() && m->GetAnalysis(Analysis))
              simulationColumn(m, s, analysis);
      }
    // Simulations of hidden stages follow the stage columns.
    if (simulations)
      for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m)) {
        const IXMLStage reference = Printer.StageOfSimulation(m);
        if (!reference || reference->Visible() || !m->Visible() || !m->GetAnalysis(Analysis)) continue;
        simulationColumn(m, reference, reference->GetAnalysis(Analysis));
      }
    // An empty column only keeps the next column in its place; at the end it keeps nothing.
    while (!columns.empty() && columns.back().Empty) columns.pop_back();

    // Pages: five columns across, and the landmark rows that fit above the logo; what does not
    // fit continues on further pages with the same headings.
    const auto rowY = [&](int row) { return FloorInt((row * 0.012 - 0.01) * Printer.H); };
    int lastRow = kFirstPointRow;
    while (rowY(lastRow + 1) + canvas->TextHeight("Ag") <= Printer.PageContentBottom()) ++lastRow;
    const int perPage = lastRow - kFirstPointRow + 1;
    struct TPage {
      int FirstColumn, FirstPoint;
    };
    std::vector<TPage> pages;
    for (std::size_t first = 0; first < std::max<std::size_t>(columns.size(), 1); first += kColumnsPerPage) {
      std::size_t most = 0;
      bool any = columns.empty();
      for (std::size_t i = first; i < std::min(columns.size(), first + kColumnsPerPage); ++i) {
        most = std::max(most, columns[i].Points.size());
        any = any || !columns[i].Empty;
      }
      if (!any) continue;
      for (std::size_t point = 0; point == 0 || point < most; point += perPage)
        pages.push_back({int(first), int(point)});
    }

    // PrintCoordinateText: left-aligned at x; PrintCoordinateValue: ending at x.
    const auto text = [&](const std::string& t, int row, double x) { canvas->TextOut(FloorInt(Printer.W * x), rowY(row), t); };
    const auto value = [&](const std::string& t, int row, double x) {
      canvas->TextOut(FloorInt(Printer.W * x) - canvas->TextWidth(t), rowY(row), t);
    };
    const auto PrintPointCoordinates = [&](const IXMLPoint& Point, int Row, double X) {
      text(Point->GetId(), Row, X);
      value(Millimetres(Point->GetX()), Row, X + 0.1);
      value(Millimetres(Point->GetY()), Row, X + 0.15);
    };
    for (std::size_t p = 0; p < pages.size(); ++p) {
      if (p > 0) {
        Printer.NewPageWithLogo();
        canvas = &Printer.Canvas();
      }
      canvas->SetBrushStyle(EBrushStyle::Clear);
      canvas->SetFontColor(RGBColor(0, 0, 0));
      Printer.PrintPatientHeader(0.05);
      for (int i = 0; i < kColumnsPerPage && pages[p].FirstColumn + i < int(columns.size()); ++i) {
        const TCoordinateColumn& column = columns[pages[p].FirstColumn + i];
        if (column.Empty) continue;
        const double x = 0.18 * i;
        canvas->SetFontColor(column.Color);
        text(column.Heading, 4, x + 0.1);
        // A simulation's longer heading pushes its date to the right rather than under it.
        if (!column.Date.empty())
          canvas->TextOut(
              std::max(FloorInt(Printer.W * (x + 0.19)), FloorInt(Printer.W * (x + 0.1)) + canvas->TextWidth(column.Heading + " ")),
              rowY(4), column.Date);
        text("Point:              x:          y:", 5, x + 0.1);
        const int end = std::min<int>(int(column.Points.size()), pages[p].FirstPoint + perPage);
        for (int k = pages[p].FirstPoint; k < end; ++k)
          PrintPointCoordinates(column.Points[k], kFirstPointRow + k - pages[p].FirstPoint, x + 0.1);
      }
      Printer.PrintPageNumber(int(p) + 1, int(pages.size()));
    }
    Printer.SetFont(Printer.FontFamily(), savedSize, false);
  });
}
