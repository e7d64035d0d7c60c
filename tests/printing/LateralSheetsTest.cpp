// Checks the lateral sheets on the sample patient: the landscape sheet's legend, parameter column
// and change column on their rows (recording device), the sheet as a PDF read back (A4 landscape,
// its texts in order, the scale marks measuring 100 mm at 150 dpi), the change column continuing on a
// second page, the tracings of the sample, of a mean adult's skull and of a small one whole in the
// drawing area at the scale the sheet states, the jaws inset's placement on a small inline
// regimen, the portrait sheet with its ages and summary grid, the full-head sheet, and the
// portrait PDF. The pages are left in the build tree: lateral-sheet.pdf/.png,
// lateral-sheet-nine.pdf/.png/-2.png, lateral-portrait.pdf/.png, lateral-full-head.pdf/.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <set>

#include <QImage>

#include "model/CDS.h"
#include "model/Frames.h"
#include "model/Point.h"
#include "model/PointData.h"
#include "model/Variable.h"
#include "model/VariableDefinition.h"
#include "tests/printing/PrinterFixture.h"

namespace {

using EOp = TRecordingCanvas::EOp;
using TCall = TRecordingCanvas::TCall;

// ---------------------------------------------------------------- landscape sheet

TEST(LateralSheet, LegendParametersAndChangesOnTheirRows) {
  TPrinterFixture f;
  const TSheetResult r = TLateralSheet(f.Printer).PrintLateral(10);
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_EQ(f.Device.Jobs.back()->Title, "Quarn4 - Lateral");
  EXPECT_EQ(f.Device.Jobs.back()->Orientation, EPageOrientation::Landscape);
  const auto at = [&](const std::string& text) -> TCanvasPoint {
    const TCall* c = f.FindText(text);
    return c ? c->Points[0] : TCanvasPoint{-1, -1};
  };
  EXPECT_EQ(at("SP-0001 - Ida Sample"), (TCanvasPoint{f.X(0.13), f.RowY(1)}));
  EXPECT_EQ(at("Enlargement: 10%"), (TCanvasPoint{f.X(0.13), f.RowY(3)}));
  // Stage 1, its first simulation (its second keeps an empty row), stage 2, stage 3.
  EXPECT_EQ(at("Stage 1 (MA)"), (TCanvasPoint{f.X(0.31), f.RowY(3)}));
  EXPECT_EQ(at("- 10-03-2021"), (TCanvasPoint{f.X(0.40), f.RowY(3)}));
  EXPECT_EQ(at("Sim 1 (Growth)"), (TCanvasPoint{f.X(0.32), f.RowY(4)}));
  EXPECT_EQ(at("Stage 2 (TP)"), (TCanvasPoint{f.X(0.31), f.RowY(6)}));
  EXPECT_EQ(at("Stage 3 (TA)"), (TCanvasPoint{f.X(0.31), f.RowY(7)}));
  EXPECT_EQ(f.FindText("Sim 2 (Ortho)"), nullptr);
  EXPECT_EQ(f.FindText("Sim 3 (Surgical)"), nullptr);
  EXPECT_EQ(f.FindText("Stage 1 (MA)")->FontColor, TColor(f.Printer.Environment->GetColor("Stage.Colors.MA")));
  EXPECT_EQ(f.FindText("Stage 2 (TP)")->FontColor, TColor(f.Printer.Environment->GetColor("Stage.Colors.TP")));
  EXPECT_EQ(f.FindText("Sim 1 (Growth)")->FontColor,
            TColor(f.Printer.Environment->GetColor("Simulation.Colors.Growth")));
  // The expected date of simulation 1: stage 1's date plus its period.
  const double period = f.Patient->GetSimulationByNo(1)->GeneralData()->GetPeriod();
  const double date = f.Patient->GetStageByNo(1)->Date()->Date() + period * 365.25 / 12;
  EXPECT_EQ(at("- " + DateToStr(date, f.Printer.DateFormat)), (TCanvasPoint{f.X(0.40), f.RowY(4)}));

  // The parameter column of simulation 1 from row 3: non-zero parameters, extractions, description.
  EXPECT_EQ(at("Period"), (TCanvasPoint{f.X(0.58), f.RowY(3)}));
  const TCall* description = f.FindText("Description");
  ASSERT_NE(description, nullptr);
  const TCall* none = f.FindText("None");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Points[0].X, f.X(0.68));
  int noneRow = 0;
  for (int row = 1; row <= 50; ++row)
    if (f.RowY(row) == none->Points[0].Y) noneRow = row;
  EXPECT_EQ(description->Points[0], (TCanvasPoint{f.X(0.58), f.RowY(noneRow + 1)}));

