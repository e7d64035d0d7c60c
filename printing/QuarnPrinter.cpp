#include "printing/QuarnPrinter.h"

#include <algorithm>
#include <cmath>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/PrinterTracing.h"
#include "display/drawing/Regimen.h"
#include "model/Collections.h"
#include "model/DataSetColor.h"
#include "model/Environment.h"
#include "model/Errors.h"
#include "model/MathLib.h"
#include "model/Patient.h"
#include "model/PictureFile.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "model/Variable.h"
#include "model/VariableDefinition.h"
#include "printing/PrintColors.h"

namespace {

using namespace print_colors;

int FloorInt(double V) { return static_cast<int>(std::floor(V)); }
int RoundInt(double V) { return static_cast<int>(std::lround(V)); }

}  // namespace

// ---------------------------------------------------------------- metrics and job

void TQuarnPrinter::LoadLogo(const std::string& FileName) {
  try {
    FLogo = ReadPictureFile(FileName);
  } catch (const std::exception&) {
    FLogo = TBitmap32();
  }
}

int TQuarnPrinter::MMToX(double X) const { return FloorInt(W * X / W_MM); }
int TQuarnPrinter::MMToY(double Y) const { return FloorInt(H * Y / H_MM); }
int TQuarnPrinter::PercentToX(double X) const { return FloorInt((W - 1) * X / 100); }
int TQuarnPrinter::PercentToY(double Y) const { return FloorInt((H - 1) * Y / 100); }

TPageCanvas& TQuarnPrinter::Canvas() {
  if (!Device || !Device->Printing()) throw EPrintError("No print job is open");
  TPageCanvas& page = Device->Canvas();
  if (!FPage || &FPage->Page() != &page) FPage = std::make_unique<TPlacedCanvas>(page);
  return *FPage;
}

void TQuarnPrinter::NewPage() {
  if (!Device || !Device->Printing()) throw EPrintError("No print job is open");
  Device->NewPage();
  SetFont(FFontFamily, FFontSize, FFontBold);
}

void TQuarnPrinter::BeginPrinting(const std::string& Name, EPageOrientation Orientation, bool ShowLogo) {
  if (!Device) throw EPrintError("No printer is chosen");
  Device->BeginDocument("Quarn4 - " + Name, Orientation);
  const TPageMetrics m = Device->Metrics();
  W_MM = m.WidthMM;
  H_MM = m.HeightMM;
  W = m.Width;
  H = m.Height;
  ScaleX = W * 0.01 / W_MM;
  ScaleY = H * 0.01 / H_MM;
  FRowsLeftOut.clear();
  FPage.reset();
  FBandLastRow = 0;
  FBandBottom = 0;
  FBandBoxes.clear();
  FKept.clear();
  // A fresh page: the font the sheets set only the face of keeps the size the printer holds.
  SetFont("Arial", FFontSize, false);
  if (ShowLogo) PrintLogo();
}

void TQuarnPrinter::BeginPrintingPortrait(const std::string& Name, bool ShowLogo) {
  BeginPrinting(Name, EPageOrientation::Portrait, ShowLogo);
}

void TQuarnPrinter::BeginPrintingLandscape(const std::string& Name, bool ShowLogo) {
  BeginPrinting(Name, EPageOrientation::Landscape, ShowLogo);
}

void TQuarnPrinter::EndPrinting() {
  if (!FRowsLeftOut.empty()) {
    const int n = int(FRowsLeftOut.size());
    TPageCanvas& c = Canvas();
    c.SetBrushStyle(EBrushStyle::Clear);
    c.SetFontColor(kRed);
    SetFontStyle(true);
    const std::string note = std::to_string(n) + (n == 1 ? " row" : " rows") +
                             " did not fit the page and " + (n == 1 ? "was" : "were") + " left out";
    std::set<int> leftOut;
    leftOut.swap(FRowsLeftOut);
    PrintTextAt(note, 2, 0.58);
    FRowsLeftOut.swap(leftOut);
    SetFontStyle(false);
  }
  Device->EndDocument();
}

