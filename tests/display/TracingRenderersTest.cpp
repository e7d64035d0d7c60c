// Checks the three renderers on the sample patient's lateral tracing of stage 1 and on small
// inline drawings: OpenGL into an offscreen framebuffer (line colours at the landmarks, the tooth
// fill's alpha, labels only with "Ids", a self-crossing fill), the printer on a recording canvas
// (chords, rounding, Windows colours, 90 % lighter fills) and into a PDF read back by pdftoppm,
// and the bitmap (line colours, alpha of fills and black cut sides, crosses for points). The
// pictures are left in the build tree: tracing-*.png, tracing-printer-lateral.pdf.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QOpenGLFramebufferObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "display/drawing/DrawingSettings.h"
#include "display/drawing/PageCanvas.h"
#include "display/drawing/PrinterTracing.h"
#include "display/drawing/Regimen.h"
#include "display/drawing/TracingGeometry.h"
#include "display/render/BitmapTracing.h"
#include "display/render/GLTracing.h"
#include "display/render/QPainterCanvas.h"
#include "model/Patient.h"
#include "model/PatientFile.h"
#include "model/PointData.h"
#include "model/Simulation.h"
#include "model/Stage.h"
#include "tests/common/ShippedReferences.h"
#include "tests/display/GLTestContext.h"

namespace {

using Conditions = std::vector<std::string>;

constexpr TColor32 kOutline = Color32(0, 0, 160);
constexpr TColor32 kFill = Color32(255, 0, 0);
constexpr int kSize = 900;

// The sample patient with the shipped regimens, and stage 1's lateral drawing.
struct Sample {
  std::unique_ptr<TXMLDocument> Doc = LoadPatientFile(kSample, Shipped().Refs);
  IXMLPatient Patient = GetPatient(*Doc);
  TXMLRegimens Regimens{kQuarnFolder};
  IXMLStage Stage = Patient->GetStageByNo(1);
  IXMLPointData Lateral = Stage->Lateral();
  IXMLDrawing Drawing;

  Sample() {
    Regimens.SetBaseRegimen("Complete");
    Drawing = Patient->GetDrawingRegimen("Lateral", Regimens)->GetDrawing("Lateral");
    Drawing->SetPredefinedStructures(Shipped().Refs.PredefinedStructures);
  }

  Conditions Words(bool ids) const {
    Conditions c;
    Patient->DetermineDrawingConditionsFromStage(Stage, c);
    TDrawingSettings settings;
    settings.ShowIds = ids;
    settings.AddConditions(c);
    return c;
  }
};

const Sample& TheSample() {
  TestGuiApplication();
  static const Sample sample;
  return sample;
}

// World square around the tracing, world y up, onto kSize pixels with y down.
struct Frame {
  double MinX = 0, MinY = 0, Span = 1;
  explicit Frame(const TTracing& t) {
    double maxX = -1e300, maxY = -1e300;
    MinX = MinY = 1e300;
    for (const TPrimitive& p : t.Primitives)
      for (const TPoint2& q : p.Points) {
        MinX = std::min(MinX, q.X), MinY = std::min(MinY, q.Y);
        maxX = std::max(maxX, q.X), maxY = std::max(maxY, q.Y);
      }
    Span = std::max(maxX - MinX, maxY - MinY) * 1.1;
    MinX -= (Span - (maxX - MinX)) / 2;
    MinY -= (Span - (maxY - MinY)) / 2;
  }
  double Scale() const { return kSize / Span; }
  TPoint2 Pixel(TPoint2 w) const { return {(w.X - MinX) * Scale(), kSize - (w.Y - MinY) * Scale()}; }
  TAffineTransformation Transform(double deviceSize) const {
    TAffineTransformation t;
    const double s = deviceSize / Span;
    t.Translate(-MinX, -MinY);
    t.Scale(s, -s);
    t.Translate(0, deviceSize);
    return t;
  }
};

bool Near(QRgb c, TColor32 want, int tolerance) {
  return std::abs(qRed(c) - int(RedComponent(want))) <= tolerance &&
         std::abs(qGreen(c) - int(GreenComponent(want))) <= tolerance &&
         std::abs(qBlue(c) - int(BlueComponent(want))) <= tolerance;
}

// The share of the unshaded lines whose first point (a landmark; the outline of a tooth starts
// inside its fill, so teeth are left out) shows a pixel within Radius that Matches.
double LandmarkHits(const QImage& image, const TTracing& outlines, const TTracing& fills,
                    const std::function<TPoint2(TPoint2)>& toPixel, const std::function<bool(QRgb)>& matches,
                    int radius) {
  int probes = 0, hits = 0;
  for (const TPrimitive& p : outlines.Primitives) {
    if (p.Role != EPrimitiveRole::Line || p.Lighten != 0 || p.Color != EPrimitiveColor::Outline) continue;
    if (std::any_of(fills.Primitives.begin(), fills.Primitives.end(),
                    [&](const TPrimitive& f) { return f.Points.front() == p.Points.front(); }))
      continue;
    ++probes;
    const TPoint2 at = toPixel(p.Points.front());
    bool hit = false;
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const int x = int(std::lround(at.X)) + dx, y = int(std::lround(at.Y)) + dy;
        hit = hit || (x >= 0 && y >= 0 && x < image.width() && y < image.height() && matches(image.pixel(x, y)));
      }
    hits += hit ? 1 : 0;
  }
  return probes ? double(hits) / probes : 0;
}

std::function<bool(QRgb)> Colour(TColor32 want, int tolerance = 8) {
  return [=](QRgb c) { return Near(c, want, tolerance); };
}

