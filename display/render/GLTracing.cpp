#include "display/render/GLTracing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include <GL/gl.h>
#include <GL/glu.h>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include "display/render/GLObjects.h"
#include "model/Bitmap32.h"

const TPassRules kGLPassRules = [] {
  TPassRules r;
  r.ReferenceTick = 200;
  r.ReferenceLineOfNoLength = false;
  r.ReferenceLineShading = EShading::ShaPrefix;
  r.Shading = EShading::ShaPrefix;
  r.GuideLineShading = EShading::ShaPrefix;
  r.ArchTickShading = EShading::ShaPrefix;
  r.PointShading = EShading::ShaPrefix;
  r.SurgicalCutShading = EShading::ShaPrefix;
  r.HatchShadowLightensTwice = true;
  r.SymbolAtEveryPoint = false;
  r.CrossOnly = false;
  r.CutCollinearityTest = true;
  r.DefinitionLines = true;
  r.LabelTeeth = true;
  r.LabelSurgicalCuts = true;
  r.CurveLabels = ECurveLabels::EveryPoint;
  return r;
}();

// Writes what the pass issues into the batch being recorded, or issues it when there is none.
class TGLBatchWriter {
public:
  static TGLBatch* Target;
  // Equal to the bit, so that a vertex kept once is issued again exactly as it came.
  static bool SameBits(const TGLBatch::TIssuedVertex& A, const TGLBatch::TIssuedVertex& B) {
    return std::memcmp(&A, &B, sizeof A) == 0;
  }
  static bool SameStyle(const TGLBatch::TStyle& A, const TGLBatch::TStyle& B) {
    return std::memcmp(&A.Z, &B.Z, sizeof A.Z) == 0 && std::memcmp(A.Color, B.Color, sizeof A.Color) == 0;
  }
  static void Color(GLdouble R, GLdouble G, GLdouble B, GLdouble A) {
    if (!Target) return glColor4d(R, G, B, A);
    // The driver keeps the current colour in single precision.
    const float c[4] = {GLfloat(R), GLfloat(G), GLfloat(B), GLfloat(A)};
    std::copy(c, c + 4, Target->FLast);
    Target->FColored = true;
  }
  static void Begin(GLenum Mode) {
    if (!Target) return glBegin(Mode);
    TGLBatch::TRun run;
    run.Mode = Mode;
    run.First = int(Target->FPlaces.size());
    Target->FRuns.push_back(std::move(run));
    Target->FRunIssued = 0;
    Target->FJoinNext = false;
  }
  static void Vertex(GLfloat X, GLfloat Y, GLfloat Z) {
    if (!Target) return glVertex3f(X, Y, Z);
    TGLBatch& b = *Target;
    // A vertex outside Begin and End draws nothing.
    if (b.FRuns.empty() || b.FRuns.back().Label || b.FRuns.back().Count != 0) return;
    const float* c = b.FLast;
    const TGLBatch::TIssuedVertex v{X, Y, Z, c[0], c[1], c[2], c[3]};
    ++b.FRuns.back().Issued;
    const bool start = b.FRunIssued++ % 2 == 0;
    if (b.FRuns.back().Mode == GL_LINES && start && b.FRunIssued > 1 && SameBits(v, b.FLastIssued)) {
      b.FJoinNext = true;
      return;
    }
    const TGLBatch::TStyle style{int(b.FPlaces.size()), Z, {c[0], c[1], c[2], c[3]}};
    if (b.FStyles.empty() || !SameStyle(b.FStyles.back(), style)) b.FStyles.push_back(style);
    b.FPlaces.push_back({X, Y});
    b.FContinues.push_back(b.FJoinNext);
    b.FJoinNext = false;
    b.FLastIssued = v;
  }
  static void Vertex(GLdouble X, GLdouble Y, GLdouble Z) {
    if (!Target) return glVertex3d(X, Y, Z);
    Vertex(GLfloat(X), GLfloat(Y), GLfloat(Z));
  }
  static void End() {
    if (!Target) return glEnd();
    if (Target->FRuns.empty() || Target->FRuns.back().Label) return;
    TGLBatch::TRun& run = Target->FRuns.back();
    run.Count = int(Target->FPlaces.size()) - run.First;
    if (run.Issued == 0) Target->FRuns.pop_back();
  }
  // The glyph lists from Base on, for Text in the 8-bit code page, at Position.
  static void Label(const double (&Position)[3], const std::string& Text, unsigned Base, int FirstGlyph) {
    if (!Target) {
      glRasterPos3d(Position[0], Position[1], Position[2]);
      glPushAttrib(GL_LIST_BIT);
      glListBase(Base - FirstGlyph);
      glCallLists(GLsizei(Text.size()), GL_UNSIGNED_BYTE, Text.data());
      glPopAttrib();
      return;
    }
    TGLBatch::TRun run;
    run.Label = true;
    std::copy(Target->FLast, Target->FLast + 4, run.Color);
    std::copy(Position, Position + 3, run.Position);
    run.Text = Text;
    run.FontBase = Base - unsigned(FirstGlyph);
    Target->FRuns.push_back(std::move(run));
  }
};