  // The change column from row 33: the simulations' blocks inside the stage loop; what the page
  // cannot hold continues on a second page, so nothing is left out.
  std::vector<std::string> headings;
  for (const std::string& t : f.AllTexts())
    if (t.rfind("Change", 0) == 0 && t != "Changes (continued)") headings.push_back(t);
  const std::vector<std::string> want = {"Change from stage 1", "Change from stage 1", "Change: Stage 1 to 2",
                                         "Change: Stage 2 to 3", "Change from stage 3"};
  EXPECT_EQ(headings, want);
  EXPECT_EQ(r.RowsLeftOut, 0);
  const TCall* first = f.FindText("Change from stage 1");
  ASSERT_NE(first, nullptr);
  // From row 33 on, rows where the jaws inset lies passed over.
  EXPECT_EQ(first->Points[0].X, f.X(0.89));
  EXPECT_GE(first->Points[0].Y, f.RowY(33));
  EXPECT_TRUE(first->FontColor == TColor(f.Printer.Environment->GetColor("Simulation.Colors.Growth")));
  // The first block's variables follow its heading on a later row, values at 0.97.
  const auto calls = f.TextCalls();
  const auto at33 = std::find(calls.begin(), calls.end(), first);
  ASSERT_NE(at33 + 1, calls.end());
  EXPECT_EQ((*(at33 + 1))->Text, "SagRelChange");
  EXPECT_EQ((*(at33 + 1))->Points[0].X, f.X(0.89));
  EXPECT_GT((*(at33 + 1))->Points[0].Y, first->Points[0].Y);
  EXPECT_EQ((*(at33 + 2))->Points[0], (TCanvasPoint{f.X(0.97), (*(at33 + 1))->Points[0].Y}));
  // Rows 33 to 49 hold the whole blocks they can, the last ending by row 49 with its last
  // variable; the next block begins the continuation page, under the patient header.
  const auto& job = *f.Device.Jobs.back();
  ASSERT_EQ(job.PageCount(), 2);
  const TCall* last = nullptr;
  for (const TCall* c : calls)
    if (c->Points[0].X == f.X(0.89) && (!last || c->Points[0].Y > last->Points[0].Y)) last = c;
  ASSERT_NE(last, nullptr);
  EXPECT_LE(last->Points[0].Y, f.RowY(49));
  EXPECT_EQ(last->Text, "MandMatrRot");
  std::vector<std::string> second;
  for (const auto& c : job.Page(1).Calls)
    if (c.Op == EOp::TextOut) second.push_back(c.Text);
  ASSERT_GE(second.size(), 3u);
  EXPECT_EQ(second[0], "SP-0001 - Ida Sample");
  EXPECT_EQ(second[1], "Changes (continued)");
  EXPECT_EQ(second[2].rfind("Change", 0), 0u) << second[2];
}

TEST(LateralSheet, EdgeCasesOfLegendAndChanges) {
  TPrinterFixture f;
  // Stage 2 without a lateral analysis keeps its row and still becomes the previous stage.
  const IXMLStage stage2 = f.Patient->GetStageByNo(2);
  stage2->RemoveChild(stage2->Lateral());
  f.ShowOnly("123", "");
  // A skeletal age is printed as stored; "Adult" prints none.
  f.Patient->GetStageByNo(1)->CDS()->SkeletalAge()->SetText("9:6");
  f.Patient->GetStageByNo(3)->CDS()->SkeletalAge()->SetText("Adult");
  // 12.5 is written with a point whatever the locale.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  ASSERT_TRUE(TLateralSheet(f.Printer).PrintLateral(12.5).Printed);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_NE(f.FindText("Enlargement: 12.5%"), nullptr);
  EXPECT_EQ(f.FindText("Stage 2 (TP)"), nullptr);
  EXPECT_EQ(f.FindText("Stage 3 (TA)")->Points[0].Y, f.RowY(5));
  EXPECT_NE(f.FindText("Change: Stage 2 to 3"), nullptr);
  EXPECT_EQ(f.FindText("9:6")->Points[0], (TCanvasPoint{f.X(0.51), f.RowY(3)}));
  EXPECT_EQ(f.FindText("SkelAge")->Points[0].X, f.X(0.46));
  EXPECT_EQ(f.FindText("Adult"), nullptr);

  // A simulation of a hidden stage and one whose Reference1 is "None" take no part.
  f.ShowOnly("23", "13");
  f.Patient->GetSimulationByNo(3)->Reference1Node()->SetText("None");
  ASSERT_TRUE(TLateralSheet(f.Printer).PrintLateral(0).Printed);
  EXPECT_NE(f.FindText("Enlargement: 0%"), nullptr);
  for (const std::string& t : f.Texts()) {
    EXPECT_EQ(t.rfind("Sim ", 0), std::string::npos) << t;
    EXPECT_EQ(t.rfind("Change from", 0), std::string::npos) << t;
  }

  // Extractions: the type on one row, the missing teeth on the next.
  TPrinterFixture g;
  g.ShowOnly("1", "1");
  const IXMLNode arch = g.Patient->GetSimulationByNo(1)->FindChild("ArchChange");
  ASSERT_NE(arch, nullptr);
  if (!arch->FindChild("Extractions")) arch->AddChild("Extractions");
  arch->SetChildText("Extractions", "FourBicuspids");
  g.Patient->GetSimulationByNo(1)->ArchChange()->GetUpperExtractions()->SetTooth("l4", "Missing");
  g.Patient->GetSimulationByNo(1)->ArchChange()->GetUpperExtractions()->SetTooth("r4", "Missing");
  ASSERT_TRUE(TLateralSheet(g.Printer).PrintLateral(10).Printed);
  const TCall* type = g.FindText("2up/2lo");
  const TCall* teeth = g.FindText("UpLeft4, UpRight4, ");
  ASSERT_NE(type, nullptr);
  ASSERT_NE(teeth, nullptr);
  EXPECT_GT(teeth->Points[0].Y, type->Points[0].Y);
}

