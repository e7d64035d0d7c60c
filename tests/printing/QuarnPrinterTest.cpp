// Checks the report printer's core on the recording device: job metrics and the mm, percent and
// row conversions, rows that do not fit, the scale marks, the logo, the patient header, parameter
// lines, measurement cells and their deviation colours, the fill and outline passes over the
// visible data sets, the tracing placement, a failing sheet ending its own job, and the
// process-wide date format left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "model/PointData.h"
#include "model/Variable.h"
#include "model/XMLNode.h"
#include "tests/printing/PrinterFixture.h"

namespace {

using EOp = TRecordingCanvas::EOp;
using TCall = TRecordingCanvas::TCall;

// RGBColor takes red, green and blue in that order. In the checks below, red marks the note on
// lost rows and low deviations, green marks high deviations, and black is the expected default.
constexpr TColor kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 128, 0), kBlack = RGBColor(0, 0, 0);

// Collects pointers into the canvas's own call list and copies nothing. They stay valid only while
// that list is neither cleared nor added to, so read them before printing more on the same canvas.
std::vector<const TCall*> Calls(const TRecordingCanvas& c, EOp op) {
  std::vector<const TCall*> out;
  for (const TCall& call : c.Calls)
    if (call.Op == op) out.push_back(&call);
  return out;
}

TEST(PrinterJob, MetricsAndConversionsFollowThePageOfTheJob) {
  TPrinterFixture f;
  // One printer runs both orientations in turn, so the second pass also shows that W, H and the
  // scales are taken anew for each job and not kept from the portrait page.
  for (const bool landscape : {false, true}) {
    landscape ? f.Printer.BeginPrintingLandscape("Lateral", false) : f.Printer.BeginPrintingPortrait("Lateral", false);
    const TPageMetrics m = f.Device.Metrics();
    EXPECT_EQ(f.Device.Jobs.back()->Title, "Quarn4 - Lateral");
    EXPECT_EQ(f.Device.Jobs.back()->Orientation, landscape ? EPageOrientation::Landscape : EPageOrientation::Portrait);
    EXPECT_EQ(f.Printer.W, m.Width);
    EXPECT_EQ(f.Printer.H, m.Height);
    // ScaleX and ScaleY are device pixels per hundredth of a millimetre. A page 2480 pixels wide
    // and 210 mm across gives 24.8 / 210, about 0.118.
    EXPECT_DOUBLE_EQ(f.Printer.ScaleX, m.Width * 0.01 / m.WidthMM);
    EXPECT_DOUBLE_EQ(f.Printer.ScaleY, m.Height * 0.01 / m.HeightMM);
    EXPECT_EQ(f.Printer.PercentToX(0), 0);
    // Percentages address pixels, so 100 is the last pixel, Width - 1. Millimetres measure
    // lengths, so the full paper width in MMToX comes out as Width, one pixel further.
    EXPECT_EQ(f.Printer.PercentToX(100), m.Width - 1);
    EXPECT_EQ(f.Printer.PercentToY(100), m.Height - 1);
    EXPECT_EQ(f.Printer.MMToX(m.WidthMM), m.Width);
    // Conversions round down: at 300 dpi 10 mm is about 118.1 pixels and becomes 118.
    EXPECT_EQ(f.Printer.MMToY(10), int(std::floor(m.Height * 10 / m.HeightMM)));
    f.Printer.EndPrinting();
    EXPECT_TRUE(f.Device.Jobs.back()->Ended);
    EXPECT_FALSE(f.Device.Printing());
  }
}