TGLBatch* TGLBatchWriter::Target = nullptr;

namespace {

using W = TGLBatchWriter;

constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 256 - kFirstGlyph;
constexpr double kFillAlpha = 0.2;
constexpr int kEvaluatedPoints = 51;

TColor32 Resolve(const TPrimitive& p, TColor32 color, TColor32 fill) {
  TColor32 c = 0xFF000000u;
  switch (p.Color) {
    case EPrimitiveColor::Outline: c = color; break;
    case EPrimitiveColor::Fill: c = fill; break;
    case EPrimitiveColor::Black: c = 0xFF000000u; break;
    case EPrimitiveColor::Blue: c = 0xFF0000FFu; break;
  }
  for (int i = 0; i < p.Lighten; ++i) c = GetLighterColor32(c);
  return c;
}

// The tessellator's vertices and the points it makes where an outline crosses itself; a deque
// keeps them in place while more are added, until the polygon is done.
struct TTessellation {
  std::deque<std::array<GLdouble, 3>> Vertices;
  bool Failed = false;
};

void GLAPIENTRY TessBegin(GLenum type) { W::Begin(type); }
void GLAPIENTRY TessVertex(void* vertex) {
  const auto* v = static_cast<const GLdouble*>(vertex);
  W::Vertex(v[0], v[1], v[2]);
}
void GLAPIENTRY TessEnd() { W::End(); }
void GLAPIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
  auto* t = static_cast<TTessellation*>(data);
  *out = t->Vertices.emplace_back(std::array<GLdouble, 3>{coords[0], coords[1], coords[2]}).data();
}
void GLAPIENTRY TessError(GLenum, void* data) { static_cast<TTessellation*>(data)->Failed = true; }

void FillPolygon(const TPrimitive& p) {
  GLUtesselator* tess = gluNewTess();
  if (!tess) return;
  TTessellation t;
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<void(GLAPIENTRY*)()>(&TessBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<void(GLAPIENTRY*)()>(&TessVertex));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<void(GLAPIENTRY*)()>(&TessEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&TessCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&TessError));
  for (const TPoint2& q : p.Points) t.Vertices.push_back({q.X, q.Y, p.Z});
  gluTessBeginPolygon(tess, &t);
  gluTessBeginContour(tess);
  for (std::size_t i = 0; i < p.Points.size(); ++i) gluTessVertex(tess, t.Vertices[i].data(), t.Vertices[i].data());
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
}

// The landmark Id in the glyph lists' 8-bit code: Latin-1, '?' for what it cannot hold.
std::string EightBit(const std::string& text) {
  const QByteArray latin1 = QString::fromUtf8(text.data(), qsizetype(text.size())).toLatin1();
  return std::string(latin1.constData(), std::size_t(latin1.size()));
}

void DrawLabel(const TPrimitive& p, unsigned fontBase) {
  if (fontBase == 0 || p.Text.empty()) return;
  const std::string text = EightBit(p.Text);
  const double position[3] = {p.Points[0].X, p.Points[0].Y, p.Z};
  W::Label(position, text, fontBase, kFirstGlyph);
}

// How far a curve's chords may depart from it, in world units: a hundredth of a millimetre, the
// unit the landmarks are stored in, a twentieth of a pixel at zoom 1.
constexpr double kCurveFlatness = 1.0;

}  // namespace

// The chords of n equal parameter steps depart from the curve by at most max|B''| / (8 n^2), and
// |B''| is at most six times the largest second difference of the control points.
int GLCurveSteps(const TPrimitive& p) {
  double m = 0;
  for (std::size_t i = 0; i + 2 < 4; ++i)
    m = std::max(m, std::hypot(p.Points[i].X - 2 * p.Points[i + 1].X + p.Points[i + 2].X,
                               p.Points[i].Y - 2 * p.Points[i + 1].Y + p.Points[i + 2].Y));
  const double n = std::ceil(std::sqrt(0.75 * m / kCurveFlatness));
  return n >= kEvaluatedPoints - 1 ? kEvaluatedPoints - 1 : std::max(1, int(n));
}