// A pixel well inside a tooth fill, away from every outline: the centre of the largest contour.
TPoint2 ToothInside(const TTracing& fills) {
  const TPrimitive* best = nullptr;
  double bestArea = 0;
  for (const TPrimitive& p : fills.Primitives) {
    if (p.Role != EPrimitiveRole::ToothFill) continue;
    double area = 0;
    for (std::size_t i = 0; i < p.Points.size(); ++i) {
      const TPoint2 a = p.Points[i], b = p.Points[(i + 1) % p.Points.size()];
      area += a.X * b.Y - b.X * a.Y;
    }
    if (std::abs(area) > bestArea) bestArea = std::abs(area), best = &p;
  }
  TPoint2 c;
  if (!best) return c;
  for (const TPoint2& q : best->Points) c.X += q.X / best->Points.size(), c.Y += q.Y / best->Points.size();
  return c;
}

// ---------------------------------------------------------------- OpenGL

class GLTracing : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TGLTestContext::Get()) GTEST_SKIP() << "no display or OpenGL context";
  }

  // The pixels Reference draws (not white), and those where Other differs from it.
  static std::pair<int, int> DrawnAndDiffering(const QImage& Reference, const QImage& Other) {
    int drawn = 0, off = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        drawn += Reference.pixel(x, y) != qRgb(255, 255, 255);
        off += Reference.pixel(x, y) != Other.pixel(x, y);
      }
    return {drawn, off};
  }

  // Lines smoothed and a little wide, as the views draw them at rest, or plain, as during a
  // gesture; listed as Render lists them.
  static QImage RenderLines(const Frame& frame, bool Smooth, const std::function<void()>& Issue) {
    return Render(frame, [&](unsigned) {
      if (Smooth) glEnable(GL_LINE_SMOOTH);
      glLineWidth(Smooth ? 1.2f : 1.0f);
      Issue();
      glDisable(GL_LINE_SMOOTH);
      glLineWidth(1.0f);
    });
  }

  // Fills, then outlines, recorded into one display list and replayed, as a view does (Listed),
  // or issued straight into the framebuffer; the colour current after it in Current.
  static QImage Render(const Frame& frame, const std::function<void(unsigned)>& draw, bool Listed = true,
                       GLfloat* Current = nullptr) {
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    // No alpha channel, as on screen: the picture is what the blending leaves in red, green, blue.
    format.setInternalTextureFormat(GL_RGB8);
    QOpenGLFramebufferObject fbo(kSize, kSize, format);
    fbo.bind();
    glViewport(0, 0, kSize, kSize);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(frame.MinX, frame.MinX + frame.Span, frame.MinY, frame.MinY + frame.Span, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    TGLLabelFont font;
    EXPECT_TRUE(font.Create());
    if (Listed) {
      const GLuint list = glGenLists(1);
      glNewList(list, GL_COMPILE);
      draw(font.Base());
      glEndList();
      glCallList(list);
      glDeleteLists(list, 1);
    } else {
      draw(font.Base());
    }
    if (Current) glGetFloatv(GL_CURRENT_COLOR, Current);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    QImage image = fbo.toImage().convertToFormat(QImage::Format_ARGB32);
    fbo.release();
    return image;
  }
};

TEST_F(GLTracing, SampleLateralStage1) {
  const Sample& s = TheSample();
  s.Drawing->SetColor(kOutline);
  s.Drawing->SetFillColor(kFill);
  TTracing outlines, fills;
  BuildTracingOutlines(s.Drawing, s.Lateral, s.Words(false), kGLPassRules, outlines);
  BuildTracingFills(s.Drawing, s.Lateral, s.Words(false), kGLPassRules, fills);
  EXPECT_TRUE(outlines.Problems.empty()) << outlines.Problems.front();
  ASSERT_GT(outlines.Primitives.size(), 100u);
  ASSERT_FALSE(fills.Primitives.empty());
  const Frame frame(outlines);

  auto draw = [&](bool ids, bool fill) {
    return Render(frame, [&](unsigned base) {
      Conditions words = s.Words(ids);
      if (!fill) std::erase(words, std::string("Fill"));
      GLDrawFill(s.Drawing, s.Lateral, words);
      GLDraw(s.Drawing, s.Lateral, words, base);
    });
  };
  const QImage plain = draw(false, true);
  const QImage labelled = draw(true, true);
  const QImage unfilled = draw(false, false);
  plain.save("tracing-gl-lateral.png");
  labelled.save("tracing-gl-lateral-ids.png");

  // The drawing's colour (divided by 256) where the lines start, at their landmarks.
  const auto pixel = [&](TPoint2 w) { return frame.Pixel(w); };
  EXPECT_GT(LandmarkHits(plain, outlines, fills, pixel, Colour(Color32(0, 0, 159)), 1), 0.9);

  // A tooth fill: white seen through the fill colour at alpha 0.2.
  const TPoint2 inside = frame.Pixel(ToothInside(fills));
  const QRgb tinted = plain.pixel(int(inside.X), int(inside.Y));
  EXPECT_TRUE(Near(tinted, Color32(255, 204, 204), 3)) << std::hex << tinted;
  EXPECT_TRUE(Near(unfilled.pixel(int(inside.X), int(inside.Y)), Color32(255, 255, 255), 0));

  // Labels appear with "Ids" only, next to their landmarks.
  std::vector<TPoint2> labels;
  TTracing withIds;
  BuildTracingOutlines(s.Drawing, s.Lateral, s.Words(true), kGLPassRules, withIds);
  for (const TPrimitive& p : withIds.Primitives)
    if (p.Kind == EPrimitiveKind::Label) labels.push_back(frame.Pixel(p.Points[0]));
  ASSERT_GT(labels.size(), 20u);
  int changed = 0, nearLabel = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (plain.pixel(x, y) == labelled.pixel(x, y)) continue;
      ++changed;
      for (const TPoint2& l : labels)
        if (x >= l.X - 1 && x <= l.X + 60 && y <= l.Y + 4 && y >= l.Y - 16) {
          ++nearLabel;
          break;
        }
    }
  EXPECT_GT(changed, 200);
  EXPECT_EQ(nearLabel, changed);
}

