// Keeping the parts of the lateral sheets apart: the texts at the top of the page (the band), the
// tracings below them and inside the page, the jaws inset inside the page, and the texts the band
// cannot hold on a further page.

#include <algorithm>
#include <cmath>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "printing/PlacedCanvas.h"
#include "printing/PrintColors.h"
#include "printing/QuarnPrinter.h"

namespace {

// Real printers leave a few millimetres at each paper edge blank.
constexpr double kMarginMM = 4;
// Room kept between parts.
constexpr double kGapMM = 2;

}  // namespace

void TQuarnPrinter::OpenBand(int LastRow) { FBandLastRow = LastRow; }

void TQuarnPrinter::CloseBand() { FBandLastRow = 0; }

int TQuarnPrinter::BandBottom() const { return FBandBottom; }

TPageRect TQuarnPrinter::PrintableRect() const {
  const int mx = MMToX(kMarginMM), my = MMToY(kMarginMM);
  return {mx, my, W - 1 - mx, H - 1 - my};
}

TQuarnPrinter::TFit TQuarnPrinter::FitInto(const TPageRect& Drawn, const TPageRect& Room) {
  TFit fit;
  if (Drawn.Empty()) return fit;
  const auto shift = [](int low, int high, int from, int to, bool keepHigh) {
    if (high - low > to - from) return keepHigh ? to - high : from - low;
    if (low < from) return from - low;
    return high > to ? to - high : 0;
  };
  fit.Dx = shift(Drawn.Left, Drawn.Right, Room.Left, Room.Right, false);
  fit.Dy = shift(Drawn.Top, Drawn.Bottom, Room.Top, Room.Bottom, true);
  fit.Box = {std::max(Drawn.Left + fit.Dx, Room.Left), std::max(Drawn.Top + fit.Dy, Room.Top),
             std::min(Drawn.Right + fit.Dx, Room.Right), std::min(Drawn.Bottom + fit.Dy, Room.Bottom)};
  return fit;
}

int TQuarnPrinter::InsetLeftAbove(double Enlargement, bool ShowArches, int Y) {
  if (!FInsetDrawn) {
    FInsetDrawn = std::make_unique<TRecordingCanvas>();
    PrintJaws(*FInsetDrawn, Enlargement, ShowArches);
    FInsetFit = FitInto(TPageGeometry(*FInsetDrawn).Bounds, PrintableRect());
  }
  int left = PrintableRect().Right;
  for (const auto& [a, b] : TPageGeometry(*FInsetDrawn, FInsetFit.Dx, FInsetFit.Dy).Segments)
    for (const TCanvasPoint& p : {a, b})
      if (p.Y < Y) left = std::min(left, p.X - MMToX(kGapMM));
  return left;
}

void TQuarnPrinter::PrintLateralTracingsFitted(double Enlargement, bool ShowArches) {
  FLayout = {};
  FArchShift[0] = FArchShift[1] = {};
  if (!Patient) return;
  TPageCanvas& c = Canvas();
  const TPageRect page = PrintableRect();
  const TAffineTransformation at =
      TracingPlacement(Patient->Maindata()->LateralRotation(), 1 + Enlargement / 100, ScaleX, ScaleY, 11000, 4000);
  // A head is taller than the page: below the texts, the face and jaws are kept whole and the
  // skull's vault is cut where the room ends.
  TPageRect room = page;
  if (BandBottom() > 0) room.Top = std::max(room.Top, BandBottom() + MMToY(kGapMM));
  room.Bottom = std::min(room.Bottom, PageContentBottom());
  TRecordingCanvas dry;
  PrintAllDrawings(dry, at, "Lateral");
  TFit fit = FitInto(TPageGeometry(dry).Bounds, room);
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
    } whole{FInsetArchesOnly};
    FInsetArchesOnly = 1 << j;
    PrintJaws(arches, Enlargement, ShowArches);
    return TPageGeometry(arches, FInsetFit.Dx, FInsetFit.Dy).Bounds;
  };
  const int gapX = MMToX(kGapMM), gapY = MMToY(kGapMM);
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
      FArchShift[j].Y = downFits && (!upFits || down <= up) ? down : upFits ? -up : 0;
    }
  // The inset as finally placed, for the change column to keep clear of.
  FInsetDrawn = std::make_unique<TRecordingCanvas>();
  PrintJaws(*FInsetDrawn, Enlargement, ShowArches);
  FLayout.Tracings = FTracingBox = fit.Box;
  FLayout.CranialBase = cranialBox();
  if (ShowArches) {
    FLayout.UpperArches = archBox(0);
    FLayout.LowerArches = archBox(1);
  }

  TPlacedCanvas tracing(c, fit.Dx, fit.Dy, room);
  PrintAllDrawings(tracing, at, "Lateral");
  TPlacedCanvas inset(c, FInsetFit.Dx, FInsetFit.Dy, page);
  PrintJaws(inset, Enlargement, ShowArches);
}

std::vector<TCanvasPoint> TQuarnPrinter::CranialBaseOnPage(const TAffineTransformation& AT) const {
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
  if (IXMLStages stages = Patient->Stages())
    for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s))
      if (s->Visible()) add(s->Lateral());
  if (IXMLSimulations simulations = Patient->Simulations())
    for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m))
      if (m->Visible() && StageOfSimulation(m)) add(m->Lateral());
  return points;
}

void TQuarnPrinter::PrintKeptTexts() {
  CloseBand();
  if (FKept.empty()) return;
  std::vector<TKeptText> kept;
  kept.swap(FKept);
  int first = kept.front().Row;
  for (const TKeptText& k : kept) first = std::min(first, k.Row);
  const int size = FFontSize;
  NewPage();
  TPageCanvas& c = Canvas();
  c.SetBrushStyle(EBrushStyle::Clear);
  c.SetFontColor(print_colors::kBlack);
  // A loose further page still tells whose it is.
  PrintPatientHeader(0.13);
  SetFont(FFontFamily, size, true);
  PrintTextAt("Legend and parameters (continued)", 3, 0.13);
  for (const TKeptText& k : kept) {
    SetFont(FFontFamily, k.Size, k.Bold);
    c.SetFontColor(k.Color);
    PrintTextAt(k.Text, k.Row - first + 5, k.Fraction);
  }
  SetFont(FFontFamily, size, false);
}
