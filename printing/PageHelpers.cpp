// The core's page helpers: the room above the logo, page numbers, the band of texts at the top of
// a page and the texts it could not hold, keeping tracings inside their part of the page, and the
// stage a simulation starts from.

#include <algorithm>
#include <climits>

#include "model/Collections.h"
#include "model/Patient.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "printing/PrintColors.h"
#include "printing/QuarnPrinter.h"

namespace {

// Real printers leave a few millimetres at each paper edge blank.
constexpr double kMarginMM = 4;

}  // namespace

int TQuarnPrinter::PageContentBottom() const {
  // The logo is 8 mm high and the user name stands beside it; 2 mm more keep the last text line
  // clear of both.
  return LogoBottom() - MMToY(10);
}

void TQuarnPrinter::NewPageWithLogo() {
  NewPage();
  PrintLogo();
}

void TQuarnPrinter::PrintPageNumber(int Page, int Pages) {
  if (Pages <= 1) return;
  TPageCanvas& c = Canvas();
  const std::string text = "Page " + std::to_string(Page) + " of " + std::to_string(Pages);
  c.SetBrushStyle(EBrushStyle::Clear);
  c.SetFontColor(RGBColor(0, 0, 0));
  c.TextOut(PercentToX(95) - c.TextWidth(text), PercentToY(100) - MMToY(5), text);
}

IXMLStage TQuarnPrinter::StageOfSimulation(const IXMLSimulation& Simulation) const {
  if (!Patient || !Simulation) return nullptr;
  const std::string reference = Simulation->Reference1();
  if (reference == "None") return nullptr;
  if (IXMLStages stages = Patient->Stages())
    for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s))
      if (s->No() == reference) return s;
  return nullptr;
}

std::string TQuarnPrinter::FitText(const std::string& Text, int Room) {
  TPageCanvas& c = Canvas();
  if (c.TextWidth(Text) <= Room) return Text;
  const std::string ellipsis = "\u2026";
  std::string text = Text;
  while (!text.empty() && c.TextWidth(text + ellipsis) > Room) {
    // Drop one whole UTF-8 character.
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.erase(cut);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + ellipsis;
}

void TQuarnPrinter::OpenBand(int LastRow) { FBandLastRow = LastRow; }

void TQuarnPrinter::CloseBand() { FBandLastRow = 0; }

TPageRect TQuarnPrinter::PrintableRect() const {
  const int mx = MMToX(kMarginMM), my = MMToY(kMarginMM);
  return {mx, my, W - 1 - mx, H - 1 - my};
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

TAffineTransformation TQuarnPrinter::FitTracings(const TAffineTransformation& AT, const std::string& AnalysisType,
                                                 int Left, int Top, int Right, int Bottom) {
  TRecordingCanvas dry;
  PrintAllDrawings(dry, AT, AnalysisType);
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (const TRecordingCanvas::TCall& c : dry.Calls) {
    if (c.Op != TRecordingCanvas::EOp::MoveTo && c.Op != TRecordingCanvas::EOp::LineTo &&
        c.Op != TRecordingCanvas::EOp::Polyline && c.Op != TRecordingCanvas::EOp::Polygon)
      continue;
    for (const TCanvasPoint& p : c.Points) {
      minX = std::min(minX, p.X);
      maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y);
      maxY = std::max(maxY, p.Y);
    }
  }
  if (minX > maxX) return AT;
  const auto shift = [](int low, int high, int from, int to) {
    if (high - low > to - from || low < from) return from - low;
    return high > to ? to - high : 0;
  };
  TAffineTransformation fitted = AT;
  fitted.Translate(shift(minX, maxX, Left, Right), shift(minY, maxY, Top, Bottom));
  return fitted;
}