// The primitives as the fixed pipeline draws them itself: each polyline a strip, each curve
// through the evaluator, in as many steps as the recording takes (Steps 0) or in Steps.
void IssueThroughTheEvaluator(const std::vector<TPrimitive>& Primitives, TColor32 Color, int Steps = 0) {
  glPushAttrib(GL_EVAL_BIT | GL_LIGHTING_BIT);
  for (const TPrimitive& p : Primitives) {
    GLSetColor(Color);
    switch (p.Kind) {
      case EPrimitiveKind::Segment:
      case EPrimitiveKind::Strip:
        glBegin(p.Kind == EPrimitiveKind::Segment ? GL_LINES : GL_LINE_STRIP);
        for (const TPoint2& q : p.Points) glVertex3d(q.X, q.Y, p.Z);
        glEnd();
        break;
      case EPrimitiveKind::Bezier: {
        GLdouble control[12];
        for (int i = 0; i < 4; ++i) {
          control[3 * i] = p.Points[std::size_t(i)].X;
          control[3 * i + 1] = p.Points[std::size_t(i)].Y;
          control[3 * i + 2] = p.Z;
        }
        glEnable(GL_MAP1_VERTEX_3);
        glMap1d(GL_MAP1_VERTEX_3, 0.0, 1.0, 3, 4, control);
        const int steps = Steps ? Steps : GLCurveSteps(p);
        glMapGrid1d(steps, 0.0, 1.0);
        glEvalMesh1(GL_LINE, 0, steps);
        glDisable(GL_MAP1_VERTEX_3);
        break;
      }
      default: break;
    }
  }
  glPopAttrib();
}

TEST_F(GLTracing, RecordedLinesAndCurvesLookAsTheFixedPipelineDrawsThem) {
  const Sample& s = TheSample();
  s.Drawing->SetColor(kOutline);
  TTracing outlines;
  BuildTracingOutlines(s.Drawing, s.Lateral, s.Words(false), kGLPassRules, outlines);
  // The lines in the drawing's own colour: what the reference below draws them in.
  std::erase_if(outlines.Primitives, [](const TPrimitive& p) {
    return p.Kind == EPrimitiveKind::Label || p.Color != EPrimitiveColor::Outline || p.Lighten != 0;
  });
  ASSERT_GT(std::count_if(outlines.Primitives.begin(), outlines.Primitives.end(),
                          [](const TPrimitive& p) { return p.Kind == EPrimitiveKind::Bezier; }),
            20);
  const Frame frame(outlines);
  // Smoothed and a little wide, as the views draw at rest, and plain, as during a gesture.
  for (const bool smooth : {true, false}) {
    SCOPED_TRACE(smooth ? "smoothed" : "plain");
    const auto render = [&](const std::function<void()>& issue) { return RenderLines(frame, smooth, issue); };
    const QImage recorded = render([&] { GLIssuePrimitives(outlines.Primitives, kOutline, kFill, 0); });
    const QImage reference = render([&] { IssueThroughTheEvaluator(outlines.Primitives, kOutline); });
    recorded.save(smooth ? "tracing-gl-lines-smoothed.png" : "tracing-gl-lines-plain.png");
    int drawn = 0, off = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const QRgb a = recorded.pixel(x, y), b = reference.pixel(x, y);
        drawn += a != qRgb(255, 255, 255);
        off += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b))}) > 2;
      }
    EXPECT_GT(drawn, 5000);
    EXPECT_EQ(off, 0);
  }
}

// The curves as chords: every point of a curve within a hundredth of a millimetre (a world unit)
// of them, far fewer segments than the evaluator's 50 a curve, and drawn as the 50 steps draw them
// within these tolerances at a view's scale (27 world units a pixel, as the sample fills a view at
// zoom 1.35): plain, at most 1 % of the drawn pixels off (a pixel centre on the other side of a
// line moved by at most 0.04 pixel); smoothed, every pixel drawn within one pixel of a pixel drawn
// by the other, and the ink (the darkness of all pixels added up) within 8 %: the rasteriser
// covers a chord shorter than a pixel a little less than a longer one, so the curves come out as
// heavy as the straight lines beside them, no longer a shade lighter.
TEST_F(GLTracing, CurvesAreDrawnAsFewChordsWithinAHundredthOfAMillimetre) {
  const Sample& s = TheSample();
  s.Drawing->SetColor(kOutline);
  TTracing outlines;
  BuildTracingOutlines(s.Drawing, s.Lateral, s.Words(false), kGLPassRules, outlines);
  std::erase_if(outlines.Primitives, [](const TPrimitive& p) {
    return p.Kind == EPrimitiveKind::Label || p.Color != EPrimitiveColor::Outline || p.Lighten != 0;
  });
  int curves = 0, chords = 0;
  double farthest = 0;
  for (const TPrimitive& p : outlines.Primitives) {
    if (p.Kind != EPrimitiveKind::Bezier) continue;
    const auto at = [&p](double t) {
      const double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      return TPoint2{a * p.Points[0].X + b * p.Points[1].X + c * p.Points[2].X + d * p.Points[3].X,
                     a * p.Points[0].Y + b * p.Points[1].Y + c * p.Points[2].Y + d * p.Points[3].Y};
    };
    const int n = GLCurveSteps(p);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 50);
    ++curves;
    chords += n;
    // Each of 500 points of the curve against the chord of its parameter step.
    for (int i = 0; i <= 500; ++i) {
      const double t = i / 500.0;
      const int k = std::min(n - 1, int(t * n));
      const TPoint2 q = at(t), a = at(double(k) / n), b = at(double(k + 1) / n);
      const double dx = b.X - a.X, dy = b.Y - a.Y, len2 = dx * dx + dy * dy;
      const double w = len2 > 0 ? std::clamp(((q.X - a.X) * dx + (q.Y - a.Y) * dy) / len2, 0.0, 1.0) : 0;
      farthest = std::max(farthest, std::hypot(q.X - a.X - w * dx, q.Y - a.Y - w * dy));
    }
  }
  ASSERT_GT(curves, 20);
  EXPECT_LE(farthest, 1.0);
  EXPECT_LT(chords, curves * 50 / 2);

  const Frame frame(outlines);
  for (const bool smooth : {true, false}) {
    SCOPED_TRACE(smooth ? "smoothed" : "plain");
    const auto render = [&](const std::function<void()>& issue) { return RenderLines(frame, smooth, issue); };
    const QImage chorded = render([&] { GLIssuePrimitives(outlines.Primitives, kOutline, kFill, 0); });
    const QImage stepped = render([&] { IssueThroughTheEvaluator(outlines.Primitives, kOutline, 50); });
    const auto dark = [](const QImage& image, int x, int y) { return 255 - qRed(image.pixel(x, y)); };
    // A pixel drawn in one image (a quarter dark or more) with one drawn in the other beside it.
    const auto near = [&](const QImage& image, int x, int y) {
      for (int v = std::max(0, y - 1); v <= std::min(kSize - 1, y + 1); ++v)
        for (int u = std::max(0, x - 1); u <= std::min(kSize - 1, x + 1); ++u)
          if (dark(image, u, v) > 0) return true;
      return false;
    };
    long inkChorded = 0, inkStepped = 0;
    int drawn = 0, off = 0, stray = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const QRgb a = chorded.pixel(x, y), b = stepped.pixel(x, y);
        inkChorded += dark(chorded, x, y);
        inkStepped += dark(stepped, x, y);
        drawn += b != qRgb(255, 255, 255);
        off += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                         std::abs(qBlue(a) - qBlue(b))}) > 2;
        stray += (dark(chorded, x, y) >= 64 && !near(stepped, x, y)) || (dark(stepped, x, y) >= 64 && !near(chorded, x, y));
      }
    EXPECT_GT(drawn, 5000);
    if (!smooth) {
      EXPECT_LE(off, drawn / 100);
    }
    EXPECT_EQ(stray, 0);
    EXPECT_NEAR(double(inkChorded) / double(inkStepped), 1.0, 0.08);
  }
}

