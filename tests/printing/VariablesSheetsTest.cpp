// Checks the variables table (cells, deviation colours from the unrounded deviation, captions
// and ages, hidden definitions, grid line counts, rows and columns continued on further pages,
// estimated norms marked and footnoted),
// the structured variables sheet (header lines, ages, pages of interleaved grids) and the
// coordinates sheet (signs and millimetres, landmarks at 0 listed, invalid ones left out, the
// simulation columns, the articulator's missing sheet, landmarks continued on a further page),
// all on the recording device, and the three sheets of the sample printed to PDFs in the build
// tree (variables-lateral.pdf, structured-variables.pdf, coordinates-lateral.pdf, each with
// its pages as -N.png).

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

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

constexpr TColor kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 128, 0), kBlack = RGBColor(0, 0, 0),
                 kGrey = RGBColor(128, 128, 128);

// The text calls of every page of the last job, page by page.
std::vector<std::vector<const TCall*>> PageTexts(const TPrinterFixture& f) {
  std::vector<std::vector<const TCall*>> pages;
  const auto& job = *f.Device.Jobs.back();
  for (int p = 0; p < job.PageCount(); ++p) {
    pages.emplace_back();
    for (const TCall& c : job.Page(p).Calls)
      if (c.Op == EOp::TextOut) pages.back().push_back(&c);
  }
  return pages;
}

const TCall* Find(const std::vector<const TCall*>& calls, const std::string& text) {
  for (const TCall* c : calls)
    if (c->Text == text) return c;
  return nullptr;
}

// The footer (the name beside the logo, the page number) stands below the content.
bool Footer(const TCall* c) { return c->Text == "Dr. Hansen, Orthodontics" || c->Text.rfind("Page ", 0) == 0; }

int Count(const std::vector<const TCall*>& calls, const std::string& text) {
  int n = 0;
  for (const TCall* c : calls) n += c->Text == text;
  return n;
}

// Restores a definition's "Visible" attribute of the shared definitions when the test ends.
struct THiddenDefinition {
  IXMLVariableDef Def;
  explicit THiddenDefinition(const IXMLVariableDef& D) : Def(D) { Def->SetAttribute("Visible", "False"); }
  ~THiddenDefinition() { Def->RemoveAttribute("Visible"); }
};

// Removes the estimated-norm marks of the shared definitions until the test ends.
struct TUnmarkedNorms {
  std::vector<std::pair<IXMLVariableDef, std::string>> Removed;
  explicit TUnmarkedNorms(const IXMLVariableDefs& Defs) {
    for (IXMLVariableDefGroup g = Defs->GetFirst(); g; g = Defs->GetNext(g))
      for (IXMLVariableDef d = g->GetFirst(); d; d = g->GetNext(d))
        if (const IXMLNode mark = d->FindChild("EstimatedNorm")) {
          Removed.emplace_back(d, mark->Text());
          d->RemoveChild(mark);
        }
  }
  ~TUnmarkedNorms() {
    for (const auto& [d, text] : Removed) d->AddChild("EstimatedNorm")->SetText(text);
  }
};

// The table's layout on the recording device (A4 at 300 dpi).
struct TTableLayout {
  int F, R, T, X0, P;
  explicit TTableLayout(const TPrinterFixture& f) {
    const TPageMetrics m = f.Device.Metrics();
    F = int(std::lround(m.Width / 6.0));
    R = int(std::lround(m.Height / 55.0)) - 15;
    T = 2 * R;
    X0 = int(std::lround(F * 0.4));
    P = int(std::lround((R - 8 * 12 / 10) / 2.0));
  }
  int Column(int j) const { return X0 + j * F - 1; }
  int RowTop(int r) const { return T + r * R; }
};

// The sheet printed to a PDF of the build tree and its pages turned into PNGs; the PDF's text.
std::string PrintPdfPages(TPrinterFixture& f, const std::string& stem, const std::function<TSheetResult()>& sheet) {
  if (!PrintPdf(f, stem, sheet, 300)) return {};
  PdfPages(stem);
  return Output("pdftotext -layout " + stem + ".pdf -");
}