namespace {

// The points of a cubic Bezier segment at Steps equal parameter steps: those the fixed pipeline's
// one-dimensional evaluator gives for glMapGrid1d(Steps, 0, 1) and glEvalMesh1(GL_LINE, 0, Steps),
// to the bit: control points in single precision, the parameter stepped by 1/Steps in single
// precision, the curve by Horner's scheme. Evaluated on the replay, the
// curves cost the software rasteriser a draw call and a state change each; as plain vertices they
// join the other lines of the list.
int EvaluateBezier(const TPrimitive& p, int Steps, std::array<std::array<GLfloat, 2>, kEvaluatedPoints>& out) {
  GLfloat cp[4][2];
  for (int i = 0; i < 4; ++i) {
    cp[i][0] = GLfloat(p.Points[std::size_t(i)].X);
    cp[i][1] = GLfloat(p.Points[std::size_t(i)].Y);
  }
  const GLfloat du = GLfloat(1.0 / Steps);
  GLfloat u = 0.0f;
  for (int i = 0; i <= Steps; ++i, u += du) {
    const GLfloat t = u, s = 1.0f - t;
    for (int k = 0; k < 2; ++k) {
      GLfloat v = s * cp[0][k] + 3.0f * t * cp[1][k];
      v = s * v + 3.0f * (t * t) * cp[2][k];
      v = s * v + 1.0f * (t * t * t) * cp[3][k];
      out[std::size_t(i)][std::size_t(k)] = v;
    }
  }
  return Steps + 1;
}

// The marks being recorded; none while no TGLFootprintRecording is alive.
std::vector<TGLMark>* gFootprint = nullptr;

TGLMark MarkOf(const TPrimitive& p, TColor32 c, unsigned fontBase) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix(std::uint64_t(p.Kind));
  mix(c);
  mix(std::bit_cast<std::uint64_t>(p.Z));
  TGLMark m;
  bool first = true;
  for (const TPoint2& q : p.Points) {
    mix(std::bit_cast<std::uint64_t>(q.X));
    mix(std::bit_cast<std::uint64_t>(q.Y));
    const float x = float(q.X), y = float(q.Y);
    m.X0 = first ? x : std::min(m.X0, x);
    m.X1 = first ? x : std::max(m.X1, x);
    m.Y0 = first ? y : std::min(m.Y0, y);
    m.Y1 = first ? y : std::max(m.Y1, y);
    first = false;
  }
  if (p.Kind == EPrimitiveKind::Label && fontBase != 0) {
    m.Glyphs = int(p.Text.size());
    mix(std::hash<std::string>{}(p.Text));
    mix(fontBase);
  }
  m.Digest = h;
  return m;
}

void Issue(const std::vector<TPrimitive>& primitives, TColor32 color, TColor32 fill, unsigned fontBase) {
  // Every line (single segments, polylines, curves) between two fills or labels goes into one
  // GL_LINES primitive, colours changing inside it: the rasteriser draws a strip as its segments
  // one by one all the same, while each primitive and each state change between them costs it a
  // draw of its own on every replay.
  bool inLines = false;
  std::array<std::array<GLfloat, 2>, kEvaluatedPoints> curve;
  for (const TPrimitive& p : primitives) {
    const bool line = p.Kind == EPrimitiveKind::Segment || p.Kind == EPrimitiveKind::Strip ||
                      p.Kind == EPrimitiveKind::Bezier;
    if (inLines && !line) {
      W::End();
      inLines = false;
    }
    const TColor32 c = Resolve(p, color, fill);
    if (gFootprint) gFootprint->push_back(MarkOf(p, c, fontBase));
    if (p.Kind == EPrimitiveKind::Polygon)
      W::Color(RedComponent(c) / 256.0, GreenComponent(c) / 256.0, BlueComponent(c) / 256.0, kFillAlpha);
    else
      W::Color(RedComponent(c) / 256.0, GreenComponent(c) / 256.0, BlueComponent(c) / 256.0, AlphaComponent(c) / 256.0);
    if (line && !inLines) {
      W::Begin(GL_LINES);
      inLines = true;
    }
    switch (p.Kind) {
      case EPrimitiveKind::Segment:
        W::Vertex(p.Points[0].X, p.Points[0].Y, p.Z);
        W::Vertex(p.Points[1].X, p.Points[1].Y, p.Z);
        break;
      case EPrimitiveKind::Strip:
        for (std::size_t i = 1; i < p.Points.size(); ++i) {
          W::Vertex(p.Points[i - 1].X, p.Points[i - 1].Y, p.Z);
          W::Vertex(p.Points[i].X, p.Points[i].Y, p.Z);
        }
        break;
      case EPrimitiveKind::Bezier: {
        const std::size_t points = std::size_t(EvaluateBezier(p, GLCurveSteps(p), curve));
        const GLfloat z = GLfloat(p.Z);
        for (std::size_t i = 1; i < points; ++i) {
          W::Vertex(curve[i - 1][0], curve[i - 1][1], z);
          W::Vertex(curve[i][0], curve[i][1], z);
        }
        break;
      }
      case EPrimitiveKind::Polygon: FillPolygon(p); break;
      case EPrimitiveKind::Label: DrawLabel(p, fontBase); break;
    }
  }
  if (inLines) W::End();
}

}  // namespace

