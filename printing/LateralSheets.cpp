// The lateral sheets: the landscape sheet of several data sets, the portrait sheet of one data
// set (or the full-head sheet of all of them) and the lateral morphological summary grid.

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Frames.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "printing/PrintColors.h"
#include "printing/QuarnPrinter.h"

namespace {

using namespace print_colors;


int FloorInt(double V) { return static_cast<int>(std::floor(V)); }

// The rows at the top of a landscape lateral sheet its texts may fill before the tracings begin;
// what would go lower waits for a further page.
constexpr int kBandRows = 12;
// The same for the portrait sheets, whose tracings need more of the page's height.
constexpr int kPortraitBandRows = 8;

// The parameters of the parameter column, frame by frame, in print order.
const std::pair<const char*, std::vector<const char*>> kParameterColumn[] = {
    {"GeneralData", {"Period", "LoSpaceRight", "LoSpaceLeft"}},
    {"Orthopaedics", {"MaxSagInhib", "MaxSagStim", "InducMaxRot", "MaxVertInhib", "MaxTransStim", "MandSagStim"}},
    {"Surgery",
     {"MaxSpaceToClose", "Autorot", "MaxSagLeFort", "MaxRotMolCen", "MaxRotIncCen", "MandSagSplit",
      "DisMandRotMolCen", "DisMandRotIncCen", "DisMaxVertAdjust", "DisMaxRot", "MandMaxSagAdjust",
      "MandMaxVertAdjust", "MandMaxRot", "ChinSagAdjust", "ChinVertAdjust", "ChinRot"}},
    {"ArchChange", {"ArchesExpansion"}},
};

// The change column: lateral difference variables and their printed labels.
const std::pair<const char*, const char*> kChanges[] = {
    {"Diff ss-n-pg", "SagRelChange"},     {"Diff NL/ML", "VertRelChange"}, {"Diff NSL/MXR", "MaxIntraMatrRot"},
    {"Diff NSL/MAR", "MandIntraMatrRot"}, {"Diff NSL/ML", "MandMatrRot"},
};

// The summary grid: Ids by row, for the three columns; empty where the column has no cell.
const char* const kSummary[12][3] = {
    {"tu-ad1", "n-s-ar", "ML/RLar"},       {"", "n-s-ba", "ML/MBLar"},
    {"", "NSL/OPT", "MandRotYear"},        {"ns-sn-pgs", "s-n-ss", "pr-n-ss"},
    {"nst-sn-ls", "s-n-pg", "ILs/NL"},     {"ls-NCL", "ss-n-pg", "ILi/ML"},
    {"li-NCL", "ss-n-sm", "CL/ML"},        {"Taper", "MML/OLf", "NSL/OLf"},
    {"Overjet", "MMBL/OLf", "iii-MML"},    {"Overbite", "NL/ML", "ILs/ILi"},
    {"iii-OLf", "NSL/NL", "OLs/NL"},       {"isi-sts", "NSL/ML", "OLi/ML"},
};

// The extracted teeth of a sub-frame: the teeth in print order and their names.
const char* const kTeeth[] = {"l5", "l4", "l3", "l2", "r5", "r4", "r3", "r2"};
const char* const kToothNames[] = {"Left5, ", "Left4, ", "Left3, ", "Left2, ",
                                   "Right5, ", "Right4, ", "Right3, ", "Right2, "};

bool HasArches(const IXMLDataSet& D) { return D->UpperArch() || D->LowerArch(); }

}  // namespace

void TQuarnPrinter::CollectChanges(std::vector<TChangeLine>& Lines, const IXMLPointData& Lateral,
                                   TColor Color) const {
  const IXMLVariables variables = Lateral ? Lateral->GetVariables() : nullptr;
  if (!variables) return;
  for (const auto& [id, label] : kChanges) {
    const IXMLVariable v = variables->GetVariable(id);
    if (!v) continue;
    std::string value;
    if (!v->VarValue().empty()) {
      value = FormatFixedDecimals(1, v->RealValue());
      if (value.size() < 4) value.insert(0, 4 - value.size(), ' ');
    }
    Lines.push_back({label, value, Color, false});
  }
}

