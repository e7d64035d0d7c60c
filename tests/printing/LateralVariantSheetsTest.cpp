// Checks the further lateral sheets on the sample patient: the plain landscape sheet (larger
// font, no logo or header, one simulation on the first stage's row, the single change column with
// "Differences: Stage to Sim", continuation pages), the landscape sheet with the narrower change
// column and the extraction type only, the one-stage portrait sheets and their shared parameter
// row, each read back from a PDF; and the jaws inset drawing each simulation with its own
// regimen; rows past the page counted and announced. Pages are left in the build tree:
// lateral2-sheet*.png, lateral3-sheet*.png, lateral-portrait2*.png.

#include <gtest/gtest.h>

#include <fstream>

#include "model/CDS.h"
#include "model/Frames.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Variable.h"
#include "tests/printing/PrinterFixture.h"

namespace {

using EOp = TRecordingCanvas::EOp;
using TCall = TRecordingCanvas::TCall;

TCanvasPoint At(const TPrinterFixture& f, const std::string& text) {
  const TCall* c = f.FindText(text);
  return c ? c->Points[0] : TCanvasPoint{-1, -1};
}

// The row whose top is at Y; 0 when none.
int RowOf(const TPrinterFixture& f, int Y) {
  for (int row = 1; row <= 50; ++row)
    if (f.RowY(row) == Y) return row;
  return 0;
}

// ---------------------------------------------------------------- plain landscape sheet

TEST(Lateral2Sheet, OneSimulationOnTheFirstStagesRowAndOneChangeColumn) {
  TPrinterFixture f;
  f.Patient->GetStageByNo(2)->CDS()->SkeletalAge()->SetText("12:6");
  f.Patient->GetSimulationByNo(3)->FindChild("Surgery")->SetChildText("MandSagSplit", "5");
  f.ShowOnly("123", "3");
  const TSheetResult r = TLateralSheet(f.Printer).PrintLateral2(10);
  ASSERT_TRUE(r.Printed) << r.Message;
  const auto& job = *f.Device.Jobs.back();
  EXPECT_EQ(job.Title, "Quarn4 - Lateral 2");
  EXPECT_EQ(job.Orientation, EPageOrientation::Landscape);
  EXPECT_EQ(job.Canvas.Count(EOp::Image), 0);  // no logo
  EXPECT_EQ(f.FindText("SP-0001 - Ida Sample"), nullptr);
  EXPECT_EQ(f.FindText("Dr. Hansen, Orthodontics"), nullptr);
  for (const std::string& t : f.Texts()) EXPECT_EQ(t.rfind("Enlargement", 0), std::string::npos) << t;
  // The legend every second row from 2, in the larger font.
  EXPECT_EQ(At(f, "Stage 1 - MA"), (TCanvasPoint{f.X(0.12), f.RowY(2)}));
  EXPECT_EQ(At(f, "Stage 2 - TP"), (TCanvasPoint{f.X(0.12), f.RowY(4)}));
  EXPECT_EQ(At(f, "Stage 3 - TA"), (TCanvasPoint{f.X(0.12), f.RowY(6)}));
  EXPECT_EQ(f.FindText("Stage 1 - MA")->FontSize, 12);
  EXPECT_EQ(At(f, "12:6"), (TCanvasPoint{f.X(0.40), f.RowY(4)}));
  EXPECT_EQ(f.FindText("SkelAge")->Points[0].X, f.X(0.34));
  const std::string chron = f.Patient->GetStageByNo(1)->CDS()->ChronologicalAge()->Text();
  ASSERT_FALSE(chron.empty());
  EXPECT_EQ(At(f, "ChronAge"), (TCanvasPoint{f.X(0.22), f.RowY(2)}));
  EXPECT_EQ(At(f, chron), (TCanvasPoint{f.X(0.29), f.RowY(2)}));
  // Simulation 3 of stage 3 goes on stage 1's row; its block comes first and is headed
  // "Differences", then stage 1 to 2 after an empty row.
  EXPECT_EQ(At(f, "Sim 3 - Surgical - Based on Stage 3"), (TCanvasPoint{f.X(0.5), f.RowY(2)}));
  EXPECT_EQ(At(f, "Differences: Stage to Sim"), (TCanvasPoint{f.X(0.75), f.RowY(2)}));
  int variables = 0;
  for (const char* id : {"Diff ss-n-pg", "Diff NL/ML", "Diff NSL/MXR", "Diff NSL/MAR", "Diff NSL/ML"})
    variables += f.Patient->GetSimulationByNo(3)->Lateral()->GetVariables()->GetVariable(id) != nullptr;
  ASSERT_GT(variables, 0);
  EXPECT_EQ(At(f, "SagRelChange").Y, f.RowY(4));
  EXPECT_EQ(At(f, "SagRelChange").X, f.X(0.75));
  EXPECT_EQ(At(f, "Changes: Stage 1 to 2"), (TCanvasPoint{f.X(0.75), f.RowY(4 + variables + 1)}));
  EXPECT_NE(f.FindText("Changes: Stage 2 to 3"), nullptr);
  // The parameters from row 4 at 0.5, values at 0.64; no extracted teeth, no description.
  const auto calls = f.TextCalls();
  int firstParameterRow = 99;
  for (const TCall* c : calls)
    if (c->Points[0].X == f.X(0.64)) firstParameterRow = std::min(firstParameterRow, RowOf(f, c->Points[0].Y));
  EXPECT_EQ(firstParameterRow, 4);
  EXPECT_EQ(At(f, "MandSagSplit"), (TCanvasPoint{f.X(0.5), f.RowY(4)}));
  EXPECT_EQ(f.FindText("Description"), nullptr);
  EXPECT_EQ(f.FindText("None"), nullptr);
  EXPECT_EQ(r.RowsLeftOut, 0);

  // The next sheet starts from the font size before it.
  ASSERT_TRUE(TLateralSheet(f.Printer).PrintLateral3(10).Printed);
  EXPECT_EQ(f.FindText("Stage 1 (MA)")->FontSize, 8);
}

// On a reference stage without incisors the sagittal split had no occlusal points to move along:
// the sheet leaves the value out, as nothing of it was simulated, and keeps the moves made.
TEST(Lateral2Sheet, ASurgicalMoveThatWasNotMadeIsNotPrinted) {
  TPrinterFixture f;
  IXMLSimulation simulation = f.Patient->GetSimulationByNo(3);
  // A stage digitised without its incisors: none of their landmarks, nothing built from them.
  IXMLPointData lateral = f.Patient->GetStageByNo(3)->Lateral();
  for (const char* id : {"isi", "asi", "iii", "aii", "isil", "asil", "iiil", "aiil"}) lateral->Points()->DeletePoint(id);
  lateral->CalculatedPoints()->DeleteAllPoints();
  simulation->FindChild("Surgery")->SetChildText("MandSagSplit", "5");
  simulation->FindChild("Surgery")->SetChildText("Autorot", "2");
  f.Patient->UpdateAll(Shipped().Refs.VariableDefinitions, Shipped().Refs.SimulationConstants,
                       Shipped().Refs.PredefinedStructures);
  ASSERT_FALSE(SurgeryMoveObstacle(*simulation, "MandSagSplit").empty());
  f.ShowOnly("123", "3");
  ASSERT_TRUE(TLateralSheet(f.Printer).PrintLateral2(10).Printed);
  EXPECT_EQ(f.FindText("MandSagSplit"), nullptr);
  EXPECT_EQ(At(f, "Autorot"), (TCanvasPoint{f.X(0.5), f.RowY(4)}));
}

TEST(Lateral2Sheet, ASimulationOfItsFirstStageOrOfNone) {
  TPrinterFixture f;
  f.ShowOnly("12", "1");
  ASSERT_TRUE(TLateralSheet(f.Printer).PrintLateral2(0).Printed);
  EXPECT_EQ(At(f, "Changes: Stage 1 to Sim 1"), (TCanvasPoint{f.X(0.75), f.RowY(2)}));
  EXPECT_EQ(f.FindText("Differences: Stage to Sim"), nullptr);
  EXPECT_EQ(At(f, "Period"), (TCanvasPoint{f.X(0.5), f.RowY(4)}));

  // Reference1 "None": the legend line ends so, no parameters, the change block still printed.
  f.Patient->GetSimulationByNo(1)->Reference1Node()->SetText("None");
  ASSERT_TRUE(TLateralSheet(f.Printer).PrintLateral2(0).Printed);
  EXPECT_NE(f.FindText("Sim 1 - Growth - Based on Stage None"), nullptr);
  EXPECT_EQ(f.FindText("Period"), nullptr);
  EXPECT_EQ(At(f, "Differences: Stage to Sim"), (TCanvasPoint{f.X(0.75), f.RowY(2)}));
}

TEST(Lateral2Sheet, NineStagesContinueOnTheNextPageAndTheVariantsReadBack) {
  TPrinterFixture f(GrownSampleText());
  const TSheetResult r = TLateralSheet(f.Printer).PrintLateral2(10);
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_EQ(r.RowsLeftOut, 0);
  // The changes continue on a second page, the legend of stages 6 to 9 on a third.
  const auto& job = *f.Device.Jobs.back();
  ASSERT_EQ(job.PageCount(), 3);
  int headings = 0;
  for (const std::string& t : f.AllTexts()) headings += t.rfind("Changes: Stage", 0) == 0;
  EXPECT_EQ(headings, 8 + 1);  // eight stage changes, the one simulation of stage 1
  ASSERT_TRUE(PrintPdf(f, "lateral2-sheet-nine", [&] { return TLateralSheet(f.Printer).PrintLateral2(10); }));

  TPrinterFixture g;
  g.Patient->GetSimulationByNo(3)->FindChild("Surgery")->SetChildText("MandSagSplit", "5");
  g.ShowOnly("123", "3");
  ASSERT_TRUE(PrintPdf(g, "lateral2-sheet", [&] { return TLateralSheet(g.Printer).PrintLateral2(10); }));
  g.ShowOnly("123", "123");
  ASSERT_TRUE(PrintPdf(g, "lateral3-sheet", [&] { return TLateralSheet(g.Printer).PrintLateral3(10); }));
  const std::string info = Output("pdfinfo lateral2-sheet.pdf");
  if (info.empty()) GTEST_SKIP() << "poppler-utils are not available";
  EXPECT_NE(info.find("Quarn4 - Lateral 2"), std::string::npos) << info;
  EXPECT_NE(info.find("842 x 595 pts (A4)"), std::string::npos) << info;
  const std::string text = PlainPdfText("lateral2-sheet.pdf");
  EXPECT_TRUE(InOrder(text, {"Stage 1 - MA", "Sim 3 - Surgical - Based on Stage 3", "Differences: Stage to Sim"}))
      << text;
  EXPECT_NE(text.find("Changes: Stage 1 to 2"), std::string::npos) << text;
  const std::string nine = PlainPdfText("lateral2-sheet-nine.pdf");
  EXPECT_TRUE(InOrder(nine, {"Changes: Stage 1 to Sim 1", "Changes (continued)", "Changes: Stage 8 to 9"})) << nine;
  const std::string three = PlainPdfText("lateral3-sheet.pdf");
  EXPECT_TRUE(InOrder(three, {"SP-0001 - Ida Sample", "Enlargement: 10%", "Stage 1 (MA)", "Sim 1 (Growth)"})) << three;
  EXPECT_NE(Output("pdfinfo lateral3-sheet.pdf").find("Quarn4 - Lateral 2"), std::string::npos);
  // Nothing off the paper.
  for (const char* pdf : {"lateral2-sheet.pdf", "lateral2-sheet-nine.pdf", "lateral3-sheet.pdf"})
    for (const TPdfWord& w : PdfWords(pdf)) {
      EXPECT_LE(w.XMax, w.PageWidth) << pdf << " " << w.Text;
      EXPECT_LE(w.YMax, w.PageHeight) << pdf << " " << w.Text;
    }
  PdfPages("lateral2-sheet");
  PdfPages("lateral2-sheet-nine");
  PdfPages("lateral3-sheet");
}

// ---------------------------------------------------------------- narrower change column

TEST(Lateral3Sheet, NarrowerChangeColumnAndTheExtractionTypeOnly) {
  TPrinterFixture f;
  f.ShowOnly("12", "1");
  const IXMLNode arch = f.Patient->GetSimulationByNo(1)->FindChild("ArchChange");
  ASSERT_NE(arch, nullptr);
  if (!arch->FindChild("Extractions")) arch->AddChild("Extractions");
  arch->SetChildText("Extractions", "UpperBicuspids");
  f.Patient->GetSimulationByNo(1)->ArchChange()->GetUpperExtractions()->SetTooth("l4", "Missing");
  const TSheetResult r = TLateralSheet(f.Printer).PrintLateral3(10);
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_EQ(f.Device.Jobs.back()->Title, "Quarn4 - Lateral 2");
  EXPECT_GT(f.Device.Jobs.back()->Canvas.Count(EOp::Image), 0);  // the logo
  EXPECT_EQ(At(f, "SP-0001 - Ida Sample"), (TCanvasPoint{f.X(0.13), f.RowY(1)}));
  EXPECT_EQ(At(f, "Enlargement: 10%"), (TCanvasPoint{f.X(0.13), f.RowY(3)}));
  EXPECT_EQ(At(f, "Change from stage 1").X, f.X(0.87));
  EXPECT_GE(At(f, "Change from stage 1").Y, f.RowY(33));
  EXPECT_EQ(At(f, "SagRelChange").X, f.X(0.87));
  EXPECT_GT(At(f, "SagRelChange").Y, At(f, "Change from stage 1").Y);
  const auto calls = f.TextCalls();
  const auto sag = std::find_if(calls.begin(), calls.end(), [](const TCall* c) { return c->Text == "SagRelChange"; });
  ASSERT_NE(sag + 1, calls.end());
  EXPECT_EQ((*(sag + 1))->Points[0], (TCanvasPoint{f.X(0.95), At(f, "SagRelChange").Y}));
  // The extraction type after the last parameter, and nothing below it.
  int extractions = 0, lastRow = 0;
  for (const TCall* c : calls) {
    extractions += c->Text == "Extractions";
    if (c->Points[0].X == f.X(0.58)) lastRow = std::max(lastRow, RowOf(f, c->Points[0].Y));
  }
  EXPECT_EQ(extractions, 1);
  ASSERT_NE(f.FindText("2up"), nullptr);
  EXPECT_EQ(RowOf(f, f.FindText("2up")->Points[0].Y), lastRow);
  EXPECT_EQ(f.FindText("Extractions")->Points[0], (TCanvasPoint{f.X(0.58), f.RowY(lastRow)}));
  EXPECT_EQ(f.FindText("UpLeft4, "), nullptr);
  EXPECT_EQ(f.FindText("Description"), nullptr);
}

// ---------------------------------------------------------------- one-stage portrait sheets

TEST(LateralPortrait2Sheet, ParametersAtTheRightAndOneSharedParameterRow) {
  TPrinterFixture f;
  f.ShowOnly("12", "12");
  const TSheetResult r = TLateralPortraitSheet(f.Printer).PrintLateralPortrait2(10, f.LateralDefs(), true);
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_EQ(f.Device.Jobs.back()->Title, "Quarn4 - Lateral 2");
  EXPECT_EQ(f.Device.Jobs.back()->Orientation, EPageOrientation::Portrait);
  EXPECT_EQ(At(f, "SP-0001 - Ida Sample"), (TCanvasPoint{f.X(0.16), f.RowY(1)}));
  EXPECT_EQ(At(f, "Stage 1 (MA)"), (TCanvasPoint{f.X(0.33), f.RowY(3)}));
  EXPECT_EQ(At(f, "Stage 2 (TP)"), (TCanvasPoint{f.X(0.33), f.RowY(4)}));
  EXPECT_EQ(At(f, "Sim 1 (Growth)"), (TCanvasPoint{f.X(0.33), f.RowY(5)}));
  EXPECT_EQ(At(f, "Sim 2 (Ortho)"), (TCanvasPoint{f.X(0.33), f.RowY(6)}));
  EXPECT_EQ(At(f, "Period"), (TCanvasPoint{f.X(0.75), f.RowY(3)}));
  EXPECT_EQ(f.FindText("Morphological Summary"), nullptr);
  EXPECT_EQ(f.FindText("Extractions"), nullptr);
  // Simulation 2's parameters start two rows below simulation 1's last: the extraction row is
  // counted though empty.
  std::vector<int> rows;
  for (const TCall* c : f.TextCalls())
    if (c->Points[0].X == f.X(0.75)) rows.push_back(RowOf(f, c->Points[0].Y));
  ASSERT_GE(rows.size(), 2u);
  const auto gap = std::adjacent_find(rows.begin(), rows.end(), [](int a, int b) { return b != a + 1; });
  ASSERT_NE(gap, rows.end());
  EXPECT_EQ(*(gap + 1), *gap + 2);
  // The tracing's origin 140 mm from the top.
  const auto highest = [&] {
    int y = f.Device.Metrics().Height;
    for (const auto& c : f.Device.Jobs.back()->Canvas.Calls)
      if (c.Op == EOp::LineTo || c.Op == EOp::Polygon) y = std::min(y, c.Points[0].Y);
    return y;
  };
  const int raw = highest();

  // The two operations print the same page.
  std::vector<std::string> two = f.Texts();
  ASSERT_TRUE(TLateralPortraitSheet(f.Printer).PrintLateralPortrait3(10, f.LateralDefs(), true).Printed);
  EXPECT_EQ(f.Texts(), two);
  EXPECT_EQ(f.Device.Jobs.back()->Title, "Quarn4 - Lateral 2");

  f.ShowOnly("1", "");
  ASSERT_TRUE(TLateralPortraitSheet(f.Printer).PrintLateralPortrait2(10, f.LateralDefs(), false).Printed);
  EXPECT_EQ(At(f, "Morphological Summary"), (TCanvasPoint{f.X(0.102), f.RowY(34)}));
  // The full head starts lower; the one-stage tracing's vault is cut below the texts.
  EXPECT_GT(raw, highest());

  ASSERT_TRUE(
      PrintPdf(f, "lateral-portrait2", [&] { return TLateralPortraitSheet(f.Printer).PrintLateralPortrait2(10, f.LateralDefs(), false); }));
  f.ShowOnly("123", "123");
  ASSERT_TRUE(
      PrintPdf(f, "lateral-portrait2-raw", [&] { return TLateralPortraitSheet(f.Printer).PrintLateralPortrait2(10, f.LateralDefs(), true); }));
  ASSERT_TRUE(
      PrintPdf(f, "lateral-portrait3-raw", [&] { return TLateralPortraitSheet(f.Printer).PrintLateralPortrait3(10, f.LateralDefs(), true); }));
  const std::string info = Output("pdfinfo lateral-portrait2.pdf");
  if (info.empty()) GTEST_SKIP() << "poppler-utils are not available";
  EXPECT_NE(info.find("Quarn4 - Lateral 2"), std::string::npos) << info;
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  EXPECT_TRUE(InOrder(PlainPdfText("lateral-portrait2.pdf"),
                      {"SP-0001 - Ida Sample", "Stage 1 (MA)", "Morphological Summary"}));
  EXPECT_TRUE(InOrder(PlainPdfText("lateral-portrait2-raw.pdf"), {"Stage 1 (MA)", "Period"}));
  EXPECT_EQ(PlainPdfText("lateral-portrait3-raw.pdf"), PlainPdfText("lateral-portrait2-raw.pdf"));
  EXPECT_NE(Output("pdfinfo lateral-portrait3-raw.pdf").find("Quarn4 - Lateral 2"), std::string::npos);
  for (const char* pdf : {"lateral-portrait2.pdf", "lateral-portrait2-raw.pdf"})
    for (const TPdfWord& w : PdfWords(pdf)) EXPECT_LE(w.XMax, w.PageWidth) << pdf << " " << w.Text;
  PdfPages("lateral-portrait2");
  PdfPages("lateral-portrait2-raw");
}

TEST(LateralPortrait2Sheet, ParameterRowsPastThePageAreAnnounced) {
  // Nine simulations with many parameters each share one parameter row: the lines below the
  // texts' room at the top continue on a second page, and the rows past that page are left out,
  // counted and announced on it.
  TPrinterFixture f(GrownSampleText());
  for (IXMLSimulation m = f.Patient->Simulations()->GetFirst(); m; m = f.Patient->Simulations()->GetNext(m))
    for (const char* p : {"MaxSpaceToClose", "MaxSagLeFort", "MaxRotMolCen", "MaxRotIncCen", "MandSagSplit"})
      m->FindChild("Surgery")->SetChildText(p, "1.5");
  const TSheetResult r = TLateralPortraitSheet(f.Printer).PrintLateralPortrait2(10, f.LateralDefs(), true);
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_GT(r.RowsLeftOut, 0);
  const std::string note = std::to_string(r.RowsLeftOut) + " rows did not fit the page and were left out";
  const auto& job = *f.Device.Jobs.back();
  ASSERT_EQ(job.PageCount(), 2);
  int printed = 0, notes = 0;
  for (int p = 0; p < 2; ++p)
    for (const TCall& c : job.Page(p).Calls) {
      if (c.Op != EOp::TextOut) continue;
      notes += c.Text == note && p == 1;
      if (c.Points[0].X != f.X(0.75)) continue;
      EXPECT_LE(c.Points[0].Y, f.RowY(50)) << c.Text;
      ++printed;
    }
  EXPECT_EQ(notes, 1);
  EXPECT_GT(printed, 40);  // rows 3 to 8, then 5 to 50 of the second page
}

// ---------------------------------------------------------------- jaws inset and regimens

// Two regimens: "Complete" draws each jaw as its levelling line (two points), "Other" as a
// three-point line, so that a recorded line tells which regimen drew it.
struct TTwoRegimens {
  std::filesystem::path Folder = std::filesystem::absolute("jaws-two-regimens");
  std::unique_ptr<TXMLRegimens> Regimens;
  TTwoRegimens() {
    std::filesystem::create_directories(Folder);
    std::ofstream(Folder / "Complete.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<Regimen Id="Complete"><Drawings>
  <Drawing Id="UpperJaw"><Line Id="U"><Point>uj_isi</Point><Point>uj_csm</Point></Line></Drawing>
  <Drawing Id="LowerJaw"><Line Id="L"><Point>lj_iii</Point><Point>lj_cim</Point></Line></Drawing>
</Drawings></Regimen>)";
    std::ofstream(Folder / "Other.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<Regimen Id="Other"><Drawings>
  <Drawing Id="UpperJaw"><Line Id="U"><Point>uj_isi</Point><Point>uj_csm</Point><Point>uj_mx1</Point></Line></Drawing>
  <Drawing Id="LowerJaw"><Line Id="L"><Point>lj_iii</Point><Point>lj_cim</Point><Point>lj_ma1</Point></Line></Drawing>
</Drawings></Regimen>)";
    Regimens = std::make_unique<TXMLRegimens>(Folder);
    Regimens->SetBaseRegimen("Complete");
  }
};

// The number of points of each recorded line drawn in the colour.
std::vector<int> LineLengths(const TRecordingCanvas& c, TColor Pen) {
  std::vector<int> lengths;
  int points = 0;
  TColor pen = 0;
  const auto flush = [&] {
    if (points > 0 && pen == Pen) lengths.push_back(points);
    points = 0;
  };
  for (const TCall& call : c.Calls)
    if (call.Op == EOp::MoveTo) {
      flush();
      points = 1;
    } else if (call.Op == EOp::LineTo && points > 0) {
      ++points;
      pen = call.Pen;
    } else if (call.Op == EOp::Polyline) {
      flush();
      if (call.Pen == Pen) lengths.push_back(int(call.Points.size()));
    }
  flush();
  return lengths;
}

TEST(JawsInset, ASimulationIsDrawnWithItsOwnRegimen) {
  TTwoRegimens regimens;
  TPrinterFixture f;
  f.Printer.Regimens = regimens.Regimens.get();
  // Stage 2, met last in the stage loop, uses "Other"; simulation 1 refers to stage 1 ("Complete").
  f.Patient->GetStageByNo(2)->SetRegimenName("Other");
  f.ShowOnly("12", "1");
  f.Printer.BeginPrintingLandscape("Jaws", false);
  TRecordingCanvas c;
  TJawsInset(f.Printer).PrintJaws(c, 10, false);
  const TColor simulation = f.Printer.Environment->GetColor("Simulation.Colors.Growth") & 0xFFFFFFu;
  const TColor stage2 = f.Printer.Environment->GetColor("Stage.Colors.TP") & 0xFFFFFFu;
  EXPECT_EQ(LineLengths(c, stage2), (std::vector<int>{3, 3}));
  EXPECT_EQ(LineLengths(c, simulation), (std::vector<int>{2, 2}));

  // The other way round: the stage met last uses "Complete", the simulation's stage "Other".
  f.Patient->GetStageByNo(1)->SetRegimenName("Other");
  f.Patient->GetStageByNo(2)->SetRegimenName("Complete");
  TRecordingCanvas swapped;
  TJawsInset(f.Printer).PrintJaws(swapped, 10, false);
  EXPECT_EQ(LineLengths(swapped, simulation), (std::vector<int>{3, 3}));

  // A simulation of no stage is not drawn.
  f.Patient->GetSimulationByNo(1)->Reference1Node()->SetText("None");
  TRecordingCanvas none;
  TJawsInset(f.Printer).PrintJaws(none, 10, false);
  EXPECT_TRUE(LineLengths(none, simulation).empty());
  f.Printer.EndPrinting();
}

}  // namespace