TEST_F(GLTracing, SampleSurgicalSimulationShowsItsCuts) {
  const Sample& s = TheSample();
  IXMLSimulation simulation = s.Patient->GetSimulationByNo(3);
  ASSERT_TRUE(simulation && simulation->Lateral());
  Conditions words;
  s.Patient->DetermineDrawingConditionsFromSimulation(simulation, words);
  TDrawingSettings settings;
  settings.AddConditions(words);
  s.Drawing->SetColor(Color32(0, 120, 0));
  s.Drawing->SetFillColor(Color32(0, 0, 255));
  TTracing outlines, fills;
  BuildTracingOutlines(s.Drawing, simulation->Lateral(), words, kGLPassRules, outlines);
  BuildTracingFills(s.Drawing, simulation->Lateral(), words, kGLPassRules, fills);
  const auto cuts = std::count_if(fills.Primitives.begin(), fills.Primitives.end(),
                                  [](const TPrimitive& p) { return p.Role == EPrimitiveRole::CutFill; });
  EXPECT_GT(cuts, 0) << ::testing::PrintToString(words);
  const Frame frame(outlines);
  Render(frame, [&](unsigned base) {
    GLDrawFill(s.Drawing, simulation->Lateral(), words);
    GLDraw(s.Drawing, simulation->Lateral(), words, base);
  }).save("tracing-gl-surgical-simulation.png");
}

// What the members' layer records as vertex arrays must draw what the same tracings recorded into
// a display list draw, to the pixel and in the same order (faded tracings over each other blend by
// order): lines and curves, the tessellator's fills, labels; smoothed and plain; recorded again
// into a batch that held another tracing before.
TEST_F(GLTracing, ABatchDrawsToThePixelWhatItsTracingsIssuedIntoAListDraw) {
  const Sample& s = TheSample();
  IXMLSimulation simulation = s.Patient->GetSimulationByNo(3);
  ASSERT_TRUE(simulation && simulation->Lateral());
  Conditions surgical;
  s.Patient->DetermineDrawingConditionsFromSimulation(simulation, surgical);
  TTracing outlines;
  BuildTracingOutlines(s.Drawing, s.Lateral, s.Words(false), kGLPassRules, outlines);
  const Frame frame(outlines);
  // Two faded tracings over each other in different colours, fills before outlines.
  const auto tracings = [&](unsigned base, bool ids) {
    s.Drawing->SetColor(Color32(0, 0, 159, 0x3F));
    s.Drawing->SetFillColor(Color32(0, 0, 159, 0x3F));
    GLDrawFill(s.Drawing, s.Lateral, s.Words(ids));
    GLDraw(s.Drawing, s.Lateral, s.Words(ids), base);
    s.Drawing->SetColor(Color32(0, 120, 0, 0x3F));
    s.Drawing->SetFillColor(Color32(0, 0, 255, 0x3F));
    GLDrawFill(s.Drawing, simulation->Lateral(), surgical);
    GLDraw(s.Drawing, simulation->Lateral(), surgical, base);
  };
  struct Case {
    const char* Name;
    bool Ids, Smooth, Reused;
  };
  for (const Case& c : {Case{"plain", false, false, false}, Case{"smoothed", false, true, false},
                        Case{"with labels", true, true, false}, Case{"batch used before", true, false, true}}) {
    SCOPED_TRACE(c.Name);
    const auto setup = [&] {
      if (c.Smooth) glEnable(GL_LINE_SMOOTH);
      glLineWidth(c.Smooth ? 1.2f : 1.0f);
    };
    const auto reset = [] {
      glDisable(GL_LINE_SMOOTH);
      glLineWidth(1.0f);
    };
    GLfloat listColor[4], batchColor[4];
    const QImage listed = Render(frame, [&](unsigned base) {
      setup();
      tracings(base, c.Ids);
      reset();
    }, true, listColor);
    TGLBatch batch;
    if (c.Reused) {
      TGLBatchRecording other(batch);
      GLDraw(s.Drawing, s.Lateral, s.Words(true), 0);
    }
    const QImage batched = Render(frame, [&](unsigned base) {
      batch.Clear();
      {
        TGLBatchRecording recording(batch);
        tracings(base, c.Ids);
      }
      setup();
      glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
      batch.Draw();
      reset();
    }, false, batchColor);
    ASSERT_FALSE(batch.Empty());
    const auto [drawn, off] = DrawnAndDiffering(listed, batched);
    EXPECT_GT(drawn, 5000);
    EXPECT_EQ(off, 0);
    // The colour the last primitive left current, as after the list.
    EXPECT_TRUE(std::equal(listColor, listColor + 4, batchColor));
  }
  // Nothing is recorded once the recording is over: the pass draws again.
  TGLBatch batch;
  { TGLBatchRecording recording(batch); }
  const QImage issued = Render(frame, [&](unsigned) { GLIssuePrimitives(outlines.Primitives, kOutline, kFill, 0); });
  EXPECT_TRUE(batch.Empty());
  int drawn = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) drawn += issued.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_GT(drawn, 5000);
}