TEST(PrinterJob, TextRowsAndRowsThatDoNotFit) {
  TPrinterFixture f;
  f.Printer.BeginPrintingLandscape("Rows", false);
  // Type of 3 mm (the recording canvas's glyphs are 1.2 sizes high in device pixels).
  f.Printer.SetFont("Arial", 30, false);
  // Read after the job has begun, because the printer takes its page size from the job.
  const int h = f.Printer.H, w = f.Printer.W;
  // Row N starts at (N * 0.02 - 0.01) of the page height, so row 1 is at 0.01, row 26 at 0.51 and
  // row 49 at 0.97. The last argument is the left edge as a fraction of the width.
  f.Printer.PrintTextAt("one", 1, 0.5);
  f.Printer.PrintTextAt("twenty-six", 26, 0.13);
  f.Printer.PrintTextAt("forty-nine", 49, 0);
  f.Printer.PrintTextAt("fifty", 50, 0);  // its text would run below the paper's edge
  f.Printer.PrintTextAt("none", 0, 0);
  f.Printer.PrintTextAt("fifty-one", 51, 0.5);
  f.Printer.PrintTextAt("fifty-one again", 51, 0.7);
  EXPECT_EQ(f.FindText("one")->Points[0], (TCanvasPoint{w / 2, int(std::floor(0.01 * h))}));
  EXPECT_EQ(f.FindText("twenty-six")->Points[0], (TCanvasPoint{int(std::floor(w * 0.13)), int(std::floor(0.51 * h))}));
  EXPECT_EQ(f.FindText("forty-nine")->Points[0].Y, int(std::floor(0.97 * h)));
  // Row 50 would start at 0.99 of the height. That leaves about 24 pixels on a landscape A4 page
  // at 300 dpi, while the 30-pixel type needs 36.
  EXPECT_EQ(f.FindText("fifty"), nullptr);
  EXPECT_EQ(f.FindText("none"), nullptr);
  // The note about lost rows is written when the job ends, so it can be looked up only after this
  // call.
  f.Printer.EndPrinting();
  // Four texts were dropped but the note counts rows: 0, 50 and 51. Row 51 was used twice and
  // counts once.
  const TCall* note = f.FindText("3 rows did not fit the page and were left out");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->FontColor, kRed);
  // 0.03 of the height is the position of text row 2.
  EXPECT_EQ(note->Points[0].Y, int(std::floor(0.03 * h)));
}

TEST(PrinterJob, TheFrameIsClosedInsideThePaperAndItsScaleMarksMeasureOneHundredMillimetres) {
  TPrinterFixture f;
  for (const bool landscape : {true, false}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    landscape ? f.Printer.BeginPrintingLandscape("Frame", false) : f.Printer.BeginPrintingPortrait("Frame", false);
    const int w = f.Printer.W, h = f.Printer.H;
    // The scales are per hundredth of a millimetre, so 10000 units are 100 mm, about 1181 pixels
    // at 300 dpi. These lengths place the expected ticks below.
    const int v = int(std::lround(10000 * f.Printer.ScaleY)), u = int(std::lround(10000 * f.Printer.ScaleX));
    f.Printer.PrintFrame();
    f.Printer.EndPrinting();
    const TRecordingCanvas& c = f.Device.Jobs.back()->Canvas;
    // Every line drawn, as segments.
    std::vector<std::pair<TCanvasPoint, TCanvasPoint>> lines;
    TCanvasPoint at;
    for (const TCall& call : c.Calls) {
      // The variable "at" follows the pen: a MoveTo only sets it, while a LineTo adds a segment
      // and leaves the pen at its end, so chained LineTo calls give connected segments.
      if (call.Op == EOp::MoveTo) at = call.Points[0];
      if (call.Op == EOp::LineTo) lines.emplace_back(at, call.Points[0]), at = call.Points[0];
      if (call.Op == EOp::Polyline)
        for (std::size_t i = 0; i + 1 < call.Points.size(); ++i) lines.emplace_back(call.Points[i], call.Points[i + 1]);
    }
    // Four sides that meet at four corners, each corner a few millimetres inside the paper.
    const auto has = [&](TCanvasPoint a, TCanvasPoint b) {
      // A side counts whichever way it was drawn, so the frame may be traced in either direction.
      return std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
        return (l.first == a && l.second == b) || (l.first == b && l.second == a);
      });
    };
    // The bounding box starts inside out, so the first point replaces all four limits. The ticks
    // point into the page and do not widen it, which leaves the box equal to the frame.
    int left = w, top = h, right = 0, bottom = 0;
    for (const auto& [a, b] : lines)
      for (const TCanvasPoint p : {a, b}) {
        left = std::min(left, p.X), top = std::min(top, p.Y);
        right = std::max(right, p.X), bottom = std::max(bottom, p.Y);
      }
    EXPECT_TRUE(has({left, top}, {right, top}));
    EXPECT_TRUE(has({right, top}, {right, bottom}));
    EXPECT_TRUE(has({right, bottom}, {left, bottom}));
    EXPECT_TRUE(has({left, bottom}, {left, top}));
    // Right and bottom are measured from the last pixel, w - 1 and h - 1, so that all four margins
    // count alike.
    for (const int margin : {left, top, w - 1 - right, h - 1 - bottom}) {
      // Pixels are turned into millimetres at the device's 300 dpi, so a margin may be 18 to 47
      // pixels.
      EXPECT_GE(margin / 300.0 * 25.4, 1.5);
      EXPECT_LE(margin / 300.0 * 25.4, 4);
    }
    // The ticks of the scale marks: 100 mm up from the bottom-right corner and 100 mm left of it,
    // each starting on the frame and pointing into the page.
    EXPECT_TRUE(has({right, bottom - v}, {int(std::floor(right - 0.01 * w)), bottom - v}));
    EXPECT_TRUE(has({right - u, bottom}, {right - u, int(std::floor(bottom - 0.01 * h))}));
    // Checks the length against the resolution and not against the printer's scales. The tick
    // checks above use the same scales as the drawing, so a wrong scale would shift both sides
    // equally and show up only here. The tolerance of 0.1 mm is a little over one pixel.
    EXPECT_NEAR(v / 300.0 * 25.4, 100, 0.1);
    EXPECT_NEAR(u / 300.0 * 25.4, 100, 0.1);
    EXPECT_EQ(c.Calls.back().Pen, kBlack);
  }
}