TEST(LateralSheet, NineStagesAndSimulationsContinueOnTheNextPage) {
  TPrinterFixture f(GrownSampleText());
  const TSheetResult r = TLateralSheet(f.Printer).PrintLateral(10);
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_EQ(r.RowsLeftOut, 0);
  int headings = 0;
  for (const std::string& t : f.AllTexts()) headings += t.rfind("Change", 0) == 0 && t != "Changes (continued)";
  EXPECT_EQ(headings, 8 + 9);  // eight stage changes, nine simulations
  const auto& job = *f.Device.Jobs.back();
  for (int p = 0; p < job.PageCount(); ++p)
    for (const auto& c : job.Page(p).Calls) {
      if (c.Op == EOp::TextOut) {
        EXPECT_LE(c.Points[0].Y + 10, f.Device.Metrics().Height) << c.Text;
      }
    }
  ASSERT_TRUE(PrintPdf(f, "lateral-sheet-nine", [&] { return TLateralSheet(f.Printer).PrintLateral(10); }));
  const std::string info = Output("pdfinfo lateral-sheet-nine.pdf");
  if (info.empty()) GTEST_SKIP() << "poppler-utils are not available";
  // The legend lines below the tracings' top wait for a page of their own, after the changes.
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  const std::string text = Output("pdftotext -layout lateral-sheet-nine.pdf -");
  EXPECT_TRUE(InOrder(text, {"Stage 5 (TA)", "Change from stage 1", "Changes (continued)", "Change from stage 9",
                             "Legend and parameters (continued)", "Stage 6 (TA)", "Stage 9 (TA)"}))
      << text;
  EXPECT_EQ(std::system("pdftoppm -png -r 150 -singlefile lateral-sheet-nine.pdf lateral-sheet-nine"), 0);
  EXPECT_EQ(std::system("pdftoppm -png -r 150 -f 2 -l 2 -singlefile lateral-sheet-nine.pdf lateral-sheet-nine-2"), 0);
  EXPECT_EQ(std::system("pdftoppm -png -r 150 -f 3 -l 3 -singlefile lateral-sheet-nine.pdf lateral-sheet-nine-3"), 0);
}