// ---------------------------------------------------------------- variables table

TEST(VariablesTable, CellsFormatAndColourTheirNumbers) {
  TPrinterFixture f;
  f.ShowOnly("1", "");
  f.Printer.Designation = "Definition";
  const TTableLayout t(f);
  struct TCase {
    const char *Value, *Mean, *Deviation;
    std::vector<std::string> Texts;
    TColor DeviationColour;
  };
  // The colour follows the unrounded deviation: -0.46 is written -0.5 but stays black.
  const TCase cases[] = {
      {"124.04", "123.7", "-0.46", {"124.0", "123.7", "-0.5"}, kBlack},
      {"1.25", "2", "-0.5", {"1.2", "2.0", "-0.5"}, kRed},
      {"1.35", "2", "0.5", {"1.4", "2.0", "0.5"}, kGreen},
      {"-3", "2", "0.49", {"-3.0", "2.0", "0.5"}, kBlack},
      {"7", "", "1", {"7.0"}, kBlack},
      {"", "2", "1", {}, kBlack},
  };
  // Numbers are written with a point whatever the locale.
  TGermanLocale german;
  for (const TCase& c : cases) {
    const IXMLVariable v = f.Patient->GetStageByNo(1)->Lateral()->GetVariables()->GetVariable("n-s-ar");
    ASSERT_NE(v, nullptr);
    v->SetVarValue(c.Value);
    v->SetMean(c.Mean);
    v->SetDeviation(c.Deviation);
    const TSheetResult r = TVariablesSheet(f.Printer).PrintVariables("Lateral", f.LateralDefs());
    ASSERT_TRUE(r.Printed) << r.Message;
    const auto calls = PageTexts(f)[0];
    const TCall* label = Find(calls, "n-s-ar");
    ASSERT_NE(label, nullptr);
    std::vector<const TCall*> cell;
    for (const TCall* call : calls)
      if (call->Points[0].Y == label->Points[0].Y && call->Points[0].X >= t.Column(1)) cell.push_back(call);
    ASSERT_EQ(cell.size(), c.Texts.size()) << c.Value;
    const double ends[] = {0.25, 0.6, 0.9};
    for (std::size_t i = 0; i < cell.size(); ++i) {
      EXPECT_EQ(cell[i]->Text, c.Texts[i]);
      const int width = int(c.Texts[i].size()) * 8 * 6 / 10;
      EXPECT_EQ(cell[i]->Points[0].X + width, t.Column(1) + int(std::floor(t.F * ends[i]))) << c.Texts[i];
      EXPECT_EQ(cell[i]->Points[0].Y, label->Points[0].Y);
    }
    if (cell.size() > 1) {
      EXPECT_EQ(cell[1]->FontColor, kGrey);
    }
    if (cell.size() == 3) {
      EXPECT_EQ(cell[2]->FontColor, c.DeviationColour) << c.Deviation;
    }
  }
}

