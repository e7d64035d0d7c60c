// Checks the arch sheets on the sample patient (stage 1 has both arch analyses): the upper and
// lower arch sheets' legends (stages with the arch, every simulation of such a stage below it),
// the arches portrait of the current stage with its legend line and the arches summary grid
// (row 13 thirteen row heights below row 0, the second column only from row 13, captions left
// out without definitions), no sheet without a current stage, and the PDFs read back. Pages are
// left in the build tree: upper-arch-sheet.png, lower-arch-sheet.png, arches-portrait.png.

#include <gtest/gtest.h>

#include "model/CDS.h"
#include "model/MathLib.h"
#include "model/PointData.h"
#include "model/Variable.h"
#include "model/VariableDefinition.h"
#include "tests/printing/PrinterFixture.h"

namespace {

using EOp = TRecordingCanvas::EOp;
using TCall = TRecordingCanvas::TCall;

TCanvasPoint At(const TPrinterFixture& f, const std::string& text) {
  const TCall* c = f.FindText(text);
  return c ? c->Points[0] : TCanvasPoint{-1, -1};
}

TEST(ArchSheet, StagesWithTheArchAndTheirSimulations) {
  TPrinterFixture f;
  ASSERT_NE(f.Patient->GetStageByNo(1)->UpperArch(), nullptr);
  ASSERT_EQ(f.Patient->GetStageByNo(2)->UpperArch(), nullptr);
  f.Patient->GetStageByNo(1)->CDS()->SkeletalAge()->SetText("11:6");
  f.ShowOnly("123", "123");
  for (const char* arch : {"UpperArch", "LowerArch"}) {
    const TSheetResult r =
        std::string(arch) == "UpperArch" ? TArchSheet(f.Printer).PrintUpperArch(5, nullptr) : TArchSheet(f.Printer).PrintLowerArch(5, nullptr);
    ASSERT_TRUE(r.Printed) << r.Message;
    const auto& job = *f.Device.Jobs.back();
    EXPECT_EQ(job.Title, std::string("Quarn4 - ") + arch);
    EXPECT_EQ(job.Orientation, EPageOrientation::Portrait);
    EXPECT_GT(job.Canvas.Count(EOp::Image), 0);
    EXPECT_EQ(At(f, "SP-0001 - Ida Sample"), (TCanvasPoint{f.X(0.16), f.RowY(1)}));
    EXPECT_EQ(At(f, "Enlargement: 5%"), (TCanvasPoint{f.X(0.16), f.RowY(3)}));
    EXPECT_EQ(At(f, "Stage 1 (MA)"), (TCanvasPoint{f.X(0.33), f.RowY(3)}));
    EXPECT_EQ(At(f, "- 10-03-2021"), (TCanvasPoint{f.X(0.45), f.RowY(3)}));
    EXPECT_EQ(At(f, "SkelAge"), (TCanvasPoint{f.X(0.53), f.RowY(3)}));
    EXPECT_EQ(At(f, "11:6"), (TCanvasPoint{f.X(0.60), f.RowY(3)}));
    // Both simulations of stage 1 below it; stage 2 keeps an empty row; stage 3 has no arch, so
    // its simulation is not listed.
    EXPECT_EQ(At(f, "Sim 1 (Growth)"), (TCanvasPoint{f.X(0.34), f.RowY(4)}));
    EXPECT_EQ(At(f, "Sim 2 (Ortho)"), (TCanvasPoint{f.X(0.34), f.RowY(5)}));
    EXPECT_EQ(f.FindText("Stage 2 (TP)"), nullptr);
    EXPECT_EQ(f.FindText("Stage 3 (TA)"), nullptr);
    EXPECT_EQ(f.FindText("Sim 3 (Surgical)"), nullptr);
    EXPECT_EQ(f.FindText("Sim 2 (Ortho)")->FontColor,
              TColor(f.Printer.Environment->GetColor("Simulation.Colors.Ortho") & 0xFFFFFFu));
  }
  // A hidden simulation is neither listed nor drawn.
  f.ShowOnly("1", "2");
  ASSERT_TRUE(TArchSheet(f.Printer).PrintUpperArch(0, nullptr).Printed);
  EXPECT_EQ(f.FindText("Sim 1 (Growth)"), nullptr);
  EXPECT_EQ(At(f, "Sim 2 (Ortho)").Y, f.RowY(4));
  const TColor growth = f.Printer.Environment->GetColor("Simulation.Colors.Growth") & 0xFFFFFFu;
  for (const auto& c : f.Device.Jobs.back()->Canvas.Calls)
    if (c.Op == EOp::LineTo || c.Op == EOp::Polyline) {
      EXPECT_NE(c.Pen, growth);
    }
}

TEST(ArchesPortrait, CurrentStageLegendAndTheSummaryGrid) {
  TPrinterFixture f;
  f.ShowOnly("123", "12");
  const IXMLStage stage1 = f.Patient->GetStageByNo(1);
  f.Patient->Stages()->SetCurrent(stage1);
  stage1->CDS()->SkeletalAge()->SetText("11:6");
  f.Printer.Designation = "Definition";
  const TSheetResult r = TArchesPortraitSheet(f.Printer).PrintUpperLowerArchPortrait(10, Shipped().Refs.VariableDefinitions);
  ASSERT_TRUE(r.Printed) << r.Message;
  const auto& job = *f.Device.Jobs.back();
  EXPECT_EQ(job.Title, "Quarn4 - Upper/Lower Arch - Portrait");
  EXPECT_EQ(job.Orientation, EPageOrientation::Portrait);
  EXPECT_EQ(At(f, "Stage 1 (MA)"), (TCanvasPoint{f.X(0.33), f.RowY(3)}));
  EXPECT_EQ(At(f, "11:6"), (TCanvasPoint{f.X(0.60), f.RowY(3)}));
  EXPECT_EQ(f.FindText("Sim 1 (Growth)"), nullptr);
  EXPECT_EQ(f.FindText("Stage 2 (TP)"), nullptr);
  EXPECT_EQ(At(f, "Arches Summary"), (TCanvasPoint{f.X(0.102), f.RowY(24)}));
  // Labels are the Ids, 1 % of the cell right of its column, 10 pixels below the row's top.
  const int w = f.Device.Metrics().Width, h = f.Device.Metrics().Height, cell = w / 4, step = h / 55;
  const int py = int(std::floor(0.5 * h)) + 10;
  const auto labelsAt = [&](const std::string& id) {
    std::vector<TCanvasPoint> at;
    for (const TCall* c : f.TextCalls())
      if (c->Text == id) at.push_back(c->Points[0]);
    return at;
  };
  const int px1 = int(std::floor(0.1 * w)) + cell / 100, px2 = int(std::floor(0.4 * w)) + cell / 100,
            px3 = int(std::floor(0.7 * w)) + cell / 100;
  const IXMLVariables lower = stage1->LowerArch()->GetVariables(), upper = stage1->UpperArch()->GetVariables();
  ASSERT_NE(lower->GetVariable("r6"), nullptr);
  ASSERT_NE(lower->GetVariable("Depth 1-4"), nullptr);
  EXPECT_EQ(labelsAt("r6"), (std::vector<TCanvasPoint>{{px1, py}, {px3, py}}));
  EXPECT_EQ(labelsAt("Depth 1-4"), (std::vector<TCanvasPoint>{{px1, py + 13 * step}, {px3, py + 13 * step}}));
  if (lower->GetVariable("LoAntDepthDiscr")) {
    EXPECT_EQ(labelsAt("LoAntDepthDiscr"), (std::vector<TCanvasPoint>{{px2, py + 13 * step}}));
  }
  if (lower->GetVariable("Width l4-r4")) {
    EXPECT_EQ(labelsAt("Width l4-r4"), (std::vector<TCanvasPoint>{{px1, py + 14 * step}}));
  }
  if (upper->GetVariable("Width r4-l4")) {
    EXPECT_EQ(labelsAt("Width r4-l4"), (std::vector<TCanvasPoint>{{px3, py + 14 * step}}));
  }
  // Nothing on row 12, and the second column only from row 13.
  for (const TCall* c : f.TextCalls()) {
    EXPECT_NE(c->Points[0].Y, py + 12 * step) << c->Text;
    if (c->Points[0].X == px2) {
      EXPECT_GE(c->Points[0].Y, py + 13 * step) << c->Text;
    }
  }
  EXPECT_EQ(r.RowsLeftOut, 0);

  // Without the arch's definitions the values are printed without captions.
  TPrinterFixture g;
  g.Patient->Stages()->SetCurrent(g.Patient->GetStageByNo(1));
  g.Printer.BeginPrintingPortrait("Summary", false);
  TArchesPortraitSheet(g.Printer).PrintArchesMorphologicalSummary(g.Patient->GetStageByNo(1)->UpperArch()->GetVariables(),
                                            g.Patient->GetStageByNo(1)->LowerArch()->GetVariables(), nullptr, 100, 1000,
                                            2000, 500, 1, 800, 20, true);
  g.Printer.EndPrinting();
  const std::string value = FormatFixedDecimals(1, lower->GetVariable("r6")->RealValue());
  EXPECT_NE(g.FindText(value), nullptr);
  EXPECT_EQ(g.FindText("r6"), nullptr);
  EXPECT_EQ(
      g.FindText(Shipped().Refs.VariableDefinitions->GetVariableDefs("LowerArch")->GetVariableDef("r6")->GetName()),
      nullptr);

  // No current stage: no job, and the result says why.
  TPrinterFixture none;
  none.Patient->Stages()->SetCurrent(nullptr);
  const std::size_t jobs = none.Device.Jobs.size();
  const TSheetResult refused = TArchesPortraitSheet(none.Printer).PrintUpperLowerArchPortrait(10, Shipped().Refs.VariableDefinitions);
  EXPECT_FALSE(refused.Printed);
  EXPECT_NE(refused.Message.find("no current stage"), std::string::npos) << refused.Message;
  EXPECT_EQ(none.Device.Jobs.size(), jobs);
}

TEST(ArchSheet, PdfsReadBackAsTheReport) {
  TPrinterFixture f;
  f.ShowOnly("123", "12");
  f.Patient->Stages()->SetCurrent(f.Patient->GetStageByNo(1));
  ASSERT_TRUE(PrintPdf(f, "upper-arch-sheet", [&] { return TArchSheet(f.Printer).PrintUpperArch(0, nullptr); }));
  ASSERT_TRUE(PrintPdf(f, "lower-arch-sheet", [&] { return TArchSheet(f.Printer).PrintLowerArch(0, nullptr); }));
  ASSERT_TRUE(PrintPdf(f, "arches-portrait",
                       [&] { return TArchesPortraitSheet(f.Printer).PrintUpperLowerArchPortrait(0, Shipped().Refs.VariableDefinitions); }));
  const std::string info = Output("pdfinfo upper-arch-sheet.pdf");
  if (info.empty()) GTEST_SKIP() << "poppler-utils are not available";
  EXPECT_NE(info.find("Quarn4 - UpperArch"), std::string::npos) << info;
  EXPECT_NE(Output("pdfinfo lower-arch-sheet.pdf").find("Quarn4 - LowerArch"), std::string::npos);
  EXPECT_NE(Output("pdfinfo arches-portrait.pdf").find("Quarn4 - Upper/Lower Arch - Portrait"), std::string::npos);
  EXPECT_TRUE(InOrder(PlainPdfText("upper-arch-sheet.pdf"),
                      {"SP-0001 - Ida Sample", "Enlargement: 0%", "Stage 1 (MA)", "Sim 1 (Growth)", "Sim 2 (Ortho)"}));
  const std::string portrait = PlainPdfText("arches-portrait.pdf");
  EXPECT_TRUE(InOrder(portrait, {"SP-0001 - Ida Sample", "Stage 1 (MA)", "Arches Summary"})) << portrait;
  for (const char* pdf : {"upper-arch-sheet.pdf", "lower-arch-sheet.pdf", "arches-portrait.pdf"})
    for (const TPdfWord& w : PdfWords(pdf)) {
      EXPECT_LE(w.XMax, w.PageWidth) << pdf << " " << w.Text;
      EXPECT_LE(w.YMax, w.PageHeight) << pdf << " " << w.Text;
    }
  PdfPages("upper-arch-sheet");
  PdfPages("lower-arch-sheet");
  PdfPages("arches-portrait");
}

}  // namespace
