// The variables sheets: the ruled table of one analysis's measurements for every visible data
// set, and the structured sheet that stacks the lateral summary grids of the stages and their
// simulations.

#include <algorithm>
#include <cmath>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/Frames.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "model/VariableDefinition.h"
#include "printing/PrintColors.h"
#include "printing/LateralPortraitSheet.h"
#include "printing/VariablesSheets.h"

namespace {

using namespace print_colors;

// The table's type: 8 points fit the row height of about 4 mm.
constexpr int kTableFontSize = 8;
// Data columns beside the label column: X0 + 5 F stays inside the page width of 6 F.
constexpr int kColumnsPerPage = 4;
// Below a page whose table marks a mean as an estimated norm's.
constexpr const char* kEstimatedNormNote =
    "* Estimated norm, not from a published table (see the Cephalometric Guide): read its mean and deviation "
    "as a guide.";

// Rounds down, also for negative values, where RoundInt goes to the nearest and takes halves away
// from zero: 2.5 gives 2 here and 3 there. Swapping them shifts positions by a unit.
int FloorInt(double V) { return static_cast<int>(std::floor(V)); }
int RoundInt(double V) { return static_cast<int>(std::lround(V)); }

// A column of the table: a stage or a simulation and its analysis of the sheet's name.
struct TDataColumn {
  // Exactly one of Stage and Simulation is set, and the drawing code tells the two kinds apart by
  // testing Stage.
  IXMLStage Stage;
  IXMLSimulation Simulation;
  // Never null in a column made by DataColumns, which adds only data sets where the analysis was
  // found. PrintTable uses it without a test.
  IXMLPointData Analysis;
};

// Every visible stage, then every visible simulation, that has the analysis View.
std::vector<TDataColumn> DataColumns(const IXMLPatient& Patient, const std::string& View) {
  // The order matters beyond the look: PrintTable and PrintCaption each build this list and
  // address it with the same index, so both must see the same sequence or captions would stand
  // over the wrong values.
  std::vector<TDataColumn> columns;
  if (!Patient) return columns;
  if (IXMLStages stages = Patient->Stages())
    for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s))
      if (s->Visible())
        if (IXMLPointData a = s->GetAnalysis(View)) columns.push_back({s, nullptr, a});
  if (IXMLSimulations simulations = Patient->Simulations())
    for (IXMLSimulation s = simulations->GetFirst(); s; s = simulations->GetNext(s))
      if (s->Visible())
        if (IXMLPointData a = s->GetAnalysis(View)) columns.push_back({nullptr, s, a});
  return columns;
}

// A row of the label column: a group heading (Definition null) or a visible definition.
struct TTableRow {
  // Set for both kinds of row, so that a definition row opening a new page can supply the heading
  // to repeat.
  IXMLVariableDefGroup Group;
  IXMLVariableDef Definition;
};

// A definition row whose norm is an estimate: its means are marked and footnoted.
bool EstimatedNormRow(const TTableRow& Row) { return Row.Definition && !Row.Definition->EstimatedNorm().empty(); }

// Defs must not be null; PrintTable checks that before calling. Only the exact value "False" hides
// a definition, so a missing attribute leaves it visible. A group whose definitions are all hidden
// still contributes its heading.
std::vector<TTableRow> TableRows(const IXMLVariableDefs& Defs) {
  std::vector<TTableRow> rows;
  for (IXMLVariableDefGroup g = Defs->GetFirst(); g; g = Defs->GetNext(g)) {
    rows.push_back({g, nullptr});
    for (IXMLVariableDef d = g->GetFirst(); d; d = g->GetNext(d))
      if (d->Attribute("Visible") != "False") rows.push_back({g, d});
  }
  return rows;
}

// The simulation code of the caption: "VT" orthodontic, "VS" surgical, "VG" growth.
std::string SimulationCode(const std::string& Type) {
  // A type outside these three gives an empty code, and the caption then shows just the number.
  if (Type == "Ortho") return "VT";
  if (Type == "Surgical") return "VS";
  if (Type == "Growth") return "VG";
  return "";
}

// The period is held in months and returned in days, so 12 becomes 365.25. Without general data
// the result is 0 and the simulation carries its stage's date.
double SimulationPeriodDays(const IXMLSimulation& Simulation) {
  const IXMLGeneralDataFrame general = Simulation->GeneralData();
  return general ? general->GetPeriod() * 365.25 / 12 : 0;
}