TEST(LateralSheet, PdfReadsBackAsTheReport) {
  TPrinterFixture f;
  ASSERT_TRUE(PrintPdf(f, "lateral-sheet", [&] { return TLateralSheet(f.Printer).PrintLateral(10); }));
  const std::string info = Output("pdfinfo lateral-sheet.pdf");
  if (info.empty()) GTEST_SKIP() << "poppler-utils are not available";
  EXPECT_NE(info.find("842 x 595 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Quarn4 - Lateral"), std::string::npos) << info;
  const std::string text = Output("pdftotext -layout lateral-sheet.pdf -");
  EXPECT_NE(text.find("SP-0001 - Ida Sample"), std::string::npos) << text;
  EXPECT_NE(text.find("Enlargement: 10%"), std::string::npos) << text;
  EXPECT_TRUE(InOrder(text, {"Stage 1 (MA)", "Sim 1 (Growth)", "Stage 2 (TP)", "Stage 3 (TA)"})) << text;
  EXPECT_TRUE(InOrder(text, {"Change from stage 1", "Change from stage 1", "Change: Stage 1 to 2"})) << text;

  // The frame is closed, 2 mm inside the paper on all four sides, and its scale marks measure
  // 100 mm at 150 dpi: the tick on the right side 100 mm above the bottom-right corner, the tick
  // on the bottom side 100 mm left of it.
  ASSERT_EQ(std::system("pdftoppm -png -r 150 -singlefile lateral-sheet.pdf lateral-sheet"), 0);
  QImage page("lateral-sheet.png");
  ASSERT_FALSE(page.isNull());
  EXPECT_NEAR(page.width(), 297 / 25.4 * 150, 1.5);
  EXPECT_NEAR(page.height(), 210 / 25.4 * 150, 1.5);
  const auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 180; };
  const int edge = int(std::lround(2 / 25.4 * 150));
  const int l = edge, t = edge, r = page.width() - 1 - edge, b = page.height() - 1 - edge;
  const auto darkNear = [&](int x, int y, bool across) {
    for (int d = -2; d <= 2; ++d)
      if (across ? dark(x + d, y) : dark(x, y + d)) return true;
    return false;
  };
  for (int y = t + 5; y < b - 5; y += 20) {
    EXPECT_TRUE(darkNear(r, y, true)) << "right side at " << y;
    EXPECT_TRUE(darkNear(l, y, true)) << "left side at " << y;
  }
  for (int x = l + 5; x < r - 5; x += 20) {
    EXPECT_TRUE(darkNear(x, b, false)) << "bottom side at " << x;
    EXPECT_TRUE(darkNear(x, t, false)) << "top side at " << x;
  }
  int tickY = -1;
  for (int y = b - 10; y > b - 700 && tickY < 0; --y)
    if (dark(r - 8, y)) tickY = y;
  int tickX = -1;
  for (int x = r - 10; x > r - 700 && tickX < 0; --x)
    if (dark(x, b - 8)) tickX = x;
  ASSERT_GT(tickY, 0);
  ASSERT_GT(tickX, 0);
  EXPECT_NEAR((b - tickY) / 150.0 * 25.4, 100, 0.5);
  EXPECT_NEAR((r - tickX) / 150.0 * 25.4, 100, 0.5);
}

// The sample's landmarks, and so its skull, scaled by Factor about the origin (sella).
std::string ScaledSampleText(double Factor) {
  const std::regex coordinate(R"re(<(X|Y)>(-?[0-9]+)</(X|Y)>)re");
  const std::string text = FileBytes(kSample);
  std::string out;
  auto at = text.cbegin();
  for (std::sregex_iterator m(text.begin(), text.end(), coordinate), end; m != end; ++m) {
    out.append(at, (*m)[0].first);
    const long scaled = std::lround(std::stol((*m)[2]) * Factor);
    out += "<" + (*m)[1].str() + ">" + std::to_string(scaled) + "</" + (*m)[1].str() + ">";
    at = (*m)[0].second;
  }
  return out.append(at, text.cend());
}

