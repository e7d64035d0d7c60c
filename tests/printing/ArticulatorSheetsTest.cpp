// Checks the articulator sheet on the sample patient (stage 3 has casts in an articulator and a
// surgical simulation): the legend with pin heights clear of the skeletal age, the coordinate
// table's layouts, headers and millimetre values (1234, -560 and no Z print 12.3 -5.6 0.0), the
// nine-stage sample whose columns continue in blocks of four on further pages instead of running
// off the paper, stages of different layouts in blocks of their own, and the PDFs read back.
// Pages are left in the build tree: articulator-sheet.png, articulator-sheet-nine*.png.

#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <numeric>

#include "model/ArticulatorData.h"
#include "model/CDS.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "tests/printing/PrinterFixture.h"

namespace {

using TCall = TRecordingCanvas::TCall;

TCanvasPoint At(const TPrinterFixture& f, const std::string& text) {
  const TCall* c = f.FindText(text);
  return c ? c->Points[0] : TCanvasPoint{-1, -1};
}

// The text calls of every page of the last job.
std::vector<const TCall*> AllTextCalls(const TPrinterFixture& f) {
  std::vector<const TCall*> calls;
  const auto& job = *f.Device.Jobs.back();
  for (int p = 0; p < job.PageCount(); ++p)
    for (const auto& c : job.Page(p).Calls)
      if (c.Op == TRecordingCanvas::EOp::TextOut) calls.push_back(&c);
  return calls;
}

// The constructed lower incisor of stage 3's articulator moved to (1234, -560) without a Z, after
// the last measuring (which builds the constructed points again).
void PlaceIncisor(TPrinterFixture& f) {
  const IXMLPoint p = f.Patient->GetStageByNo(3)->Articulator()->GetValidPoint("LowerMain.ciii");
  ASSERT_NE(p, nullptr);
  p->SetX(1234);
  p->SetY(-560);
  p->SetZ(std::nan(""));
}

TEST(ArticulatorSheet, LegendWithPinHeightsAndTheCoordinateTable) {
  TPrinterFixture f;
  f.Patient->GetStageByNo(3)->CDS()->SkeletalAge()->SetText("12:6");
  f.Patient->GetStageByNo(3)->Articulator()->SetChildText("PinHeight", "2.5");
  f.ShowOnly("123", "123");
  PlaceIncisor(f);
  ASSERT_TRUE(f.Patient->GetStageByNo(3)->Lateral()->IsValid2D("idr"));
  const TSheetResult r = TArticulatorSheet(f.Printer).PrintArticulator(0, nullptr);
  ASSERT_TRUE(r.Printed) << r.Message;
  const auto& job = *f.Device.Jobs.back();
  EXPECT_EQ(job.Title, "Quarn4 - Articulator");
  EXPECT_EQ(job.Orientation, EPageOrientation::Portrait);
  EXPECT_EQ(job.PageCount(), 1);
  EXPECT_EQ(At(f, "SP-0001 - Ida Sample"), (TCanvasPoint{f.X(0.16), f.RowY(1)}));
  EXPECT_EQ(At(f, "Enlargement: 0%"), (TCanvasPoint{f.X(0.16), f.RowY(3)}));
  // Only stage 3 has an articulator analysis: it and its simulation take rows 3 and 4.
  EXPECT_EQ(f.FindText("Stage 1 (MA)"), nullptr);
  EXPECT_EQ(f.FindText("Sim 1 (Growth)"), nullptr);
  EXPECT_EQ(At(f, "Stage 3 (TA)"), (TCanvasPoint{f.X(0.33), f.RowY(3)}));
  EXPECT_EQ(At(f, "- 19-04-2023"), (TCanvasPoint{f.X(0.45), f.RowY(3)}));
  EXPECT_EQ(At(f, "SkelAge"), (TCanvasPoint{f.X(0.53), f.RowY(3)}));
  EXPECT_EQ(At(f, "12:6"), (TCanvasPoint{f.X(0.60), f.RowY(3)}));
  EXPECT_EQ(At(f, "PinHeight: 2.5"), (TCanvasPoint{f.X(0.67), f.RowY(3)}));
  EXPECT_EQ(At(f, "Sim 3 (Surgical)"), (TCanvasPoint{f.X(0.34), f.RowY(4)}));
  const std::string simPin = "PinHeight: " + f.Patient->GetSimulationByNo(3)->Articulator()->ChildText("PinHeight");
  EXPECT_EQ(At(f, simPin), (TCanvasPoint{f.X(0.67), f.RowY(4)}));

  // Layout A: headers on rows 32 and 39, the labels at 0.15, the simulation's column beside.
  EXPECT_EQ(At(f, "Original PHC Stage 3"), (TCanvasPoint{f.X(0.273), f.RowY(32)}));
  EXPECT_EQ(At(f, "LowerMain.iii"), (TCanvasPoint{f.X(0.15), f.RowY(33)}));
  EXPECT_EQ(At(f, "UpperMain.sdrl"), (TCanvasPoint{f.X(0.15), f.RowY(38)}));
  EXPECT_EQ(At(f, "Intermediate Stage 3"), (TCanvasPoint{f.X(0.273), f.RowY(39)}));
  EXPECT_EQ(At(f, "Simulation 3"), (TCanvasPoint{f.X(0.17 + 0.273), f.RowY(39)}));
  EXPECT_EQ(At(f, "UpperMain2.sdrl"), (TCanvasPoint{f.X(0.15), f.RowY(45)}));
  EXPECT_EQ(f.FindText("Simulation 3")->FontColor,
            TColor(f.Printer.Environment->GetColor("Simulation.Colors.Surgical") & 0xFFFFFFu));
  // (1234, -560, none) on row 33, right-aligned at 0.30, 0.35 and 0.40.
  const auto calls = f.TextCalls();
  const auto value = std::find_if(calls.begin(), calls.end(),
                                  [&](const TCall* c) { return c->Text == "12.3" && c->Points[0].Y == f.RowY(33); });
  ASSERT_NE(value, calls.end());
  ASSERT_LE(value + 2, calls.end() - 1);
  const double w = f.Device.Metrics().Width;
  const std::string texts[3] = {"12.3", "-5.6", "0.0"};
  const double rights[3] = {0.30, 0.35, 0.40};
  for (int i = 0; i < 3; ++i) {
    const TCall* c = *(value + i);
    EXPECT_EQ(c->Text, texts[i]);
    EXPECT_EQ(c->Points[0].Y, f.RowY(33));
    const int width = int(c->Text.size()) * c->FontSize * 6 / 10;
    EXPECT_NEAR(c->Points[0].X + width, rights[i] * w, 1.5) << c->Text;
  }
  EXPECT_EQ(r.RowsLeftOut, 0);
}

TEST(ArticulatorSheet, LayoutBWithoutIdrAndMixedLayoutsInBlocksOfTheirOwn) {
  TPrinterFixture f(GrownSampleText());
  // Stage 4 (a copy of stage 3) without "idr" in its lateral analysis: layout B.
  const IXMLPointData lateral = f.Patient->GetStageByNo(4)->Lateral();
  lateral->DeletePoint("idr");
  if (lateral->IsValid2D("idr")) lateral->GetValidPoint("idr")->SetX(std::nan(""));
  ASSERT_FALSE(lateral->IsValid2D("idr"));
  f.ShowOnly("4", "4");
  ASSERT_TRUE(TArticulatorSheet(f.Printer).PrintArticulator(0, nullptr).Printed);
  EXPECT_EQ(At(f, "Original PHC Stage 4"), (TCanvasPoint{f.X(0.273), f.RowY(32)}));
  EXPECT_EQ(At(f, "LowerMain.cim"), (TCanvasPoint{f.X(0.15), f.RowY(34)}));
  EXPECT_EQ(At(f, "UpperMain.csm"), (TCanvasPoint{f.X(0.15), f.RowY(36)}));
  EXPECT_EQ(At(f, "Intermediate Stage 4"), (TCanvasPoint{f.X(0.273), f.RowY(37)}));
  EXPECT_EQ(At(f, "Simulation 4"), (TCanvasPoint{f.X(0.443), f.RowY(37)}));
  EXPECT_EQ(At(f, "UpperMain2.csm"), (TCanvasPoint{f.X(0.15), f.RowY(41)}));
  EXPECT_EQ(f.FindText("LowerMain.idr"), nullptr);

  // Stages 3 (A) and 4 (B): each set of labels names only its own block's values.
  f.ShowOnly("34", "34");
  ASSERT_TRUE(TArticulatorSheet(f.Printer).PrintArticulator(0, nullptr).Printed);
  const auto& job = *f.Device.Jobs.back();
  ASSERT_EQ(job.PageCount(), 2);
  int idrLabels = 0, cimLabels = 0;
  for (const auto& c : job.Page(0).Calls) {
    idrLabels += c.Text == "LowerMain.idr";
    cimLabels += c.Text == "LowerMain.cim";
  }
  EXPECT_EQ(idrLabels, 1);
  EXPECT_EQ(cimLabels, 0);
  std::vector<std::string> second;
  for (const auto& c : job.Page(1).Calls)
    if (c.Op == TRecordingCanvas::EOp::TextOut) second.push_back(c.Text);
  EXPECT_TRUE(InOrder(
      std::accumulate(second.begin(), second.end(), std::string(),
                      [](std::string a, const std::string& b) { return a + b + "|"; }),
      {"SP-0001 - Ida Sample", "Coordinates (continued)", "LowerMain.cim", "Original PHC Stage 4", "Simulation 4"}));
}

TEST(ArticulatorSheet, NineStagesContinueInBlocksOfFourAndThePdfsReadBack) {
  TPrinterFixture f(GrownSampleText());
  const TSheetResult r = TArticulatorSheet(f.Printer).PrintArticulator(0, nullptr);
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_EQ(r.RowsLeftOut, 0);
  // Stages 3 to 9 and their simulations: fourteen columns, four on the first page, the other ten
  // in three blocks below each other on the next page.
  int headers = 0;
  const int w = f.Device.Metrics().Width;
  for (const TCall* c : AllTextCalls(f)) {
    headers += c->Text.rfind("Intermediate Stage", 0) == 0 || c->Text.rfind("Simulation ", 0) == 0;
    EXPECT_LT(c->Points[0].X, w * 0.91) << c->Text;  // the fourth column's Z ends there
  }
  EXPECT_EQ(headers, 14);
  // The legend lines that would run into the tracings follow on a third page, under the patient.
  const auto& job = *f.Device.Jobs.back();
  ASSERT_EQ(job.PageCount(), 3);
  const auto onPage = [&](int page, const std::string& text) {
    for (const auto& c : job.Page(page).Calls)
      if (c.Text == text) return true;
    return false;
  };
  EXPECT_TRUE(onPage(0, "Simulation 4"));
  EXPECT_TRUE(onPage(1, "Original PHC Stage 5"));
  EXPECT_TRUE(onPage(1, "Simulation 8"));
  EXPECT_TRUE(onPage(1, "Simulation 9"));
  EXPECT_TRUE(onPage(0, "Stage 3 (TA)"));
  EXPECT_TRUE(onPage(2, "SP-0001 - Ida Sample"));
  EXPECT_TRUE(onPage(2, "Stage 9 (TA)"));
  EXPECT_FALSE(onPage(0, "Stage 9 (TA)"));
  // Every line but the frame, the page's first polyline.
  TPageRect tracings;
  bool frame = true;
  for (const auto& c : job.Page(0).Calls)
    if (c.Op == TRecordingCanvas::EOp::Polyline || c.Op == TRecordingCanvas::EOp::Polygon) {
      if (std::exchange(frame, false)) continue;
      for (const TCanvasPoint& p : c.Points) tracings.Add(p);
    }
  ASSERT_FALSE(tracings.Empty());
  for (const auto& c : job.Page(0).Calls)
    if (c.Op == TRecordingCanvas::EOp::TextOut && (c.Text.rfind("Stage ", 0) == 0 || c.Text.rfind("Sim ", 0) == 0)) {
      EXPECT_LT(c.Points[0].Y + 40, tracings.Top) << c.Text << " runs into the tracings";
    }

  ASSERT_TRUE(PrintPdf(f, "articulator-sheet-nine", [&] { return TArticulatorSheet(f.Printer).PrintArticulator(0, nullptr); }));
  TPrinterFixture g;
  g.Patient->GetStageByNo(3)->CDS()->SkeletalAge()->SetText("12:11");
  g.ShowOnly("123", "123");
  PlaceIncisor(g);
  ASSERT_TRUE(PrintPdf(g, "articulator-sheet", [&] { return TArticulatorSheet(g.Printer).PrintArticulator(0, nullptr); }));
  const std::string info = Output("pdfinfo articulator-sheet.pdf");
  if (info.empty()) GTEST_SKIP() << "poppler-utils are not available";
  EXPECT_NE(info.find("Quarn4 - Articulator"), std::string::npos) << info;
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  const std::string text = PlainPdfText("articulator-sheet.pdf");
  EXPECT_TRUE(InOrder(text, {"SP-0001 - Ida Sample", "Stage 3 (TA)", "Sim 3 (Surgical)", "Original PHC Stage 3",
                             "LowerMain.iii 12.3 -5.6 0.0", "Intermediate Stage 3 Simulation 3"}))
      << text;
  // The skeletal age ends before the pin height begins.
  const std::vector<TPdfWord> words = PdfWords("articulator-sheet.pdf");
  const auto word = [&](const std::string& t) {
    for (const TPdfWord& w : words)
      if (w.Text == t) return w;
    return TPdfWord{};
  };
  ASSERT_FALSE(word("12:11").Text.empty());
  ASSERT_FALSE(word("PinHeight:").Text.empty());
  EXPECT_LT(word("12:11").XMax, word("PinHeight:").XMin);
  EXPECT_NEAR(word("12:11").YMin, word("PinHeight:").YMin, 1);
  EXPECT_LT(word("SkelAge").XMax, word("12:11").XMin);
  // The date ends before the skeletal age begins.
  ASSERT_FALSE(word("19-04-2023").Text.empty());
  EXPECT_LT(word("19-04-2023").XMax + 2, word("SkelAge").XMin);
  for (const char* pdf : {"articulator-sheet.pdf", "articulator-sheet-nine.pdf"})
    for (const TPdfWord& w : PdfWords(pdf)) {
      EXPECT_LE(w.XMax, w.PageWidth) << pdf << " " << w.Text;
      EXPECT_LE(w.YMax, w.PageHeight) << pdf << " " << w.Text;
    }
  const std::string nine = PlainPdfText("articulator-sheet-nine.pdf");
  EXPECT_TRUE(InOrder(nine, {"Original PHC Stage 3", "Coordinates (continued)", "Simulation 9"})) << nine;
  PdfPages("articulator-sheet");
  PdfPages("articulator-sheet-nine");
}

}  // namespace