// Accepts a null stage. The value -1 means no date and must be tested for before a period is
// added, because the sum would no longer be recognisable.
double StageDate(const IXMLStage& Stage) { return Stage && Stage->Date() ? Stage->Date()->Date() : -1; }

std::string AgeText(const IXMLAge& Age) { return Age ? Age->Text() : std::string(); }

}  // namespace

// ---------------------------------------------------------------- variables table

TSheetResult TVariablesSheet::PrintVariables(const std::string& View, const IXMLVariableDefs& Defs) {
  return Printer.RunSheet(View + " - Variables", EPageOrientation::Portrait, true, [&] { PrintTable(View, Defs); });
}

// Fills the first table row: field 0 names the analysis and fields 1 to Count hold the data
// columns starting at index First of the full list. The width and height must equal PrintTable's F
// and R for the caption to meet the grid.
void TVariablesSheet::PrintCaption(const std::string& View, int XOffset, int POffset, int PFieldWidth, int PFieldHeight,
                                 int First, int Count) {
  TPageCanvas* canvas = &Printer.Canvas();
  const std::vector<TDataColumn> columns = DataColumns(Printer.Patient, View);
  canvas->SetPenColor(kGrey);
  canvas->SetBrushStyle(EBrushStyle::Solid);
  canvas->SetBrushColor(kWhite);
  canvas->SetFontColor(kBlack);
  const int y = POffset + RoundInt((PFieldHeight - canvas->TextHeight("ABC")) / 2.0);
  // A caption too long for its field is shortened and centred on what is left of it.
  const auto centred = [&](const std::string& text, int column) {
    // The 4 units taken off leave about 2 on each side between the text and the field's edges.
    const std::string shown = Printer.FitText(text, PFieldWidth - 4);
    // Half the text width is taken from the middle of the field. In a field 800 wide, a text of
    // 500 in column 1 starts at 800 * 1.5 - 250 = 950, plus XOffset.
    canvas->TextOut(RoundInt(PFieldWidth * (column + 0.5) - canvas->TextWidth(shown) * 0.5) + XOffset, y, shown);
  };
  centred(Printer.Environment ? Printer.Environment->GetPropertyText("Variable.CephalometricAnalysis") : std::string(), 0);
  const int last = std::min<int>(int(columns.size()), First + Count);
  // Two counters run together: i walks the full list of data columns and a the fields of this
  // page. The second group of four starts with i = 4 but a = 1.
  for (int i = First, a = 1; i < last; ++i, ++a) {
    const TDataColumn& d = columns[i];
    std::string text;
    if (d.Stage) {
      text = "Stage " + d.Stage->No() + " " + d.Stage->StageType();
      const std::string date = Printer.FormatDate(StageDate(d.Stage));
      if (!date.empty()) text += " " + date;
    } else {
      text = "Sim" + d.Simulation->No() + " " + SimulationCode(d.Simulation->SimulationType());
      // A simulation has no date of its own, so it is dated from its reference stage plus the
      // period. Without that stage, or without its date, the caption ends after the code.
      if (const IXMLStage reference = Printer.StageOfSimulation(d.Simulation)) {
        const double date = StageDate(reference);
        if (date != -1) text += " " + Printer.FormatDate(date + SimulationPeriodDays(d.Simulation));
      }
    }
    centred(text, a);
    // Right edge of field a. It falls on the same position as the grid's vertical line a + 1,
    // which PrintTable draws later at X0 + (a + 1) * F - 1.
    const int x = PFieldWidth * (a + 1) + XOffset - 1;
    canvas->MoveTo(x, POffset);
    canvas->LineTo(x, POffset + PFieldHeight - 1);
  }
}

