// The landscape lateral sheets: the sheet of several data sets, its variant in a larger font
// without arches and the variant with the narrower change column; laying out their parts (the
// texts at the top of the page, the tracings below them and inside the page, the jaws inset
// inside the page and off the cranial base) and the change column.

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Frames.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "printing/LateralSheet.h"
#include "printing/PlacedCanvas.h"
#include "printing/PrintColors.h"

namespace {

using namespace print_colors;

int FloorInt(double V) { return static_cast<int>(std::floor(V)); }

// The rows at the top of a landscape lateral sheet its texts may fill before the tracings begin;
// what would go lower waits for a further page.
constexpr int kBandRows = 12;
// Without a heading, the note that tells the tracing was reduced stands at the bottom-left,
// below the tracing's room, where the other sheets have their logo.
constexpr TLateralSheet::TNotePlace kLateral2Note{48, 0.12};
// Room kept between parts.
constexpr double kGapMM = 2;

// The change column: lateral difference variables and their printed labels.
const std::pair<const char*, const char*> kChanges[] = {
    {"Diff ss-n-pg", "SagRelChange"},     {"Diff NL/ML", "VertRelChange"}, {"Diff NSL/MXR", "MaxIntraMatrRot"},
    {"Diff NSL/MAR", "MandIntraMatrRot"}, {"Diff NSL/ML", "MandMatrRot"},
};

bool HasArches(const IXMLDataSet& D) { return D->UpperArch() || D->LowerArch(); }

}  // namespace

TSheetResult TLateralSheet::PrintLateral(double Enlargement) {
  return PrintLateralSheet("Lateral", Enlargement, 0.89, EParameterTail::TeethAndDescription);
}

TSheetResult TLateralSheet::PrintLateralSheet(const std::string& Name, double Enlargement, double ChangeX,
                                              EParameterTail Tail) {
  return Printer.RunSheet(Name, EPageOrientation::Landscape, true, [&] {
    ForgetLayout();
    TPageCanvas& c = Printer.Canvas();
    c.SetPenWidth(2);
    Printer.PrintFrame();
    const IXMLStages stages = Printer.Patient ? Printer.Patient->Stages() : nullptr;
    const IXMLSimulations simulations = Printer.Patient ? Printer.Patient->Simulations() : nullptr;
    bool arches = false;
    if (stages)
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) arches = arches || HasArches(s);
    if (simulations)
      for (IXMLSimulation s = simulations->GetFirst(); s; s = simulations->GetNext(s))
        arches = arches || HasArches(s);
    // The texts first: the tracings go below them, the change column where nothing else is.
    Printer.OpenBand(kBandRows);
    PrintSheetHeading(Enlargement, 0.13);
    const int parameterRight = InsetLeftAbove(Enlargement, arches, FloorInt(((kBandRows + 1) * 0.02 - 0.01) * Printer.H));

    int legendRow = 2, parameterRow = 3;
    bool firstSimulation = true;
    IXMLStage previous;
    std::vector<TChangeLine> changes;
    if (stages)
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        if (!s->Visible()) continue;
        ++legendRow;
        if (IXMLPointData lateral = s->Lateral()) {
          PrintStageLegend(s, legendRow, 0.31, 0.40, 0.46, 0.51);
          if (previous) {
            const TColor color = Printer.StageColor(s);
            changes.push_back({"Change: Stage " + previous->No() + " to " + s->No(), "", color, true, true});
            CollectChanges(changes, lateral, color);
          }
          if (simulations)
            for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m)) {
              if (!m->Visible() || m->Reference1() != s->No()) continue;
              const TColor simColor = Printer.SimulationColor(m);
              c.SetFontColor(simColor);
              ++legendRow;
              if (firstSimulation && m->Lateral()) {
                firstSimulation = false;
                PrintSimulationParameterColumn(parameterRow, m, 0.58, 0.68, Tail, parameterRight);
                PrintSimulationLegend(m, legendRow, 0.32, 0.40);
              }
              changes.push_back({"Change from stage " + m->Reference1(), "", simColor, true, true});
              CollectChanges(changes, m->Lateral(), simColor);
            }
        }
        previous = s;
      }
    Printer.CloseBand();
    PrintLateralTracingsFitted(Enlargement, arches, {4, 0.13});
    PrintChangeColumn(changes, {33, ChangeX, 0.08});
    Printer.PrintKeptTexts();
  });
}