TEST(PrinterJob, LogoEightMillimetresHighWithTheUserNameBesideIt) {
  TPrinterFixture f;
  ASSERT_TRUE(f.Printer.HasLogo());
  // With true as the second argument, starting the job already puts down the logo and the user
  // name; nothing else is printed before the checks.
  f.Printer.BeginPrintingPortrait("Logo", true);
  const TRecordingCanvas& c = f.Device.Jobs.back()->Canvas;
  const auto images = Calls(c, EOp::Image);
  ASSERT_EQ(images.size(), 1u);
  // At 300 dpi 8 mm is 94.49 pixels, rounded down to 94.
  const int height = f.Printer.MMToY(8);
  // In the bottom-left corner, inside the frame.
  const TPageRect frame = f.Printer.FrameRect();
  EXPECT_EQ(images[0]->Points[0], (TCanvasPoint{frame.Left + f.Printer.MMToX(1), frame.Bottom - f.Printer.MMToY(1) - height}));
  // The second point of an image call holds its width and height, not a corner.
  EXPECT_EQ(images[0]->Points[1].Y, height);
  EXPECT_GT(images[0]->Points[1].X, 0);
  const TCall* name = f.FindText("Dr. Hansen, Orthodontics");
  ASSERT_NE(name, nullptr);
  // The name starts 20 pixels to the right of the image's last column, which is left + width - 1.
  EXPECT_EQ(name->Points[0].X, images[0]->Points[0].X + images[0]->Points[1].X - 1 + 20);
  EXPECT_LT(name->Points[0].Y, frame.Bottom);
  f.Printer.EndPrinting();

  // A logo that cannot be read leaves none, and the sheets still print.
  f.Printer.LoadLogo("/nonexistent/QuarnLogo.bmp");
  // A failed load also drops the logo that was loaded before, so the old image cannot turn up on
  // later sheets.
  EXPECT_FALSE(f.Printer.HasLogo());
  EXPECT_TRUE(TLateralSheet(f.Printer).PrintLateral(10).Printed);
  EXPECT_EQ(f.Device.Jobs.back()->Canvas.Count(EOp::Image), 0);
}

TEST(PrinterParts, PatientHeaderBoldAtOneAndAHalfTheSize) {
  TPrinterFixture f;
  f.Printer.BeginPrintingLandscape("Header", false);
  f.Printer.PrintPatientHeader(0.13);
  // A line printed after the header shows which font the header leaves in force.
  f.Printer.PrintTextAt("after", 3, 0.13);
  const TCall* header = f.FindText("SP-0001 - Ida Sample");
  ASSERT_NE(header, nullptr);
  // One and a half times the default size of 8. The next line must be back at 8, or all the text
  // below a header would come out enlarged.
  EXPECT_EQ(header->FontSize, 12);
  EXPECT_EQ(header->Points[0], (TCanvasPoint{int(std::floor(f.Printer.W * 0.13)), int(std::floor(0.01 * f.Printer.H))}));
  EXPECT_EQ(f.FindText("after")->FontSize, 8);
}