// Measures the page, cuts the table into pages and then draws them: each group of data columns
// runs through all row chunks before the next group starts. Every page is complete in itself, with
// heading, caption, labels, grid and number.
void TVariablesSheet::PrintTable(const std::string& View, const IXMLVariableDefs& Defs) {
  // Has to come before TableRows, which reads Defs without a test. An analysis without data sets
  // is no error and prints the labels alone.
  if (!Defs) throw EXMLError("The definition set has no definitions of the analysis \"" + View + "\"");
  TPageCanvas* canvas = &Printer.Canvas();
  // The font is chosen first because the row height R and the padding P are measured with it.
  Printer.SetFont("Arial", kTableFontSize, true);
  const int F = RoundInt(Printer.W / 6.0);
  // The row height of the layout, but never lower than the type on a coarse device.
  const int R = std::max(RoundInt(Printer.H / 55.0) - 15, canvas->TextHeight("ABC") + 4);
  const int T = 2 * R;
  // Left margin of the table, and also the measure inside the label column: names get up to 2 * X0
  // and units start at 3 * X0.
  const int X0 = RoundInt(F * 0.4);
  const int P = RoundInt((R - canvas->TextHeight("ABC")) / 2.0);

  const std::vector<TDataColumn> columns = DataColumns(Printer.Patient, View);
  const std::vector<TTableRow> rows = TableRows(Defs);
  const bool byId = Printer.Designation == "Definition";

  // Pages: groups of up to four data columns, each split into row chunks of what fits above the
  // logo. A chunk that begins inside a group repeats the group's heading; a heading never ends
  // a chunk.
  // A sheet with estimated norms keeps a row below the table for their footnote.
  const bool estimates = std::any_of(rows.begin(), rows.end(), EstimatedNormRow);
  // The 2 rows taken off are the caption and the ages. With a content bottom of 6000, T 210 and R
  // 105, 55 rows fit, leaving 53, or 52 with the footnote. The minimum of 2 leaves space for a
  // heading and one definition, so each new chunk takes in at least one row of the list.
  const int perPage = std::max(2, (Printer.PageContentBottom() - T) / R - 2 - (estimates ? 1 : 0));
  // Starts with one empty chunk, so a definition list without rows still gives a page.
  std::vector<std::vector<TTableRow>> chunks(1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* chunk = &chunks.back();
    const bool heading = !rows[i].Definition;
    // With 53 rows a page, a definition moves on when 53 are present, but a heading already at 52,
    // since it would otherwise be the last row with nothing below it.
    if (int(chunk->size()) >= perPage || (heading && int(chunk->size()) >= perPage - 1 && !chunk->empty())) {
      chunks.emplace_back();
      // Growing the vector may move its elements, so the pointer is taken afresh before it is used
      // again.
      chunk = &chunks.back();
      if (!heading) chunk->push_back({rows[i].Group, nullptr});
    }
    chunk->push_back(rows[i]);
  }
  // Rounds up: 5 columns give (5 + 3) / 4 = 2 groups. No columns would give 0, and the minimum of
  // 1 keeps a page with the labels.
  const int columnGroups = std::max(1, (int(columns.size()) + kColumnsPerPage - 1) / kColumnsPerPage);
  const int pages = columnGroups * int(chunks.size());

  const auto rightAligned = [&](const std::string& text, int right, int y) {
    canvas->TextOut(right - canvas->TextWidth(text), y, text);
  };
  // The three numbers of one cell; the deviation's colour follows its unrounded value.
  const auto PrintVariableValues = [&](int X, int Y, const IXMLVariable& Variable, bool Estimated) {
    // The cell fills from left to right and stops at the first gap: no variable or no value leaves
    // it blank, no mean leaves the value alone, and no deviation leaves value and mean.
    if (!Variable) return;
    canvas->SetBrushStyle(EBrushStyle::Solid);
    canvas->SetBrushColor(kWhite);
    canvas->SetPenColor(kBlack);
    canvas->SetFontColor(kBlack);
    if (Variable->VarValue().empty()) return;
    rightAligned(FormatFixedDecimals(1, Variable->RealValue()), X + FloorInt(F * 0.25), Y + P);
    if (Variable->Mean().empty()) return;
    canvas->SetFontColor(kGrey);
    rightAligned(FormatFixedDecimals(1, Variable->RealMean()), X + FloorInt(F * 0.6), Y + P);
    // The mark goes just right of the mean's right edge, so the digits of marked and unmarked
    // means stay aligned.
    if (Estimated) canvas->TextOut(X + FloorInt(F * 0.6) + 1, Y + P, "*");
    if (Variable->Deviation().empty()) return;
    const double d = Variable->RealDeviation();
    // A deviation of -0.46 shows as -0.5 yet stays black, because the limit of -0.5 is not
    // reached.
    canvas->SetFontColor(d <= -0.5 ? kRed : d >= 0.5 ? kGreen : kBlack);
    rightAligned(FormatFixedDecimals(1, d), X + FloorInt(F * 0.9), Y + P);
    canvas->SetFontColor(kBlack);
  };

  int page = 0;
  for (int g = 0; g < columnGroups; ++g) {
    const int first = g * kColumnsPerPage;
    // Columns left for this group: with 5 in all the second group has 1. Without data columns it
    // is 0, so the column loop is skipped and J counts just the label column.
    const int count = std::min<int>(kColumnsPerPage, int(columns.size()) - first);
    const int J = std::max(0, count) + 1;
    for (const std::vector<TTableRow>& chunk : chunks) {
      if (page > 0) {
        Printer.NewPageWithLogo();
        // The pointer is read again after each page change. The lambdas above capture it by
        // reference, so they draw on the new canvas as well.
        canvas = &Printer.Canvas();
      }
      ++page;
      // Heading: the patient and the analysis.
      Printer.SetFont("Arial", FloorInt(kTableFontSize * 1.5), true);
      canvas->SetBrushStyle(EBrushStyle::Clear);
      canvas->SetFontColor(kBlack);
      const IXMLMaindata md = Printer.Patient ? Printer.Patient->Maindata() : nullptr;
      const auto text = [](const IXMLNode& n) { return n ? n->Text() : std::string(); };
      // On the first text row rather than at the paper's very edge, where printers cannot print.
      canvas->TextOut(RoundInt(RoundInt(Printer.W / 6.0) * 0.4), FloorInt(0.01 * Printer.H),
                      (Printer.Patient ? Printer.Patient->GetPatientIdentifier() : std::string()) + " - " +
                          (md ? text(md->FirstNameNode()) : "") + " " + (md ? text(md->LastNameNode()) : "") + "    (" +
                          View + ")");
      Printer.SetFont("Arial", kTableFontSize, true);

      PrintCaption(View, X0, T, F, R, first, count);
      canvas->SetFontColor(kBlack);
      // The ages take the second table row, which is why the rows of the chunk start at r + 2.
      canvas->TextOut(X0 + 5, T + R + P, "Chron-Dent-Skel ages");

      // Label column.
      for (std::size_t r = 0; r < chunk.size(); ++r) {
        const int y = T + (int(r) + 2) * R + P;
        if (!chunk[r].Definition) {
          Printer.SetFontStyle(true);
          canvas->SetFontColor(kBlack);
          canvas->TextOut(X0 + P, y, Printer.FitText(chunk[r].Group->Attribute("Id"), F - 2 * P));
          continue;
        }
        Printer.SetFontStyle(false);
        canvas->SetFontColor(kGrey);
        // Label and unit share one column. With F = 800 and X0 = 320 the column runs from 320 to
        // 1120: the name is fitted into the part before 960 and the unit gets the rest.
        canvas->TextOut(3 * X0 + P, y, chunk[r].Definition->ChildText("Unit"));
        canvas->SetFontColor(kBlack);
        const std::string label = byId ? chunk[r].Definition->Attribute("Id") : chunk[r].Definition->ChildText("Name");
        canvas->TextOut(X0 + P, y, Printer.FitText(label, 2 * X0 - 2 * P));
      }

      // Data columns.
      for (int a = 1; a <= count; ++a) {
        const TDataColumn& d = columns[first + a - 1];
        const int X = X0 + a * F - 1;
        Printer.SetFontStyle(false);
        canvas->SetFontColor(kBlack);
        // Only stages carry recorded ages; under a simulation this row stays blank.
        if (d.Stage && d.Stage->CDS()) {
          const IXMLCDS cds = d.Stage->CDS();
          const std::string ages[3] = {AgeText(cds->ChronologicalAge()), AgeText(cds->DentalAge()),
                                       AgeText(cds->SkeletalAge())};
          const double ends[3] = {0.3, 0.6, 0.9};
          for (int i = 0; i < 3; ++i) rightAligned(ages[i], X + FloorInt(F * ends[i]), T + R + P);
        }
        const IXMLVariables variables = d.Analysis->GetVariables();
        for (std::size_t r = 0; r < chunk.size(); ++r) {
          // Unlike in the label column, y is the top of the row without the padding P.
          // PrintVariableValues adds P itself, and the heading texts add it where they are drawn.
          const int y = T + (int(r) + 2) * R;
          if (!chunk[r].Definition) {
            Printer.SetFontStyle(true);
            canvas->SetFontColor(kBlack);
            canvas->TextOut(X + FloorInt(F * 0.05), y + P, "Value");
            canvas->TextOut(X + FloorInt(F * 0.4), y + P, "Mean");
            canvas->TextOut(X + FloorInt(F * 0.75), y + P, "Dev");
            Printer.SetFontStyle(false);
            continue;
          }
          // The definition's Id links a row to the data set's own variable. A data set that lacks
          // it passes null, which leaves the cell empty.
          PrintVariableValues(X, y, variables ? variables->GetVariable(chunk[r].Definition->Attribute("Id")) : nullptr,
                              EstimatedNormRow(chunk[r]));
        }
      }

      // The grid over everything.
      const int lines = int(chunk.size()) + 2;
      canvas->SetPenColor(kBlack);
      canvas->SetPenWidth(std::max(1, Printer.MMToX(0.2)));
      // Drawn after the texts because values are written with a solid white brush, whose
      // background could cover lines already there.
      for (int r = 0; r <= lines; ++r) {
        canvas->MoveTo(X0, T + r * R);
        canvas->LineTo(X0 + J * F - 1, T + r * R);
      }
      for (int j = 0; j <= J; ++j) {
        canvas->MoveTo(X0 + j * F - 1, T);
        canvas->LineTo(X0 + j * F - 1, T + lines * R);
      }
      canvas->SetPenWidth(0);
      // The footnote appears only on pages that show a marked row, while perPage keeps its row
      // free on every page of the sheet.
      if (std::any_of(chunk.begin(), chunk.end(), EstimatedNormRow)) {
        Printer.SetFontStyle(false);
        canvas->SetBrushStyle(EBrushStyle::Clear);
        canvas->SetFontColor(kBlack);
        canvas->TextOut(X0, T + lines * R + P, Printer.FitText(kEstimatedNormNote, Printer.W - 2 * X0));
      }
      Printer.PrintPageNumber(page, pages);
    }
  }
}

