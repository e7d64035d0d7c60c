// Checks the frontal sheets on the sample patient (stage 1 has the frontal analysis): the
// landscape sheet's legend (rows of stages without the analysis kept, one simulation line, the
// simulated date), the portrait sheet's ages and seven summary cells, the tracing moved onto the
// paper and clear of the summary where the placement would put it elsewhere, and both sheets read
// back from PDFs with nothing off the page. Pages are left in the build tree: frontal-sheet.png,
// frontal-portrait.png.

#include <gtest/gtest.h>

#include <array>
#include <climits>

#include "model/CDS.h"
#include "model/Frames.h"
#include "model/PointData.h"
#include "model/Variable.h"
#include "model/VariableDefinition.h"
#include "tests/printing/PrinterFixture.h"

namespace {

using TCall = TRecordingCanvas::TCall;

TCanvasPoint At(const TPrinterFixture& f, const std::string& text) {
  const TCall* c = f.FindText(text);
  return c ? c->Points[0] : TCanvasPoint{-1, -1};
}

IXMLVariableDefs FrontalDefs() { return Shipped().Refs.VariableDefinitions->GetVariableDefs("Frontal"); }

TEST(FrontalSheet, LegendKeepsTheRowsAndPrintsOneSimulation) {
  TPrinterFixture f;
  ASSERT_NE(f.Patient->GetStageByNo(1)->Frontal(), nullptr);
  ASSERT_EQ(f.Patient->GetStageByNo(2)->Frontal(), nullptr);
  // Simulations 1 and 2 refer to stage 1; stage 2 has no frontal analysis.
  f.Patient->GetSimulationByNo(1)->GeneralData()->SetPeriod(12);
  f.Patient->GetStageByNo(1)->CDS()->SkeletalAge()->SetText("Adult");
  f.ShowOnly("123", "123");
  const TSheetResult r = TFrontalSheet(f.Printer).PrintFrontal(0);
  ASSERT_TRUE(r.Printed) << r.Message;
  const auto& job = *f.Device.Jobs.back();
  EXPECT_EQ(job.Title, "Quarn4 - Frontal");
  EXPECT_EQ(job.Orientation, EPageOrientation::Landscape);
  EXPECT_EQ(At(f, "SP-0001 - Ida Sample"), (TCanvasPoint{f.X(0.13), f.RowY(1)}));
  EXPECT_EQ(At(f, "Enlargement: 0%"), (TCanvasPoint{f.X(0.13), f.RowY(3)}));
  EXPECT_EQ(At(f, "Stage 1 (MA)"), (TCanvasPoint{f.X(0.31), f.RowY(3)}));
  EXPECT_EQ(At(f, "- 10-03-2021"), (TCanvasPoint{f.X(0.40), f.RowY(3)}));
  EXPECT_EQ(f.FindText("SkelAge"), nullptr);  // "Adult" prints none here
  // The first simulation of stage 1 with a frontal analysis, dated 12 months later; the second
  // takes its row only.
  EXPECT_EQ(At(f, "Sim 1 (Growth)"), (TCanvasPoint{f.X(0.32), f.RowY(4)}));
  EXPECT_EQ(At(f, "- 10-03-2022"), (TCanvasPoint{f.X(0.40), f.RowY(4)}));
  EXPECT_EQ(f.FindText("Sim 1 (Growth)")->FontColor,
            TColor(f.Printer.Environment->GetColor("Simulation.Colors.Growth") & 0xFFFFFFu));
  EXPECT_EQ(f.FindText("Sim 2 (Ortho)"), nullptr);
  EXPECT_EQ(f.FindText("Stage 2 (TP)"), nullptr);
  EXPECT_EQ(f.FindText("Sim 3 (Surgical)"), nullptr);
  EXPECT_EQ(r.RowsLeftOut, 0);

  // A hidden stage takes no row; a skeletal age of more than zero days is printed.
  f.Patient->GetStageByNo(1)->CDS()->SkeletalAge()->SetText("9:6");
  f.ShowOnly("1", "2");
  ASSERT_TRUE(TFrontalSheet(f.Printer).PrintFrontal(7.5).Printed);
  EXPECT_NE(f.FindText("Enlargement: 7.5%"), nullptr);
  EXPECT_EQ(At(f, "SkelAge"), (TCanvasPoint{f.X(0.46), f.RowY(3)}));
  EXPECT_EQ(At(f, "9:6"), (TCanvasPoint{f.X(0.51), f.RowY(3)}));
  EXPECT_EQ(At(f, "Sim 2 (Ortho)"), (TCanvasPoint{f.X(0.32), f.RowY(4)}));
}

TEST(FrontalSheet, PortraitWithAgesAndTheSevenSummaryCells) {
  TPrinterFixture f;
  f.ShowOnly("123", "");
  f.Printer.Designation = "Definition";
  const IXMLCDS cds = f.Patient->GetStageByNo(1)->CDS();
  cds->SkeletalAge()->SetText("Adult");
  cds->DentalAge()->SetText("");
  const TSheetResult r = TFrontalSheet(f.Printer).PrintFrontalPortrait(10, FrontalDefs());
  ASSERT_TRUE(r.Printed) << r.Message;
  const auto& job = *f.Device.Jobs.back();
  EXPECT_EQ(job.Title, "Quarn4 - Frontal");
  EXPECT_EQ(job.Orientation, EPageOrientation::Portrait);
  EXPECT_EQ(At(f, "SP-0001 - Ida Sample"), (TCanvasPoint{f.X(0.16), f.RowY(1)}));
  EXPECT_EQ(At(f, "Stage 1 (MA)"), (TCanvasPoint{f.X(0.33), f.RowY(3)}));
  EXPECT_EQ(At(f, "- 10-03-2021"), (TCanvasPoint{f.X(0.45), f.RowY(3)}));
  EXPECT_EQ(At(f, "ChronologicalAge"), (TCanvasPoint{f.X(0.53), f.RowY(4)}));
  EXPECT_EQ(f.FindText("DentalAge"), nullptr);
  EXPECT_EQ(At(f, "SkeletalAge"), (TCanvasPoint{f.X(0.53), f.RowY(6)}));
  EXPECT_EQ(At(f, "Adult"), (TCanvasPoint{f.X(0.65), f.RowY(6)}));
  EXPECT_EQ(At(f, "Morphological Summary"), (TCanvasPoint{f.X(0.042), f.RowY(34)}));
  // Cell i at 0.04 of the width, 0.7 of the height plus i row steps, labels 1 % of the cell in.
  const int w = f.Device.Metrics().Width, h = f.Device.Metrics().Height;
  const IXMLVariables dv = f.Patient->GetStageByNo(1)->Frontal()->GetVariables();
  const char* ids[] = {"spf-SAL", "gnf-SAL", "spf-gnf/SAL", "msifm-SAL", "msifm-MMLf", "miifm-SAL", "miifm-MMLf"};
  int cells = 0;
  for (int i = 0; i < 7; ++i) {
    if (!dv->GetVariable(ids[i])) continue;
    ++cells;
    EXPECT_EQ(At(f, ids[i]),
              (TCanvasPoint{int(std::floor(0.04 * w)) + w / 4 / 100, int(std::floor(0.7 * h)) + i * (h / 55) + 10}))
        << ids[i];
  }
  EXPECT_GE(cells, 5);
  EXPECT_EQ(f.FindText("Sim 1 (Growth)"), nullptr);
}

// The extent of the drawing calls on the canvas after the first Skip ones: left, top, right,
// bottom.
std::array<int, 4> DrawnExtent(const TRecordingCanvas& c, int Skip) {
  std::array<int, 4> e = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const auto& call : c.Calls) {
    if (call.Op != TRecordingCanvas::EOp::LineTo && call.Op != TRecordingCanvas::EOp::MoveTo &&
        call.Op != TRecordingCanvas::EOp::Polyline && call.Op != TRecordingCanvas::EOp::Polygon)
      continue;
    if (Skip-- > 0) continue;
    for (const TCanvasPoint& p : call.Points) {
      e[0] = std::min(e[0], p.X);
      e[1] = std::min(e[1], p.Y);
      e[2] = std::max(e[2], p.X);
      e[3] = std::max(e[3], p.Y);
    }
  }
  return e;
}