TSheetResult TQuarnPrinter::RunSheet(const std::string& Name, EPageOrientation Orientation, bool ShowLogo,
                                     const std::function<void()>& Body) {
  TSheetResult result;
  try {
    BeginPrinting(Name, Orientation, ShowLogo);
    Body();
    result.RowsLeftOut = int(FRowsLeftOut.size());
    EndPrinting();
    result.Printed = true;
  } catch (const std::exception& e) {
    if (Device && Device->Printing()) Device->AbortDocument();
    result.Printed = false;
    result.Message = "The sheet \"" + Name + "\" was not printed: " + e.what();
  }
  return result;
}

// ---------------------------------------------------------------- recurring parts

TPageRect TQuarnPrinter::FrameRect() const {
  // Printers leave the paper's outermost millimetres blank: a frame on the edge would be lost.
  const int mx = MMToX(2), my = MMToY(2);
  return {mx, my, W - 1 - mx, H - 1 - my};
}

int TQuarnPrinter::LogoBottom() const { return FrameRect().Bottom - MMToY(1); }

void TQuarnPrinter::PrintLogo() {
  TPageCanvas& c = Canvas();
  // Inside the frame's bottom-left corner.
  const int left = FrameRect().Left + MMToX(1), bottom = LogoBottom();
  int right = left;
  if (!FLogo.Empty()) {
    const int height = MMToY(8);
    const int width = MMToX(8.0 * FLogo.Width() / FLogo.Height());
    c.DrawImage(left, bottom - height, width, height, FLogo);
    right = left + width - 1;
  }
  if (UserName.empty()) return;
  c.SetFontColor(kBlack);
  c.TextOut(right + 20, bottom - c.TextHeight(UserName) - 10, UserName);
}

void TQuarnPrinter::PrintFrame() {
  TPageCanvas& c = Canvas();
  const TPageRect f = FrameRect();
  const int r = f.Right, b = f.Bottom;
  const int v = RoundInt(10000 * ScaleY), u = RoundInt(10000 * ScaleX);
  c.SetPenColor(kBlack);
  // The closed frame, then the two scale marks: 100 mm up the right side and 100 mm along the
  // bottom from the bottom-right corner, each a tick into the page.
  c.Polyline({{f.Left, f.Top}, {r, f.Top}, {r, b}, {f.Left, b}, {f.Left, f.Top}});
  c.MoveTo(r, b - v);
  c.LineTo(FloorInt(r - 0.01 * W), b - v);
  c.MoveTo(r - u, b);
  c.LineTo(r - u, FloorInt(b - 0.01 * H));
}

void TQuarnPrinter::SetFont(const std::string& Family, int Size, bool Bold) {
  FFontFamily = Family;
  FFontSize = Size;
  FFontBold = Bold;
  Canvas().SetFont(Family, Size, Bold);
}

void TQuarnPrinter::SetFontStyle(bool Bold) { SetFont(FFontFamily, FFontSize, Bold); }

void TQuarnPrinter::PrintTextAt(const std::string& Text, int Row, double Fraction) {
  TPageCanvas& c = Canvas();
  if (FBandLastRow > 0 && Row > FBandLastRow) {
    FKept.push_back({Text, Row, Fraction, FPage->FontColor(), FFontSize, FFontBold});
    return;
  }
  const int y = FloorInt((Row * 0.02 - 0.01) * H);
  if (Row < 1 || y + c.TextHeight(Text) > H) {
    FRowsLeftOut.insert(Row);
    return;
  }
  const int x = FloorInt(W * Fraction);
  c.TextOut(x, y, Text);
  if (FBandLastRow > 0) {
    const TPageRect box{x, y, x + c.TextWidth(Text), y + c.TextHeight(Text)};
    FBandBoxes.push_back(box);
    FBandBottom = std::max(FBandBottom, box.Bottom);
  }
}