TEST(PrinterParts, SimulationParameterLines) {
  TPrinterFixture f;
  const IXMLSimulation sim = f.Patient->GetSimulationByNo(1);
  const IXMLNode surgery = sim->FindChild("Surgery");
  ASSERT_NE(surgery, nullptr);
  f.Printer.BeginPrintingLandscape("Parameters", false);
  // Only the exact text "0" suppresses a line. The comparison is made on the text and not on the
  // number, so "0.0" and even an empty value still print.
  struct Case {
    const char* Text;
    bool Printed;
  } cases[] = {{"0", false}, {"0.0", true}, {"", true}, {"-2.5", true}};
  for (const Case& c : cases) {
    surgery->SetChildText("ChinRot", c.Text);
    int row = 7;
    // Emptying the record lets the text lookups see this case alone.
    f.Device.Jobs.back()->Canvas.Calls.clear();
    // The row is passed by reference and moves on only when a line was printed: 7 becomes 8, or
    // stays 7, so skipped parameters leave no gaps in the list.
    f.Printer.PrintSimulationParameter(row, "Surgery", "ChinRot", sim, 0.58, 0.68);
    EXPECT_EQ(row, c.Printed ? 8 : 7) << c.Text;
    const auto texts = f.Texts();
    if (!c.Printed) {
      EXPECT_TRUE(texts.empty()) << c.Text;
      continue;
    }
    // The checks below index the list, so a wrong count has to end the test here. An empty value
    // still makes its own text call, which is why "" also gives two texts.
    ASSERT_EQ(texts.size(), 2u) << c.Text;
    EXPECT_EQ(texts[0], "ChinRot");
    EXPECT_EQ(texts[1], c.Text);
    EXPECT_EQ(f.FindText("ChinRot")->Points[0].X, int(std::floor(f.Printer.W * 0.58)));
  }
  // A parameter or frame the simulation lacks prints nothing.
  int row = 7;
  f.Printer.PrintSimulationParameter(row, "Surgery", "NoSuchParameter", sim, 0.58, 0.68);
  f.Printer.PrintSimulationParameter(row, "NoSuchFrame", "ChinRot", sim, 0.58, 0.68);
  EXPECT_EQ(row, 7);
}

// A cell of the variable "n-s-ar" set to the texts given.
struct CellCase {
  // Value, Mean and Deviation are stored texts, as the patient file holds them; an empty one means
  // nothing was measured.
  const char* Value;
  const char* Mean;
  const char* Deviation;
  // Whether the cell starts with the unit and the name of the variable.
  bool Caption;
  // The expected texts in call order: unit, name, value, mean, deviation, interpretation, without
  // those that are not printed.
  std::vector<std::string> Texts;
  // Compared only when the case has a deviation, so the other cases can leave the default.
  TColor DeviationColor = kBlack;
};