void GLSetColor(TColor32 Color) {
  glColor4d(RedComponent(Color) / 256.0, GreenComponent(Color) / 256.0, BlueComponent(Color) / 256.0,
            AlphaComponent(Color) / 256.0);
}

void GLIssuePrimitives(const std::vector<TPrimitive>& Primitives, TColor32 Color, TColor32 FillColor,
                       unsigned FontBase) {
  Issue(Primitives, Color, FillColor, FontBase);
}

namespace {

template <class A>
void DrawOutlines(const IXMLDrawing& Drawing, const A& Analysis, const std::vector<std::string>& Conditions,
                  unsigned FontBase) {
  if (!Drawing) return;
  // Its room kept for the next: a view draws many tracings in a row, the members hundreds.
  static thread_local TTracing tracing;
  tracing.Primitives.clear();
  tracing.Problems.clear();
  BuildTracingOutlines(Drawing, Analysis, Conditions, kGLPassRules, tracing);
  ReportTracingProblems(tracing.Problems);
  Issue(tracing.Primitives, Drawing->Color(), Drawing->FillColor(), FontBase);
}

template <class A>
void DrawFills(const IXMLDrawing& Drawing, const A& Analysis, const std::vector<std::string>& Conditions) {
  if (!Drawing) return;
  TTracing tracing;
  BuildTracingFills(Drawing, Analysis, Conditions, kGLPassRules, tracing);
  ReportTracingProblems(tracing.Problems);
  Issue(tracing.Primitives, Drawing->Color(), Drawing->FillColor(), 0);
}

}  // namespace

void GLDraw(const IXMLDrawing& Drawing, const IXMLPointData& Analysis, const std::vector<std::string>& Conditions,
            unsigned FontBase) {
  DrawOutlines(Drawing, Analysis, Conditions, FontBase);
}

void GLDraw(const IXMLDrawing& Drawing, const TLandmarkSource& Landmarks, const std::vector<std::string>& Conditions,
            unsigned FontBase) {
  DrawOutlines(Drawing, Landmarks, Conditions, FontBase);
}

void GLDrawFill(const IXMLDrawing& Drawing, const IXMLPointData& Analysis,
                const std::vector<std::string>& Conditions) {
  DrawFills(Drawing, Analysis, Conditions);
}

void GLDrawFill(const IXMLDrawing& Drawing, const TLandmarkSource& Landmarks,
                const std::vector<std::string>& Conditions) {
  DrawFills(Drawing, Landmarks, Conditions);
}

// ---------------------------------------------------------------- TGLBatch

void TGLBatch::Clear() {
  FPlaces.clear();
  FContinues.clear();
  FStyles.clear();
  FRuns.clear();
  FColored = false;
}

int TGLBatch::VertexCount() const {
  int count = 0;
  for (const TRun& run : FRuns) count += run.Label ? 0 : run.Issued;
  return count;
}

std::size_t TGLBatch::KeptBytes() const {
  std::size_t bytes = sizeof *this + FPlaces.capacity() * sizeof(TPlace) + FContinues.capacity() / 8 +
                      FStyles.capacity() * sizeof(TStyle) + FRuns.capacity() * sizeof(TRun);
  for (const TRun& run : FRuns) bytes += run.Text.capacity() > 15 ? run.Text.capacity() : 0;
  return bytes;
}

void TGLBatch::IssuedVertices(std::vector<TIssuedVertex>& Out) const {
  Out.clear();
  Out.reserve(std::size_t(VertexCount()));
  std::size_t style = 0;
  for (const TRun& run : FRuns) {
    if (run.Label) continue;
    TIssuedVertex previous{};
    for (int p = run.First; p < run.First + run.Count; ++p) {
      while (style + 1 < FStyles.size() && FStyles[style + 1].FirstPlace <= p) ++style;
      const TStyle& s = FStyles[style];
      const TIssuedVertex v{FPlaces[std::size_t(p)].X, FPlaces[std::size_t(p)].Y, s.Z,
                            s.Color[0], s.Color[1], s.Color[2], s.Color[3]};
      if (FContinues[std::size_t(p)]) Out.push_back(previous);
      Out.push_back(v);
      previous = v;
    }
  }
}