TEST(LateralSheet, TheWholeSkullLiesInTheDrawingAreaAtTheScaleTheSheetStates) {
  struct TCase {
    const char* Skull;
    double Factor, Enlargement;
    bool Reduced;
  };
  // The sample (a girl of twelve), a mean adult's skull (sella to nasion 71 mm) and a small one
  // that fits at true size.
  const TCase cases[] = {
      {"sample", 1, 10, true}, {"mean adult", 1.14, 10, true}, {"mean adult", 1.14, 0, true}, {"small", 0.55, 0, false}};
  struct TKind {
    const char* Name;
    TSheetResult (TLateralSheet::*Print)(double);
    int NoteRow;
    double NoteX;
  };
  const TKind kinds[] = {{"lateral", &TLateralSheet::PrintLateral, 4, 0.13},
                         {"lateral 2", &TLateralSheet::PrintLateral2, 48, 0.12},
                         {"lateral 3", &TLateralSheet::PrintLateral3, 4, 0.13}};
  for (const TCase& c : cases) {
    TPrinterFixture f(ScaledSampleText(c.Factor));
    for (const TKind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.Name) + " sheet of the " + c.Skull + " skull, enlargement " +
                   std::to_string(c.Enlargement));
      TLateralSheet sheet(f.Printer);
      ASSERT_TRUE((sheet.*kind.Print)(c.Enlargement).Printed);
      const TRecordingCanvas& page = f.Device.Jobs.back()->Canvas;
      // The scale the sheet states, and the drawing area's bottom: the logo's top or a note at
      // the bottom.
      const TPageMetrics m = f.Device.Metrics();
      int percent = 100, areaTop = 0, areaBottom = m.Height - 1;
      for (const TCall& call : page.Calls) {
        if (call.Op == EOp::Image) areaBottom = std::min(areaBottom, call.Points[0].Y);
        if (call.Op != EOp::TextOut) continue;
        if (call.Text.rfind("Reduced to ", 0) == 0) {
          percent = std::stoi(call.Text.substr(11));
          EXPECT_EQ(call.Text, "Reduced to " + std::to_string(percent) + "% to fit");
          EXPECT_EQ(call.Points[0], (TCanvasPoint{f.X(kind.NoteX), f.RowY(kind.NoteRow)}));
        }
        const int row = int(std::lround((call.Points[0].Y + 0.01 * m.Height) / (0.02 * m.Height)));
        if (row >= 40 && call.Points[0].X < f.X(0.5)) areaBottom = std::min(areaBottom, call.Points[0].Y);
      }
      EXPECT_EQ(percent < 100, c.Reduced);

      // The tracings at the stated scale, drawn apart; every one of their lines lies on the page
      // whole, moved as one.
      const double scaleX = m.Width * 0.01 / m.WidthMM, scaleY = m.Height * 0.01 / m.HeightMM;
      TRecordingCanvas dry;
      const double k = (1 + c.Enlargement / 100) * percent / 100;
      const double rotation = f.Patient->Maindata()->LateralRotation();
      f.Printer.PrintAllDrawings(dry, TQuarnPrinter::TracingPlacement(rotation, k, scaleX, scaleY, 11000, 4000), "Lateral");
      const TPageGeometry tracing(dry), drawn(page);
      ASSERT_FALSE(tracing.Segments.empty());
      std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> onPage;
      for (const auto& [a, b] : drawn.Segments) onPage.insert({{a.X, a.Y}, {b.X, b.Y}});
      const auto& [first, firstEnd] = tracing.Segments.front();
      std::optional<TCanvasPoint> shift;
      for (const auto& [a, b] : drawn.Segments) {
        const TCanvasPoint d{a.X - first.X, a.Y - first.Y};
        if (b.X - firstEnd.X != d.X || b.Y - firstEnd.Y != d.Y) continue;
        if (std::all_of(tracing.Segments.begin(), tracing.Segments.end(), [&](const auto& s) {
              return onPage.count({{s.first.X + d.X, s.first.Y + d.Y}, {s.second.X + d.X, s.second.Y + d.Y}}) > 0;
            })) {
          shift = d;
          break;
        }
      }
      ASSERT_TRUE(shift) << "the tracings are not on the page whole at " << percent << "%";

      // Their box lies below the texts at the top printed before them that stand over it (the
      // skull may rise beside texts right of it), above the logo's strip and inside the page.
      std::set<std::pair<int, int>> tracingPoints;
      for (const auto& [a, b] : tracing.Segments) {
        tracingPoints.insert({a.X + shift->X, a.Y + shift->Y});
        tracingPoints.insert({b.X + shift->X, b.Y + shift->Y});
      }
      const TPageRect box{tracing.Bounds.Left + shift->X, tracing.Bounds.Top + shift->Y,
                          tracing.Bounds.Right + shift->X, tracing.Bounds.Bottom + shift->Y};
      for (const TCall& call : page.Calls) {
        if (call.Op != EOp::TextOut && call.Op != EOp::Image &&
            std::any_of(call.Points.begin(), call.Points.end(),
                        [&](TCanvasPoint p) { return tracingPoints.count({p.X, p.Y}) > 0; }))
          break;
        if (call.Op != EOp::TextOut) continue;
        const int row = int(std::lround((call.Points[0].Y + 0.01 * m.Height) / (0.02 * m.Height)));
        // As wide and tall as the recording canvas measures its texts.
        const int right = call.Points[0].X + int(call.Text.size()) * call.FontSize * 6 / 10;
        if (row <= 12 && call.Points[0].X <= box.Right && right >= box.Left)
          areaTop = std::max(areaTop, call.Points[0].Y + call.FontSize * 12 / 10 + 1);
      }
      EXPECT_GE(box.Top, areaTop);
      EXPECT_LT(box.Bottom, areaBottom);
      EXPECT_GE(box.Left, 0);
      EXPECT_LT(box.Right, m.Width);
      // Reduced no more than the room asks.
      if (c.Reduced) {
        EXPECT_GT(box.Bottom - box.Top, 0.9 * (areaBottom - areaTop));
      }
      if (c.Enlargement == 10) {
        const std::string stem =
            std::string("lateral-fit-") + (c.Factor > 1 ? "mean" : "sample") + "-" + std::to_string(&kind - kinds + 1);
        ASSERT_TRUE(PrintPdf(f, stem, [&] { return (sheet.*kind.Print)(c.Enlargement); }, 300));
        if (!Output("pdfinfo " + stem + ".pdf").empty()) PdfPages(stem);
      }
    }
  }
}