TEST(VariablesTable, RowsCaptionsGridAndContinuationPages) {
  TPrinterFixture f;
  const TTableLayout t(f);
  const IXMLVariableDefs defs = f.LateralDefs();
  IXMLVariableDef hidden = defs->GetVariableDef("s-n");
  ASSERT_NE(hidden, nullptr);
  const THiddenDefinition hide(hidden);
  std::vector<std::string> ids;
  std::set<std::string> groups;
  for (IXMLVariableDefGroup g = defs->GetFirst(); g; g = defs->GetNext(g)) {
    groups.insert(g->Attribute("Id"));
    for (IXMLVariableDef d = g->GetFirst(); d; d = g->GetNext(d))
      if (d->Attribute("Visible") != "False") ids.push_back(d->Attribute("Id"));
  }
  f.Printer.Designation = "Definition";
  // One simulation without a reference stage.
  f.Patient->GetSimulationByNo(2)->Reference1Node()->SetText("None");
  const TSheetResult r = TVariablesSheet(f.Printer).PrintVariables("Lateral", defs);
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_EQ(r.RowsLeftOut, 0);
  const auto& job = *f.Device.Jobs.back();
  EXPECT_EQ(job.Title, "Quarn4 - Lateral - Variables");
  EXPECT_EQ(job.Orientation, EPageOrientation::Portrait);

  // Six data columns: two groups of columns, each over the same row pages; every visible
  // definition once per column group, the hidden one nowhere.
  const auto pages = PageTexts(f);
  ASSERT_GE(pages.size(), 2u);
  ASSERT_EQ(pages.size() % 2, 0u);
  const std::size_t rowPages = pages.size() / 2;
  std::map<std::string, int> seen;
  for (const auto& page : pages)
    for (const TCall* c : page)
      if (c->Points[0].X == t.X0 + t.P && c->FontColor == kBlack) ++seen[c->Text];
  for (const std::string& id : ids) EXPECT_EQ(seen[id], 2) << id;
  EXPECT_EQ(seen.count("s-n"), 0u);

  const int bottom = f.Printer.PercentToY(100) - f.Printer.MMToY(10);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const auto& page = pages[p];
    const TRecordingCanvas& canvas = job.Page(int(p));
    // Heading, page number and caption on every page.
    EXPECT_NE(Find(page, "SP-0001 - Ida Sample    (Lateral)"), nullptr);
    EXPECT_NE(Find(page, "Page " + std::to_string(p + 1) + " of " + std::to_string(pages.size())), nullptr);
    EXPECT_NE(Find(page, "Scandinavian"), nullptr);
    EXPECT_NE(Find(page, "Chron-Dent-Skel ages"), nullptr);
    // A page that starts inside a group repeats its heading: every page's first label row is one.
    int rows = 0;
    for (const TCall* c : page)
      if (c->Points[0].X == t.X0 + t.P) ++rows;
    const TCall* firstRow = nullptr;
    for (const TCall* c : page)
      if (c->Points[0].X == t.X0 + t.P && (!firstRow || c->Points[0].Y < firstRow->Points[0].Y)) firstRow = c;
    ASSERT_NE(firstRow, nullptr);
    EXPECT_EQ(firstRow->Points[0].Y, t.RowTop(2) + t.P);
    EXPECT_EQ(groups.count(firstRow->Text), 1u) << firstRow->Text;
    EXPECT_EQ(Count(page, "Value"), Count(page, "Mean"));
    // Grid: rows + 3 horizontal lines, columns + 2 vertical ones, all above the logo.
    const int columns = p < rowPages ? 4 : 2;
    int black = 0;
    for (const TCall& c : canvas.Calls)
      if (c.Op == EOp::LineTo && c.Pen == kBlack) {
        ++black;
        EXPECT_LE(c.Points[0].Y, bottom);
      }
    EXPECT_EQ(black, (rows + 3) + (columns + 2)) << "page " << p + 1;
    for (const TCall* c : page) {
      if (Footer(c)) continue;
      EXPECT_LE(c->Points[0].Y + 9, bottom) << c->Text;
    }
  }
  // The heading rows of the first page hold "Value", "Mean" and "Dev" in every data column.
  EXPECT_EQ(Count(pages[0], "Dev") % 4, 0);

  // Captions: stages with type and date, simulations with their code and expected date.
  const auto stageDate = [&](int no) { return f.Patient->GetStageByNo(no)->Date()->Date(); };
  const auto period = [&](int no) {
    return f.Patient->GetSimulationByNo(no)->GeneralData()->GetPeriod() * 365.25 / 12;
  };
  EXPECT_NE(Find(pages[0], "Stage 1 MA 10-03-2021"), nullptr);
  EXPECT_NE(Find(pages[0], "Stage 3 TA 19-04-2023"), nullptr);
  EXPECT_NE(Find(pages[0], "Sim1 VG " + DateToStr(stageDate(1) + period(1), f.Printer.DateFormat)), nullptr);
  EXPECT_NE(Find(pages[rowPages], "Sim2 VT"), nullptr);
  EXPECT_NE(Find(pages[rowPages], "Sim3 VS " + DateToStr(stageDate(3) + period(3), f.Printer.DateFormat)), nullptr);
  // Stage columns carry the three ages on the ages row; simulation columns none.
  const int agesY = t.RowTop(1) + t.P;
  const std::string chrono = f.Patient->GetStageByNo(1)->CDS()->ChronologicalAge()->Text();
  ASSERT_FALSE(chrono.empty());
  const TCall* age = nullptr;
  for (const TCall* c : pages[0])
    if (c->Points[0].Y == agesY && c->Text == chrono) age = c;
  ASSERT_NE(age, nullptr);
  EXPECT_EQ(age->Points[0].X + int(chrono.size()) * 8 * 6 / 10, t.Column(1) + int(std::floor(t.F * 0.3)));
  for (const TCall* c : pages[0])
    if (c->Points[0].Y == agesY) {
      EXPECT_LT(c->Points[0].X, t.Column(4)) << c->Text;  // column 4 is Sim 1
    }
  for (const TCall* c : pages[rowPages])
    if (c->Points[0].Y == agesY) {
      EXPECT_EQ(c->Text, "Chron-Dent-Skel ages");
    }

  // With "Name" the labels are the definitions' names; units stand in grey either way.
  f.Printer.Designation = "Name";
  f.ShowOnly("1", "");
  ASSERT_TRUE(TVariablesSheet(f.Printer).PrintVariables("Lateral", defs).Printed);
  const auto named = PageTexts(f);
  const IXMLVariableDef nsar = defs->GetVariableDef("n-s-ar");
  EXPECT_NE(Find(named[0], nsar->GetName()), nullptr);
  EXPECT_EQ(Find(named[0], "n-s-ar"), nullptr);
  const TCall* unit = Find(named[0], nsar->ChildText("Unit"));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->FontColor, kGrey);
  EXPECT_EQ(unit->Points[0].X, 3 * t.X0 + t.P);
}