void TQuarnPrinter::PrintChangeColumn(const std::vector<TChangeLine>& Lines, const TChangeColumn& Column) {
  TPageCanvas& c = Canvas();
  // The widest heading, label and value decide the column's width and where its values stand.
  int headingWidth = 0, labelWidth = 0, valueWidth = 0;
  for (const TChangeLine& line : Lines) {
    if (line.Label.empty()) continue;
    SetFontStyle(line.Bold);
    const int w = c.TextWidth(line.Label);
    if (line.Heading) {
      headingWidth = std::max(headingWidth, w);
    } else {
      labelWidth = std::max(labelWidth, w);
      valueWidth = std::max(valueWidth, c.TextWidth(line.Value));
    }
  }
  SetFontStyle(false);
  const TPageRect page = PrintableRect();
  const int offset = std::max(FloorInt(W * (Column.LabelX + Column.ValueOffset)) - FloorInt(W * Column.LabelX),
                              labelWidth + MMToX(2));
  const int width = std::max(headingWidth, offset + valueWidth);
  const int left = std::max(page.Left, std::min(FloorInt(W * Column.LabelX), page.Right - width));
  const auto fraction = [&](int x) { return (x + 0.5) / W; };
  const auto print = [&](const TChangeLine& line, int row, int x) {
    if (line.Label.empty()) return;
    Canvas().SetFontColor(line.Color);
    SetFontStyle(line.Bold);
    PrintTextAt(line.Label, row, fraction(x));
    if (!line.Value.empty()) PrintTextAt(line.Value, row, fraction(x + offset));
    SetFontStyle(false);
  };
  // The blocks: each heading with the lines up to the next heading.
  std::vector<std::pair<std::size_t, std::size_t>> blocks;
  for (std::size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].Heading || blocks.empty())
      blocks.emplace_back(i, i + 1);
    else
      blocks.back().second = i + 1;
  // A row is passed over where the column would run into the jaws inset, the tracings or a text.
  std::unique_ptr<TPageGeometry> inset;
  if (FInsetDrawn) inset = std::make_unique<TPageGeometry>(*FInsetDrawn, FInsetFit.Dx, FInsetFit.Dy);
  const auto clear = [&](int row) {
    const int y = FloorInt((row * 0.02 - 0.01) * H);
    const TPageRect box{left, y, left + width, y + c.TextHeight("Ag")};
    if (box.Intersects(FTracingBox) || (inset && inset->Crosses(box))) return false;
    return std::none_of(FBandBoxes.begin(), FBandBoxes.end(), [&](const TPageRect& b) { return box.Intersects(b); });
  };
  constexpr int kLastRow = 49, kNextFirstRow = 5;
  // The first page: each block on rows of its own that are all clear, one after the other.
  std::size_t next = 0;
  int row = Column.FirstRow;
  for (; next < blocks.size(); ++next) {
    const auto [from, to] = blocks[next];
    const int rows = int(to - from);
    int start = row;
    while (start + rows - 1 <= kLastRow) {
      int blocked = -1;
      for (int r = start; r < start + rows && blocked < 0; ++r)
        if (!clear(r)) blocked = r;
      if (blocked < 0) break;
      start = blocked + 1;
    }
    if (start + rows - 1 > kLastRow) break;
    for (std::size_t i = from; i < to; ++i) print(Lines[i], start + int(i - from), left);
    row = start + rows;
  }
  if (next == blocks.size()) return;
  // The rest on continuation pages, whole blocks to a column, as many columns as fit across.
  std::vector<int> columns;
  for (int x = FloorInt(0.13 * W); x + width <= page.Right; x += width + MMToX(8)) columns.push_back(x);
  if (columns.empty()) columns.push_back(page.Left);
  std::size_t column = columns.size();
  while (next < blocks.size()) {
    if (column == columns.size()) {
      NewPage();
      TPageCanvas& page2 = Canvas();
      page2.SetBrushStyle(EBrushStyle::Clear);
      page2.SetFontColor(kBlack);
      PrintPatientHeader(0.13);
      SetFontStyle(true);
      PrintTextAt("Changes (continued)", 3, 0.13);
      SetFontStyle(false);
      column = 0;
      row = kNextFirstRow;
    }
    auto [from, to] = blocks[next];
    // A column does not begin with the empty row that separates blocks.
    while (from < to && Lines[from].Label.empty()) ++from;
    const int rows = int(to - from);
    if (row > kNextFirstRow && row + rows - 1 > kLastRow) {
      ++column;
      row = kNextFirstRow;
      continue;
    }
    // A block longer than a whole column is the only one that runs on into the next.
    std::size_t i = from;
    for (; i < to && row <= kLastRow; ++i) print(Lines[i], row++, columns[column]);
    if (i < to) {
      blocks[next].first = i;
      ++column;
      row = kNextFirstRow;
      continue;
    }
    ++next;
  }
}