void TQuarnPrinter::PrintPatientHeader(double Fraction) {
  const int size = FFontSize;
  SetFont(FFontFamily, FloorInt(size * 1.5), true);
  const IXMLMaindata md = Patient ? Patient->Maindata() : nullptr;
  const auto text = [&](const IXMLNode& n) { return n ? n->Text() : std::string(); };
  const std::string header = (Patient ? Patient->GetPatientIdentifier() : std::string("No Identifier")) + " - " +
                             (md ? text(md->FirstNameNode()) : "") + " " + (md ? text(md->LastNameNode()) : "");
  PrintTextAt(header, 1, Fraction);
  SetFont(FFontFamily, size, false);
}

void TQuarnPrinter::PrintSimulationParameter(int& Row, const std::string& Frame, const std::string& Parameter,
                                             const IXMLSimulation& Simulation, double LabelX, double ValueX) {
  const IXMLNode frame = Simulation ? Simulation->FindChild(Frame) : nullptr;
  const IXMLNode parameter = frame ? frame->FindChild(Parameter) : nullptr;
  if (!parameter) return;
  const std::string value = parameter->Text();
  if (value == "0") return;
  // The sheet shows what was simulated: a surgical move that could not be made is left out.
  if (Frame == "Surgery" && !SurgeryMoveObstacle(*Simulation, Parameter).empty()) return;
  PrintTextAt(Parameter, Row, LabelX);
  PrintTextAt(value, Row, ValueX);
  ++Row;
}

void TQuarnPrinter::PrintVariableField(int X, int Y, const std::string& Id, const IXMLVariables& DV,
                                       const IXMLVariableDefs& Defs, int Width, bool Caption) {
  const IXMLVariable variable = DV ? DV->GetVariable(Id) : nullptr;
  if (!variable) return;
  TPageCanvas& c = Canvas();
  const int y = Y + 10;
  const int f = Width;
  c.SetBrushStyle(EBrushStyle::Solid);
  c.SetBrushColor(kWhite);
  c.SetPenColor(kBlack);
  c.SetFontColor(kBlack);
  const auto rightAligned = [&](const std::string& text, double at) {
    c.TextOut(X + FloorInt(at * f) - c.TextWidth(text), y, text);
  };
  if (Caption) {
    const IXMLVariableDef def = Defs ? Defs->GetVariableDef(Id) : nullptr;
    if (!def) throw EXMLError("The definition set has no definition of the variable \"" + Id + "\"");
    c.SetFontColor(kGrey);
    c.TextOut(X + FloorInt(0.46 * f), y, def->ChildText("Unit"));
    c.SetFontColor(kBlack);
    // A long name is shortened to end before the unit rather than run into the numbers.
    std::string label = Designation == "Name" ? def->GetName() : variable->Id();
    const int room = FloorInt(0.45 * f) - FloorInt(0.01 * f);
    if (c.TextWidth(label) > room) {
      const std::string ellipsis = "\u2026";
      while (!label.empty() && c.TextWidth(label + ellipsis) > room) {
        // One whole UTF-8 character: its continuation bytes, then its first byte.
        while (!label.empty() && (static_cast<unsigned char>(label.back()) & 0xC0) == 0x80) label.pop_back();
        if (!label.empty()) label.pop_back();
      }
      while (!label.empty() && label.back() == ' ') label.pop_back();
      label += ellipsis;
    }
    c.TextOut(X + FloorInt(0.01 * f), y, label);
  }
  if (variable->VarValue().empty()) return;
  rightAligned(FormatFixedDecimals(1, variable->RealValue()), 0.70);
  if (variable->Mean().empty()) return;
  c.SetFontColor(kGrey);
  rightAligned(FormatFixedDecimals(1, variable->RealMean()), 0.87);
  if (variable->Deviation().empty()) return;
  const double d = variable->RealDeviation();
  c.SetFontColor(d <= -0.5 ? kRed : d >= 0.5 ? kGreen : kBlack);
  rightAligned(FormatFixedDecimals(1, d), 0.99);
  c.TextOut(X + f, y, variable->Interpretation());
}

// ---------------------------------------------------------------- data sets

IXMLRegimen TQuarnPrinter::FindRegimen(const std::string& Name) const {
  return Regimens ? Regimens->GetRegimen(Name) : nullptr;
}