TEST(PrinterParts, MeasurementCells) {
  TPrinterFixture f;
  const IXMLVariableDefs defs = f.LateralDefs();
  const IXMLVariables dv = f.Patient->GetStageByNo(1)->Lateral()->GetVariables();
  const IXMLVariable v = dv->GetVariable("n-s-ar");
  ASSERT_NE(v, nullptr);
  const IXMLVariableDef def = defs->GetVariableDef("n-s-ar");
  // The expected captions come from the shipped definition, so the cases do not depend on its
  // wording; only the shortening check below does.
  const std::string name = def->GetName(), unit = def->ChildText("Unit");
  // Set once for all cases, yet expected only where there is a deviation: without one, the
  // interpretation is not printed.
  v->SetInterpretation("C");
  // Numbers are shown with one decimal, and exact halves go to the even digit: 123.25 gives 123.2
  // and 2.75 gives 2.8. The colour follows the stored deviation and not the rounded text: from
  // -0.5 down it is red, from 0.5 up green, while -0.49 also reads "-0.5" but stays black.
  const CellCase cases[] = {
      {"123.25", "2.75", "-0.5", true, {unit, name, "123.2", "2.8", "-0.5", "C"}, kRed},
      {"1", "2", "0.5", false, {"1.0", "2.0", "0.5", "C"}, kGreen},
      {"1", "2", "-0.49", false, {"1.0", "2.0", "-0.5", "C"}, kBlack},
      {"1", "2", "0.49", false, {"1.0", "2.0", "0.5", "C"}, kBlack},
      {"12.345", "", "", true, {unit, name, "12.3"}},
      {"", "", "", true, {unit, name}},
      {"", "", "", false, {}},
  };
  f.Printer.BeginPrintingPortrait("Cells", false);
  const int x = 100, y = 200, width = 800;
  for (const CellCase& c : cases) {
    v->SetVarValue(c.Value);
    v->SetMean(c.Mean);
    v->SetDeviation(c.Deviation);
    f.Device.Jobs.back()->Canvas.Calls.clear();
    f.Printer.PrintVariableField(x, y, "n-s-ar", dv, defs, width, c.Caption);
    EXPECT_EQ(f.Texts(), c.Texts) << c.Value << " " << c.Deviation;
    for (const TCall& call : f.Device.Jobs.back()->Canvas.Calls) {
      if (call.Op != EOp::TextOut) continue;
      EXPECT_EQ(call.Points[0].Y, y + 10);
      EXPECT_EQ(call.BrushStyle, EBrushStyle::Solid);
    }
    // Tests for a non-empty text. Example of the alignment checked here: "-0.5" is 4 * 8 * 6 / 10
    // = 19 pixels wide and has to end at 100 + 792 = 892, so it starts at 873.
    if (*c.Deviation) {
      // The interpretation comes last, so the deviation is the text before it.
      const std::string text = c.Texts[c.Texts.size() - 2];
      const TCall* deviation = f.FindText(text);
      EXPECT_EQ(deviation->FontColor, c.DeviationColor) << c.Deviation;
      // Right-aligned on 0.99 of the cell (the recording canvas's glyphs are 0.6 sizes wide).
      EXPECT_EQ(deviation->Points[0].X + int(text.size()) * 8 * 6 / 10, x + int(std::floor(0.99 * width)));
      EXPECT_EQ(f.FindText("C")->FontColor, c.DeviationColor);
      // The interpretation starts at the right edge of the cell, just outside the width given, so
      // cells set side by side must leave room for it.
      EXPECT_EQ(f.FindText("C")->Points[0].X, x + width);
    }
  }
  // A name too long for its column is shortened before the unit.
  f.Device.Jobs.back()->Canvas.Calls.clear();
  f.Printer.PrintVariableField(x, y, "n-s-ar", dv, defs, 100, true);
  // The shortened text expected next is cut from this name. If the shipped definition is renamed,
  // this stops the test before a misleading mismatch.
  ASSERT_EQ(name, "Saddle angle");
  EXPECT_EQ(f.Texts()[1], "Saddle\u2026");
  // Labels by the variable's Id under "Definition"; the unit grey, the value black.
  v->SetVarValue("1");
  f.Printer.Designation = "Definition";
  f.Device.Jobs.back()->Canvas.Calls.clear();
  f.Printer.PrintVariableField(x, y, "n-s-ar", dv, defs, width, true);
  EXPECT_EQ(f.Texts()[1], "n-s-ar");
  EXPECT_EQ(f.FindText(unit)->FontColor, RGBColor(128, 128, 128));
  EXPECT_EQ(f.FindText("n-s-ar")->Points[0].X, x + int(std::floor(0.01 * width)));
  // A variable the analysis lacks prints nothing; one without a definition cannot be labelled.
  f.Device.Jobs.back()->Canvas.Calls.clear();
  f.Printer.PrintVariableField(x, y, "no-such-variable", dv, defs, width, true);
  EXPECT_TRUE(f.Texts().empty());
  // Adds the variable to the patient's analysis but not to the definitions. It stays there for the
  // rest of the test, so this check comes last.
  dv->AddVariable("undefined")->SetVarValue("1");
  EXPECT_THROW(f.Printer.PrintVariableField(x, y, "undefined", dv, defs, width, true), EXMLError);
}

