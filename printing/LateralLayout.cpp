// Keeping the parts of the lateral sheets apart: the texts at the top of the page (the band), the
// tracings below them and inside the page, the jaws inset inside the page, and the texts the band
// cannot hold on a further page.

#include <algorithm>
#include <cmath>

#include "model/Patient.h"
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
  const TFit fit = FitInto(TPageGeometry(dry).Bounds, room);
  FTracingBox = fit.Box;
  TPlacedCanvas tracing(c, fit.Dx, fit.Dy, room);
  PrintAllDrawings(tracing, at, "Lateral");

  InsetLeftAbove(Enlargement, ShowArches, 0);
  TPlacedCanvas inset(c, FInsetFit.Dx, FInsetFit.Dy, page);
  PrintJaws(inset, Enlargement, ShowArches);
}

void TQuarnPrinter::PrintKeptTexts(bool Header) {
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
  if (Header) PrintPatientHeader(0.13);
  SetFont(FFontFamily, size, Header);
  PrintTextAt("Legend and parameters (continued)", 3, 0.13);
  for (const TKeptText& k : kept) {
    SetFont(FFontFamily, k.Size, k.Bold);
    c.SetFontColor(k.Color);
    PrintTextAt(k.Text, k.Row - first + 5, k.Fraction);
  }
  SetFont(FFontFamily, size, false);
}