TColor TQuarnPrinter::StageColor(const IXMLStage& Stage) const {
  return TColor(DataSetColor(Environment, EDataSetKind::Stage, Stage->StageType())) & 0xFFFFFFu;
}

TColor TQuarnPrinter::SimulationColor(const IXMLSimulation& Simulation) const {
  return TColor(DataSetColor(Environment, EDataSetKind::Simulation, Simulation->SimulationType())) & 0xFFFFFFu;
}

std::string TQuarnPrinter::FormatDate(double Date) const {
  if (Date == -1) return {};
  int y, m, d;
  if (!DecodeDate(Date, y, m, d)) return {};
  return DateToStr(Date, DateFormat);
}

void TQuarnPrinter::PrintAllDrawingsPass(TPageCanvas& ACanvas, const TAffineTransformation& AT,
                                         const std::string& AnalysisType, bool Fill) {
  if (!Patient) return;
  std::vector<std::string> conditions;
  const auto draw = [&](const IXMLRegimen& regimen, const IXMLPointData& analysis, TColor color) {
    const IXMLDrawing drawing = regimen ? regimen->GetDrawing(AnalysisType) : nullptr;
    if (!drawing || !analysis) return;
    drawing->SetColor(color);
    drawing->SetFillColor(color);
    if (DS) DS->AddConditions(conditions);
    if (Fill)
      ::PrintFill(ACanvas, AT, drawing, analysis, conditions);
    else
      ::Print(ACanvas, AT, drawing, analysis, conditions);
  };
  if (IXMLStages stages = Patient->Stages())
    for (IXMLStage s = stages->GetFirst(); s; s = stages->GetNext(s)) {
      if (!s->Visible()) continue;
      const IXMLRegimen regimen = FindRegimen(s->RegimenName());
      const IXMLPointData analysis = s->GetAnalysis(AnalysisType);
      if (!analysis) continue;
      Patient->DetermineDrawingConditionsFromStage(s, conditions);
      draw(regimen, analysis, StageColor(s));
    }
  if (IXMLSimulations simulations = Patient->Simulations())
    for (IXMLSimulation s = simulations->GetFirst(); s; s = simulations->GetNext(s)) {
      // A simulation of no stage, "None" or a stage the patient lacks, has no tracing.
      const IXMLStage reference = s->Visible() ? StageOfSimulation(s) : nullptr;
      if (!reference) continue;
      const IXMLRegimen regimen = FindRegimen(reference->RegimenName());
      const IXMLPointData analysis = s->GetAnalysis(AnalysisType);
      if (!analysis) continue;
      Patient->DetermineDrawingConditionsFromSimulation(s, conditions);
      draw(regimen, analysis, SimulationColor(s));
    }
}

TAffineTransformation TQuarnPrinter::TracingPlacement(double Rotation, double K, double ScaleX, double ScaleY,
                                                      double Dx, double Dy) {
  TAffineTransformation at;
  at.Rotate(0, 0, -Rotation);
  at.Scale(K * ScaleX, -K * ScaleY);
  at.Translate(Dx * ScaleX, Dy * ScaleY);
  return at;
}

void TQuarnPrinter::PrintAllDrawingsFill(TPageCanvas& ACanvas, const TAffineTransformation& AT,
                                         const std::string& AnalysisType) {
  PrintAllDrawingsPass(ACanvas, AT, AnalysisType, true);
}

void TQuarnPrinter::PrintAllDrawingsDraw(TPageCanvas& ACanvas, const TAffineTransformation& AT,
                                         const std::string& AnalysisType) {
  PrintAllDrawingsPass(ACanvas, AT, AnalysisType, false);
}

void TQuarnPrinter::PrintAllDrawings(TPageCanvas& ACanvas, const TAffineTransformation& AT,
                                     const std::string& AnalysisType) {
  PrintAllDrawingsFill(ACanvas, AT, AnalysisType);
  PrintAllDrawingsDraw(ACanvas, AT, AnalysisType);
}