TEST(FrontalSheet, TracingKeptOnThePaperBelowTheLegendAndAboveTheSummary) {
  TPrinterFixture f;
  f.ShowOnly("1", "");
  // The sample's frontal landmarks lie left of and below the origin: at the placement's origin
  // the tracing would reach past the left edge (landscape) and into the summary (portrait).
  for (const bool portrait : {false, true}) {
    const TSheetResult r = portrait ? TFrontalSheet(f.Printer).PrintFrontalPortrait(10, FrontalDefs()) : TFrontalSheet(f.Printer).PrintFrontal(10);
    ASSERT_TRUE(r.Printed) << r.Message;
    const int w = f.Device.Metrics().Width, h = f.Device.Metrics().Height;
    const double sx = f.Printer.ScaleX, sy = f.Printer.ScaleY;
    TRecordingCanvas atOrigin;
    f.Printer.BeginPrintingPortrait("Placement", false);
    f.Printer.PrintAllDrawings(
        atOrigin, TQuarnPrinter::TracingPlacement(0, 1.1, sx, sy, portrait ? 12000 : 11000, portrait ? 14000 : 4000),
        "Frontal");
    f.Printer.EndPrinting();
    const auto unfitted = DrawnExtent(atOrigin, 0);
    // The scale marks, one move and four lines, come before the tracing.
    const auto& page = f.Device.Jobs[f.Device.Jobs.size() - 2]->Canvas;
    const auto fitted = DrawnExtent(page, 5);
    EXPECT_GE(fitted[0], 500 / 2540.0 * 300 - 1) << portrait;  // 5 mm at 300 dpi
    EXPECT_LE(fitted[2], w - 500 / 2540.0 * 300 + 1) << portrait;
    EXPECT_EQ(fitted[2] - fitted[0], unfitted[2] - unfitted[0]);  // moved, not scaled
    EXPECT_EQ(fitted[3] - fitted[1], unfitted[3] - unfitted[1]);
    if (portrait) {
      EXPECT_GT(unfitted[3], 0.67 * h);
      EXPECT_LE(fitted[3], 0.67 * h);
      EXPECT_GE(fitted[1], 0.15 * h - 1);
    } else {
      EXPECT_LT(unfitted[0], 500 / 2540.0 * 300);
      EXPECT_EQ(fitted[1], unfitted[1]);  // low enough already: only moved across
    }
  }
}