// Estimated norms: their means carry a mark right of the number, a footnote under the table of
// each page that shows one explains it, and a definition set without the marks prints neither.
TEST(VariablesTable, EstimatedNormsAreMarkedAndFootnoted) {
  TPrinterFixture f;
  f.ShowOnly("13", "1");
  f.Printer.Designation = "Definition";
  const TTableLayout t(f);
  const IXMLVariableDefs defs = f.LateralDefs();
  const std::string note = "* Estimated norm, not from a published table (see the Cephalometric Guide): read its "
                           "mean and deviation as a guide.";
  const int bottom = f.Printer.PercentToY(100) - f.Printer.MMToY(10);
  // The mark of each cell of a row: the "*" calls at the mean's end on the row's line.
  const auto marks = [&](const std::vector<const TCall*>& page, const TCall* label) {
    int n = 0;
    for (int a = 1; a <= 3; ++a)
      for (const TCall* c : page)
        n += c->Text == "*" && c->Points[0].Y == label->Points[0].Y &&
             c->Points[0].X == t.Column(a) + int(std::floor(t.F * 0.6)) + 1;
    return n;
  };
  // Marked definitions: their whole norm, the child means only, the girls' and adult means only.
  struct TCase {
    const char* Id;
    bool Estimated;
  };
  const TCase cases[] = {{"s-ar", true}, {"ML/RLar", true}, {"s-ba", true}, {"n-s-ar", false}, {"s-n", false}};
  const auto check = [&](bool withMarks) {
    const TSheetResult r = TVariablesSheet(f.Printer).PrintVariables("Lateral", defs);
    ASSERT_TRUE(r.Printed) << r.Message;
    const auto pages = PageTexts(f);
    std::map<std::string, int> found;
    for (const auto& page : pages) {
      bool markedRow = false;
      int lowestRow = 0;
      for (const TCall* c : page)
        if (c->Points[0].X == t.X0 + t.P) {
          lowestRow = std::max(lowestRow, c->Points[0].Y);
          const IXMLVariableDef d = defs->GetVariableDef(c->Text);
          if (d && !d->EstimatedNorm().empty()) markedRow = true;
        }
      for (const TCase& c : cases)
        if (const TCall* label = Find(page, c.Id)) found[c.Id] += marks(page, label);
      const TCall* footnote = Find(page, note);
      EXPECT_EQ(footnote != nullptr, markedRow && withMarks);
      if (footnote) {
        // Below the last row of the table, on the table's left edge, above the logo.
        EXPECT_EQ(footnote->Points[0].X, t.X0);
        EXPECT_GT(footnote->Points[0].Y, lowestRow + t.R / 2);
        EXPECT_LE(footnote->Points[0].Y + 9, bottom);
      }
    }
    // Three data columns, each with a mean.
    for (const TCase& c : cases) EXPECT_EQ(found[c.Id], withMarks && c.Estimated ? 3 : 0) << c.Id;
  };
  check(true);

  // The same set without its marks, as a definition set written before them reads.
  {
    const TUnmarkedNorms unmarked(defs);
    ASSERT_FALSE(unmarked.Removed.empty());
    check(false);
  }
  ASSERT_FALSE(defs->GetVariableDef("s-ar")->EstimatedNorm().empty());
}