void TQuarnPrinter::PrintSimulationParameterColumn(int& Row, const IXMLSimulation& Simulation, double LabelX,
                                                   double ValueX, EParameterTail Tail, int Right) {
  for (const auto& [frame, parameters] : kParameterColumn)
    for (const char* p : parameters) PrintSimulationParameter(Row, frame, p, Simulation, LabelX, ValueX);
  const IXMLArchChangeFrame arch = Simulation->ArchChange();
  const std::string type = arch ? arch->GetExtractions() : std::string();
  const std::string typeText = type == "FourBicuspids"    ? "2up/2lo"
                               : type == "UpperBicuspids" ? "2up"
                               : type == "LowerBicuspids" ? "2lo"
                                                          : "";
  if (!typeText.empty()) {
    PrintTextAt("Extractions", Row, LabelX);
    PrintTextAt(typeText, Row, ValueX);
  }
  if (!typeText.empty() || Tail == EParameterTail::ExtractionTypeRow) ++Row;
  if (Tail == EParameterTail::ExtractionType || Tail == EParameterTail::ExtractionTypeRow) return;
  const bool landscape = Tail == EParameterTail::TeethAndDescription;
  std::string teeth;
  const IXMLExtractionsSubFrame upper = arch ? arch->GetUpperExtractions() : nullptr;
  const IXMLExtractionsSubFrame lower = arch ? arch->GetLowerExtractions() : nullptr;
  for (int i = 0; i < 8; ++i)
    if (IsToothMissing(upper, kTeeth[i])) teeth += std::string("Up") + kToothNames[i];
  for (int i = 0; i < 8; ++i)
    if (IsToothMissing(lower, kTeeth[i])) teeth += std::string("Lo") + kToothNames[i];
  PrintTextAt("Extractions", Row, LabelX);
  PrintTextAt(teeth.empty() && landscape ? "None" : teeth, Row, ValueX);
  ++Row;
  if (!landscape) return;
  PrintTextAt("Description", Row, LabelX);
  // A long description is wrapped onto the rows below rather than running off the page.
  const IXMLNode node = Simulation->Description();
  const std::string description = node ? node->Text() : std::string();
  TPageCanvas& c = Canvas();
  const int room = std::min(FloorInt(W * 0.985), Right > 0 ? Right : W) - FloorInt(W * ValueX);
  std::string line;
  std::size_t start = 0;
  while (start <= description.size()) {
    std::size_t end = description.find(' ', start);
    if (end == std::string::npos) end = description.size();
    const std::string word = description.substr(start, end - start);
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && c.TextWidth(candidate) > room) {
      PrintTextAt(line, Row++, ValueX);
      line = word;
    } else {
      line = candidate;
    }
    start = end + 1;
  }
  PrintTextAt(line, Row, ValueX);
}

TSheetResult TQuarnPrinter::PrintLateral(double Enlargement) {
  return PrintLateralSheet("Lateral", Enlargement, 0.89, EParameterTail::TeethAndDescription);
}