void TGLBatch::Pieces(const std::function<void(const TGLPiece&)>& Each) const {
  // Kept for the next batch, GUI thread only.
  static std::vector<TIssuedVertex> issued;
  IssuedVertices(issued);
  int first = 0;
  for (const TRun& run : FRuns) {
    TGLPiece piece;
    if (run.Label) {
      piece.Color = run.Color;
      piece.Position = run.Position;
      piece.Text = &run.Text;
      piece.FontBase = run.FontBase;
      Each(piece);
      continue;
    }
    piece.Mode = run.Mode;
    // Lines and points are each a primitive of their own; any other run is one.
    const int step = run.Mode == GL_LINES ? 2 : run.Mode == GL_POINTS ? 1 : run.Issued;
    for (int v = 0; step > 0 && v + step <= run.Issued; v += step) {
      piece.Vertices = issued.data() + first + v;
      piece.Count = step;
      Each(piece);
    }
    first += run.Issued;
  }
}

void TGLBatch::Draw() const {
  if (FRuns.empty() && !FColored) return;
  // The arrays as the recording issued them: kept for the next batch, GUI thread only.
  static std::vector<TIssuedVertex> issued;
  IssuedVertices(issued);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(TIssuedVertex), &issued.data()->X);
  glColorPointer(4, GL_FLOAT, sizeof(TIssuedVertex), &issued.data()->R);
  int first = 0;
  for (const TRun& run : FRuns) {
    if (!run.Label) {
      glDrawArrays(run.Mode, first, run.Issued);
      first += run.Issued;
      continue;
    }
    glColor4fv(run.Color);
    glRasterPos3d(run.Position[0], run.Position[1], run.Position[2]);
    glPushAttrib(GL_LIST_BIT);
    glListBase(run.FontBase);
    glCallLists(GLsizei(run.Text.size()), GL_UNSIGNED_BYTE, run.Text.data());
    glPopAttrib();
  }
  glPopClientAttrib();
  // The current colour after an array with colours is undefined; the primitives left their last.
  if (FColored) glColor4fv(FLast);
}

TGLBatchRecording::TGLBatchRecording(TGLBatch& Batch) { TGLBatchWriter::Target = &Batch; }
TGLFootprintRecording::TGLFootprintRecording(std::vector<TGLMark>& Marks) { gFootprint = &Marks; }
TGLFootprintRecording::~TGLFootprintRecording() { gFootprint = nullptr; }
TGLBatchRecording::~TGLBatchRecording() { TGLBatchWriter::Target = nullptr; }

// ---------------------------------------------------------------- TGLLabelFont

TGLLabelFont::~TGLLabelFont() {
  if (!FFirst) return;
  glDeleteLists(FFirst, kGlyphCount);
  CountGLLists(-kGlyphCount);
}

bool TGLLabelFont::Create(int PixelSize) {
  if (FFirst) return true;
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setBold(true);
  font.setPixelSize(PixelSize);
  const QFontMetrics metrics(font);
  const int height = metrics.height();
  const int descent = metrics.descent();
  const GLuint first = glGenLists(kGlyphCount);
  if (first == 0) return false;
  CountGLLists(kGlyphCount);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  for (int i = 0; i < kGlyphCount; ++i) {
    const QChar ch(char16_t(kFirstGlyph + i));
    const int advance = metrics.horizontalAdvance(ch);
    const int width = std::max(advance, 1);
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(0);
    {
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(Qt::white);
      painter.drawText(0, height - descent, QString(ch));
    }
    // glBitmap takes rows from the bottom, one bit a pixel, leftmost pixel in the high bit.
    const int rowBytes = (width + 7) / 8;
    std::vector<GLubyte> bits(std::size_t(rowBytes) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y) {
      const uchar* line = image.constScanLine(height - 1 - y);
      for (int x = 0; x < width; ++x)
        if (line[x] >= 96) bits[std::size_t(y) * rowBytes + x / 8] |= GLubyte(0x80u >> (x % 8));
    }
    glNewList(first + i, GL_COMPILE);
    glBitmap(width, height, 0, GLfloat(descent), GLfloat(advance), 0, bits.data());
    glEndList();
  }
  glPopClientAttrib();
  FFirst = first;
  FBase = first;
  return true;
}