// ---------------------------------------------------------------- structured variables

TEST(StructuredVariables, HeaderLinesAgesAndPagesOfGrids) {
  TPrinterFixture f;
  f.Printer.Designation = "Definition";
  // Stage 1's skeletal age "Adult": left out of its own line, named on its simulations' lines.
  f.Patient->GetStageByNo(1)->CDS()->SkeletalAge()->SetText("Adult");
  const TSheetResult r = TVariablesSheet(f.Printer).PrintStructuredVariables("Lateral", f.LateralDefs());
  ASSERT_TRUE(r.Printed) << r.Message;
  EXPECT_EQ(f.Device.Jobs.back()->Title, "Quarn4 - StructuredVariables");
  const auto pages = PageTexts(f);
  // Three interleaved grids fit a page: stage 1 with its two simulations, then stages 2 and 3
  // with simulation 3.
  ASSERT_EQ(pages.size(), 2u);
  const auto at = [&](int page, const std::string& text) -> TCanvasPoint {
    const TCall* c = Find(pages[page], text);
    return c ? c->Points[0] : TCanvasPoint{-1, -1};
  };
  EXPECT_EQ(at(0, "Stage 1 (MA)"), (TCanvasPoint{f.X(0.07), f.RowY(3)}));
  EXPECT_EQ(at(0, "- 10-03-2021"), (TCanvasPoint{f.X(0.22), f.RowY(3)}));
  EXPECT_EQ(at(0, "Sim 1 (Growth)"), (TCanvasPoint{f.X(0.09), f.RowY(4)}));
  EXPECT_EQ(at(0, "Sim 2 (Ortho)"), (TCanvasPoint{f.X(0.09), f.RowY(5)}));
  EXPECT_EQ(at(1, "Stage 2 (TP)"), (TCanvasPoint{f.X(0.07), f.RowY(3)}));
  EXPECT_EQ(at(1, "Stage 3 (TA)"), (TCanvasPoint{f.X(0.07), f.RowY(4)}));
  EXPECT_EQ(at(1, "Sim 3 (Surgical)"), (TCanvasPoint{f.X(0.09), f.RowY(5)}));
  EXPECT_NE(Find(pages[1], "Page 2 of 2"), nullptr);
  EXPECT_EQ(Find(pages[0], "Stage 1 (MA)")->FontColor, TColor(f.Printer.Environment->GetColor("Stage.Colors.MA")));

  // Stage ages as stored; a simulation's ages are its reference stage's advanced by its period.
  const IXMLCDS cds1 = f.Patient->GetStageByNo(1)->CDS();
  EXPECT_EQ(at(0, "ChroAge").Y, f.RowY(3));
  EXPECT_EQ(at(0, cds1->ChronologicalAge()->Text()), (TCanvasPoint{f.X(0.37), f.RowY(3)}));
  const double period = f.Patient->GetSimulationByNo(1)->GeneralData()->GetPeriod() * 365.25 / 12;
  const std::string advanced = TXMLAge::FindPeriod(cds1->ChronologicalAge()->Age() + period);
  EXPECT_EQ(at(0, advanced), (TCanvasPoint{f.X(0.37), f.RowY(4)}));
  int adults = 0;
  for (const TCall* c : pages[0]) {
    if (c->Text == "SkelAge") {
      EXPECT_NE(c->Points[0].Y, f.RowY(3));
    }
    if (c->Text == "Adult") {
      ++adults;
      EXPECT_EQ(c->Points[0].X, f.X(0.57));
    }
  }
  EXPECT_EQ(adults, 2);

  // Only the first grid of a page is labelled; every cell lies above the logo.
  const int bottom = f.Printer.PercentToY(100) - f.Printer.MMToY(10);
  for (const auto& page : pages) {
    EXPECT_EQ(Count(page, "tu-ad1"), 1);
    for (const TCall* c : page) {
      if (Footer(c)) continue;
      EXPECT_LE(c->Points[0].Y + 9, bottom) << c->Text;
    }
  }
}