// A batch keeps a segment that starts where the last one ended without that start, and a colour
// and depth once for the vertices that share them; what it issues again must be what came, where a
// line goes on in another colour or depth (smooth shading would blend a wrong start into the
// line), past a fill, across a label, and where a segment has no length. The sample's tracing
// keeps under a third of the 28 bytes a vertex the arrays take.
TEST_F(GLTracing, ABatchKeepsEachSharedLineEndOnceAndIssuesItAsItCame) {
  const auto line = [](EPrimitiveKind kind, EPrimitiveColor color, double z, std::vector<TPoint2> points) {
    TPrimitive p;
    p.Kind = kind;
    p.Color = color;
    p.Z = z;
    p.Points = std::move(points);
    return p;
  };
  using K = EPrimitiveKind;
  using C = EPrimitiveColor;
  TPrimitive label = line(K::Label, C::Black, 0, {{600, 600}});
  label.Text = "Ar";
  const std::vector<TPrimitive> primitives = {
      line(K::Strip, C::Outline, 0, {{0, 0}, {300, 400}, {600, 0}}),
      line(K::Segment, C::Blue, 0, {{600, 0}, {900, 400}}),           // on in another colour
      line(K::Segment, C::Blue, 0.5, {{900, 400}, {900, 900}}),       // and at another depth
      line(K::Segment, C::Blue, 0.5, {{900, 900}, {900, 900}}),       // of no length
      line(K::Segment, C::Blue, 0.5, {{900, 900}, {100, 900}}),
      line(K::Polygon, C::Fill, -0.2, {{100, 900}, {400, 900}, {250, 600}}),
      line(K::Segment, C::Fill, 0, {{100, 900}, {0, 0}}),             // after the fill
      label,
      line(K::Bezier, C::Outline, 0, {{0, 0}, {200, 800}, {400, -300}, {800, 800}}),
      line(K::Segment, C::Black, 0, {{800, 800}, {0, 0}})};
  TTracing tracing;
  tracing.Primitives = primitives;
  const Frame frame(tracing);
  const TColor32 outline = Color32(200, 30, 0, 0x3F), fill = Color32(0, 90, 200, 0x3F);
  const auto smooth = [] {
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(1.2f);
  };
  const auto plain = [] {
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
  };
  const QImage listed = Render(frame, [&](unsigned base) {
    smooth();
    GLIssuePrimitives(primitives, outline, fill, base);
    plain();
  });
  TGLBatch batch;
  const QImage batched = Render(frame, [&](unsigned base) {
    {
      TGLBatchRecording recording(batch);
      GLIssuePrimitives(primitives, outline, fill, base);
    }
    smooth();
    batch.Draw();
    plain();
  }, false);
  // Two a segment: 2 + 2 of the strip, 2 + 2 + 2 + 2 + 2 lines, the curve's chords and 2.
  EXPECT_EQ(batch.VertexCount() - 3, 2 * (2 + 4 + 1 + GLCurveSteps(primitives[8]) + 1));
  const auto [drawn, off] = DrawnAndDiffering(listed, batched);
  EXPECT_GT(drawn, 3000);
  EXPECT_EQ(off, 0);

  const Sample& s = TheSample();
  batch.Clear();
  {
    TGLBatchRecording recording(batch);
    GLDraw(s.Drawing, s.Lateral, s.Words(false), 0);
  }
  EXPECT_GT(batch.VertexCount(), 3000);
  EXPECT_LT(double(batch.KeptBytes()), 28.0 / 3 * batch.VertexCount());
}

TEST_F(GLTracing, SelfCrossingAndLongOutlinesAreFilled) {
  // A bow tie (crossing at (500, 500)) and a 150-point circle, straight to the OpenGL pass.
  TPrimitive bow;
  bow.Kind = EPrimitiveKind::Polygon;
  bow.Role = EPrimitiveRole::ToothFill;
  bow.Color = EPrimitiveColor::Fill;
  bow.Points = {{100, 100}, {900, 900}, {900, 100}, {100, 900}};
  TPrimitive circle = bow;
  circle.Points.clear();
  for (int i = 0; i < 150; ++i)
    circle.Points.push_back({1500 + 300 * std::cos(i * 2 * M_PI / 150), 500 + 300 * std::sin(i * 2 * M_PI / 150)});
  TTracing t;
  t.Primitives = {bow, circle};
  const Frame frame(t);
  const QImage image = Render(frame, [&](unsigned) { GLIssuePrimitives(t.Primitives, kOutline, kFill, 0); });
  image.save("tracing-gl-fills.png");
  for (const TPoint2 w : {TPoint2{800, 500}, TPoint2{200, 500}, TPoint2{1500, 500}, TPoint2{1500, 750}}) {
    const TPoint2 p = frame.Pixel(w);
    EXPECT_TRUE(Near(image.pixel(int(p.X), int(p.Y)), Color32(255, 204, 204), 3)) << w.X << " " << w.Y;
  }
  const TPoint2 outside = frame.Pixel({500, 850});
  EXPECT_TRUE(Near(image.pixel(int(outside.X), int(outside.Y)), Color32(255, 255, 255), 0));
}

// ---------------------------------------------------------------- printer