TEST(PrinterDrawings, PassesDrawVisibleDataSetsInTheirColours) {
  TPrinterFixture f;
  const TColor stage2 = TColor(f.Printer.Environment->GetColor("Stage.Colors.TP"));
  // With stage 2 alone visible, each coloured line in the record can be traced to a single data
  // set.
  for (IXMLStage s = f.Patient->Stages()->GetFirst(); s; s = f.Patient->Stages()->GetNext(s))
    s->SetVisible(s->No() == "2");
  for (IXMLSimulation s = f.Patient->Simulations()->GetFirst(); s; s = f.Patient->Simulations()->GetNext(s))
    s->SetVisible(false);
  // The passes below draw on canvases of their own, but the placement needs ScaleX and ScaleY,
  // which a job sets.
  f.Printer.BeginPrintingLandscape("Passes", false);
  TRecordingCanvas fill, outline, both;
  const TAffineTransformation at = TQuarnPrinter::TracingPlacement(0, 1, f.Printer.ScaleX, f.Printer.ScaleY, 11000, 4000);
  f.Printer.PrintAllDrawingsFill(fill, at, "Lateral");
  f.Printer.PrintAllDrawingsDraw(outline, at, "Lateral");
  f.Printer.PrintAllDrawings(both, at, "Lateral");
  EXPECT_GT(fill.Count(EOp::Polygon), 0);  // the teeth
  EXPECT_GT(outline.Count(EOp::LineTo), 20);
  // The combined call must be exactly the two passes, with nothing drawn twice or left out. The
  // empty and "None" cases below rely on this count too.
  EXPECT_EQ(both.Calls.size(), fill.Calls.size() + outline.Calls.size());
  // Stage 1 (MA) would be black, stage 3 (TA) red.
  EXPECT_GT(std::count_if(outline.Calls.begin(), outline.Calls.end(),
                          [&](const TCall& c) { return c.Op == EOp::LineTo && c.Pen == stage2; }),
            20);
  for (const TCall& c : outline.Calls) {
    if (c.Op == EOp::LineTo) {
      EXPECT_TRUE(c.Pen != kBlack && c.Pen != kRed);
    }
  }

  // A visible simulation whose Reference1 is "None" is drawn neither way; a visible one is.
  const IXMLSimulation sim = f.Patient->GetSimulationByNo(1);
  sim->SetVisible(true);
  sim->Reference1Node()->SetText("None");
  TRecordingCanvas none;
  f.Printer.PrintAllDrawings(none, at, "Lateral");
  // The same number of calls as with stage 2 alone, so the visible simulation added nothing.
  EXPECT_EQ(none.Calls.size(), both.Calls.size());
  // Stage 1 is hidden at this point, so a simulation is drawn when its reference stage exists,
  // whether or not that stage is shown itself.
  sim->Reference1Node()->SetText("1");
  TRecordingCanvas withSim;
  f.Printer.PrintAllDrawings(withSim, at, "Lateral");
  const TColor growth = TColor(f.Printer.Environment->GetColor("Simulation.Colors.Growth"));
  EXPECT_GT(std::count_if(withSim.Calls.begin(), withSim.Calls.end(),
                          [&](const TCall& c) { return c.Op == EOp::LineTo && c.Pen == growth; }),
            20);
  // Nothing visible, nothing drawn.
  f.Patient->GetStageByNo(2)->SetVisible(false);
  sim->SetVisible(false);
  TRecordingCanvas empty;
  f.Printer.PrintAllDrawings(empty, at, "Lateral");
  EXPECT_TRUE(empty.Calls.empty());
  f.Printer.EndPrinting();
}

TEST(PrinterDrawings, TracingPlacementTurnsScalesAndMoves) {
  // The two scales differ slightly on purpose: swapping them would miss the tolerance of 1e-6 by
  // far.
  const double sx = 11.811, sy = 11.8;
  struct Case {
    double Rotation, K, X, Y;
  } cases[] = {{0, 1, 0, 0}, {0, 1.1, 1000, 2000}, {10, 1.1, 1000, 2000}, {-35, 1, -500, 700}};
  for (const Case& c : cases) {
    const TAffineTransformation at = TQuarnPrinter::TracingPlacement(c.Rotation, c.K, sx, sy, 11000, 4000);
    double x, y;
    at.Transform(c.X, c.Y, x, y);
    const double l = c.Rotation * M_PI / 180;
    // The point is turned, then scaled, then moved, and the offset is not multiplied by K. For the
    // second case x is 1.1 * 11.811 * 1000 + 11000 * 11.811 = 142913.1.
    EXPECT_NEAR(x, c.K * sx * (c.X * std::cos(l) - c.Y * std::sin(l)) + 11000 * sx, 1e-6) << c.Rotation;
    // The sign is reversed because tracing coordinates grow upwards and device rows downwards. For
    // the second case y is -1.1 * 11.8 * 2000 + 4000 * 11.8 = 21240.
    EXPECT_NEAR(y, -c.K * sy * (c.X * std::sin(l) + c.Y * std::cos(l)) + 4000 * sy, 1e-6) << c.Rotation;
  }
}