TEST(LateralSheet, AFailedSheetOnThePdfPrinterLeavesNoJobOpen) {
  TPrinterFixture f;
  const std::filesystem::path pdf = std::filesystem::absolute("lateral-sheet-after-failure.pdf");
  std::filesystem::remove(pdf);
  auto printer = PdfPrinter(pdf, 300);
  TQPrinterDevice device(*printer);
  f.Printer.Device = &device;
  // A measurement cell without its definition ends the portrait sheet.
  f.ShowOnly("1", "");
  TXMLDocument emptyDefs;
  emptyDefs.LoadFromString("<VariableDefinitionsSet Id='x'><VariableDefinitions Id='Lateral'/></VariableDefinitionsSet>");
  const IXMLVariableDefs none =
      emptyDefs.GetDocBinding<TXMLVariableDefsSet>("VariableDefinitionsSet")->GetVariableDefs("Lateral");
  const TSheetResult failed = TLateralPortraitSheet(f.Printer).PrintLateralPortrait(10, none, false);
  EXPECT_FALSE(failed.Printed);
  EXPECT_FALSE(device.Printing());
  const TSheetResult next = TLateralSheet(f.Printer).PrintLateral(10);
  EXPECT_TRUE(next.Printed) << next.Message;
  EXPECT_FALSE(device.Printing());
  f.Printer.Device = &f.Device;
  const std::string text = Output("pdftotext lateral-sheet-after-failure.pdf -");
  if (text.empty()) GTEST_SKIP() << "poppler-utils are not available";
  EXPECT_NE(text.find("Enlargement: 10%"), std::string::npos);
}

// ---------------------------------------------------------------- jaws inset

// A regimen "Complete" whose jaw drawings are the levelling lines and whose arch drawings run
// from "re1" to "re2", so that the placements can be read off the recorded polylines.
struct TJawRegimen {
  std::filesystem::path Folder = std::filesystem::absolute("jaws-regimen");
  std::unique_ptr<TXMLRegimens> Regimens;
  TJawRegimen() {
    std::filesystem::create_directories(Folder);
    std::ofstream(Folder / "Complete.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<Regimen Id="Complete"><Drawings>
  <Drawing Id="UpperJaw"><Line Id="U"><Point>uj_isi</Point><Point>uj_csm</Point></Line></Drawing>
  <Drawing Id="LowerJaw"><Line Id="L"><Point>lj_iii</Point><Point>lj_cim</Point></Line></Drawing>
  <Drawing Id="UpperArch"><Line Id="UA"><Point>re1</Point><Point>re2</Point></Line></Drawing>
  <Drawing Id="LowerArch"><Line Id="LA"><Point>re1</Point><Point>re2</Point></Line></Drawing>
</Drawings></Regimen>)";
    Regimens = std::make_unique<TXMLRegimens>(Folder);
  }
};

// The recorded lines: each MoveTo with the LineTo calls after it.
struct TLine {
  TColor Pen = 0;
  std::vector<TCanvasPoint> Points;
};
std::vector<TLine> Lines(const TRecordingCanvas& c) {
  std::vector<TLine> out;
  for (const TCall& call : c.Calls)
    if (call.Op == EOp::MoveTo)
      out.push_back({call.Pen, {call.Points[0]}});
    else if (call.Op == EOp::LineTo && !out.empty()) {
      out.back().Points.push_back(call.Points[0]);
      out.back().Pen = call.Pen;
    }
  return out;
}