TEST(PrinterTracing, SampleLateralStage1ToPdf) {
  const Sample& s = TheSample();
  s.Drawing->SetColor(RGBColor(0, 0, 160));
  s.Drawing->SetFillColor(RGBColor(255, 0, 0));
  TTracing outlines;
  BuildTracingOutlines(s.Drawing, s.Lateral, s.Words(true), kPrinterPassRules, outlines);
  const Frame frame(outlines);
  const std::filesystem::path pdf = std::filesystem::absolute("tracing-printer-lateral.pdf");
  constexpr int kDpi = 300;
  {
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(kDpi);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    TQPainterCanvas canvas(painter);
    canvas.SetPenWidth(2);
    // Centred square of 17 cm.
    const double side = 17 / 2.54 * kDpi;
    TAffineTransformation at = frame.Transform(side);
    at.Translate((writer.width() - side) / 2, (writer.height() - side) / 2);
    PrintFill(canvas, at, s.Drawing, s.Lateral, s.Words(true));
    Print(canvas, at, s.Drawing, s.Lateral, s.Words(true));
  }
  ASSERT_TRUE(std::filesystem::exists(pdf));
  const std::string stem = (pdf.parent_path() / "tracing-printer-lateral").string();
  if (std::system(("pdftoppm -png -r 100 -singlefile '" + pdf.string() + "' '" + stem + "'").c_str()) != 0)
    GTEST_SKIP() << "pdftoppm is not available";
  QImage page(QString::fromStdString(stem + ".png"));
  ASSERT_FALSE(page.isNull());
  page = page.convertToFormat(QImage::Format_ARGB32);
  const double side = 17 / 2.54 * 100;
  const double left = (page.width() - side) / 2, top = (page.height() - side) / 2;
  const auto pixel = [&](TPoint2 w) {
    return TPoint2{left + (w.X - frame.MinX) * side / frame.Span, top + side - (w.Y - frame.MinY) * side / frame.Span};
  };
  TTracing fills;
  BuildTracingFills(s.Drawing, s.Lateral, s.Words(true), kPrinterPassRules, fills);
  // Antialiased by the PDF renderer: a clear blue tint near each landmark.
  const auto blueish = [](QRgb c) { return qBlue(c) - qRed(c) >= 60 && std::abs(qGreen(c) - qRed(c)) <= 8; };
  EXPECT_GT(LandmarkHits(page, outlines, fills, pixel, blueish, 1), 0.9);
  // The tooth fill, 90 % towards white.
  const TPoint2 inside = pixel(ToothInside(fills));
  EXPECT_TRUE(Near(page.pixel(int(inside.X), int(inside.Y)), Color32(255, 229, 229), 4))
      << std::hex << page.pixel(int(inside.X), int(inside.Y));
}

TEST(PrinterTracing, RecordingCanvasChordsRoundingColoursAndFills) {
  TXMLDocument analysisDoc, drawingDoc;
  analysisDoc.LoadFromString(
      "<Lateral><Points>"
      "<Point Id=\"a\"><X>0</X><Y>0</Y></Point><Point Id=\"b\"><X>301</X><Y>0</Y></Point>"
      "<Point Id=\"c\"><X>601</X><Y>303</Y></Point><Point Id=\"d\"><X>901</X><Y>303</Y></Point>"
      "<Point Id=\"t\"><X>1000</X><Y>1000</Y></Point><Point Id=\"u\"><X>1000</X><Y>3000</Y></Point>"
      "</Points><CalculatedPoints/></Lateral>");
  IXMLPointData analysis = analysisDoc.GetDocBinding<TXMLPointData>("Lateral");
  drawingDoc.LoadFromString(
      "<Drawing><Curve><Point>a</Point><Point>b</Point><Point>c</Point><Point>d</Point></Curve>"
      "<ReferenceLine><Point>a</Point><Point>b</Point></ReferenceLine>"
      "<Tooth Style=\"LateralUpInc\"><Point>t</Point><Point>u</Point></Tooth>"
      "<Tooth Style=\"LateralUpInc\" DrawingStyle=\"Shadow\"><Point>t</Point><Point>u</Point></Tooth>"
      "</Drawing>");
  IXMLDrawing drawing = drawingDoc.GetDocBinding<TXMLDrawing>("Drawing");
  drawing->SetPredefinedStructures(Shipped().Refs.PredefinedStructures);
  const TColor red = RGBColor(255, 0, 0), blue = RGBColor(0, 0, 255);
  EXPECT_EQ(red, 0x0000FFu);
  drawing->SetColor(red);
  drawing->SetFillColor(blue);
  TAffineTransformation half;
  half.Scale(0.5, 0.5);

  TRecordingCanvas outline;
  Print(outline, half, drawing, analysis, {"Curves", "Ids"});
  // 3 segments of 10 pieces each, after one move-to per segment.
  int moves = 0, pieces = 0;
  std::size_t i = 0;
  for (; i < outline.Calls.size() && outline.Calls[i].Op != TRecordingCanvas::EOp::TextOut; ++i) {
    if (outline.Calls[i].Op == TRecordingCanvas::EOp::MoveTo) ++moves;
    if (outline.Calls[i].Op == TRecordingCanvas::EOp::LineTo) ++pieces;
  }
  EXPECT_EQ(moves, 3);
  EXPECT_EQ(pieces, 30);
  // b lands on (150.5, 0): halves go to the even neighbour; the piece ends are rounded likewise.
  const auto& first = outline.Calls;
  const auto segmentEnd = std::find_if(first.begin(), first.end(), [](const TRecordingCanvas::TCall& c) {
    return c.Op == TRecordingCanvas::EOp::LineTo && c.Points[0].X > 140;
  });
  ASSERT_NE(segmentEnd, first.end());
  EXPECT_EQ(segmentEnd->Points[0], (TCanvasPoint{150, 0}));
  EXPECT_EQ(segmentEnd->Pen, red);
  // The reference line's labels in the outline colour at size 8, its ticks 150 / 2 from the ends.
  const auto label = std::find_if(first.begin(), first.end(),
                                  [](const TRecordingCanvas::TCall& c) { return c.Op == TRecordingCanvas::EOp::TextOut; });
  ASSERT_NE(label, first.end());
  EXPECT_EQ(label->Text, "a");
  EXPECT_EQ(label->FontColor, red);
  EXPECT_EQ(label->FontSize, 8);
  EXPECT_EQ(label->BrushStyle, EBrushStyle::Clear);
  bool tick = false;
  for (const auto& c : first)
    if (c.Op == TRecordingCanvas::EOp::MoveTo && c.Points[0] == TCanvasPoint{0, -75}) tick = true;
  EXPECT_TRUE(tick);
  // The shadow tooth's outline 40 % lighter: (255, 102, 102).
  int shaded = 0;
  for (const auto& c : first)
    if (c.Op == TRecordingCanvas::EOp::LineTo && c.Pen == RGBColor(255, 102, 102)) ++shaded;
  EXPECT_GT(shaded, 10);

  TRecordingCanvas fill;
  PrintFill(fill, half, drawing, analysis, {"Fill"});
  ASSERT_EQ(fill.Count(TRecordingCanvas::EOp::Polygon), 1);  // not the shadow tooth
  const auto polygon = std::find_if(fill.Calls.begin(), fill.Calls.end(),
                                    [](const TRecordingCanvas::TCall& c) { return c.Op == TRecordingCanvas::EOp::Polygon; });
  EXPECT_EQ(polygon->Brush, RGBColor(229, 229, 255));
  EXPECT_EQ(polygon->BrushStyle, EBrushStyle::Solid);
  EXPECT_EQ(polygon->Pen, red);
  ASSERT_NE(polygon + 1, fill.Calls.end());
  EXPECT_EQ((polygon + 1)->Op, TRecordingCanvas::EOp::BrushStyle);
  EXPECT_EQ((polygon + 1)->Value, std::uint32_t(EBrushStyle::Clear));
  TRecordingCanvas none;
  PrintFill(none, half, drawing, analysis, {"Curves"});
  EXPECT_TRUE(none.Calls.empty());

  EXPECT_EQ(GetLighterColor(RGBColor(0, 100, 255), 0.1), RGBColor(229, 239, 255));
  for (unsigned c = 0; c < 256; ++c) EXPECT_EQ(GetLighterColor(c, 0.6) & 0xFF, GetLighterColor32(c) & 0xFF) << c;
}