TEST(PrinterFaults, AFailingSheetEndsItsOwnJobAndTheNextOnePrints) {
  TPrinterFixture f;
  // An unreadable value and a missing definition end the portrait sheet the same way.
  for (IXMLStage s = f.Patient->Stages()->GetFirst(); s; s = f.Patient->Stages()->GetNext(s))
    s->SetVisible(s->No() == "1");
  for (IXMLSimulation s = f.Patient->Simulations()->GetFirst(); s; s = f.Patient->Simulations()->GetNext(s))
    s->SetVisible(false);
  const IXMLVariable v = f.Patient->GetStageByNo(1)->Lateral()->GetVariables()->GetVariable("NSL/ML");
  // Kept so that the value can be put back; the successful print further down needs it readable.
  const std::string value = v->VarValue();
  // A decimal comma is not accepted as a number, so the sheet fails while its job is already open.
  v->SetVarValue("12,5");
  // The failure comes back in the result and not as an exception, and the open job must be aborted
  // so that the device can take the next one.
  TSheetResult r = TLateralPortraitSheet(f.Printer).PrintLateralPortrait(10, f.LateralDefs(), false);
  EXPECT_FALSE(r.Printed);
  EXPECT_FALSE(r.Message.empty());
  EXPECT_TRUE(f.Device.Jobs.back()->Aborted);
  v->SetVarValue(value);
  TXMLDocument emptyDefs;
  // The analysis itself exists but defines no variables, so the failure arises when a variable is
  // looked up and not when the analysis is.
  emptyDefs.LoadFromString("<VariableDefinitionsSet Id='x'><VariableDefinitions Id='Lateral'/></VariableDefinitionsSet>");
  const IXMLVariableDefs none =
      emptyDefs.GetDocBinding<TXMLVariableDefsSet>("VariableDefinitionsSet")->GetVariableDefs("Lateral");
  r = TLateralPortraitSheet(f.Printer).PrintLateralPortrait(10, none, false);
  EXPECT_FALSE(r.Printed);
  EXPECT_NE(r.Message.find("has no definition of the variable"), std::string::npos) << r.Message;
  EXPECT_TRUE(TLateralPortraitSheet(f.Printer).PrintLateralPortrait(10, f.LateralDefs(), false).Printed);

  // A job the printer refuses is reported, and the next one prints.
  f.Device.RefuseNextJob = true;
  r = TLateralSheet(f.Printer).PrintLateral(10);
  EXPECT_FALSE(r.Printed);
  EXPECT_NE(r.Message.find("refused"), std::string::npos);
  EXPECT_TRUE(TLateralSheet(f.Printer).PrintLateral(10).Printed);
}