TSheetResult TLateralSheet::PrintLateral2(double Enlargement) {
  // The larger font is the sheet's own: the next sheet starts from the size before it.
  struct TRestoreSize {
    TQuarnPrinter& Core;
    int Value;
    ~TRestoreSize() { Core.KeepFontSize(Value); }
  } restore{Printer, Printer.FontSize()};
  return Printer.RunSheet("Lateral 2", EPageOrientation::Landscape, false, [&] {
    ForgetLayout();
    TPageCanvas& c = Printer.Canvas();
    c.SetPenWidth(4);
    Printer.SetFont("Arial", static_cast<int>(std::floor(1.5 * restore.Value)), false);
    c.SetBrushStyle(EBrushStyle::Clear);
    // The texts first: the tracings go below them, the change column where nothing else is.
    Printer.OpenBand(12);
    if (!Printer.Patient) return PrintLateralTracingsFitted(Enlargement, false, kLateral2Note);

    const IXMLSimulations simulations = Printer.Patient->Simulations();
    int legendRow = 0;
    bool simulationPrinted = false;
    IXMLStage previous;
    std::vector<TChangeLine> changes;
    if (IXMLStages stages = Printer.Patient->Stages())
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        if (!s->Visible()) continue;
        legendRow += 2;
        if (IXMLPointData lateral = s->Lateral()) {
          const TColor color = Printer.StageColor(s);
          c.SetFontColor(color);
          Printer.PrintTextAt("Stage " + s->No() + " - " + s->StageType(), legendRow, 0.12);
          const IXMLAge chronological = s->CDS() ? s->CDS()->ChronologicalAge() : nullptr;
          if (chronological && !chronological->Text().empty()) {
            Printer.PrintTextAt("ChronAge", legendRow, 0.22);
            Printer.PrintTextAt(chronological->Text(), legendRow, 0.29);
          }
          if (const std::string age = PositiveSkeletalAge(s); !age.empty()) {
            Printer.PrintTextAt("SkelAge", legendRow, 0.34);
            Printer.PrintTextAt(age, legendRow, 0.40);
          }
          if (previous) {
            changes.push_back({"Changes: Stage " + previous->No() + " to " + s->No(), "", color, false, true});
            changes.push_back({});
            CollectChanges(changes, lateral, color);
          }
          // One simulation only, the first visible one with a lateral analysis, on the first
          // stage's row, whatever stage it refers to.
          if (simulations)
            for (IXMLSimulation m = simulations->GetFirst(); m && !simulationPrinted; m = simulations->GetNext(m)) {
              if (!m->Visible() || !m->Lateral()) continue;
              simulationPrinted = true;
              const TColor simColor = Printer.SimulationColor(m);
              c.SetFontColor(simColor);
              const std::string reference = m->Reference1();
              Printer.PrintTextAt("Sim " + m->No() + " - " + m->SimulationType() + " - Based on Stage " + reference, legendRow,
                          0.5);
              if (reference != "None") {
                int parameterRow = 4;
                PrintSimulationParameterColumn(parameterRow, m, 0.5, 0.64, EParameterTail::ExtractionType);
              }
              changes.push_back({reference == s->No() ? "Changes: Stage " + reference + " to Sim " + m->No()
                                                      : std::string("Differences: Stage to Sim"),
                                 "", simColor, false, true});
              changes.push_back({});
              CollectChanges(changes, m->Lateral(), simColor);
              changes.push_back({});
            }
        }
        previous = s;
      }
    Printer.CloseBand();
    PrintLateralTracingsFitted(Enlargement, false, kLateral2Note);
    PrintChangeColumn(changes, {2, 0.75, 0.15});
    Printer.PrintKeptTexts();
    Printer.SetFont("Arial", restore.Value, false);
  });
}

TSheetResult TLateralSheet::PrintLateral3(double Enlargement) {
  return PrintLateralSheet("Lateral 2", Enlargement, 0.87, EParameterTail::ExtractionType);
}

void TLateralSheet::ForgetLayout() {
  FInsetDrawn.reset();
  FInsetFit = {};
  FTracingBox = {};
  FJaws.ArchShift[0] = FJaws.ArchShift[1] = {};
}

void TLateralSheet::CollectChanges(std::vector<TChangeLine>& Lines, const IXMLPointData& Lateral,
                                   TColor Color) const {
  const IXMLVariables variables = Lateral ? Lateral->GetVariables() : nullptr;
  if (!variables) return;
  for (const auto& [id, label] : kChanges) {
    const IXMLVariable v = variables->GetVariable(id);
    if (!v) continue;
    std::string value;
    if (!v->VarValue().empty()) {
      value = FormatFixedDecimals(1, v->RealValue());
      if (value.size() < 4) value.insert(0, 4 - value.size(), ' ');
    }
    Lines.push_back({label, value, Color, false});
  }
}

