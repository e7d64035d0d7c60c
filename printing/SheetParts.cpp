// The parts the sheets share around their tracings: the heading with the enlargement, the legend
// lines of stages and simulations, and keeping tracings inside their part of the page.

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
#include "printing/QuarnPrinter.h"

void TQuarnPrinter::PrintSheetHeading(double Enlargement, double X) {
  SetFont("Arial", FFontSize, false);
  TPageCanvas& c = Canvas();
  c.SetBrushStyle(EBrushStyle::Clear);
  c.SetFontColor(RGBColor(0, 0, 0));
  PrintPatientHeader(X);
  PrintTextAt("Enlargement: " + FloatToStrDot(Enlargement) + "%", 3, X);
}

std::string TQuarnPrinter::PositiveSkeletalAge(const IXMLStage& Stage) {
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

double TQuarnPrinter::SimulationDate(const IXMLSimulation& Simulation) const {
  const std::string reference = Simulation->Reference1();
  IXMLStage stage;
  if (IXMLStages stages = Patient ? Patient->Stages() : nullptr)
    for (IXMLStage s = stages->GetFirst(); s && !stage; s = stages->GetNext(s))
      if (s->No() == reference) stage = s;
  const double date = stage && stage->Date() ? stage->Date()->Date() : -1;
  if (date == -1 || FormatDate(date).empty()) return -1;
  const IXMLGeneralDataFrame general = Simulation->GeneralData();
  return date + (general ? general->GetPeriod() : 0) * 365.25 / 12;
}

void TQuarnPrinter::PrintStageLegend(const IXMLStage& Stage, int Row, double StageX, double DateX, double SkelX,
                                     double AgeX) {
  Canvas().SetFontColor(StageColor(Stage));
  PrintTextAt("Stage " + Stage->No() + " (" + Stage->StageType() + ")", Row, StageX);
  const double date = Stage->Date() ? Stage->Date()->Date() : -1;
  int dateRight = 0;
  if (date != -1 && !FormatDate(date).empty()) {
    const std::string text = "- " + FormatDate(date);
    PrintTextAt(text, Row, DateX);
    dateRight = static_cast<int>(std::floor(W * DateX)) + Canvas().TextWidth(text);
  }
  if (SkelX < 0) return;
  const std::string age = PositiveSkeletalAge(Stage);
  if (age.empty()) return;
  // A date wider than its place moves the skeletal age right rather than running into it.
  const double push = std::max(0.0, double(dateRight + MMToX(1.5)) / W - SkelX);
  PrintTextAt("SkelAge", Row, SkelX + push);
  PrintTextAt(age, Row, AgeX + push);
}

void TQuarnPrinter::PrintSimulationLegend(const IXMLSimulation& Simulation, int Row, double SimX, double DateX) {
  Canvas().SetFontColor(SimulationColor(Simulation));
  PrintTextAt("Sim " + Simulation->No() + " (" + Simulation->SimulationType() + ")", Row, SimX);
  const double date = SimulationDate(Simulation);
  if (date != -1) PrintTextAt("- " + FormatDate(date), Row, DateX);
}

void TQuarnPrinter::PrintStageAges(const IXMLStage& Stage, int Row, double LabelX, double TextX) {
  const IXMLCDS cds = Stage->CDS();
  if (!cds) return;
  const std::pair<const char*, IXMLAge> ages[] = {{"ChronologicalAge", cds->ChronologicalAge()},
                                                  {"DentalAge", cds->DentalAge()},
                                                  {"SkeletalAge", cds->SkeletalAge()}};
  for (int i = 0; i < 3; ++i) {
    const std::string text = ages[i].second ? ages[i].second->Text() : std::string();
    if (text.empty()) continue;
    PrintTextAt(ages[i].first, Row + i, LabelX);
    PrintTextAt(text, Row + i, TextX);
  }
}

TAffineTransformation TQuarnPrinter::FitTracings(const TAffineTransformation& AT, const std::string& AnalysisType,
                                                 int Left, int Top, int Right, int Bottom) {
  TRecordingCanvas dry;
  PrintAllDrawings(dry, AT, AnalysisType);
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (const TRecordingCanvas::TCall& c : dry.Calls) {
    if (c.Op != TRecordingCanvas::EOp::MoveTo && c.Op != TRecordingCanvas::EOp::LineTo &&
        c.Op != TRecordingCanvas::EOp::Polyline && c.Op != TRecordingCanvas::EOp::Polygon)
      continue;
    for (const TCanvasPoint& p : c.Points) {
      minX = std::min(minX, p.X);
      maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y);
      maxY = std::max(maxY, p.Y);
    }
  }
  if (minX > maxX) return AT;
  const auto shift = [](int low, int high, int from, int to) {
    if (high - low > to - from || low < from) return from - low;
    return high > to ? to - high : 0;
  };
  TAffineTransformation fitted = AT;
  fitted.Translate(shift(minX, maxX, Left, Right), shift(minY, maxY, Top, Bottom));
  return fitted;
}