// A simulation whose Reference1 names a stage the patient lacks: every sheet still prints, each
// tracing sheet draws exactly what it draws with that simulation hidden, and the sheets that list
// simulations of no stage list it without a date.
TEST(PrinterFaults, ASimulationOfAMissingStageIsLeftOutOfTheTracings) {
  const IXMLVariableDefsSet& set = Shipped().Refs.VariableDefinitions;
  const auto defs = [&](const char* analysis) { return set->GetVariableDefs(analysis); };
  const struct {
    const char* Name;
    // Takes the printer as an argument so that the same sheet can be printed twice, with the
    // simulation hidden and then shown.
    std::function<TSheetResult(TTestPrinter&)> Sheet;
    bool Tracing = true;  // false: a table with a column of its own for the simulation
  } sheets[] = {
      {"Lateral", [](TTestPrinter& p) { return TLateralSheet(p).PrintLateral(10); }},
      {"Lateral 2", [](TTestPrinter& p) { return TLateralSheet(p).PrintLateral2(10); }},
      {"Lateral 3", [](TTestPrinter& p) { return TLateralSheet(p).PrintLateral3(10); }},
      {"Lateral portrait", [&](TTestPrinter& p) { return TLateralPortraitSheet(p).PrintLateralPortrait(10, defs("Lateral"), false); }},
      {"Full head", [&](TTestPrinter& p) { return TLateralPortraitSheet(p).PrintLateralPortrait(10, defs("Lateral"), true); }},
      {"Lateral portrait 2", [&](TTestPrinter& p) { return TLateralPortraitSheet(p).PrintLateralPortrait2(10, defs("Lateral"), true); }},
      {"Frontal", [](TTestPrinter& p) { return TFrontalSheet(p).PrintFrontal(10); }},
      {"Frontal portrait", [&](TTestPrinter& p) { return TFrontalSheet(p).PrintFrontalPortrait(10, defs("Frontal")); }},
      {"Upper arch", [](TTestPrinter& p) { return TArchSheet(p).PrintUpperArch(10, nullptr); }},
      {"Lower arch", [](TTestPrinter& p) { return TArchSheet(p).PrintLowerArch(10, nullptr); }},
      {"Arches portrait", [&](TTestPrinter& p) { return TArchesPortraitSheet(p).PrintUpperLowerArchPortrait(10, set); }},
      {"Articulator", [](TTestPrinter& p) { return TArticulatorSheet(p).PrintArticulator(0, nullptr); }},
      {"Variables", [&](TTestPrinter& p) { return TVariablesSheet(p).PrintVariables("Lateral", defs("Lateral")); }, false},
      {"Structured variables", [&](TTestPrinter& p) { return TVariablesSheet(p).PrintStructuredVariables("Lateral", defs("Lateral")); }, false},
      {"Coordinates", [](TTestPrinter& p) { return TCoordinatesSheet(p).PrintCephalometricCoordinates("Lateral"); }, false},
  };
  // Every call but the texts, page by page.
  const auto drawn = [](const TRecordingPrintDevice::TJob& job) {
    // Keeps the kind and the points of moves, lines, polylines and polygons. Colours, brushes and
    // images are not compared.
    std::vector<std::pair<EOp, std::vector<TCanvasPoint>>> out;
    for (int p = 0; p < job.PageCount(); ++p)
      for (const TCall& c : job.Page(p).Calls)
        if (c.Op == EOp::MoveTo || c.Op == EOp::LineTo || c.Op == EOp::Polyline || c.Op == EOp::Polygon)
          out.emplace_back(c.Op, c.Points);
    return out;
  };
  TPrinterFixture f;
  f.Patient->Stages()->SetCurrent(f.Patient->GetStageByNo(1));
  const IXMLSimulation dangling = f.Patient->GetSimulationByNo(2);
  dangling->Reference1Node()->SetText("7");
  for (const auto& sheet : sheets) {
    SCOPED_TRACE(sheet.Name);
    // The hidden run gives the reference picture. Its points are copied, so the second job cannot
    // change them.
    dangling->SetVisible(false);
    ASSERT_TRUE(sheet.Sheet(f.Printer).Printed);
    const auto without = drawn(*f.Device.Jobs.back());
    dangling->SetVisible(true);
    const TSheetResult r = sheet.Sheet(f.Printer);
    ASSERT_TRUE(r.Printed) << r.Message;
    EXPECT_TRUE(f.Device.Jobs.back()->Ended);
    // The tables give the simulation a column of its own, so their lines may differ between the
    // two runs; for them it is enough that the job ends normally.
    if (sheet.Tracing) {
      // Compared as a plain truth value, so a failure names the sheet through the trace and does
      // not list every point.
      EXPECT_TRUE(drawn(*f.Device.Jobs.back()) == without);
    }
  }
  // The full-head sheet lists every visible simulation: this one without a date.
  ASSERT_TRUE(TLateralPortraitSheet(f.Printer).PrintLateralPortrait(10, defs("Lateral"), true).Printed);
  const TCall* line = f.FindText("Sim 2 (" + dangling->SimulationType() + ")");
  ASSERT_NE(line, nullptr);
  // Dates are printed as texts starting with "- ". None may share the height of this simulation's
  // line, which shows that it has no date while other lines may.
  for (const TCall* c : f.TextCalls())
    if (c->Text.rfind("- ", 0) == 0) {
      EXPECT_NE(c->Points[0].Y, line->Points[0].Y) << c->Text;
    }
}

TEST(PrinterFaults, PrintingLeavesTheProcessWideDateFormatAlone) {
  TPrinterFixture f;
  // The settings belong to the whole process, so they are copied here and put back at the end for
  // the tests that follow.
  const TShortDateSettings before = ShortDateSettings();
  // Differs from the job's format in order, separator and century window, so a sheet that used or
  // overwrote these settings would be noticed.
  ShortDateSettings() = {"mm/dd/yy", '/', 30};
  ASSERT_TRUE(TLateralSheet(f.Printer).PrintLateral(10).Printed);
  EXPECT_NE(f.FindText("- 10-03-2021"), nullptr);  // stage 1 in the job's format
  EXPECT_EQ(ShortDateSettings().ShortDateFormat, "mm/dd/yy");
  EXPECT_EQ(ShortDateSettings().DateSeparator, '/');
  EXPECT_EQ(ShortDateSettings().TwoDigitYearCenturyWindow, 30);
  // The job's format is the printer's to choose.
  f.Printer.DateFormat = {"yyyy/mm/dd", '.', 70};
  ASSERT_TRUE(TLateralSheet(f.Printer).PrintLateral(10).Printed);
  // The slash in the format stands for the separator, so "yyyy/mm/dd" with '.' prints dots.
  EXPECT_NE(f.FindText("- 2021.03.10"), nullptr);
  ShortDateSettings() = before;
}

}  // namespace