TEST(JawsInset, JawsLevelledOnTheAnchorsAndArchesLinedUp) {
  TJawRegimen regimen;
  TPrinterFixture f;
  f.Printer.Regimens = regimen.Regimens.get();
  f.ShowOnly("1", "");
  const double enlargement = 10, k = 1.1;
  f.Printer.BeginPrintingLandscape("Jaws", false);
  const double sx = f.Printer.ScaleX, sy = f.Printer.ScaleY;
  TRecordingCanvas c;
  TJawsInset(f.Printer).PrintJaws(c, enlargement, true);
  auto lines = Lines(c);
  ASSERT_EQ(lines.size(), 4u);  // upper jaw, upper arch, lower jaw, lower arch
  const auto near = [](TCanvasPoint p, double x, double y) { return std::abs(p.X - x) <= 1 && std::abs(p.Y - y) <= 1; };
  EXPECT_TRUE(near(lines[0].Points[0], std::lround(23000 * sx), std::lround(3500 * sy)));
  EXPECT_LE(std::abs(lines[0].Points[1].Y - lines[0].Points[0].Y), 1);  // levelled
  EXPECT_GT(lines[0].Points[1].X, lines[0].Points[0].X);
  EXPECT_TRUE(near(lines[2].Points[0], std::lround(17000 * sx), std::lround(16000 * sy)));
  EXPECT_LE(std::abs(lines[2].Points[1].Y - lines[2].Points[0].Y), 1);
  // The upper arch turned a quarter, its x axis 35 mm from the incisor's line, across at the incisor.
  const IXMLPoint re1 = f.Patient->GetStageByNo(1)->UpperArch()->GetPoint("re1");
  const double ax = std::lround(23000 * sx), ay = std::lround(3500 * sy);
  EXPECT_TRUE(near(lines[1].Points[0], ax - k * sx * re1->GetY(), ay - k * sy * (re1->GetX() - 3500)))
      << lines[1].Points[0].X << " " << lines[1].Points[0].Y;
  const IXMLPoint lre1 = f.Patient->GetStageByNo(1)->LowerArch()->GetPoint("re1");
  const double lx = std::lround(17000 * sx), ly = std::lround(16000 * sy);
  EXPECT_TRUE(near(lines[3].Points[0], lx - k * sx * lre1->GetY(), ly - k * sy * (lre1->GetX() + 3500)));

  // Without arches both jaws move to 170 mm and no arch is drawn.
  TRecordingCanvas noArches;
  TJawsInset(f.Printer).PrintJaws(noArches, enlargement, false);
  lines = Lines(noArches);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(near(lines[0].Points[0], std::lround(17000 * sx), std::lround(9500 * sy)));
  EXPECT_TRUE(near(lines[1].Points[0], std::lround(17000 * sx), std::lround(11500 * sy)));

  // An arch whose "re1" is not valid is not drawn; its stage's jaws still are.
  f.Patient->GetStageByNo(1)->UpperArch()->DeletePoint("re1");
  TRecordingCanvas noUpperArch;
  TJawsInset(f.Printer).PrintJaws(noUpperArch, enlargement, true);
  EXPECT_EQ(Lines(noUpperArch).size(), 3u);

  // A hidden first stage is no reference: stage 2's incisor lies on the anchor.
  f.ShowOnly("23", "");
  TRecordingCanvas later;
  TJawsInset(f.Printer).PrintJaws(later, enlargement, true);
  lines = Lines(later);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(near(lines[0].Points[0], std::lround(23000 * sx), std::lround(3500 * sy)));
  EXPECT_EQ(lines[0].Pen, TColor(f.Printer.Environment->GetColor("Stage.Colors.TP")));

  // Nothing visible, nothing drawn.
  f.ShowOnly("", "");
  TRecordingCanvas empty;
  TJawsInset(f.Printer).PrintJaws(empty, enlargement, true);
  EXPECT_TRUE(empty.Calls.empty());
  f.Printer.EndPrinting();
}

// ---------------------------------------------------------------- portrait sheet and summary

TEST(LateralPortrait, SummaryGridRowsAndBlankCells) {
  TPrinterFixture f;
  f.Printer.BeginPrintingPortrait("Summary", false);
  const IXMLVariables dv = f.Patient->GetStageByNo(1)->Lateral()->GetVariables();
  dv->DeleteVariable("ns-sn-pgs");  // row 3 of the first column stays blank
  f.Printer.Designation = "Definition";
  TLateralPortraitSheet(f.Printer).PrintLateralMorphologicalSummary(dv, f.LateralDefs(), 100, 1000, 2000, 500, 1, 800, 20, true);
  const auto labelAt = [&](const std::string& id) -> TCanvasPoint {
    const TCall* c = f.FindText(id);
    return c ? TCanvasPoint{c->Points[0].X, c->Points[0].Y - 10} : TCanvasPoint{-1, -1};
  };
  const struct {
    const char* Id;
    int X, Y;
  } cells[] = {{"n-s-ar", 1000, 500},  {"n-s-ba", 1000, 520},   {"NSL/OPT", 1000, 540}, {"s-n-ss", 1000, 580},
               {"ss-n-pg", 1000, 620}, {"MMBL/OLf", 1000, 680}, {"NL/ML", 1000, 720},   {"NSL/ML", 1000, 760}};
  for (const auto& c : cells) {
    if (dv->GetVariable(c.Id)) {
      EXPECT_EQ(labelAt(c.Id), (TCanvasPoint{c.X + 8, c.Y})) << c.Id;
    }
  }
  EXPECT_EQ(f.FindText("ns-sn-pgs"), nullptr);
  f.Printer.EndPrinting();
}