TEST(PrinterTracing, CrossingCutPrintsOneTriangleInTheFillColourOneInLightGrey) {
  TXMLDocument analysisDoc, drawingDoc;
  analysisDoc.LoadFromString(
      "<Lateral><Points>"
      "<Point Id=\"p1\"><X>0</X><Y>0</Y></Point><Point Id=\"p2\"><X>1000</X><Y>0</Y></Point>"
      "<Point Id=\"p3\"><X>0</X><Y>400</Y></Point><Point Id=\"p4\"><X>1000</X><Y>-400</Y></Point>"
      "</Points><CalculatedPoints/></Lateral>");
  IXMLPointData analysis = analysisDoc.GetDocBinding<TXMLPointData>("Lateral");
  drawingDoc.LoadFromString(
      "<Drawing><SurgicalCut><Point>p1</Point><Point>p2</Point><Point>p3</Point><Point>p4</Point></SurgicalCut>"
      "</Drawing>");
  IXMLDrawing drawing = drawingDoc.GetDocBinding<TXMLDrawing>("Drawing");
  drawing->SetColor(RGBColor(0, 0, 0));
  drawing->SetFillColor(RGBColor(0, 255, 0));
  TRecordingCanvas canvas;
  PrintFill(canvas, TAffineTransformation(), drawing, analysis, {"Fill"});
  std::vector<TRecordingCanvas::TCall> polygons;
  for (const auto& c : canvas.Calls)
    if (c.Op == TRecordingCanvas::EOp::Polygon) polygons.push_back(c);
  ASSERT_EQ(polygons.size(), 2u);
  EXPECT_EQ(polygons[0].Points, (std::vector<TCanvasPoint>{{500, 0}, {0, 0}, {0, 400}}));
  EXPECT_EQ(polygons[0].Brush, RGBColor(229, 229, 229));
  EXPECT_EQ(polygons[1].Points, (std::vector<TCanvasPoint>{{500, 0}, {1000, 0}, {1000, -400}}));
  EXPECT_EQ(polygons[1].Brush, RGBColor(229, 255, 229));
  // The outline: the closed band P1, P2, P4, P3, P1 in the outline colour, no labels on paper.
  TRecordingCanvas outline;
  Print(outline, TAffineTransformation(), drawing, analysis, {"Ids"});
  EXPECT_EQ(outline.Count(TRecordingCanvas::EOp::MoveTo), 1);
  EXPECT_EQ(outline.Count(TRecordingCanvas::EOp::LineTo), 4);
  EXPECT_EQ(outline.Count(TRecordingCanvas::EOp::TextOut), 0);
}

// ---------------------------------------------------------------- bitmap

TEST(BitmapTracing, SampleLateralStage1) {
  const Sample& s = TheSample();
  s.Drawing->SetColor(kOutline);
  s.Drawing->SetFillColor(Color32(255, 0, 0, 128));
  TTracing outlines, fills;
  BuildTracingOutlines(s.Drawing, s.Lateral, s.Words(false), kBitmapPassRules, outlines);
  BuildTracingFills(s.Drawing, s.Lateral, s.Words(false), kBitmapPassRules, fills);
  const Frame frame(outlines);
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const TAffineTransformation at = frame.Transform(kSize);
  DrawFill(image, at, s.Drawing, s.Lateral, s.Words(true));
  Draw(image, at, s.Drawing, s.Lateral, s.Words(true));
  image.save("tracing-bitmap-lateral.png");
  const auto pixel = [&](TPoint2 w) { return frame.Pixel(w); };
  // Antialiased lines of one pixel: a clear blue tint within a pixel of each landmark.
  const auto blueish = [](QRgb c) { return qBlue(c) - qRed(c) >= 60 && qGreen(c) == qRed(c); };
  EXPECT_GT(LandmarkHits(image, outlines, fills, pixel, blueish, 1), 0.9);
  // The fill colour with its own alpha (128) over white.
  const TPoint2 inside = frame.Pixel(ToothInside(fills));
  EXPECT_TRUE(Near(image.pixel(int(inside.X), int(inside.Y)), Color32(255, 127, 127), 3))
      << std::hex << image.pixel(int(inside.X), int(inside.Y));
}

