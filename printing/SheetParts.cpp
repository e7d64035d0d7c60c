// The parts the sheets share: the heading with the enlargement, the legend lines of stages and
// simulations, and a simulation's parameter column.

#include <algorithm>
#include <climits>
#include <cmath>

#include "model/CDS.h"
#include "model/Collections.h"
#include "model/Date.h"
#include "model/Errors.h"
#include "model/Frames.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "printing/Sheet.h"

namespace {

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

// The extracted teeth of a sub-frame: the teeth in print order and their names.
const char* const kTeeth[] = {"l5", "l4", "l3", "l2", "r5", "r4", "r3", "r2"};
// Runs parallel to kTeeth: entry i names tooth i, so both arrays must keep the same order and
// length. The separator is part of each name, so missing l4 above and r5 below print as "UpLeft4,
// LoRight5, ", with the last comma kept.
const char* const kToothNames[] = {"Left5, ", "Left4, ", "Left3, ", "Left2, ",
                                   "Right5, ", "Right4, ", "Right3, ", "Right2, "};

int FloorInt(double V) { return static_cast<int>(std::floor(V)); }

}  // namespace

// Font, brush and colour are set before any text because the canvas keeps whatever the previous
// drawing left. The clear brush lets the text stand on the page without a painted background. Row
// 3 is taken by the enlargement, so legends have to start lower.
void TSheet::PrintSheetHeading(double Enlargement, double X) {
  Printer.SetFont("Arial", Printer.FontSize(), false);
  TPageCanvas& c = Printer.Canvas();
  c.SetBrushStyle(EBrushStyle::Clear);
  c.SetFontColor(RGBColor(0, 0, 0));
  Printer.PrintPatientHeader(X);
  Printer.PrintTextAt("Enlargement: " + FloatToStrDot(Enlargement) + "%", 3, X);
}

// Takes the tighter of the two directions and never enlarges. Drawn 2000 by 1000 in a room of 1500
// by 900 gives 0.75 across and 0.9 down, so 75. An empty rectangle on either side gives 100,
// meaning no reduction.
int TSheet::PercentToFit(const TPageRect& Drawn, const TPageRect& Room) {
  if (Drawn.Empty() || Room.Empty()) return 100;
  const double across = double(Room.Right - Room.Left) / std::max(1, Drawn.Right - Drawn.Left);
  const double down = double(Room.Bottom - Room.Top) / std::max(1, Drawn.Bottom - Drawn.Top);
  const double factor = std::min(across, down);
  // Rounding down keeps the reduced drawing inside the room: 0.756 becomes 75, where 76 would
  // overrun. The lower bound of 1 keeps a tiny factor such as 0.004 from giving a scale of 0.
  return factor < 1 ? std::max(1, static_cast<int>(std::floor(factor * 100))) : 100;
}

void TSheet::PrintReducedNote(int Percent, int Row, double X) {
  Printer.Canvas().SetFontColor(RGBColor(0, 0, 0));
  Printer.PrintTextAt("Reduced to " + std::to_string(Percent) + "% to fit", Row, X);
}

// An empty result means there is nothing to print, and PrintStageLegend relies on that to drop
// both the label and the value. A missing CDS, a missing age, "Adult", a period that is not
// positive and unreadable text all end up there.
std::string TSheet::PositiveSkeletalAge(const IXMLStage& Stage) {
  const IXMLAge skeletal = Stage->CDS() ? Stage->CDS()->SkeletalAge() : nullptr;
  const std::string age = skeletal ? skeletal->Text() : std::string();
  if (age.empty() || age == "Adult") return {};
  try {
    return TXMLAge::PeriodToDays(age) > 0 ? age : std::string();
  } catch (const EConvertError&) {
    // A text that is no age is left out like an empty one.
    return {};
  }
}

// The date is the referenced stage's date plus the simulated period, with -1 standing for no date.
// Months become days at 365.25 / 12, so a period of 24 adds 730.5 days.
double TSheet::SimulationDate(const IXMLSimulation& Simulation) const {
  const std::string reference = Simulation->Reference1();
  IXMLStage stage;
  // The loop condition also tests stage, so the walk ends at the first stage whose number matches.
  // No patient, no stages or no match leaves stage null, which the next step turns into -1.
  if (IXMLStages stages = Printer.Patient ? Printer.Patient->Stages() : nullptr)
    for (IXMLStage s = stages->GetFirst(); s && !stage; s = stages->GetNext(s))
      if (s->No() == reference) stage = s;
  const double date = stage && stage->Date() ? stage->Date()->Date() : -1;
  // A stage date that formats to nothing counts as missing. Adding the period to it would
  // otherwise produce a plausible but meaningless date.
  if (date == -1 || Printer.FormatDate(date).empty()) return -1;
  const IXMLGeneralDataFrame general = Simulation->GeneralData();
  return date + (general ? general->GetPeriod() : 0) * 365.25 / 12;
}