TEST(LateralPortrait, OneStageWithAgesAndSummary) {
  TPrinterFixture f;
  f.ShowOnly("1", "");
  const IXMLCDS cds = f.Patient->GetStageByNo(1)->CDS();
  cds->ChronologicalAge()->SetText("11:2");
  cds->DentalAge()->SetText("10:8");
  cds->SkeletalAge()->SetText("");
  ASSERT_TRUE(TLateralPortraitSheet(f.Printer).PrintLateralPortrait(10, f.LateralDefs(), false).Printed);
  EXPECT_EQ(f.Device.Jobs.back()->Orientation, EPageOrientation::Portrait);
  const auto at = [&](const std::string& text) -> TCanvasPoint {
    const TCall* c = f.FindText(text);
    return c ? c->Points[0] : TCanvasPoint{-1, -1};
  };
  EXPECT_EQ(at("SP-0001 - Ida Sample"), (TCanvasPoint{f.X(0.16), f.RowY(1)}));
  EXPECT_EQ(at("Enlargement: 10%"), (TCanvasPoint{f.X(0.16), f.RowY(3)}));
  EXPECT_EQ(at("Stage 1 (MA)"), (TCanvasPoint{f.X(0.33), f.RowY(3)}));
  EXPECT_EQ(at("- 10-03-2021"), (TCanvasPoint{f.X(0.45), f.RowY(3)}));
  EXPECT_EQ(at("ChronologicalAge"), (TCanvasPoint{f.X(0.53), f.RowY(4)}));
  EXPECT_EQ(at("10:8"), (TCanvasPoint{f.X(0.65), f.RowY(5)}));
  EXPECT_EQ(f.FindText("SkeletalAge"), nullptr);
  EXPECT_EQ(at("Morphological Summary"), (TCanvasPoint{f.X(0.102), f.RowY(34)}));
  const IXMLVariableDef def = f.LateralDefs()->GetVariableDef("n-s-ar");
  EXPECT_EQ(at(def->GetName()), (TCanvasPoint{f.X(0.4) + f.Device.Metrics().Width / 4 / 100,
                                              int(std::floor(0.7 * f.Device.Metrics().Height)) + 10}));
}

TEST(LateralPortrait, FullHeadSheetOfTwoStagesAndOneSimulation) {
  TPrinterFixture f;
  f.ShowOnly("12", "1");
  ASSERT_TRUE(TLateralPortraitSheet(f.Printer).PrintLateralPortrait(10, f.LateralDefs(), true).Printed);
  EXPECT_EQ(f.FindText("Stage 1 (MA)")->Points[0].Y, f.RowY(3));
  EXPECT_EQ(f.FindText("Stage 2 (TP)")->Points[0].Y, f.RowY(4));
  EXPECT_EQ(f.FindText("Sim 1 (Growth)")->Points[0].Y, f.RowY(5));
  EXPECT_EQ(f.FindText("Morphological Summary"), nullptr);
  EXPECT_EQ(f.FindText("ChronologicalAge"), nullptr);
  EXPECT_EQ(f.FindText("Period")->Points[0], (TCanvasPoint{f.X(0.6), f.RowY(3)}));
  EXPECT_EQ(f.FindText("Description"), nullptr);

  // A simulation whose Reference1 is "None" keeps its legend line and parameters, without a date.
  f.Patient->GetSimulationByNo(1)->Reference1Node()->SetText("None");
  ASSERT_TRUE(TLateralPortraitSheet(f.Printer).PrintLateralPortrait(10, f.LateralDefs(), true).Printed);
  EXPECT_NE(f.FindText("Sim 1 (Growth)"), nullptr);
  EXPECT_NE(f.FindText("Period"), nullptr);
  int dates = 0;
  for (const std::string& t : f.Texts()) dates += t.rfind("- ", 0) == 0;
  EXPECT_EQ(dates, 2);
}

TEST(LateralPortrait, PdfsReadBackAsTheReport) {
  TPrinterFixture f;
  f.ShowOnly("1", "");
  ASSERT_TRUE(PrintPdf(f, "lateral-portrait", [&] { return TLateralPortraitSheet(f.Printer).PrintLateralPortrait(10, f.LateralDefs(), false); }));
  f.ShowOnly("123", "12");
  ASSERT_TRUE(PrintPdf(f, "lateral-full-head", [&] { return TLateralPortraitSheet(f.Printer).PrintLateralPortrait(10, f.LateralDefs(), true); }));
  const std::string info = Output("pdfinfo lateral-portrait.pdf");
  if (info.empty()) GTEST_SKIP() << "poppler-utils are not available";
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  const std::string text = Output("pdftotext -layout lateral-portrait.pdf -");
  EXPECT_TRUE(InOrder(text, {"SP-0001 - Ida Sample", "Enlargement: 10%", "Morphological Summary"})) << text;
  const std::string head = Output("pdftotext -layout lateral-full-head.pdf -");
  EXPECT_TRUE(InOrder(head, {"Stage 1 (MA)", "Stage 2 (TP)", "Stage 3 (TA)", "Sim 1 (Growth)", "Sim 2 (Ortho)"}))
      << head;
  EXPECT_EQ(std::system("pdftoppm -png -r 150 -singlefile lateral-portrait.pdf lateral-portrait"), 0);
  EXPECT_EQ(std::system("pdftoppm -png -r 150 -singlefile lateral-full-head.pdf lateral-full-head"), 0);
}

}  // namespace