void TLateralSheet::PrintChangeColumn(const std::vector<TChangeLine>& Lines, const TChangeColumn& Column) {
  TPageCanvas& c = Printer.Canvas();
  // The widest heading, label and value decide the column's width and where its values stand.
  int headingWidth = 0, labelWidth = 0, valueWidth = 0;
  for (const TChangeLine& line : Lines) {
    if (line.Label.empty()) continue;
    Printer.SetFontStyle(line.Bold);
    const int w = c.TextWidth(line.Label);
    if (line.Heading) {
      headingWidth = std::max(headingWidth, w);
    } else {
      labelWidth = std::max(labelWidth, w);
      valueWidth = std::max(valueWidth, c.TextWidth(line.Value));
    }
  }
  Printer.SetFontStyle(false);
  const TPageRect page = Printer.PrintableRect();
  const int offset = std::max(FloorInt(Printer.W * (Column.LabelX + Column.ValueOffset)) - FloorInt(Printer.W * Column.LabelX),
                              labelWidth + Printer.MMToX(2));
  const int width = std::max(headingWidth, offset + valueWidth);
  const int left = std::max(page.Left, std::min(FloorInt(Printer.W * Column.LabelX), page.Right - width));
  const auto fraction = [&](int x) { return (x + 0.5) / Printer.W; };
  const auto print = [&](const TChangeLine& line, int row, int x) {
    if (line.Label.empty()) return;
    Printer.Canvas().SetFontColor(line.Color);
    Printer.SetFontStyle(line.Bold);
    Printer.PrintTextAt(line.Label, row, fraction(x));
    if (!line.Value.empty()) Printer.PrintTextAt(line.Value, row, fraction(x + offset));
    Printer.SetFontStyle(false);
  };
  // The blocks: each heading with the lines up to the next heading.
  std::vector<std::pair<std::size_t, std::size_t>> blocks;
  for (std::size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].Heading || blocks.empty())
      blocks.emplace_back(i, i + 1);
    else
      blocks.back().second = i + 1;
  // A row is passed over where the column would run into the jaws inset, the tracings or a text.
  std::unique_ptr<TPageGeometry> inset;
  if (FInsetDrawn) inset = std::make_unique<TPageGeometry>(*FInsetDrawn, FInsetFit.Dx, FInsetFit.Dy);
  const auto clear = [&](int row) {
    const int y = FloorInt((row * 0.02 - 0.01) * Printer.H);
    const TPageRect box{left, y, left + width, y + c.TextHeight("Ag")};
    if (box.Intersects(FTracingBox) || (inset && inset->Crosses(box))) return false;
    return std::none_of(Printer.BandBoxes().begin(), Printer.BandBoxes().end(), [&](const TPageRect& b) { return box.Intersects(b); });
  };
  constexpr int kLastRow = 49, kNextFirstRow = 5;
  // The first page: each block on rows of its own that are all clear, one after the other.
  std::size_t next = 0;
  int row = Column.FirstRow;
  for (; next < blocks.size(); ++next) {
    const auto [from, to] = blocks[next];
    const int rows = int(to - from);
    int start = row;
    while (start + rows - 1 <= kLastRow) {
      int blocked = -1;
      for (int r = start; r < start + rows && blocked < 0; ++r)
        if (!clear(r)) blocked = r;
      if (blocked < 0) break;
      start = blocked + 1;
    }
    if (start + rows - 1 > kLastRow) break;
    for (std::size_t i = from; i < to; ++i) print(Lines[i], start + int(i - from), left);
    row = start + rows;
  }
  if (next == blocks.size()) return;
  // The rest on continuation pages, whole blocks to a column, as many columns as fit across.
  std::vector<int> columns;
  for (int x = FloorInt(0.13 * Printer.W); x + width <= page.Right; x += width + Printer.MMToX(8)) columns.push_back(x);
  if (columns.empty()) columns.push_back(page.Left);
  std::size_t column = columns.size();
  while (next < blocks.size()) {
    if (column == columns.size()) {
      Printer.NewPage();
      TPageCanvas& page2 = Printer.Canvas();
      page2.SetBrushStyle(EBrushStyle::Clear);
      page2.SetFontColor(kBlack);
      Printer.PrintPatientHeader(0.13);
      Printer.SetFontStyle(true);
      Printer.PrintTextAt("Changes (continued)", 3, 0.13);
      Printer.SetFontStyle(false);
      column = 0;
      row = kNextFirstRow;
    }
    auto [from, to] = blocks[next];
    // A column does not begin with the empty row that separates blocks.
    while (from < to && Lines[from].Label.empty()) ++from;
    const int rows = int(to - from);
    if (row > kNextFirstRow && row + rows - 1 > kLastRow) {
      ++column;
      row = kNextFirstRow;
      continue;
    }
    // A block longer than a whole column is the only one that runs on into the next.
    std::size_t i = from;
    for (; i < to && row <= kLastRow; ++i) print(Lines[i], row++, columns[column]);
    if (i < to) {
      blocks[next].first = i;
      ++column;
      row = kNextFirstRow;
      continue;
    }
    ++next;
  }
}