TEST(FrontalSheet, PdfsReadBackAsTheReport) {
  TPrinterFixture f;
  f.ShowOnly("123", "12");
  ASSERT_TRUE(PrintPdf(f, "frontal-sheet", [&] { return TFrontalSheet(f.Printer).PrintFrontal(10); }));
  f.ShowOnly("1", "");
  ASSERT_TRUE(PrintPdf(f, "frontal-portrait", [&] { return TFrontalSheet(f.Printer).PrintFrontalPortrait(10, FrontalDefs()); }));
  const std::string info = Output("pdfinfo frontal-sheet.pdf");
  if (info.empty()) GTEST_SKIP() << "poppler-utils are not available";
  EXPECT_NE(info.find("Quarn4 - Frontal"), std::string::npos) << info;
  EXPECT_NE(info.find("842 x 595 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(Output("pdfinfo frontal-portrait.pdf").find("595 x 842 pts (A4)"), std::string::npos);
  EXPECT_TRUE(InOrder(PlainPdfText("frontal-sheet.pdf"),
                      {"SP-0001 - Ida Sample", "Enlargement: 10%", "Stage 1 (MA)", "Sim 1 (Growth)"}));
  const std::string portrait = PlainPdfText("frontal-portrait.pdf");
  const std::string caption = FrontalDefs()->GetVariableDef("spf-SAL")->GetName();
  EXPECT_TRUE(InOrder(portrait, {"SP-0001 - Ida Sample", "Stage 1 (MA)", "ChronologicalAge", "Morphological Summary"}))
      << portrait;
  EXPECT_NE(portrait.find(caption.substr(0, 8)), std::string::npos) << portrait;
  for (const char* pdf : {"frontal-sheet.pdf", "frontal-portrait.pdf"})
    for (const TPdfWord& w : PdfWords(pdf)) {
      EXPECT_LE(w.XMax, w.PageWidth) << pdf << " " << w.Text;
      EXPECT_LE(w.YMax, w.PageHeight) << pdf << " " << w.Text;
    }
  PdfPages("frontal-sheet");
  PdfPages("frontal-portrait");
}

}  // namespace