// The X arguments are fractions of the page width. A negative SkelX asks for the line without the
// skeletal age, and AgeX is then unused.
void TSheet::PrintStageLegend(const IXMLStage& Stage, int Row, double StageX, double DateX, double SkelX,
                                     double AgeX) {
  Printer.Canvas().SetFontColor(Printer.StageColor(Stage));
  Printer.PrintTextAt("Stage " + Stage->No() + " (" + Stage->StageType() + ")", Row, StageX);
  const double date = Stage->Date() ? Stage->Date()->Date() : -1;
  // Stays 0 when no date is printed, so the push computed below does not shift the age on account
  // of a date that is not there.
  int dateRight = 0;
  if (date != -1 && !Printer.FormatDate(date).empty()) {
    const std::string text = "- " + Printer.FormatDate(date);
    Printer.PrintTextAt(text, Row, DateX);
    // Converts the fraction to device units and adds the printed width, giving the right edge of
    // the date. TextWidth measures in the current font, so the font must already be the one the
    // line is printed in.
    dateRight = static_cast<int>(std::floor(Printer.W * DateX)) + Printer.Canvas().TextWidth(text);
  }
  if (SkelX < 0) return;
  const std::string age = PositiveSkeletalAge(Stage);
  if (age.empty()) return;
  // A date wider than its place moves the skeletal age right rather than running into it.
  const double push = std::max(0.0, double(dateRight + Printer.MMToX(1.5)) / Printer.W - SkelX);
  // Label and value move by the same amount, which keeps the gap between them. With a width of
  // 5000, a date ending at 2000 and a margin of 35, the age may start at 0.407; a SkelX of 0.38
  // gives a push of 0.027.
  Printer.PrintTextAt("SkelAge", Row, SkelX + push);
  Printer.PrintTextAt(age, Row, AgeX + push);
}

void TSheet::PrintSimulationLegend(const IXMLSimulation& Simulation, int Row, double SimX, double DateX) {
  Printer.Canvas().SetFontColor(Printer.SimulationColor(Simulation));
  Printer.PrintTextAt("Sim " + Simulation->No() + " (" + Simulation->SimulationType() + ")", Row, SimX);
  const double date = SimulationDate(Simulation);
  if (date != -1) Printer.PrintTextAt("- " + Printer.FormatDate(date), Row, DateX);
}

// Each age has a fixed row, Row + i, so a missing one leaves its row blank instead of moving the
// others up. The caller has to keep three rows free.
void TSheet::PrintStageAges(const IXMLStage& Stage, int Row, double LabelX, double TextX) {
  const IXMLCDS cds = Stage->CDS();
  if (!cds) return;
  const std::pair<const char*, IXMLAge> ages[] = {{"ChronologicalAge", cds->ChronologicalAge()},
                                                  {"DentalAge", cds->DentalAge()},
                                                  {"SkeletalAge", cds->SkeletalAge()}};
  for (int i = 0; i < 3; ++i) {
    const std::string text = ages[i].second ? ages[i].second->Text() : std::string();
    if (text.empty()) continue;
    Printer.PrintTextAt(ages[i].first, Row + i, LabelX);
    Printer.PrintTextAt(text, Row + i, TextX);
  }
}

// Row is the caller's position and is moved on as lines are added. Tail decides how far the column
// goes: the two ExtractionType values stop after the summary of the extraction type, the others go
// on to list single teeth, and TeethAndDescription adds the description.
void TSheet::PrintSimulationParameterColumn(int& Row, const IXMLSimulation& Simulation, double LabelX,
                                                   double ValueX, EParameterTail Tail, int Right) {
  for (const auto& [frame, parameters] : kParameterColumn)
    for (const char* p : parameters) Printer.PrintSimulationParameter(Row, frame, p, Simulation, LabelX, ValueX);
  const IXMLArchChangeFrame arch = Simulation->ArchChange();
  const std::string type = arch ? arch->GetExtractions() : std::string();
  // Any other type, including an empty one, gives an empty text and so no summary line.
  const std::string typeText = type == "FourBicuspids"    ? "2up/2lo"
                               : type == "UpperBicuspids" ? "2up"
                               : type == "LowerBicuspids" ? "2lo"
                                                          : "";
  if (!typeText.empty()) {
    Printer.PrintTextAt("Extractions", Row, LabelX);
    Printer.PrintTextAt(typeText, Row, ValueX);
  }
  // With ExtractionTypeRow the row is used up even when nothing was printed, so what follows stays
  // at the same height for every simulation. With the other tails only a printed line takes a row.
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
  Printer.PrintTextAt("Extractions", Row, LabelX);
  // Only the column with the description spells out "None"; the other one leaves the value blank
  // beside its label.
  Printer.PrintTextAt(teeth.empty() && landscape ? "None" : teeth, Row, ValueX);
  ++Row;
  if (!landscape) return;
  Printer.PrintTextAt("Description", Row, LabelX);
  // A long description is wrapped onto the rows below rather than running off the page.
  const IXMLNode node = Simulation->Description();
  const std::string description = node ? node->Text() : std::string();
  TPageCanvas& c = Printer.Canvas();
  // Width left for the description, from the value column to the nearer of 98.5% of the page and
  // Right, which counts only when positive. Page 5000, Right 4000 and ValueX 0.6 give 4000 - 3000
  // = 1000.
  const int room = std::min(FloorInt(Printer.W * 0.985), Right > 0 ? Right : Printer.W) - FloorInt(Printer.W * ValueX);
  std::string line;
  std::size_t start = 0;
  // The test includes the end position, so an empty description still passes once. After the last
  // word start becomes size + 1, which ends the loop.
  while (start <= description.size()) {
    std::size_t end = description.find(' ', start);
    if (end == std::string::npos) end = description.size();
    const std::string word = description.substr(start, end - start);
    const std::string candidate = line.empty() ? word : line + " " + word;
    // The check for an empty line lets a word wider than the room stand on its own row, unsplit,
    // rather than printing a blank row before it.
    if (!line.empty() && c.TextWidth(candidate) > room) {
      Printer.PrintTextAt(line, Row++, ValueX);
      line = word;
    } else {
      line = candidate;
    }
    start = end + 1;
  }
  // The loop prints a line only when the next word overflows it, so the last line is still pending
  // here. Row stays on that line and is not moved past it.
  Printer.PrintTextAt(line, Row, ValueX);
}
