// Checks that the parts of every lateral sheet kind keep apart, for the sample patient and for the
// sample grown to nine stages and nine simulations: no text runs into another text or into a line
// of the tracings, the jaws inset or the scale marks, no text of a portrait sheet lies in the
// tracings' box, and nothing leaves the page. Texts are measured in Arial at the device's
// resolution, as a printer measures them. The sheets are also printed to PDF and every page left
// in the build tree as layout-<kind>-<patient>[-N].png.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include "printing/PlacedCanvas.h"
#include "tests/printing/PrinterFixture.h"

namespace {

// A recording canvas that measures texts as the printer's fonts measure them at the device's
// resolution, and keeps the box each text's letters take (cap height to descender).
class TMeasuringCanvas : public TRecordingCanvas {
public:
  explicit TMeasuringCanvas(int Dpi) : FImage(1, 1, QImage::Format_RGB32) {
    FImage.setDotsPerMeterX(int(Dpi / 0.0254 + 0.5));
    FImage.setDotsPerMeterY(int(Dpi / 0.0254 + 0.5));
  }
  struct TText {
    std::string Text;
    TPageRect Box;
  };
  std::vector<TText> Texts;

  void SetFont(const std::string& Family, int Size, bool Bold) override {
    TRecordingCanvas::SetFont(Family, Size, Bold);
    FFont = QFont(QString::fromStdString(Family));
    FFont.setPointSize(Size);
    FFont.setBold(Bold);
  }
  void TextOut(int X, int Y, const std::string& Text) override {
    TRecordingCanvas::TextOut(X, Y, Text);
    const QFontMetrics m(FFont, &FImage);
    Texts.push_back({Text, {X, Y + m.ascent() - m.capHeight(), X + TextWidth(Text), Y + m.ascent() + m.descent()}});
  }
  int TextWidth(const std::string& Text) override {
    return QFontMetrics(FFont, &FImage).horizontalAdvance(QString::fromStdString(Text));
  }
  int TextHeight(const std::string&) override { return QFontMetrics(FFont, &FImage).height(); }

private:
  QImage FImage;
  QFont FFont;
};

// A4 pages of measuring canvases, one job at a time.
class TMeasuringPrintDevice : public TPrintDevice {
public:
  static constexpr int kDpi = 300;
  std::vector<std::unique_ptr<TMeasuringCanvas>> Pages;
  EPageOrientation Orientation = EPageOrientation::Portrait;