TEST(BitmapTracing, AlphaOfCutFillsAndCrossesForPoints) {
  TestGuiApplication();
  TXMLDocument analysisDoc, drawingDoc;
  analysisDoc.LoadFromString(
      "<Lateral><Points>"
      "<Point Id=\"p1\"><X>0</X><Y>0</Y></Point><Point Id=\"p2\"><X>1000</X><Y>0</Y></Point>"
      "<Point Id=\"p3\"><X>0</X><Y>400</Y></Point><Point Id=\"p4\"><X>1000</X><Y>-400</Y></Point>"
      "<Point Id=\"m\"><X>2000</X><Y>0</Y></Point>"
      "</Points><CalculatedPoints/></Lateral>");
  IXMLPointData analysis = analysisDoc.GetDocBinding<TXMLPointData>("Lateral");
  drawingDoc.LoadFromString(
      "<Drawing><SurgicalCut><Point>p1</Point><Point>p2</Point><Point>p3</Point><Point>p4</Point></SurgicalCut>"
      "<Point DrawingStyle=\"Pyrad\"><Point>m</Point></Point></Drawing>");
  IXMLDrawing drawing = drawingDoc.GetDocBinding<TXMLDrawing>("Drawing");
  drawing->SetColor(Color32(0, 128, 0));
  drawing->SetFillColor(Color32(0, 0, 255, 100));
  // Five units a pixel, y up, the origin at the centre of pixel (100, 300).
  TAffineTransformation at;
  at.Scale(0.2, -0.2);
  at.Translate(100.5, 300.5);
  QImage image(600, 600, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  DrawFill(image, at, drawing, analysis, {"Fill"});
  Draw(image, at, drawing, analysis, {});
  image.save("tracing-bitmap-cut.png");
  // Above the line near p1: the black side, alpha 63; below near p2: the fill colour, alpha 100.
  const QRgb black = image.pixel(100 + 20, 300 - 40);
  EXPECT_EQ(qAlpha(black), 63);
  EXPECT_EQ(qRed(black) + qGreen(black) + qBlue(black), 0);
  const QRgb fill = image.pixel(100 + 180, 300 + 40);
  EXPECT_EQ(qAlpha(fill), 100);
  EXPECT_NEAR(qBlue(fill), 255, 3);
  // The point: a cross of 150 each way (30 pixels), in the normal colour; no pyramid.
  const QRgb arm = image.pixel(100 + 400 + 20, 300);
  EXPECT_EQ(qAlpha(arm), 255);
  EXPECT_EQ(qGreen(arm), 128);
  EXPECT_EQ(qAlpha(image.pixel(100 + 400 - 10, 300 + 15)), 0);
  EXPECT_EQ(qAlpha(image.pixel(100 + 400 + 10, 300 + 15)), 0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- unreadable structures

TEST(TracingProblems, UnreadableStructuresAreSkippedReportedOnceAndNeverEscape) {
  TestGuiApplication();
  TXMLDocument analysisDoc, drawingDoc;
  analysisDoc.LoadFromString(
      "<Lateral><Points><Point Id=\"a\"><X>0</X><Y>0</Y></Point><Point Id=\"b\"><X>1000</X><Y>0</Y></Point>"
      "</Points><CalculatedPoints/></Lateral>");
  IXMLPointData analysis = analysisDoc.GetDocBinding<TXMLPointData>("Lateral");
  drawingDoc.LoadFromString(
      "<Drawing><Hatch Id=\"Odd\" Weight=\"1.5\"><Point>a</Point><Point>b</Point></Hatch>"
      "<Tooth Id=\"Ghost\" Style=\"NoSuchOutline\"><Point>a</Point><Point>b</Point></Tooth>"
      "<Line><Point>a</Point><Point>b</Point></Line></Drawing>");
  IXMLDrawing drawing = drawingDoc.GetDocBinding<TXMLDrawing>("Drawing");
  drawing->SetPredefinedStructures(Shipped().Refs.PredefinedStructures);
  std::vector<std::string> reported;
  SetTracingProblemSink([&](const std::string& text) { reported.push_back(text); });
  const Conditions words = {"Fill"};
  TAffineTransformation identity;
  for (int round = 0; round < 2; ++round) {
    TRecordingCanvas canvas;
    EXPECT_NO_THROW(PrintFill(canvas, identity, drawing, analysis, words));
    EXPECT_NO_THROW(Print(canvas, identity, drawing, analysis, words));
    EXPECT_EQ(canvas.Count(TRecordingCanvas::EOp::LineTo), 1);  // the line still drawn
    QImage image(100, 100, QImage::Format_ARGB32);
    EXPECT_NO_THROW(Draw(image, identity, drawing, analysis, words));
    EXPECT_NO_THROW(DrawFill(image, identity, drawing, analysis, words));
    if (TGLTestContext::Get()) {
      const GLuint list = glGenLists(1);
      glNewList(list, GL_COMPILE);
      EXPECT_NO_THROW(GLDrawFill(drawing, analysis, words));
      EXPECT_NO_THROW(GLDraw(drawing, analysis, words, 0));
      glEndList();
      glDeleteLists(list, 1);
    }
  }
  SetTracingProblemSink(nullptr);
  // Each structure once per pass that names it (screen or paper), however often it is drawn.
  ASSERT_FALSE(reported.empty());
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end());
  for (const std::string& text : reported)
    EXPECT_TRUE(text.find("\"Odd\"") != std::string::npos || text.find("\"Ghost\"") != std::string::npos) << text;
}

}  // namespace