// ---------------------------------------------------------------- coordinates

TEST(CoordinatesSheet, MillimetresSignsAndTheLandmarksListed) {
  TPrinterFixture f;
  f.ShowOnly("1", "");
  const IXMLPoints points = f.Patient->GetStageByNo(1)->Lateral()->Points();
  std::vector<IXMLPoint> all;
  for (IXMLNode n = points->FirstChild(); n; n = n->NextSibling())
    if (IXMLPoint p = n->TryAs<TXMLPoint>()) all.push_back(p);
  ASSERT_GE(all.size(), 4u);
  all[0]->SetXY(1520, -830);
  all[1]->SetXY(0, 2500);   // 0 is a coordinate: listed
  all[2]->SetXY(-1234, 0);  // listed
  all[3]->Clear();          // no coordinates: left out
  const std::string cleared = all[3]->GetId();
  int valid = 0;
  for (const IXMLPoint& p : all) valid += p->IsValid2D();

  ASSERT_TRUE(TCoordinatesSheet(f.Printer).PrintCephalometricCoordinates("Lateral").Printed);
  EXPECT_EQ(f.Device.Jobs.back()->Title, "Quarn4 - Cephalometric Coordinates - Lateral");
  const auto pages = PageTexts(f);
  const int H = f.Device.Metrics().Height;
  const auto rowY = [&](int row) { return int(std::floor((row * 0.012 - 0.01) * H)); };
  const auto& first = pages[0];
  EXPECT_EQ(Find(first, "SP-0001 - Ida Sample")->Points[0], (TCanvasPoint{f.X(0.05), f.RowY(1)}));
  EXPECT_EQ(Find(first, "Stage 1 (MA)")->Points[0], (TCanvasPoint{f.X(0.1), rowY(4)}));
  EXPECT_EQ(Find(first, "- 10-03-2021")->Points[0], (TCanvasPoint{f.X(0.19), rowY(4)}));
  EXPECT_EQ(Find(first, "Point:              x:          y:")->Points[0], (TCanvasPoint{f.X(0.1), rowY(5)}));
  // (1520, -830) hundredths of a millimetre print as -15.2 and 8.3, right-aligned at 0.2 and 0.25.
  const TCall* id = Find(first, all[0]->GetId());
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->Points[0], (TCanvasPoint{f.X(0.1), rowY(6)}));
  const TCall* x = Find(first, "-15.2");
  const TCall* y = Find(first, "8.3");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(x->Points[0].X + 5 * 8 * 6 / 10, f.X(0.2));
  EXPECT_EQ(y->Points[0].X + 3 * 8 * 6 / 10, f.X(0.25));
  EXPECT_EQ(x->Points[0].Y, rowY(6));
  EXPECT_EQ(Find(first, all[1]->GetId())->Points[0].Y, rowY(7));
  EXPECT_NE(Find(first, "-25.0"), nullptr);
  EXPECT_NE(Find(first, "12.3"), nullptr);
  // A zero reads 0.0, never -0.0.
  const TCall* zero = nullptr;
  for (const TCall* c : first)
    if (c->Points[0].Y == rowY(7) && c->Text == "0.0") zero = c;
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->Points[0].X + 3 * 8 * 6 / 10, f.X(0.2));
  EXPECT_EQ(Find(first, "-0.0"), nullptr);

  // Every valid landmark once, over as many pages as it takes; the cleared one nowhere.
  int listed = 0;
  for (const auto& page : pages)
    for (const TCall* c : page)
      if (c->Points[0].X == f.X(0.1) && c->Points[0].Y >= rowY(6)) {
        ++listed;
        EXPECT_NE(c->Text, cleared);
      }
  EXPECT_EQ(listed, valid);
  const int bottom = f.Printer.PercentToY(100) - f.Printer.MMToY(10);
  for (const auto& page : pages)
    for (const TCall* c : page) {
      if (Footer(c)) continue;
      EXPECT_LE(c->Points[0].Y + 9, bottom) << c->Text;
    }
  // 76 landmark rows fit above the logo (rows 6 to 81).
  ASSERT_EQ(pages.size(), valid > 76 ? 2u : 1u);
  if (pages.size() > 1) {
    EXPECT_NE(Find(pages[1], "Stage 1 (MA)"), nullptr);
    EXPECT_NE(Find(pages[1], "Page 2 of " + std::to_string(pages.size())), nullptr);
  }

  // The articulator analysis has no sheet: no job, and a message that says why.
  const std::size_t jobs = f.Device.Jobs.size();
  const TSheetResult articulator = TCoordinatesSheet(f.Printer).PrintCephalometricCoordinates("Articulator");
  EXPECT_FALSE(articulator.Printed);
  EXPECT_NE(articulator.Message.find("no cephalometric coordinates sheet"), std::string::npos) << articulator.Message;
  EXPECT_EQ(f.Device.Jobs.size(), jobs);
}