  void BeginDocument(const std::string&, EPageOrientation O) override {
    Orientation = O;
    Pages.clear();
    Pages.push_back(std::make_unique<TMeasuringCanvas>(kDpi));
    FOpen = true;
  }
  TPageCanvas& Canvas() override { return *Pages.back(); }
  TPageMetrics Metrics() const override {
    const bool landscape = Orientation == EPageOrientation::Landscape;
    TPageMetrics m{landscape ? 297.0 : 210.0, landscape ? 210.0 : 297.0, 0, 0};
    m.Width = int(m.WidthMM / 25.4 * kDpi + 0.5);
    m.Height = int(m.HeightMM / 25.4 * kDpi + 0.5);
    return m;
  }
  void NewPage() override { Pages.push_back(std::make_unique<TMeasuringCanvas>(kDpi)); }
  void EndDocument() override { FOpen = false; }
  void AbortDocument() override { FOpen = false; }
  bool Printing() const override { return FOpen; }

private:
  bool FOpen = false;
};

struct TSheetKind {
  const char* Name;
  const char* Stages;  // the visible stages and simulations; empty: all of them
  const char* Simulations;
  bool Portrait;
  std::function<TSheetResult(TTestPrinter&, const IXMLVariableDefs&)> Sheet;
};

const TSheetKind kKinds[] = {
    {"lateral", "", "", false, [](TTestPrinter& p, const IXMLVariableDefs&) { return TLateralSheet(p).PrintLateral(10); }},
    {"lateral2", "", "", false, [](TTestPrinter& p, const IXMLVariableDefs&) { return TLateralSheet(p).PrintLateral2(10); }},
    {"lateral3", "", "", false, [](TTestPrinter& p, const IXMLVariableDefs&) { return TLateralSheet(p).PrintLateral3(10); }},
    {"portrait-stage", "1", "-", true,
     [](TTestPrinter& p, const IXMLVariableDefs& d) { return TLateralPortraitSheet(p).PrintLateralPortrait(10, d, false); }},
    {"portrait-simulation", "-", "1", true,
     [](TTestPrinter& p, const IXMLVariableDefs& d) { return TLateralPortraitSheet(p).PrintLateralPortrait(10, d, false); }},
    {"full-head", "", "", true,
     [](TTestPrinter& p, const IXMLVariableDefs& d) { return TLateralPortraitSheet(p).PrintLateralPortrait(10, d, true); }},
    {"portrait2", "-", "1", true,
     [](TTestPrinter& p, const IXMLVariableDefs& d) { return TLateralPortraitSheet(p).PrintLateralPortrait2(10, d, false); }},
    {"portrait2-raw", "", "", true,
     [](TTestPrinter& p, const IXMLVariableDefs& d) { return TLateralPortraitSheet(p).PrintLateralPortrait2(10, d, true); }},
};

std::string Describe(const TPageRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + ")";
}

TEST(SheetLayout, LateralSheetsKeepTheirPartsApartAndOnThePage) {
  for (const bool grown : {false, true}) {
    TPrinterFixture f(grown ? GrownSampleText() : FileBytes(kSample));
    const std::string patient = grown ? "nine" : "sample";
    for (const TSheetKind& kind : kKinds) {
      SCOPED_TRACE(std::string(kind.Name) + " of the " + patient + " patient");
      if (*kind.Stages) f.ShowOnly(kind.Stages, kind.Simulations);
      TMeasuringPrintDevice device;
      f.Printer.Device = &device;
      const TSheetResult r = kind.Sheet(f.Printer, f.LateralDefs());
      f.Printer.Device = &f.Device;
      ASSERT_TRUE(r.Printed) << r.Message;
      const TPageMetrics m = device.Metrics();
      const TPageRect page{0, 0, m.Width - 1, m.Height - 1};
      for (std::size_t p = 0; p < device.Pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const TMeasuringCanvas& c = *device.Pages[p];
        const TPageGeometry lines(c);
        if (!lines.Bounds.Empty()) {
          EXPECT_GE(lines.Bounds.Left, page.Left);
          EXPECT_GE(lines.Bounds.Top, page.Top);
          EXPECT_LE(lines.Bounds.Right, page.Right);
          EXPECT_LE(lines.Bounds.Bottom, page.Bottom);
        }
        // On a portrait sheet everything drawn but the frame and its two scale marks (the first
        // six lines) is the tracings.
        TPageRect tracings;
        if (kind.Portrait && p == 0)
          for (std::size_t s = 6; s < lines.Segments.size(); ++s) {
            tracings.Add(lines.Segments[s].first);
            tracings.Add(lines.Segments[s].second);
          }
        for (std::size_t i = 0; i < c.Texts.size(); ++i) {
          const auto& [text, box] = c.Texts[i];
          EXPECT_TRUE(box.Left >= page.Left && box.Top >= page.Top && box.Right <= page.Right &&
                      box.Bottom <= page.Bottom)
              << text << " " << Describe(box);
          EXPECT_FALSE(lines.Crosses(box)) << text << " " << Describe(box);
          EXPECT_FALSE(box.Intersects(tracings)) << text << " " << Describe(box) << " " << Describe(tracings);
          for (std::size_t j = i + 1; j < c.Texts.size(); ++j)
            EXPECT_FALSE(box.Intersects(c.Texts[j].Box))
                << text << " " << Describe(box) << " and " << c.Texts[j].Text << " " << Describe(c.Texts[j].Box);
        }
      }
      // The same sheet on paper, every page left to look at.
      const std::string stem = "layout-" + std::string(kind.Name) + "-" + patient;
      ASSERT_TRUE(PrintPdf(f, stem, [&] { return kind.Sheet(f.Printer, f.LateralDefs()); }, 300));
      if (!Output("pdfinfo " + stem + ".pdf").empty()) PdfPages(stem);
      f.ShowOnly("123456789", "123456789");
    }
  }
}

}  // namespace