TSheetResult TQuarnPrinter::PrintLateralSheet(const std::string& Name, double Enlargement, double ChangeX,
                                              EParameterTail Tail) {
  return RunSheet(Name, EPageOrientation::Landscape, true, [&] {
    TPageCanvas& c = Canvas();
    c.SetPenWidth(2);
    PrintFrame();
    const IXMLStages stages = Patient ? Patient->Stages() : nullptr;
    const IXMLSimulations simulations = Patient ? Patient->Simulations() : nullptr;
    bool arches = false;
    if (stages)
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) arches = arches || HasArches(s);
    if (simulations)
      for (IXMLSimulation s = simulations->GetFirst(); s; s = simulations->GetNext(s))
        arches = arches || HasArches(s);
    // The texts first: the tracings go below them, the change column where nothing else is.
    OpenBand(kBandRows);
    PrintSheetHeading(Enlargement, 0.13);
    const int parameterRight = InsetLeftAbove(Enlargement, arches, FloorInt(((kBandRows + 1) * 0.02 - 0.01) * H));

    int legendRow = 2, parameterRow = 3;
    bool firstSimulation = true;
    IXMLStage previous;
    std::vector<TChangeLine> changes;
    if (stages)
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        if (!s->Visible()) continue;
        ++legendRow;
        if (IXMLPointData lateral = s->Lateral()) {
          PrintStageLegend(s, legendRow, 0.31, 0.40, 0.46, 0.51);
          if (previous) {
            const TColor color = StageColor(s);
            changes.push_back({"Change: Stage " + previous->No() + " to " + s->No(), "", color, true, true});
            CollectChanges(changes, lateral, color);
          }
          if (simulations)
            for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m)) {
              if (!m->Visible() || m->Reference1() != s->No()) continue;
              const TColor simColor = SimulationColor(m);
              c.SetFontColor(simColor);
              ++legendRow;
              if (firstSimulation && m->Lateral()) {
                firstSimulation = false;
                PrintSimulationParameterColumn(parameterRow, m, 0.58, 0.68, Tail, parameterRight);
                PrintSimulationLegend(m, legendRow, 0.32, 0.40);
              }
              changes.push_back({"Change from stage " + m->Reference1(), "", simColor, true, true});
              CollectChanges(changes, m->Lateral(), simColor);
            }
        }
        previous = s;
      }
    CloseBand();
    PrintLateralTracingsFitted(Enlargement, arches);
    PrintChangeColumn(changes, {33, ChangeX, 0.08});
    PrintKeptTexts();
  });
}

void TQuarnPrinter::PrintLateralMorphologicalSummary(const IXMLVariables& DV, const IXMLVariableDefs& Defs, int PX1,
                                                     int PX2, int PX3, int PY, int Spacing, int PFieldWidth,
                                                     int PFieldHeight, bool ShowCaption) {
  const int columns[3] = {PX1, PX2, PX3};
  for (int r = 0; r < 12; ++r) {
    const int gap = r <= 2 ? 0 : r <= 8 ? PFieldHeight : 2 * PFieldHeight;
    const int y = PY + r * PFieldHeight * Spacing + gap;
    for (int col = 0; col < 3; ++col)
      if (*kSummary[r][col]) PrintVariableField(columns[col], y, kSummary[r][col], DV, Defs, PFieldWidth, ShowCaption);
  }
}

TSheetResult TQuarnPrinter::PrintLateralPortrait(double Enlargement, const IXMLVariableDefs& Defs, bool Raw) {
  return PrintLateralPortraitSheet("Lateral", Enlargement, Defs, Raw, 0.6, 0.75, EParameterTail::ExtractedTeeth);
}