// ---------------------------------------------------------------- structured variables

TSheetResult TVariablesSheet::PrintStructuredVariables(const std::string& View, const IXMLVariableDefs& Defs) {
  // Gathers the data sets into blocks, finds how many grids a page holds, deals the blocks out to
  // pages and then draws. The grids of one page interleave: each starts slightly below the one
  // before, so rows of the same measurement stand together for comparison.
  return Printer.RunSheet("StructuredVariables", EPageOrientation::Portrait, true, [&] {
    TPageCanvas* canvas = &Printer.Canvas();
    canvas->SetPenWidth(2);
    Printer.SetFont("Arial", kTableFontSize, false);
    const int FW = FloorInt(Printer.W / 4.0), FH = FloorInt(Printer.H / 55.0);
    const int PX1 = FloorInt(Printer.W * 0.1), PX2 = FloorInt(Printer.W * 0.4), PX3 = FloorInt(Printer.W * 0.7);
    const int PY0 = FloorInt(Printer.H * 0.15);
    // Offset between neighbouring grids, a little less than a row height, so the lines of one
    // measurement sit close together.
    const int step = RoundInt(FH * 0.85);

    // The data sets in print order, a stage followed by its simulations; a stage's block stays
    // on one page when it can.
    struct TEntry {
      IXMLStage Stage;
      IXMLSimulation Simulation;
      IXMLPointData Analysis;
    };
    std::vector<std::vector<TEntry>> blocks;
    if (Printer.Patient && Printer.Patient->Stages())
      for (IXMLStage s = Printer.Patient->Stages()->GetFirst(); s; s = Printer.Patient->Stages()->GetNext(s)) {
        const IXMLPointData analysis = s->GetAnalysis(View);
        // Skipping a stage also skips its simulations, as they are looked up only below it. A
        // visible simulation of a hidden stage is therefore not printed here.
        if (!s->Visible() || !analysis || !s->Lateral()) continue;
        blocks.push_back({{s, nullptr, analysis}});
        if (IXMLSimulations simulations = Printer.Patient->Simulations())
          for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m))
            if (m->Visible() && m->Reference1() == s->No())
              if (IXMLPointData a = m->GetAnalysis(View)) blocks.back().push_back({nullptr, m, a});
      }

    // How many interleaved grids fit: the last grid's last row must end above the logo.
    const auto fits = [&](int n) { return PY0 + (11 * n + 2) * FH + (n - 1) * step + FH <= Printer.PageContentBottom(); };
    // Starts at 1, so a grid is printed even where none would fit. With PY0 990, FH 120, step 102
    // and a bottom of 6200, three grids end at 5514 and four would need 6936, so the answer is 3.
    // Nine is the upper limit.
    int perPage = 1;
    while (perPage < 9 && fits(perPage + 1)) ++perPage;
    // The initial empty page is what carries the message when there is no block to print.
    std::vector<std::vector<TEntry>> pages(1);
    for (const auto& block : blocks) {
      // A block that does not fit in the rest of the page starts a new one: with 3 a page and 2
      // used, a block of 2 moves on whole. An empty page is not skipped, which would leave a blank
      // sheet.
      if (!pages.back().empty() && pages.back().size() + block.size() > std::size_t(perPage)) pages.emplace_back();
      for (const TEntry& e : block) {
        // Splits only a block longer than a page: 5 entries at 3 a page become 3 and 2.
        if (pages.back().size() >= std::size_t(perPage)) pages.emplace_back();
        pages.back().push_back(e);
      }
    }

    const auto ageLine = [&](int row, const char* label, double labelX, const std::string& text) {
      Printer.PrintTextAt(label, row, labelX);
      Printer.PrintTextAt(text, row, labelX + 0.06);
    };
    for (std::size_t p = 0; p < pages.size(); ++p) {
      if (p > 0) {
        Printer.NewPageWithLogo();
        canvas = &Printer.Canvas();
      }
      canvas->SetBrushStyle(EBrushStyle::Clear);
      canvas->SetFontColor(kBlack);
      Printer.PrintPatientHeader(0.05);
      if (blocks.empty()) Printer.PrintTextAt("No visible stage has a lateral analysis.", 3, 0.07);
      // The row is raised before each entry, so the first legend line lands on row 3. The legend
      // advances by text rows while py moves the grids by step; the two are independent.
      int row = 2, py = PY0;
      bool caption = true;
      // Uses the number of grids on this page, not perPage, so a page with fewer grids closes up
      // its rows.
      const int spacing = int(pages[p].size());
      for (const TEntry& e : pages[p]) {
        ++row;
        canvas->SetBrushStyle(EBrushStyle::Clear);
        if (e.Stage) {
          canvas->SetFontColor(Printer.StageColor(e.Stage));
          Printer.PrintTextAt("Stage " + e.Stage->No() + " (" + e.Stage->StageType() + ")", row, 0.07);
          const std::string date = Printer.FormatDate(StageDate(e.Stage));
          if (!date.empty()) Printer.PrintTextAt("- " + date, row, 0.22);
          if (const IXMLCDS cds = e.Stage->CDS()) {
            const std::pair<const char*, IXMLAge> ages[] = {
                {"ChroAge", cds->ChronologicalAge()}, {"DentAge", cds->DentalAge()}, {"SkelAge", cds->SkeletalAge()}};
            // Each age keeps its own place, 0.1 of the width apart, so a missing one leaves a gap
            // and the columns of the legend stay aligned.
            for (int i = 0; i < 3; ++i)
              if (ages[i].second && ages[i].second->Age() > 0)
                ageLine(row, ages[i].first, 0.31 + 0.1 * i, ages[i].second->Text());
          }
        } else {
          canvas->SetFontColor(Printer.SimulationColor(e.Simulation));
          Printer.PrintTextAt("Sim " + e.Simulation->No() + " (" + e.Simulation->SimulationType() + ")", row, 0.09);
          if (const IXMLStage reference = Printer.StageOfSimulation(e.Simulation)) {
            const double period = SimulationPeriodDays(e.Simulation);
            const double date = StageDate(reference);
            // The stage's date is tested before the period is added, since -1 plus a period would
            // pass as a date.
            if (date != -1) Printer.PrintTextAt("- " + Printer.FormatDate(date + period), row, 0.22);
            if (const IXMLCDS cds = reference->CDS()) {
              const std::pair<const char*, IXMLAge> ages[] = {
                  {"ChroAge", cds->ChronologicalAge()}, {"DentAge", cds->DentalAge()}, {"SkelAge", cds->SkeletalAge()}};
              for (int i = 0; i < 3; ++i) {
                const IXMLAge& age = ages[i].second;
                if (!age) continue;
                // Adult is tested first because such an age is not advanced by the period. Other
                // ages must be positive and grow with it: a period of 24 months adds 730.5 days
                // before the sum is turned back into text.
                if (age->Adult())
                  ageLine(row, ages[i].first, 0.31 + 0.1 * i, "Adult");
                else if (age->Age() > 0)
                  ageLine(row, ages[i].first, 0.31 + 0.1 * i, TXMLAge::FindPeriod(age->Age() + period));
              }
            }
          }
        }
        TLateralPortraitSheet(Printer).PrintLateralMorphologicalSummary(e.Analysis->GetVariables(), Defs, PX1, PX2, PX3, py, spacing, FW, FH, caption);
        py += step;
        // Only the first grid of a page gets the caption; the others share it, being laid between
        // its rows.
        caption = false;
      }
      Printer.PrintPageNumber(int(p) + 1, int(pages.size()));
    }
  });
}
