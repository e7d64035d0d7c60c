// The parts of the printed sheets that must read whole: a change block of the landscape lateral
// sheets (its heading and five variables on one page, on rows one after the other) and every
// further page under the patient header; the arches of the jaws inset off the tracing's cranial
// base; the whole head of a full-head sheet on the paper, moved or reduced but never cut. For the
// sample patient and for the sample grown to nine stages and nine simulations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "model/MathLib.h"
#include "model/PointData.h"
#include "printing/PlacedCanvas.h"
#include "tests/printing/PrinterFixture.h"

namespace {

using EOp = TRecordingCanvas::EOp;
using TCall = TRecordingCanvas::TCall;

const char* const kChangeLabels[] = {"SagRelChange", "VertRelChange", "MaxIntraMatrRot", "MandIntraMatrRot",
                                     "MandMatrRot"};

bool IsChangeHeading(const std::string& t) {
  return (t.rfind("Change", 0) == 0 && t != "Changes (continued)") || t == "Differences: Stage to Sim";
}

bool IsNumber(const std::string& t) {
  char* end = nullptr;
  std::strtod(t.c_str(), &end);
  return !t.empty() && end && *end == 0;
}

struct TLandscapeKind {
  const char* Name;
  std::function<TSheetResult(TLateralSheet&)> Sheet;
};

const TLandscapeKind kLandscape[] = {
    {"lateral", [](TLateralSheet& s) { return s.PrintLateral(10); }},
    {"lateral2", [](TLateralSheet& s) { return s.PrintLateral2(10); }},
    {"lateral3", [](TLateralSheet& s) { return s.PrintLateral3(10); }},
};

TEST(SheetParts, ChangeBlocksStayWholeAndEveryFurtherPageIsHeadedByThePatient) {
  for (const bool grown : {false, true}) {
    TPrinterFixture f(grown ? GrownSampleText() : FileBytes(kSample));
    for (const TLandscapeKind& kind : kLandscape) {
      SCOPED_TRACE(std::string(kind.Name) + (grown ? " of the nine-stage patient" : " of the sample"));
      TLateralSheet sheet(f.Printer);
      const TSheetResult r = kind.Sheet(sheet);
      ASSERT_TRUE(r.Printed) << r.Message;
      const auto& job = *f.Device.Jobs.back();
      const int rowStep = f.RowY(2) - f.RowY(1);
      int blocks = 0;
      for (int p = 0; p < job.PageCount(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        std::vector<const TCall*> texts;
        for (const TCall& c : job.Page(p).Calls)
          if (c.Op == EOp::TextOut) texts.push_back(&c);
        ASSERT_FALSE(texts.empty());
        if (p > 0) {
          EXPECT_EQ(texts.front()->Text, "SP-0001 - Ida Sample");
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
          if (!IsChangeHeading(texts[i]->Text)) continue;
          ++blocks;
          // The five labels follow on this page, in order, under the heading and each on the row
          // after the previous one.
          std::vector<const TCall*> labels;
          for (std::size_t j = i + 1; j < texts.size() && labels.size() < 5; ++j) {
            if (IsNumber(texts[j]->Text)) continue;
            if (IsChangeHeading(texts[j]->Text)) break;
            labels.push_back(texts[j]);
          }
          ASSERT_EQ(labels.size(), 5u) << texts[i]->Text << " split from its variables";
          for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(labels[k]->Text, kChangeLabels[k]) << texts[i]->Text;
            EXPECT_EQ(labels[k]->Points[0].X, texts[i]->Points[0].X) << labels[k]->Text;
            if (k > 0) {
              EXPECT_NEAR(labels[k]->Points[0].Y - labels[k - 1]->Points[0].Y, rowStep, 1) << labels[k]->Text;
            }
          }
          EXPECT_GT(labels[0]->Points[0].Y, texts[i]->Points[0].Y);
          EXPECT_LE(labels[0]->Points[0].Y - texts[i]->Points[0].Y, 2 * rowStep + 1);
        }
      }
      EXPECT_EQ(blocks, std::string(kind.Name) == "lateral2" ? (grown ? 9 : 3) : (grown ? 17 : 5));
    }
  }
}

TEST(SheetParts, TheArchesOfTheInsetKeepOffTheCranialBase) {
  for (const bool grown : {false, true})
    for (const double rotation : {0.0, 8.0}) {
      TPrinterFixture f(grown ? GrownSampleText() : FileBytes(kSample));
      f.Patient->Maindata()->SetChildText("LateralRotation", FloatToStrDot(rotation));
      for (const TLandscapeKind& kind : kLandscape) {
        if (std::string(kind.Name) == "lateral2") continue;  // no arches
        SCOPED_TRACE(std::string(kind.Name) + (grown ? " of the nine-stage patient" : " of the sample") +
                     ", turned by " + FloatToStrDot(rotation));
        TLateralSheet sheet(f.Printer);
        ASSERT_TRUE(kind.Sheet(sheet).Printed);
        const TLateralSheet::TLateralLayout layout = sheet.LateralLayout();
        ASSERT_FALSE(layout.CranialBase.Empty());
        ASSERT_FALSE(layout.UpperArches.Empty());
        ASSERT_FALSE(layout.LowerArches.Empty());
        EXPECT_FALSE(layout.CranialBase.Intersects(layout.UpperArches));
        EXPECT_FALSE(layout.CranialBase.Intersects(layout.LowerArches));
        // The cranial base is where the tracing lies, and the arches on the paper.
        EXPECT_TRUE(layout.Tracings.Intersects(layout.CranialBase));
        const TPageRect page{0, 0, f.Device.Metrics().Width - 1, f.Device.Metrics().Height - 1};
        for (const TPageRect& arches : {layout.UpperArches, layout.LowerArches}) {
          EXPECT_GE(arches.Left, page.Left);
          EXPECT_GE(arches.Top, page.Top);
          EXPECT_LE(arches.Right, page.Right);
          EXPECT_LE(arches.Bottom, page.Bottom);
        }
      }
    }
}

// Every call of every page of the job, as text.
std::vector<std::string> JobCalls(const TRecordingPrintDevice::TJob& Job) {
  std::vector<std::string> calls;
  for (int p = 0; p < Job.PageCount(); ++p)
    for (const TCall& c : Job.Page(p).Calls) {
      std::string call = std::to_string(int(c.Op)) + " " + std::to_string(c.Value) + " " + c.Text + " " +
                         std::to_string(c.Pen) + " " + std::to_string(c.Brush) + " " + std::to_string(c.FontColor) +
                         " " + std::to_string(c.FontSize);
      for (const TCanvasPoint& q : c.Points) call += " " + std::to_string(q.X) + "," + std::to_string(q.Y);
      calls.push_back(call);
    }
  return calls;
}

TEST(SheetParts, ALandscapeSheetPrintsTheSamePagesAfterAnotherOne) {
  // The lateral sheet moves its inset's arches off the cranial base; what it worked out is its
  // own and must not reach the sheet printed after it.
  for (const bool grown : {false, true})
    for (const TLandscapeKind& kind : kLandscape) {
      SCOPED_TRACE(std::string(kind.Name) + " after lateral" + (grown ? ", nine stages" : ", sample"));
      const std::string text = grown ? GrownSampleText() : FileBytes(kSample);
      TPrinterFixture alone(text), after(text);
      TLateralSheet first(alone.Printer), again(after.Printer);
      ASSERT_TRUE(kind.Sheet(first).Printed);
      ASSERT_TRUE(again.PrintLateral(10).Printed);
      ASSERT_TRUE(kind.Sheet(again).Printed);
      EXPECT_EQ(JobCalls(*alone.Device.Jobs.back()), JobCalls(*after.Device.Jobs.back()));
    }
}

// The lines of the first page after the frame and its two scale marks: the tracings.
TPageRect TracingExtent(const TRecordingCanvas& Page, std::size_t* Segments = nullptr) {
  const TPageGeometry lines(Page);
  TPageRect box;
  for (std::size_t s = 6; s < lines.Segments.size(); ++s) {
    box.Add(lines.Segments[s].first);
    box.Add(lines.Segments[s].second);
  }
  if (Segments) *Segments = lines.Segments.size() - 6;
  return box;
}

TEST(SheetParts, TheFullHeadLiesWholeInsideTheFrame) {
  const std::function<TSheetResult(TTestPrinter&, const IXMLVariableDefs&)> sheets[] = {
      [](TTestPrinter& p, const IXMLVariableDefs& d) { return TLateralPortraitSheet(p).PrintLateralPortrait(10, d, true); },
      [](TTestPrinter& p, const IXMLVariableDefs& d) { return TLateralPortraitSheet(p).PrintLateralPortrait2(10, d, true); },
  };
  for (const bool grown : {false, true}) {
    TPrinterFixture f(grown ? GrownSampleText() : FileBytes(kSample));
    for (const auto& sheet : sheets) {
      SCOPED_TRACE(grown ? "nine-stage patient" : "sample");
      ASSERT_TRUE(sheet(f.Printer, f.LateralDefs()).Printed);
      const TRecordingCanvas& page = f.Device.Jobs.back()->Canvas;
      std::size_t segments = 0;
      const TPageRect drawn = TracingExtent(page, &segments);
      // The same tracings at the scale the sheet states, drawn freely: the sheet moved them, it
      // did not cut them.
      double k = 1.1;
      for (const TCall& c : page.Calls)
        if (c.Op == EOp::TextOut && c.Text.rfind("Reduced to ", 0) == 0) k = 1.1 * std::atoi(c.Text.c_str() + 11) / 100;
      EXPECT_LT(k, 1.1) << "a whole head is wider than A4 at 110 %";
      TRecordingCanvas free;
      f.Printer.PrintAllDrawings(free, TQuarnPrinter::TracingPlacement(0, k, f.Printer.ScaleX, f.Printer.ScaleY, 11000, 14000),
                                 "Lateral");
      const TPageGeometry whole(free);
      EXPECT_EQ(segments, whole.Segments.size());
      EXPECT_EQ(drawn.Right - drawn.Left, whole.Bounds.Right - whole.Bounds.Left);
      EXPECT_EQ(drawn.Bottom - drawn.Top, whole.Bounds.Bottom - whole.Bounds.Top);
      const TPageRect frame = f.Printer.FrameRect();
      EXPECT_GT(drawn.Left, frame.Left);
      EXPECT_GT(drawn.Top, frame.Top);
      EXPECT_LT(drawn.Right, frame.Right);
      EXPECT_LT(drawn.Bottom, frame.Bottom);
    }
  }
}

}  // namespace