int TLateralSheet::InsetLeftAbove(double Enlargement, bool ShowArches, int Y) {
  if (!FInsetDrawn) {
    FInsetDrawn = std::make_unique<TRecordingCanvas>();
    FJaws.PrintJaws(*FInsetDrawn, Enlargement, ShowArches);
    FInsetFit = FitInto(TPageGeometry(*FInsetDrawn).Bounds, Printer.PrintableRect());
  }
  int left = Printer.PrintableRect().Right;
  for (const auto& [a, b] : TPageGeometry(*FInsetDrawn, FInsetFit.Dx, FInsetFit.Dy).Segments)
    for (const TCanvasPoint& p : {a, b})
      if (p.Y < Y) left = std::min(left, p.X - Printer.MMToX(kGapMM));
  return left;
}

void TLateralSheet::PrintLateralTracingsFitted(double Enlargement, bool ShowArches, TNotePlace Note) {
  FLayout = {};
  FJaws.ArchShift[0] = FJaws.ArchShift[1] = {};
  if (!Printer.Patient) return;
  TPageCanvas& c = Printer.Canvas();
  const TPageRect page = Printer.PrintableRect();
  const double rotation = Printer.Patient->Maindata()->LateralRotation(), k = 1 + Enlargement / 100;
  TAffineTransformation at = Printer.TracingPlacement(rotation, k, Printer.ScaleX, Printer.ScaleY, 11000, 4000);
  // Below the texts and above the logo. A sheet with the enlargement line keeps the row under it
  // for the note that tells the tracing was reduced.
  const int highest = Note.Row <= kBandRows ? std::max(page.Top, FloorInt(((Note.Row + 1) * 0.02 - 0.01) * Printer.H)) : page.Top;
  const int gapX = Printer.MMToX(kGapMM), gapY = Printer.MMToY(kGapMM);
  TPageRect room = page;
  room.Top = highest;
  if (Printer.BandBottom() > 0) room.Top = std::max(room.Top, Printer.BandBottom() + gapY);
  room.Bottom = std::min(room.Bottom, Printer.PageContentBottom());
  TRecordingCanvas dry;
  Printer.PrintAllDrawings(dry, at, "Lateral");
  // A whole head is taller than the landscape page at true size: it is reduced until it fits,
  // rather than cut at its vault, and the sheet says so.
  int percent = PercentToFit(TPageGeometry(dry).Bounds, room);
  if (percent < 100) {
    // The reduced skull stands at the room's left edge, so it may rise beside the texts at the
    // top that lie right of it: the highest room whose skull clears every text is taken.
    const TPageRect whole = TPageGeometry(dry).Bounds;
    std::vector<int> tops{highest};
    for (const TPageRect& b : Printer.BandBoxes()) tops.push_back(std::max(highest, b.Bottom + gapY));
    std::sort(tops.begin(), tops.end());
    for (const int top : tops) {
      if (top >= room.Top) break;
      TPageRect higher = room;
      higher.Top = top;
      const int p = PercentToFit(whole, higher);
      const int right = higher.Left + (whole.Right - whole.Left) * p / 100 + 1;
      if (std::any_of(Printer.BandBoxes().begin(), Printer.BandBoxes().end(), [&](const TPageRect& b) {
            return b.Bottom + gapY > top && b.Left - gapX <= right && b.Right + gapX >= higher.Left;
          }))
        continue;
      room = higher;
      percent = p;
      break;
    }
    at = Printer.TracingPlacement(rotation, k * percent / 100, Printer.ScaleX, Printer.ScaleY, 11000, 4000);
    dry.Calls.clear();
    Printer.PrintAllDrawings(dry, at, "Lateral");
    PrintReducedNote(percent, Note.Row, Note.X);
  }
  TPageFit fit = FitInto(TPageGeometry(dry).Bounds, room);
  // Reduced about its origin, the skull would leave the page's left part empty and reach into
  // the jaws inset: it goes to the left edge of its room.
  if (percent < 100) {
    const int by = room.Left - fit.Box.Left;
    fit.Dx += by;
    fit.Box.Left += by;
    fit.Box.Right += by;
  }
  InsetLeftAbove(Enlargement, ShowArches, 0);

  // The arches of the inset stay off the tracing's cranial base: the tracing moves left, the
  // inset right, as far as the page lets them, and an arch still over it moves up or down.
  const std::vector<TCanvasPoint> cranial = CranialBaseOnPage(at);
  const auto cranialBox = [&] {
    TPageRect box;
    for (const TCanvasPoint& p : cranial) box.Add({p.X + fit.Dx, p.Y + fit.Dy});
    return box;
  };
  const auto archBox = [&](int j) {
    TRecordingCanvas arches;
    // Back to the whole inset however the dry run ends, so the next sheet draws its jaws.
    struct TWhole {
      int& Only;
      ~TWhole() { Only = 0; }
    } whole{FJaws.ArchesOnly};
    FJaws.ArchesOnly = 1 << j;
    FJaws.PrintJaws(arches, Enlargement, ShowArches);
    return TPageGeometry(arches, FInsetFit.Dx, FInsetFit.Dy).Bounds;
  };
  const auto grown = [&](TPageRect r) {
    return r.Empty() ? r : TPageRect{r.Left - gapX, r.Top - gapY, r.Right + gapX, r.Bottom + gapY};
  };
  if (ShowArches && !cranial.empty())
    for (int j = 0; j < 2; ++j) {
      TPageRect arch = archBox(j);
      if (!grown(cranialBox()).Intersects(arch)) continue;
      const TPageRect tracings = fit.Box;
      const int left = std::min(arch.Left - (cranialBox().Right + gapX), 0);
      const int byTracing = std::max(left, std::min(0, room.Left - tracings.Left));
      fit.Dx += byTracing;
      fit.Box.Left += byTracing;
      fit.Box.Right += byTracing;
      arch = archBox(j);
      if (!grown(cranialBox()).Intersects(arch)) continue;
      const TPageRect inset = TPageGeometry(*FInsetDrawn, FInsetFit.Dx, FInsetFit.Dy).Bounds;
      const int byInset = std::max(0, std::min(cranialBox().Right + gapX - arch.Left, page.Right - inset.Right));
      FInsetFit.Dx += byInset;
      arch = archBox(j);
      if (!grown(cranialBox()).Intersects(arch)) continue;
      const TPageRect box = cranialBox();
      const int down = box.Bottom + gapY - arch.Top, up = arch.Bottom - (box.Top - gapY);
      const bool downFits = arch.Bottom + down <= page.Bottom, upFits = arch.Top - up >= page.Top;
      FJaws.ArchShift[j].Y = downFits && (!upFits || down <= up) ? down : upFits ? -up : 0;
    }
  // The inset as finally placed, for the change column to keep clear of.
  FInsetDrawn = std::make_unique<TRecordingCanvas>();
  FJaws.PrintJaws(*FInsetDrawn, Enlargement, ShowArches);
  FLayout.Tracings = FTracingBox = fit.Box;
  FLayout.CranialBase = cranialBox();
  if (ShowArches) {
    FLayout.UpperArches = archBox(0);
    FLayout.LowerArches = archBox(1);
  }

  TPlacedCanvas tracing(c, fit.Dx, fit.Dy, room);
  Printer.PrintAllDrawings(tracing, at, "Lateral");
  TPlacedCanvas inset(c, FInsetFit.Dx, FInsetFit.Dy, page);
  FJaws.PrintJaws(inset, Enlargement, ShowArches);
}

std::vector<TCanvasPoint> TLateralSheet::CranialBaseOnPage(const TAffineTransformation& AT) const {
  std::vector<TCanvasPoint> points;
  const auto add = [&](const IXMLPointData& lateral) {
    if (!lateral) return;
    for (const char* id : {"n", "s", "ar", "ba", "op"}) {
      if (!lateral->IsValid2D(id)) continue;
      const IXMLPoint p = lateral->GetPoint(id);
      double x, y;
      AT.Transform(p->GetX(), p->GetY(), x, y);
      points.push_back({int(std::lround(x)), int(std::lround(y))});
    }
  };
  if (IXMLStages stages = Printer.Patient->Stages())
    for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s))
      if (s->Visible()) add(s->Lateral());
  if (IXMLSimulations simulations = Printer.Patient->Simulations())
    for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m))
      if (m->Visible() && Printer.StageOfSimulation(m)) add(m->Lateral());
  return points;
}