TEST(CoordinatesSheet, SimulationColumns) {
  // Stage 1 with simulations 1 and 2: only simulation 1 is listed, simulation 2 keeps an empty
  // column before stage 2; simulation 3 of stage 3 is not listed, and its column at the end
  // is dropped.
  TPrinterFixture f;
  ASSERT_TRUE(TCoordinatesSheet(f.Printer).PrintCephalometricCoordinates("Lateral").Printed);
  auto page = PageTexts(f)[0];
  const int H = f.Device.Metrics().Height;
  const int row4 = int(std::floor((4 * 0.012 - 0.01) * H));
  EXPECT_EQ(Find(page, "Stage 1 (MA)")->Points[0], (TCanvasPoint{f.X(0.1), row4}));
  EXPECT_EQ(Find(page, "Sim 1 (Growth)")->Points[0], (TCanvasPoint{f.X(0.28), row4}));
  EXPECT_EQ(Find(page, "Sim 1 (Growth)")->FontColor,
            TColor(f.Printer.Environment->GetColor("Simulation.Colors.Growth")));
  EXPECT_EQ(Find(page, "Sim 2 (Ortho)"), nullptr);
  EXPECT_EQ(Find(page, "Stage 2 (TP)")->Points[0], (TCanvasPoint{f.X(0.18 * 3 + 0.1), row4}));
  EXPECT_EQ(Find(page, "Stage 3 (TA)")->Points[0], (TCanvasPoint{f.X(0.18 * 4 + 0.1), row4}));
  EXPECT_EQ(Find(page, "Sim 3 (Surgical)"), nullptr);
  EXPECT_EQ(Count(page, "Point:              x:          y:"), 4);
  // The simulated landmarks are the calculated points of the simulation for the stage's Ids.
  const IXMLPointData simulated = f.Patient->GetSimulationByNo(1)->Lateral();
  const IXMLPoint n = simulated->GetCalculatedPoint("n");
  ASSERT_NE(n, nullptr);
  int ns = 0;
  for (const TCall* c : page) ns += c->Text == "n" && c->Points[0].X == f.X(0.28);
  EXPECT_EQ(ns, 1);

  // A visible simulation of a hidden stage follows the stage columns, dated from that stage.
  f.ShowOnly("2", "1");
  ASSERT_TRUE(TCoordinatesSheet(f.Printer).PrintCephalometricCoordinates("Lateral").Printed);
  page = PageTexts(f)[0];
  EXPECT_EQ(Find(page, "Stage 2 (TP)")->Points[0].X, f.X(0.1));
  EXPECT_EQ(Find(page, "Sim 1 (Growth)")->Points[0].X, f.X(0.28));
  const double date = f.Patient->GetStageByNo(1)->Date()->Date() +
                      f.Patient->GetSimulationByNo(1)->GeneralData()->GetPeriod() * 365.25 / 12;
  EXPECT_EQ(Find(page, "- " + DateToStr(date, f.Printer.DateFormat))->Points[0].X, f.X(0.37));
}