TSheetResult TQuarnPrinter::PrintLateralPortraitSheet(const std::string& Name, double Enlargement,
                                                      const IXMLVariableDefs& Defs, bool Raw, double LabelX,
                                                      double ValueX, EParameterTail Tail) {
  return RunSheet(Name, EPageOrientation::Portrait, true, [&] {
    TPageCanvas& c = Canvas();
    const double k = 1 + Enlargement / 100;
    c.SetPenWidth(2);
    const int cellWidth = W / 4, fieldHeight = H / 55;
    const int px1 = FloorInt(0.1 * W), px2 = FloorInt(0.4 * W), px3 = FloorInt(0.7 * W), top = FloorInt(0.7 * H);
    c.SetPenColor(kBlack);
    PrintFrame();
    OpenBand(kPortraitBandRows);
    PrintSheetHeading(Enlargement, 0.16);
    // The tracings below the texts, above the summary and inside the page; a head taller than
    // that room keeps its face and jaws whole and is cut at its vault.
    const auto tracings = [&] {
      if (!Patient) return CloseBand();
      const double rotation = Patient->Maindata()->LateralRotation();
      TAffineTransformation at = TracingPlacement(rotation, k, ScaleX, ScaleY, 11000, Raw ? 14000 : 4000);
      TPageRect room = PrintableRect();
      // The full head keeps row 4 for the note that tells it was reduced.
      if (Raw) room.Top = std::max(room.Top, FloorInt((5 * 0.02 - 0.01) * H));
      if (BandBottom() > 0) room.Top = std::max(room.Top, BandBottom() + MMToY(2));
      room.Bottom = std::min(room.Bottom, Raw ? PageContentBottom() : FloorInt((34 * 0.02 - 0.01) * H) - MMToY(2));
      TRecordingCanvas dry;
      PrintAllDrawings(dry, at, "Lateral");
      TPageRect drawn = TPageGeometry(dry).Bounds;
      // A whole head wider or taller than the room is reduced, in whole percent, until it fits,
      // rather than cut at the occiput or the vault; the sheet says so beside the enlargement.
      if (Raw && !drawn.Empty() && !room.Empty()) {
        const double across = double(room.Right - room.Left) / std::max(1, drawn.Right - drawn.Left);
        const double down = double(room.Bottom - room.Top) / std::max(1, drawn.Bottom - drawn.Top);
        if (const double factor = std::min(across, down); factor < 1) {
          const int percent = std::max(1, FloorInt(factor * 100));
          at = TracingPlacement(rotation, k * percent / 100, ScaleX, ScaleY, 11000, 14000);
          dry.Calls.clear();
          PrintAllDrawings(dry, at, "Lateral");
          drawn = TPageGeometry(dry).Bounds;
          c.SetFontColor(kBlack);
          PrintTextAt("Reduced to " + std::to_string(percent) + "% to fit", 4, 0.16);
        }
      }
      CloseBand();
      const TFit fit = FitInto(drawn, room);
      TPlacedCanvas placed(c, fit.Dx, fit.Dy, room);
      PrintAllDrawings(placed, at, "Lateral");
      PrintKeptTexts();
    };
    if (!Patient) return tracings();

    int legendRow = 2, parameterRow = 3;
    const auto summary = [&](const IXMLPointData& lateral) {
      if (Raw) return;
      CloseBand();
      c.SetFontColor(kBlack);
      SetFontStyle(true);
      PrintTextAt("Morphological Summary", 34, 0.102);
      SetFontStyle(false);
      PrintLateralMorphologicalSummary(lateral->GetVariables(), Defs, px1, px2, px3, top, 1, cellWidth, fieldHeight,
                                       true);
      c.SetBrushStyle(EBrushStyle::Clear);
      OpenBand(kPortraitBandRows);
    };
    if (IXMLStages stages = Patient->Stages())
      for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
        if (!s->Visible()) continue;
        ++legendRow;
        const IXMLPointData lateral = s->Lateral();
        if (!lateral) continue;
        PrintStageLegend(s, legendRow, 0.33, 0.45, -1, -1);
        if (!Raw) PrintStageAges(s, legendRow + 1, 0.53, 0.65);
        summary(lateral);
      }
    if (IXMLSimulations simulations = Patient->Simulations())
      for (IXMLSimulation m = simulations->GetFirst(); m; m = simulations->GetNext(m)) {
        const IXMLPointData lateral = m->Lateral();
        if (!m->Visible() || !lateral) continue;
        ++legendRow;
        PrintSimulationLegend(m, legendRow, 0.33, 0.45);
        PrintSimulationParameterColumn(parameterRow, m, LabelX, ValueX, Tail);
        summary(lateral);
      }
    tracings();
  });
}