TEST(CoordinatesSheet, MoreThanFiveColumnsContinueOnFurtherPages) {
  // Nine stages: five columns on the first pages, the other four (and the listed simulation's)
  // on the next ones, each page with its headings.
  TPrinterFixture f(GrownSampleText());
  ASSERT_TRUE(TCoordinatesSheet(f.Printer).PrintCephalometricCoordinates("Lateral").Printed);
  const auto pages = PageTexts(f);
  ASSERT_GE(pages.size(), 2u);
  std::map<std::string, int> headings;
  for (const auto& page : pages)
    for (const TCall* c : page)
      if (c->Text.rfind("Stage ", 0) == 0 || c->Text.rfind("Sim ", 0) == 0) ++headings[c->Text];
  for (int no = 1; no <= 9; ++no) {
    const IXMLStage s = f.Patient->GetStageByNo(no);
    EXPECT_GE(headings["Stage " + s->No() + " (" + s->StageType() + ")"], 1) << no;
  }
  EXPECT_GE(headings["Sim 1 (Growth)"], 1);
  for (const auto& page : pages)
    for (const TCall* c : page) {
      if (Footer(c)) continue;
      EXPECT_LT(c->Points[0].X, f.Device.Metrics().Width) << c->Text;
    }
}

// ---------------------------------------------------------------- the sample on paper

TEST(VariablesAndCoordinatesPdf, SampleSheetsReadBack) {
  TPrinterFixture f;
  const std::string table =
      PrintPdfPages(f, "variables-lateral", [&] { return TVariablesSheet(f.Printer).PrintVariables("Lateral", f.LateralDefs()); });
  if (table.empty()) GTEST_SKIP() << "poppler-utils are not available";
  EXPECT_NE(table.find("SP-0001 - Ida Sample"), std::string::npos) << table;
  EXPECT_NE(table.find("(Lateral)"), std::string::npos);
  EXPECT_NE(table.find("Stage 1 MA 10-03-2021"), std::string::npos) << table;
  EXPECT_NE(table.find("Page 1 of"), std::string::npos);
  EXPECT_NE(table.find("* Estimated norm, not from a published table"), std::string::npos) << table;
  const std::string structured = PrintPdfPages(
      f, "structured-variables", [&] { return TVariablesSheet(f.Printer).PrintStructuredVariables("Lateral", f.LateralDefs()); });
  EXPECT_NE(structured.find("Stage 1 (MA)"), std::string::npos) << structured;
  EXPECT_NE(structured.find("Sim 3 (Surgical)"), std::string::npos) << structured;
  const std::string coordinates =
      PrintPdfPages(f, "coordinates-lateral", [&] { return TCoordinatesSheet(f.Printer).PrintCephalometricCoordinates("Lateral"); });
  EXPECT_NE(coordinates.find("Stage 3 (TA)"), std::string::npos) << coordinates;
  EXPECT_NE(coordinates.find("Point:"), std::string::npos);
}

}  // namespace
